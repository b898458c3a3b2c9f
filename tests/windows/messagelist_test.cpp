// The message list page as a player uses it: the stored mail headers shown
// in groups, a group opened and a message chosen with the mouse, deletes
// confirmed on the question page, and what goes to the GM-services server.
#include "gumps/button.h"
#include "gumps/drag.h"
#include "gumps/htmlbox.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/display.h"
#include "render/graphic.h"
#include "services/addressbook.h"
#include "services/compose.h"
#include "services/gms.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/readmessage.h"
#include "services/webpage.h"
#include "support/golden.h"
#include "windows/pages_fixture.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<int, std::u16string>>;

class MessageListTest : public kstest::PagesWorld {
protected:
    void SetUp() override
    {
        PagesWorld::SetUp();
        gmsPageLinks().connected = [] { return 1; };
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        MessageStore::ParseList(u"11\r\nTo: <b@x> \"bob\" ()\r\nFrom: <a@x> \"ann\" ()\r\nDate: Wed, Nov 3 10:11:12 "
                                u"1999 GMT\r\nSubject: hello\r\nRead: 1\r\n"
                                u"12\r\nTo: <b@x> \"bob\" ()\r\nFrom: <c@x> \"cid\" ()\r\nDate: Thu, Nov 4 10:11:12 "
                                u"1999 GMT\r\nSubject: lunch\r\nRead: 0\r\n"
                                u"13\r\nTo: <d@x> \"dee\" ()\r\nFrom: <a@x> \"ann\" ()\r\nDate: Fri, Nov 5 10:11:12 "
                                u"1999 GMT\r\nSubject: later\r\nRead: 1\r\n");
        AddressStore::Parse(u"<c@x> \"cid\" (pal)\r\n");
        MessageStore::state = 2;
        lines.clear();
    }
    void TearDown() override
    {
        PagesWorld::TearDown();
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        MessageStore::state = 0;
    }
    static MessageListGump* List() { return static_cast<MessageListGump*>(CGumpManager::messageListGump); }
    static QuestionPageGump* Question(CGump* page)
    {
        for (CGump* c = page->firstChild; c; c = c->next)
            if (auto* q = dynamic_cast<QuestionPageGump*>(c))
                return q;
        return nullptr;
    }
};

TEST_F(MessageListTest, OpeningAsksForTheListAndShowsOneRowPerGroup)
{
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width, 400);
    EXPECT_EQ(list->height, 300);
    EXPECT_EQ(lines, (Lines{{9, u""}}));
    MessageStore::state = 2;
    list->Layout();
    auto groups = Rows<MessageGroupRowGump>(list->messageList);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->label, u"2 Messages for bob");
    EXPECT_EQ(groups[0]->read, 0); // one of them is unread
    EXPECT_EQ(groups[1]->label, u"1 Message for dee");
    EXPECT_TRUE(Rows<MessageRowGump>(list->messageList).empty());

    // Closing says so to the server.
    lines.clear();
    ClickChild(list->buttons[HTMLGump::kClose]);
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(lines, (Lines{{13, u""}}));
}

TEST_F(MessageListTest, AGroupOpensAMessageIsChosenAndReadAsksForItsText)
{
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    MessageStore::state = 2;
    list->Layout();
    lines.clear();
    ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
    EXPECT_EQ(list->messageList->first, 0);
    auto rows = Rows<MessageRowGump>(list->messageList);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->subject, u"hello");
    EXPECT_EQ(rows[1]->subject, u"lunch");
    EXPECT_EQ(rows[0]->date, u"11/3/99");

    // Reply is on with a selection; a second press on the chosen row reads it.
    Shot(list);
    EXPECT_EQ(list->buttons[HTMLGump::kReply]->disabled, 0);
    ClickChild(rows[1]);
    EXPECT_EQ(list->messageList->first, 1);
    ClickChild(Rows<MessageRowGump>(list->messageList)[1]);
    EXPECT_EQ(lines, (Lines{{6, u"12"}}));
    EXPECT_EQ(MessageStore::pendingAction, HTMLGump::kRead);
    EXPECT_EQ(MessageStore::pendingFromList, 1);
}

TEST_F(MessageListTest, DeletingAMessageOrACardIsConfirmedFirst)
{
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    MessageStore::state = 2;
    list->Layout();
    ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
    ClickChild(Rows<MessageRowGump>(list->messageList)[1]); // cid's lunch
    lines.clear();
    Shot(list);
    ClickChild(list->buttons[HTMLGump::kDeleteCard]);
    QuestionPageGump* q = Question(list);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->topText, u"This will permanently delete the greeting card you gave cid. Are you sure you want to do this?");
    ClickChild(q->buttons[HTMLGump::kYes]);
    EXPECT_EQ(lines, (Lines{{5, u"<c@x> \"cid\" (pal)"}, {9, u""}}));
    EXPECT_EQ(AddressStore::Count(), 0);
    EXPECT_EQ(MessageStore::Count(), 2);

    // A plain delete of the first message, answered no then yes.
    ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
    lines.clear();
    Shot(list);
    ClickChild(list->buttons[HTMLGump::kDelete]);
    ASSERT_NE(Question(list), nullptr);
    ClickChild(Question(list)->buttons[HTMLGump::kNo]);
    EXPECT_TRUE(lines.empty());
    ClickChild(list->buttons[HTMLGump::kDelete]);
    ClickChild(Question(list)->buttons[HTMLGump::kYes]);
    EXPECT_EQ(lines, (Lines{{8, u"11"}}));
    ASSERT_EQ(MessageStore::Count(), 1);
    EXPECT_EQ(MessageStore::At(0)->number, 13u);
}

TEST_F(MessageListTest, WithoutTheConnectionTheListSaysTheMessengerIsNotAvailable)
{
    gmsPageLinks().connected = [] { return 0; };
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    list->Layout();
    EXPECT_TRUE(Rows<MessageGroupRowGump>(list->messageList).empty());
}

TEST_F(MessageListTest, GoldenMessageList)
{
    OpenMessageListWindow(0, 0, 400, 300);
    MessageListGump* list = List();
    MessageStore::state = 2;
    list->Layout();
    ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
    const std::vector<uint16_t> shot = Shot(list);
    EXPECT_TRUE(kstest::MatchesGolden("message_list", shot.data(), list->width, list->height));
}

} // namespace

namespace {

class MailbagTest : public kstest::PagesWorld {
protected:
    void TearDown() override
    {
        CApp::enableMessenger = 0;
        CGumpManager::CloseAllGumps();
        PagesWorld::TearDown();
    }
};

TEST_F(MailbagTest, ADoubleClickOnTheMailbagOpensTheListAndLiftingItMakesAGreetingCard)
{
    CApp::enableMessenger = 1;
    Receive(kstest::ServerPacket(0x88).u32(player->serial).field("", 60).u8(0));
    CGump* doll = CGumpManager::FindGumpForObject(player, 1, 0, CGumpManager::gumpList, 0);
    ASSERT_TRUE(doll && doll->IsPaperdollGump());
    doll->x = 300;
    doll->y = 40;
    CDynamicObj* coin = Ground(0x40000099, kCoin, 21, 20);
    Show(coin, 150, 300);
    int cx = 0, cy = 0;
    PointAt(coin, &cx, &cy);
    const int bx = 300 + 80 + 5, by = 40 + 4 + 5;
    // A double click on the mailbag opens the message list.
    Move(bx, by);
    Frame(10);
    Press(bx, by);
    Release(bx, by);
    Frame(50);
    Press(bx, by);
    Release(bx, by);
    Frame(600);
    EXPECT_NE(CGumpManager::messageListGump, nullptr);
    delete CGumpManager::messageListGump;

    ClearSent();
    Move(bx, by);
    Frame(10);
    Press(bx, by);
    Move(bx + 6, by);
    Frame(30);
    CDragGump* card = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (auto* d = dynamic_cast<CDragGump*>(g))
            card = d;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->messengerMode, 1);
    // Given to an item rather than a mobile: the card goes and nothing is sent.
    Move(cx, cy);
    Frame(30);
    Release(cx, cy);
    Frame(10);
    EXPECT_FALSE(CGumpManager::IsLive(card));
    EXPECT_TRUE(SentPackets().empty());

}

TEST(InvertGumpRectTest, TheHighlightMaskFollowsTheDrawingFormat)
{
    struct Case {
        uint8_t use565;
        bool display565;
        uint16_t black;
    };
    for (const Case c : {Case{1, false, 0xFFFF}, Case{0, true, 0x7FFF}}) {
        GraphicManager::use565 = c.use565;
        Display::display565 = c.display565;
        CGump gump(0, 0, nullptr, nullptr, 1, 4, 2);
        gump.AllocFrame(0, 4, 2, "invert test");
        uint16_t* px = WindowBitmapPixels(gump.frames[0].pBMP);
        std::fill_n(px, 8, uint16_t{0});
        InvertGumpRect(&gump, Rect{0, 0, 2, 2});
        EXPECT_EQ(px[0], c.black) << "use565 " << int{c.use565};
        EXPECT_EQ(px[2], 0) << "outside the rectangle";
    }
    GraphicManager::use565 = 0;
    Display::display565 = false;
}

TEST(MessengerIdPacketTest, CarriesTheSerialTwice)
{
    PacketBuf<9> packet;
    BuildMessengerIdPacket(packet, 0x01020304);
    EXPECT_EQ(std::vector<uint8_t>(packet.data(), packet.data() + packet.length()),
              (std::vector<uint8_t>{0xBB, 1, 2, 3, 4, 1, 2, 3, 4}));
}

} // namespace

namespace {

class ReadMessageTest : public MessageListTest {
protected:
    // The list open with bob's group open and lunch (message 12) chosen.
    MessageListGump* ChooseLunch()
    {
        OpenMessageListWindow(0, 0, 0, 0);
        MessageListGump* list = List();
        MessageStore::state = 2;
        list->Layout();
        ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
        ClickChild(Rows<MessageRowGump>(list->messageList)[1]);
        lines.clear();
        return list;
    }
    ReadMessageGump* OpenRead()
    {
        EXPECT_EQ(MessageStore::ParseBody(u"12\r\nSubject: lunch\r\n\r\nmeet at the inn\r\nat noon\r\n.\r\n"), 1);
        MessageListGump* list = ChooseLunch();
        ClickChild(Rows<MessageRowGump>(list->messageList)[1]); // chosen already: read it
        return static_cast<ReadMessageGump*>(CGumpManager::readMessageGump);
    }
};

TEST_F(ReadMessageTest, ReadingALoadedMessageShowsItsHeadersAndMarksItRead)
{
    ReadMessageGump* page = OpenRead();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->toText, u"bob");
    EXPECT_EQ(page->fromText, u"cid");
    EXPECT_EQ(page->dateText, u"11/4/99");
    EXPECT_EQ(page->subjectText, u"lunch");
    EXPECT_EQ(page->width, 450);
    EXPECT_EQ(lines, (Lines{{14, u"12 1"}}));
    EXPECT_EQ(MessageStore::At(1)->read, 1);
    EXPECT_EQ(MessageStore::CountUnread(), 0);
}

TEST_F(ReadMessageTest, DeletingFromTheReadPageClosesIt)
{
    ReadMessageGump* page = OpenRead();
    ASSERT_NE(page, nullptr);
    lines.clear();
    Shot(page);
    ClickChild(page->buttons[HTMLGump::kDelete]);
    ASSERT_NE(Question(page), nullptr);
    ClickChild(Question(page)->buttons[HTMLGump::kYes]);
    EXPECT_EQ(CGumpManager::readMessageGump, nullptr);
    EXPECT_EQ(lines, (Lines{{8, u"12"}}));
    EXPECT_EQ(MessageStore::Count(), 2);
}

// A new list from the server re-sorts the store under an open read page:
// its Delete still names the message it shows.
TEST_F(ReadMessageTest, AfterANewListTheReadPageDeletesTheMessageItShows)
{
    ReadMessageGump* page = OpenRead(); // lunch, message 12, at index 1
    ASSERT_NE(page, nullptr);
    const std::u16string list =
        u"/s  11\r\nTo: <b@x> \"bob\" ()\r\nFrom: <a@x> \"ann\" ()\r\nDate: Wed, Nov 3 10:11:12 1999 GMT\r\n"
        u"Subject: hello\r\nRead: 1\r\n"
        u"14\r\nTo: <b@x> \"bob\" ()\r\nFrom: <e@x> \"eve\" ()\r\nDate: Wed, Nov 3 11:00:00 1999 GMT\r\n"
        u"Subject: news\r\nRead: 1\r\n"
        u"12\r\nTo: <b@x> \"bob\" ()\r\nFrom: <c@x> \"cid\" ()\r\nDate: Thu, Nov 4 10:11:12 1999 GMT\r\n"
        u"Subject: lunch\r\nRead: 1\r\n";
    GmsHandleMessage(list.c_str(), list.size());
    ASSERT_EQ(MessageStore::At(1)->number, 14u) << "another message now has the page's index";
    lines.clear();
    Shot(page);
    ClickChild(page->buttons[HTMLGump::kDelete]);
    ASSERT_NE(Question(page), nullptr);
    ClickChild(Question(page)->buttons[HTMLGump::kYes]);
    EXPECT_EQ(lines, (Lines{{8, u"12"}}));
    ASSERT_EQ(MessageStore::Count(), 2);
    EXPECT_EQ(MessageStore::At(0)->number, 11u);
    EXPECT_EQ(MessageStore::At(1)->number, 14u);
}

TEST_F(ReadMessageTest, GoldenReadMessage)
{
    ReadMessageGump* page = OpenRead();
    ASSERT_NE(page, nullptr);
    page->BringToFront(0);
    const std::vector<uint16_t> shot = Shot(page);
    EXPECT_TRUE(kstest::MatchesGolden("read_message", shot.data(), page->width, page->height));
}

} // namespace

namespace {

// The address list box stands in the nine-piece frame of the message list
// box: the same corners and edges round the centre art.
TEST_F(MessageListTest, TheAddressListBoxHasTheMessageListBoxesFrame)
{
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    const std::vector<uint16_t> listShot = Shot(list);
    ClickChild(list->buttons[HTMLGump::kAddresses]);
    auto* book = static_cast<AddressBookGump*>(CGumpManager::addressBookGump);
    ASSERT_NE(book, nullptr);
    const std::vector<uint16_t> bookShot = Shot(book);
    auto pixel = [](const std::vector<uint16_t>& shot, CGump* page, CGump* box, int bx, int by) {
        return shot[static_cast<size_t>(box->y + by) * page->width + box->x + bx];
    };
    CGump* messages = list->messageList;
    CGump* addresses = book->addressList;
    const uint16_t centre = pixel(listShot, list, messages, messages->width / 2, messages->height - 6);
    struct Place {
        int x, y; // from the box's left/top (>= 0) or right/bottom (< 0)
    };
    for (const Place p : {Place{0, 0}, Place{1, 1}, Place{-1, -1}, Place{-2, 0}, Place{0, -2}, Place{40, 1},
                          Place{1, 40}, Place{40, -1}}) {
        auto at = [&](const std::vector<uint16_t>& shot, CGump* page, CGump* box) {
            return pixel(shot, page, box, p.x >= 0 ? p.x : box->width + p.x, p.y >= 0 ? p.y : box->height + p.y);
        };
        const uint16_t frame = at(listShot, list, messages);
        EXPECT_NE(frame, centre) << p.x << "," << p.y;
        EXPECT_EQ(at(bookShot, book, addresses), frame) << p.x << "," << p.y;
    }
    EXPECT_EQ(pixel(bookShot, book, addresses, addresses->width / 2, addresses->height - 6), centre);
    EXPECT_TRUE(kstest::MatchesGolden("address_book", bookShot.data(), book->width, book->height));
}

TEST_F(MessageListTest, TheAddressBookEditsADescriptionAndDeletesACard)
{
    gmsPageLinks().messengerUserNumber = [] { return int32_t{-1}; };
    AddressStore::Parse(u"<g@x> \"team\" (\x01)\r\n");
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    ClickChild(list->buttons[HTMLGump::kAddresses]);
    auto* book = static_cast<AddressBookGump*>(CGumpManager::addressBookGump);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->width, 400);
    std::vector<AddressRowGump*> rows;
    for (CGump* c = book->addressList->lastChild; c; c = c->previous)
        if (auto* r = dynamic_cast<AddressRowGump*>(c))
            rows.push_back(r);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y < b->y; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->label, u"team"); // the group entry first, without its description
    EXPECT_EQ(rows[1]->label, u"cid (pal)");

    // A group entry cannot be edited.
    ClickChild(rows[0]);
    Shot(book);
    EXPECT_EQ(book->buttons[HTMLGump::kEditDescription]->disabled, 1);

    // cid's description edited: the whole line goes to the server.
    for (CGump* c = book->addressList->firstChild; c; c = c->next)
        if (auto* r = dynamic_cast<AddressRowGump*>(c); r && r->index == 1) {
            ClickChild(r);
            break;
        }
    Shot(book);
    lines.clear();
    ClickChild(book->buttons[HTMLGump::kEditDescription]);
    EditDescriptionGump* edit = nullptr;
    for (CGump* c = book->firstChild; c; c = c->next)
        if (auto* e = dynamic_cast<EditDescriptionGump*>(c))
            edit = e;
    ASSERT_NE(edit, nullptr);
    ClickChild(edit->buttons[HTMLGump::kYes]);
    EXPECT_EQ(lines, (Lines{{3, u"<-1@" + MessengerMailDomain() + u"> <c@x> \"cid\" (pal)"}}));

    lines.clear();
    ClickChild(book->buttons[HTMLGump::kDeleteCard]);
    ASSERT_NE(Question(book), nullptr);
    ClickChild(Question(book)->buttons[HTMLGump::kYes]);
    EXPECT_EQ(lines, (Lines{{5, u"<c@x> \"cid\" (pal)"}, {9, u""}}));
    EXPECT_EQ(AddressStore::Count(), 1);

    // Closing the message list takes the address book with it.
    ClickChild(list->buttons[HTMLGump::kClose]);
    EXPECT_EQ(CGumpManager::addressBookGump, nullptr);
}

} // namespace

namespace {

class ComposeTest : public ReadMessageTest {};

TEST_F(ComposeTest, AReplyToAKnownSenderIsAddressedToItsEntryAndSendsTheQuotedMail)
{
    ReadMessageGump* read = OpenRead();
    ASSERT_NE(read, nullptr);
    lines.clear();
    Shot(read);
    ClickChild(read->buttons[HTMLGump::kReply]);
    auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, u"Reply To Message");
    EXPECT_EQ(page->toBox, nullptr);
    EXPECT_EQ(page->toText, u"cid (pal)");
    EXPECT_EQ(page->pageValue, 0);
    EXPECT_EQ(lines, (Lines{{14, u"12 1"}}));
    // With a compose page open the read page cannot reply again.
    Shot(read);
    EXPECT_EQ(read->buttons[HTMLGump::kReply]->disabled, 1);

    // The untouched reply placeholder is not the new-mail one: it may go.
    Shot(page);
    ASSERT_EQ(page->buttons[HTMLGump::kSend]->disabled, 0);
    lines.clear();
    ClickChild(page->buttons[HTMLGump::kSend]);
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 7);
    const std::u16string& mail = lines[0].second;
    EXPECT_EQ(mail.rfind(u"To: <c@x> \"cid\" (pal)\r\nFrom: <-1@", 0), 0u) << std::string(mail.begin(), mail.end());
    EXPECT_NE(mail.find(u"\r\nSubject: Re: lunch\r\n\r\n"), std::u16string::npos);
    const size_t quote = mail.find(u"<BQ>");
    ASSERT_NE(quote, std::u16string::npos);
    EXPECT_NE(mail.find(u"meet at the inn", quote), std::u16string::npos); // the quoted mail follows
    EXPECT_NE(mail.find(u"</BQ>", quote), std::u16string::npos);
}

TEST_F(ComposeTest, ANewMailNeedsARecipientFromThePickerAndAnEditedBody)
{
    OpenMessageListWindow(0, 0, 0, 0);
    MessageListGump* list = List();
    Shot(list);
    ClickChild(list->buttons[HTMLGump::kNew]);
    auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->toBox, nullptr);
    Shot(list);
    EXPECT_EQ(list->buttons[HTMLGump::kNew]->disabled, 1);
    Shot(page);
    EXPECT_EQ(page->buttons[HTMLGump::kSend]->disabled, 1);

    // The recipient box opens the picker; OK without a choice changes nothing.
    ClickChild(page->toBox);
    auto* picker = static_cast<AddressPickerGump*>(CGumpManager::addressPickerGump);
    ASSERT_NE(picker, nullptr);
    ClickChild(picker->buttons[HTMLGump::kYes]);
    EXPECT_EQ(CGumpManager::addressPickerGump, nullptr);
    EXPECT_EQ(page->pageValue, -1);

    ClickChild(page->toBox);
    picker = static_cast<AddressPickerGump*>(CGumpManager::addressPickerGump);
    ASSERT_NE(picker, nullptr);
    // The click rebuilds the rows: find the row first.
    AddressRowGump* first = nullptr;
    for (CGump* c = picker->addressList->firstChild; c; c = c->next)
        if (auto* r = dynamic_cast<AddressRowGump*>(c); r && r->index == 0)
            first = r;
    ASSERT_NE(first, nullptr);
    ClickChild(first);
    ClickChild(picker->buttons[HTMLGump::kYes]);
    EXPECT_EQ(page->pageValue, 0);
    Shot(page);
    EXPECT_EQ(page->buttons[HTMLGump::kSend]->disabled, 1); // the body is still the placeholder

    page->bodyBox->SetText(u"see you", 1);
    Shot(page);
    EXPECT_EQ(page->buttons[HTMLGump::kSend]->disabled, 0);
    lines.clear();
    ClickChild(page->buttons[HTMLGump::kSend]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].second.find(u"\r\nSubject: \r\n\r\nsee you"), std::u16string::npos); // no subject given
}

// A new address book from the server re-sorts the store under an open
// compose page: the mail goes to the entry that was picked.
TEST_F(ComposeTest, AfterANewAddressBookTheMailGoesToThePickedEntry)
{
    ReadMessageGump* read = OpenRead();
    ASSERT_NE(read, nullptr);
    ClickChild(read->buttons[HTMLGump::kReply]); // to cid, the only entry
    auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->pageValue, 0);
    const std::u16string book = u"/b  <a@x> \"abe\" (first)\r\n<c@x> \"cid\" (pal)\r\n";
    GmsHandleMessage(book.c_str(), book.size());
    ASSERT_EQ(AddressStore::At(0)->name, u"abe") << "another entry now has the page's index";
    lines.clear();
    Shot(page);
    ClickChild(page->buttons[HTMLGump::kSend]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second.rfind(u"To: <c@x> \"cid\" (pal)\r\n", 0), 0u);

    // An entry the new book no longer holds is no recipient.
    ClickChild(read->buttons[HTMLGump::kReply]);
    page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    const std::u16string without = u"/b  <a@x> \"abe\" (first)\r\n";
    GmsHandleMessage(without.c_str(), without.size());
    EXPECT_FALSE(page->CanSend());
}

TEST_F(ComposeTest, CancelAsksBeforeDiscarding)
{
    OpenMessageListWindow(0, 0, 0, 0);
    ClickChild(List()->buttons[HTMLGump::kNew]);
    auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    ClickChild(page->buttons[HTMLGump::kNo]);
    ASSERT_NE(Question(page), nullptr);
    EXPECT_EQ(Question(page)->topText, u"You have not sent this message. Are you sure you want to discard it?");
    ClickChild(Question(page)->buttons[HTMLGump::kYes]);
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
}

} // namespace

namespace {

// The server's answer to a text request ("/r") opens the page that asked.
class MessageTextTest : public ReadMessageTest {
protected:
    // One message from the GM-services server, through its handler.
    static void ServerSays(const std::u16string& message) { GmsHandleMessage(message.c_str(), message.size()); }
    static inline const std::u16string kLunchText = u"/r  12\r\nSubject: lunch\r\n\r\nmeet at the inn\r\n.\r\n";

};

TEST_F(MessageTextTest, TheTextOpensThePageItWasAskedFor)
{
    struct Case {
        int command;
        const char16_t* composeTitle; // nullptr: the read page
    };
    for (const Case& c : {Case{HTMLGump::kRead, nullptr}, Case{HTMLGump::kReply, u"Reply To Message"},
                          Case{HTMLGump::kForward, u"Forward Message"}}) {
        SCOPED_TRACE(c.command);
        MessageListGump* list = ChooseLunch();
        if (c.command == HTMLGump::kRead)
            ClickChild(Rows<MessageRowGump>(list->messageList)[1]); // chosen already: read it
        else
            ClickChild(list->buttons[c.command]);
        EXPECT_EQ(lines, (Lines{{6, u"12"}})); // only the question goes
        EXPECT_EQ(CGumpManager::readMessageGump, nullptr);
        EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);

        ServerSays(kLunchText);
        EXPECT_EQ(MessageStore::At(1)->text, u"meet at the inn\r\n");
        if (!c.composeTitle) {
            auto* read = static_cast<ReadMessageGump*>(CGumpManager::readMessageGump);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->pageValue, 1);
            EXPECT_EQ(read->subjectText, u"lunch");
        } else {
            auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title, c.composeTitle);
            EXPECT_EQ(page->x, 5);
        }
        EXPECT_EQ(lines.back(), (std::pair<int, std::u16string>{14, u"12 1"})); // it is read now
        EXPECT_EQ(MessageStore::pendingAction, -1);

        // The request was answered: the same text again opens nothing more.
        delete CGumpManager::readMessageGump;
        delete CGumpManager::composeMessageGump;
        ServerSays(kLunchText);
        EXPECT_EQ(CGumpManager::readMessageGump, nullptr);
        EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
        ClickChild(list->buttons[HTMLGump::kClose]);
        MessageStore::At(1)->textLoaded = 0;
    }
}

TEST_F(MessageTextTest, AnAnswerToTheReadPageOpensTheReplyOnIt)
{
    ReadMessageGump* read = OpenRead();
    ASSERT_NE(read, nullptr);
    read->Resize(520, 360);
    // The list came again: the stored texts are gone.
    MessageStore::Reset();
    MessageStore::ParseList(u"11\r\nTo: <b@x> \"bob\" ()\r\nFrom: <a@x> \"ann\" ()\r\nSubject: hello\r\n"
                            u"12\r\nTo: <b@x> \"bob\" ()\r\nFrom: <c@x> \"cid\" ()\r\nSubject: lunch\r\n");
    MessageStore::state = 2;
    ASSERT_EQ(MessageStore::At(1)->textLoaded, 0);
    lines.clear();
    ClickChild(read->buttons[HTMLGump::kReply]);
    EXPECT_EQ(lines, (Lines{{6, u"12"}}));
    EXPECT_EQ(MessageStore::pendingFromReadPage, 1);
    EXPECT_EQ(MessageStore::pendingFromList, 0);

    ServerSays(kLunchText);
    auto* page = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title, u"Reply To Message");
    EXPECT_EQ(page->width, 520); // the read page's size, not the list's
    EXPECT_EQ(page->height, 360);
}

TEST_F(MessageTextTest, ATextIsTakenOnlyWhileTheListIsOpenAndForAStoredMessage)
{
    ServerSays(kLunchText); // no list window
    EXPECT_EQ(MessageStore::At(1)->textLoaded, 0);

    MessageListGump* list = ChooseLunch();
    ClickChild(list->buttons[HTMLGump::kReply]);
    ServerSays(u"/r  99\r\nSubject: who\r\n\r\nnobody's\r\n");
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    EXPECT_EQ(MessageStore::pendingAction, HTMLGump::kReply); // still waiting for 12
    ServerSays(u"/r  12\r\nDEAD\r\n");
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    EXPECT_EQ(lines.back(), (std::pair<int, std::u16string>{9, u""})); // the list is asked for again
}

} // namespace
