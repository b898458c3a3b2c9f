// The new-mail page with preset fields as a player meets it: the server's
// help mail (0xBF, command 3) reaches the client's handler on the game
// stream and goes out as a mail, or, when the player may edit it, opens
// the page; the player writes the body with the keyboard and sends it.
#include "gumps/button.h"
#include "gumps/htmlbox.h"
#include "gumps/htmldoc.h"
#include "net/extended.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "services/addressbook.h"
#include "services/compose.h"
#include "services/messenger.h"
#include "services/webpage.h"
#include "support/golden.h"
#include "windows/pages_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Lines = std::vector<std::pair<int, std::u16string>>;

// Adds to the pages world an empty messenger, a known player and a known user number, so the
// sender's name and address in a mail can be written out in full. The mails sent are read from the
// `lines` of the base fixture.
class NewMessageTest : public kstest::PagesWorld {
protected:
    void SetUp() override
    {
        PagesWorld::SetUp();
        RegisterExtendedPacketHandler();
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        // The three names are kept apart so that a test can tell which was used: the player and
        // the shard give "Hero of Harbour", the account gives "acct".
        std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "acct");
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "Hero");
        std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Harbour");
        CApp::defaultChar = 0;
        std::memset(CApp::characterNames[0], 0, sizeof CApp::characterNames[0]);
        // A mail written on the page is sent from this number, as in 7@ and the mail domain.
        gmsPageLinks().messengerUserNumber = [] { return int32_t{7}; };
    }
    void TearDown() override
    {
        PagesWorld::TearDown();
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        CApp::acctID[0] = CApp::playerName[0] = CApp::shardName[0] = 0;
    }
    // The help mail command: four 32-byte texts (address, name, subject, body).
    static kstest::ServerPacket HelpMail(const std::string& address, const std::string& name,
                                         const std::string& subject, const std::string& body)
    {
        kstest::ServerPacket p(0xBF);
        p.u16(3);
        // Shorter texts are filled up with zeros to 32 bytes. A longer one would be cut at 32 and
        // have no terminator.
        for (const std::string* t : {&address, &name, &subject, &body})
            for (size_t i = 0; i < 32; ++i)
                p.u8(i < t->size() ? static_cast<uint8_t>((*t)[i]) : 0);
        return p;
    }
    // Null when no compose page is open, since the cast of a null pointer gives null, and also
    // when another kind of compose page is.
    static NewMessageGump* Page() { return dynamic_cast<NewMessageGump*>(CGumpManager::composeMessageGump); }
    // Gives the text of the first run and not the whole document. A missing box, a missing
    // document and a document without runs all read as empty, so callers need no check of their
    // own.
    static std::u16string FirstRun(const HTMLBox* box)
    {
        const HTMLDocument* d = box ? box->Document() : nullptr;
        return d && !d->runs.empty() ? d->runs[0].text : std::u16string();
    }
    static void Type(const std::string& text)
    {
        // The characters go through the window procedure like real typing and reach whatever has
        // the focus, so a box must be clicked first. The cast to unsigned char keeps bytes above
        // 127 from becoming negative.
        for (char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = static_cast<unsigned char>(c);
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    // Opens the page as the help mail does when the player may edit the body.
    static NewMessageGump* OpenEditable(int chooseRecipient, const std::u16string& body)
    {
        // The flags leave the body alone open to editing; a chosen recipient is up to the caller.
        // The sender is named after the player and not the account.
        ComposeHelpMail(chooseRecipient, u"gm@help", u"Help Desk", 0, 0, u"Stuck", 1, body, u"Help Email", u"gm@help");
        return Page();
    }
};

TEST_F(NewMessageTest, TheServersHelpMailGoesOutAsOneMailFromTheAddressItNames)
{
    Receive(HelpMail("gm@help", "Help Desk", "Stuck", "I am stuck in a rock"));
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr); // nothing to edit: no page
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 7);
    // The sender's address is built from the address the command names, followed by the mail
    // domain, not from the user number.
    EXPECT_EQ(lines[0].second, u"To: <gm@help> \"Help Desk\" (dummy)\r\nFrom: <gm@help@" + MessengerMailDomain() +
                                   u"> \"Hero of Harbour\"\r\nSubject: Stuck\r\n\r\nI am stuck in a rock");

    // A command cut short sends nothing.
    lines.clear();
    // The four texts take 128 bytes and this command has 40, so it ends inside the second text.
    kstest::ServerPacket cut(0xBF);
    cut.u16(3);
    for (int i = 0; i < 40; ++i)
        cut.u8('x');
    Receive(cut);
    EXPECT_TRUE(lines.empty());
}

TEST_F(NewMessageTest, AnEditableHelpMailOpensThePageWithItsPresetFields)
{
    NewMessageGump* page = OpenEditable(0, u"");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(lines.empty());
    // The page is put on top of the other windows.
    EXPECT_EQ(CGumpManager::gumpList, page);
    EXPECT_EQ(page->title, u"Help Email");
    EXPECT_EQ(page->toBox, nullptr); // the recipient is fixed
    EXPECT_EQ(page->toText, u"Help Desk");
    EXPECT_EQ(page->fixedAddress, u"gm@help");
    EXPECT_EQ(page->fromText, u"Hero of Harbour");
    EXPECT_EQ(page->subjectBox->style, 0x137); // the subject may not be edited
    EXPECT_EQ(FirstRun(page->subjectBox), u"Stuck");
    EXPECT_EQ(page->bodyBox->style, 0);
    // An empty body is shown as a placeholder, which does not count as written text: Send stays
    // disabled.
    EXPECT_EQ(FirstRun(page->bodyBox), u"[Enter message body here.]");
    EXPECT_GE(page->width, 450);
    EXPECT_GE(page->height, 300);
    Shot(page);
    EXPECT_EQ(page->buttons[HTMLGump::kSend]->disabled, 1); // nothing written yet

    // The player clicks into the body, writes, and sends.
    ClickChild(page->bodyBox);
    // The typed text replaces the placeholder instead of being added to it, and enables Send.
    Type("help me");
    EXPECT_EQ(FirstRun(page->bodyBox), u"help me");
    Shot(page);
    ASSERT_EQ(page->buttons[HTMLGump::kSend]->disabled, 0);
    ClickChild(page->buttons[HTMLGump::kSend]);
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 7);
    // Sent from the page, the mail comes from the player's user number, unlike the direct help
    // mail, which comes from the address in the command.
    EXPECT_EQ(lines[0].second, u"To: <gm@help> \"Help Desk\" (dummy)\r\nFrom: <7@" + MessengerMailDomain() +
                                   u"> \"Hero of Harbour\"\r\nSubject: Stuck\r\n\r\nhelp me");
}

TEST_F(NewMessageTest, TheFieldsFollowTheFlags)
{
    struct Case {
        int chooseRecipient, useAccount, editSubject, editBody;
        std::u16string subject, title;
        int subjectStyle, bodyStyle;
        std::u16string subjectRun, from, shownTitle;
    };
    // In the first case the subject is open, so the empty one shows its placeholder, the body is
    // fixed, the account is the sender and the empty title falls back to "Send Message". The
    // second turns these round and opens the recipient box as well.
    const Case cases[] = {
        {0, 1, 1, 0, u"", u"", 0x135, HTMLBox::kReadOnly, u"[Enter message subject here.]", u"acct", u"Send Message"},
        {1, 0, 0, 1, u"Hi", u"Mail", 0x137, 0, u"Hi", u"Hero of Harbour", u"Mail"},
    };
    for (const Case& c : cases) {
        // The page of the first case is left open on purpose: the count after the loop checks that
        // the second call replaced it.
        ComposeHelpMail(c.chooseRecipient, u"a@x", u"Ann", c.useAccount, c.editSubject, c.subject, c.editBody,
                        u"body", c.title, u"");
        NewMessageGump* page = Page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title, c.shownTitle);
        EXPECT_EQ(page->fromText, c.from);
        EXPECT_EQ(page->subjectBox->style, c.subjectStyle);
        EXPECT_EQ(page->subjectBox->tabToParent, 1);
        EXPECT_EQ(FirstRun(page->subjectBox), c.subjectRun);
        EXPECT_EQ(page->bodyBox->style, c.bodyStyle);
        EXPECT_EQ(page->bodyBox->placeholder, 0); // a given body is no placeholder
        EXPECT_EQ(page->toBox != nullptr, c.chooseRecipient != 0);
        EXPECT_TRUE(lines.empty());
    }
    // One compose page at a time: the second replaced the first.
    int pages = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        pages += dynamic_cast<ComposeMessageGump*>(g) != nullptr;
    EXPECT_EQ(pages, 1);
}

TEST_F(NewMessageTest, AChosenRecipientComesFromThePickerAndTheMailGoesToItsEntry)
{
    // The picker takes its rows from the address store, so the entry has to be there before it
    // opens.
    AddressStore::Parse(u"<c@x> \"cid\" (pal)\r\n");
    NewMessageGump* page = OpenEditable(1, u"my words");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->toBox, nullptr);
    EXPECT_EQ(FirstRun(page->toBox), u"[Click here to select recipient.]");
    Shot(page);
    // The body is preset here, so the missing recipient alone keeps Send disabled.
    EXPECT_EQ(page->buttons[HTMLGump::kSend]->disabled, 1); // no recipient yet

    ClickChild(page->toBox);
    auto* picker = static_cast<AddressPickerGump*>(CGumpManager::addressPickerGump);
    ASSERT_NE(picker, nullptr);
    AddressRowGump* row = nullptr;
    // The loop keeps the last address row it meets; with a single entry in the store that is the
    // one for cid.
    for (CGump* c = picker->addressList->firstChild; c; c = c->next)
        if (auto* r = dynamic_cast<AddressRowGump*>(c))
            row = r;
    ASSERT_NE(row, nullptr);
    ClickChild(row);
    // The click on the row selects it, and Yes hands it to the page and closes the picker.
    ClickChild(picker->buttons[HTMLGump::kYes]);
    EXPECT_EQ(CGumpManager::addressPickerGump, nullptr);
    EXPECT_EQ(page->pageValue, 0);
    EXPECT_EQ(FirstRun(page->toBox), u"cid (pal)");
    Shot(page);
    ASSERT_EQ(page->buttons[HTMLGump::kSend]->disabled, 0);
    ClickChild(page->buttons[HTMLGump::kSend]);
    ASSERT_EQ(lines.size(), 1u);
    // The chosen entry replaces the address and name with which the page was opened.
    EXPECT_EQ(lines[0].second.rfind(u"To: <c@x> \"cid\" (pal)\r\n", 0), 0u);
    EXPECT_NE(lines[0].second.find(u"\r\n\r\nmy words"), std::u16string::npos);
}

TEST_F(NewMessageTest, CancelAsksAndACloseDropsThePageWithoutSending)
{
    NewMessageGump* page = OpenEditable(0, u"");
    ASSERT_NE(page, nullptr);
    ClickChild(page->buttons[HTMLGump::kNo]);
    QuestionPageGump* question = nullptr;
    // The question is a child of the page and not a window of its own, so it is looked for among
    // the page's children.
    for (CGump* c = page->firstChild; c; c = c->next)
        if (auto* q = dynamic_cast<QuestionPageGump*>(c))
            question = q;
    ASSERT_NE(question, nullptr);
    ClickChild(question->buttons[HTMLGump::kNo]); // keep writing
    ASSERT_EQ(Page(), page);
    // Closing the page, unlike cancelling it, asks nothing and drops the text.
    ClickChild(page->buttons[HTMLGump::kClose]);
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    EXPECT_TRUE(lines.empty());
}

TEST_F(NewMessageTest, GoldenNewMailPage)
{
    NewMessageGump* page = OpenEditable(0, u"");
    ASSERT_NE(page, nullptr);
    // A fresh page with placeholders is compared, so no typed text or caret position enters the
    // picture.
    const std::vector<uint16_t> shot = Shot(page);
    EXPECT_TRUE(kstest::MatchesGolden("new_mail_page", shot.data(), page->width, page->height));
}

} // namespace
