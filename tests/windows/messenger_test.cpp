// The messenger stores and the mail text format: lists, mail texts and
// address lists as the GM-services server sends them, read as far as they
// are sound, and the outgoing mail.
#include "services/gmslinks.h"
#include "services/messenger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The stores and the link table are shared by the whole process, so both ends of a test empty the
// stores, and sendLine is swapped for a recorder. `lines` then holds, as kind and text, what the
// messenger code would have sent to the server.
class MessengerStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `lines` is static and outlives a test, so what an earlier test recorded has to go first.
        lines.clear();
        // The whole link table is copied before sendLine is replaced; TearDown assigns the copy
        // back, so the recorder does not stay installed for later tests.
        saved = gmsPageLinks();
        gmsPageLinks().sendLine = [](int kind, const char16_t* text) { lines.emplace_back(kind, text); };
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        ::setenv("TZ", "UTC", 1);
    }
    void TearDown() override
    {
        gmsPageLinks() = saved;
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        ::unsetenv("TZ");
    }
    // Builds one list entry: the number on a line of its own, then the headers. The number and the
    // read flag are made by adding to the character 0, so they give a digit just for 0 to 9;
    // number 0 comes out as "00".
    static std::u16string Mail(int number, const std::u16string& to, const std::u16string& from,
                               const std::u16string& date, const std::u16string& subject, int read)
    {
        return std::u16string(u"") + (number == 0 ? u"0" : u"") + std::u16string(1, u'0' + number) + u"\r\nTo: " + to +
               u"\r\nFrom: " + from + u"\r\nDate: " + date + u"\r\nSubject: " + subject + u"\r\nRead: " +
               std::u16string(1, u'0' + read) + u"\r\n";
    }
    // Static so that the recorder lambda in SetUp can reach it without a capture.
    static inline std::vector<std::pair<int, std::u16string>> lines;
    GmsPageLinks saved;
};

TEST_F(MessengerStoreTest, AListIsStoredByRecipientThenDateAndKeepsEveryHeader)
{
    // The entries come in neither order: bob's later mail, bob's earlier mail, then al's. Sorted
    // by recipient, al comes first although his mail is the newest, and bob's two follow by date,
    // 2 November before 3 November. The trailing line is no header and must add no record.
    MessageStore::ParseList(Mail(1, u"<b@x> \"bob\" (pal)", u"<a@x> \"ann\" ()", u"Wed, Nov 3 10:11:12 1999 PST",
                                 u"late", 1) +
                            Mail(2, u"<b@x> \"bob\" (pal)", u"<c@x> \"cid\" ()", u"Tue, Nov 2 10:11:12 1999 PST",
                                 u"early", 0) +
                            Mail(3, u"<a@x> \"al\" ()", u"<c@x> \"cid\" ()", u"Mon, Jan 4 01:02:03 2000 GMT",
                                 u"first", 1) +
                            u"garbage line\r\n");
    ASSERT_EQ(MessageStore::Count(), 3);
    EXPECT_EQ(MessageStore::At(0)->recipientName, u"al");
    EXPECT_EQ(MessageStore::At(1)->subject, u"early");
    EXPECT_EQ(MessageStore::At(2)->subject, u"late");
    const MessageRecord* late = MessageStore::At(2);
    EXPECT_EQ(late->number, 1u);
    EXPECT_EQ(late->recipientAddress, u"b@x");
    EXPECT_EQ(late->senderName, u"ann");
    EXPECT_EQ(late->senderAddress, u"a@x");
    EXPECT_EQ(late->read, 1);
    EXPECT_EQ(late->dateText, u"11/3/99"); // 10:11 PST is 18:11 UTC
    EXPECT_EQ(MessageStore::At(0)->dateText, u"1/4/00");
    EXPECT_EQ(MessageStore::CountUnread(), 1);
    // Storing an ordinary list sends nothing back.
    EXPECT_TRUE(lines.empty());
}

TEST_F(MessengerStoreTest, ANewAddressNoticeIsNotStoredButAcknowledged)
{
    // Both entries have the same sender, recipient and date, so the subject alone makes number 7 a
    // notice and number 8 a mail to store.
    MessageStore::ParseList(Mail(7, u"<b@x> \"bob\" ()", u"\"0\"<0@0>(0)", u"Wed, Nov 3 10:11:12 1999 PST",
                                 u"NEW_ADDRESS card", 0) +
                            Mail(8, u"<b@x> \"bob\" ()", u"\"0\"<0@0>(0)", u"Wed, Nov 3 10:11:12 1999 PST",
                                 u"hello", 0));
    ASSERT_EQ(MessageStore::Count(), 1);
    EXPECT_EQ(MessageStore::At(0)->number, 8u);
    // The acknowledgement names the notice by its number, in a line of kind 8, and an empty line
    // of kind 2 follows. The comparison covers the order as well.
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{8, u"7"}, {2, u""}}));
}

TEST_F(MessengerStoreTest, MailTextsAttachToTheirRecordAndDeadOnesAskForTheList)
{
    MessageStore::ParseList(Mail(5, u"<b@x> \"bob\" ()", u"<a@x> \"ann\" ()", u"x", u"s", 0));
    // The first line picks the record by its number, the header lines up to the empty line are
    // skipped, and the lone dot ends the text without becoming part of it. Line ends inside the
    // body stay as they came.
    EXPECT_EQ(MessageStore::ParseBody(u"5\r\nSubject: s\r\n\r\nhello\r\nthere\r\n.\r\n"), 0);
    EXPECT_EQ(MessageStore::At(0)->text, u"hello\r\nthere\r\n");
    EXPECT_EQ(MessageStore::At(0)->textLoaded, 1);
    EXPECT_EQ(MessageStore::At(0)->dateText, u""); // an unparsable date shows nothing
    // No record has number 6, so the text is refused. Nothing is sent for it: the one line
    // expected below comes from the DEAD answer.
    EXPECT_EQ(MessageStore::ParseBody(u"6\r\n\r\nnobody's\r\n"), -1);
    // DEAD in place of a text is refused too, but it also asks for the list with a line of kind 9.
    // The record itself stays in the store.
    EXPECT_EQ(MessageStore::ParseBody(u"5\nDEAD\n"), -1);
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::u16string>>{{9, u""}}));
    EXPECT_EQ(MessageStore::Count(), 1);
    // A text cut short before its empty line has no body.
    EXPECT_EQ(MessageStore::ParseBody(u"5\r\nSubject: s"), 0);
    // The text loaded earlier is replaced by an empty one and is not kept.
    EXPECT_EQ(MessageStore::At(0)->text, u"");
}

TEST_F(MessengerStoreTest, OverlongFieldsAreCutAndTheTableStopsAtItsLimit)
{
    const std::u16string longName(600, u'n');
    // Bare line feeds end lines as well as the CR LF pairs above, and an entry without From, Date
    // or Read is still stored. Both 600-character fields are cut to 255.
    MessageStore::ParseList(u"1\nTo: <a> \"" + longName + u"\"\nSubject: " + longName + u"\n");
    ASSERT_EQ(MessageStore::Count(), 1);
    EXPECT_EQ(MessageStore::At(0)->recipientName.size(), 255u);
    EXPECT_EQ(MessageStore::At(0)->subject.size(), 255u);
    std::u16string many;
    // The 2100 entries share number 1, so this also shows that equal numbers are not merged; the
    // table fills up to kMaxRecords and the rest is dropped.
    for (int i = 1; i <= 2100; ++i)
        many += u"1\nSubject: s\n";
    MessageStore::FreeAll();
    MessageStore::ParseList(many);
    EXPECT_EQ(MessageStore::Count(), MessageStore::kMaxRecords);
    // The indexes just before the first and just after the last record are ignored, so the count
    // must not change.
    MessageStore::Remove(-1);
    MessageStore::Remove(MessageStore::kMaxRecords);
    EXPECT_EQ(MessageStore::Count(), MessageStore::kMaxRecords);
}

TEST_F(MessengerStoreTest, AddressesSortGroupsFirstThenByNameAndDescription)
{
    // The three parts of a line are told apart by their delimiters and may come in either order,
    // as in amy's first line. The \x02 at the start of a description marks a group. The lone dot
    // ends the list, so late@x is not stored. The two amys sort by description: "old" before "pal"
    // puts a1@x first.
    AddressStore::Parse(u"<z@x> \"zed\" (friend)\r\n(pal) \"amy\" <a2@x>\r\n<a1@x> \"amy\" (old)\r\n<g@x> \"team\" "
                        u"(\x02group)\r\n.\r\n<late@x> \"after the end\" ()\r\n");
    ASSERT_EQ(AddressStore::Count(), 4);
    EXPECT_EQ(AddressStore::At(0)->name, u"team");
    EXPECT_EQ(AddressStore::At(0)->group, 1);
    EXPECT_EQ(AddressStore::At(1)->address, u"a1@x");
    EXPECT_EQ(AddressStore::At(2)->address, u"a2@x");
    EXPECT_EQ(AddressStore::At(3)->name, u"zed");
    // A group shows its name alone, while a person with a description shows it in brackets after
    // the name.
    EXPECT_EQ(RecipientText(AddressStore::At(0)), u"team");
    EXPECT_EQ(RecipientText(AddressStore::At(3)), u"zed (friend)");
    // Find gives the index in the sorted order, not the place in the text.
    EXPECT_EQ(AddressStore::Find(u"z@x"), 3);
}

TEST_F(MessengerStoreTest, DelimitedFieldsEndAtTheirCloserTheLineOrTheLimit)
{
    // The limit counts a terminator: with 4, "<abcdef>" gives the three characters "abc". A
    // missing closer lets the field run to the end of the text, and an opener after the line end
    // is not looked for.
    struct Case {
        std::u16string text;
        char16_t opener;
        size_t limit;
        std::u16string want;
    } cases[] = {
        {u"<a@b> rest", u'<', 256, u"a@b"},       {u"x (desc) y", u'(', 256, u"desc"},
        {u"\"name\" y", u'"', 256, u"name"},      {u"{br}", u'{', 256, u"br"},
        {u"[sq]", u'[', 256, u"sq"},              {u"<unclosed", u'<', 256, u"unclosed"},
        {u"line\r\n<next>", u'<', 256, u""},       {u"<abcdef>", u'<', 4, u"abc"},
        {u"no opener", u'<', 256, u""},            {u"", u'<', 256, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractDelimited(c.text, c.opener, c.limit), c.want);
}

TEST_F(MessengerStoreTest, DatesParseByMonthLettersAndZones)
{
    // hourUtc is the hour after the zone is taken out: 10 o'clock PST is 18, and 10:11 at +0130 is
    // 8:41, so 8. Months count from 0, so November is 10. A malformed date gives -2, a blank one
    // -1.
    struct Case {
        const char* text;
        int result;
        int hourUtc;
        int month;
    } cases[] = {
        {"Wed, Nov 3 10:11:12 1999 PST", 0, 18, 10}, {"Wed, Nov 3 10:11:12 1999 PDT", 0, 17, 10},
        {"Wed, Apr 3 10:11:12 1999 +0130", 0, 8, 3}, {"Wed, Aug 3 10:11:12 1999 -0200", 0, 12, 7},
        {"Wed, Jun 3 10:11:12 1999", 0, 10, 5},      {"Wed, Jul 3 10:11:12 1999 Z", 0, 10, 6},
        {"Wed, Mar 3 10:11:12 1999 EST", 0, 15, 2},  {"Wed, May 3 10:11:12 1999 UT", 0, 10, 4},
        {"Wed, Nov 3 10:11:12 1999 ABCD", -2, 0, 0}, {"Wed, Nov 3 10:11:12 1999 +01x0", -2, 0, 0},
        {"Wed, Qrs 3 10:11:12 1999 PST", -2, 0, 0},  {"Wed, Nov 3 10:11", -2, 0, 0},
        {"Wed, Nov 3 10:11:12 1999 J", -2, 0, 0},    {"Wed, Nov 3 10:11:12 1999 XST", -2, 0, 0},
        {"   ", -1, 0, 0},
    };
    for (const Case& c : cases) {
        std::tm tm{};
        EXPECT_EQ(ParseMailDate(&tm, c.text), c.result) << c.text;
        // The fields are looked at after a success alone; a failed parse promises nothing about
        // them.
        if (c.result == 0) {
            EXPECT_EQ(tm.tm_hour, c.hourUtc) << c.text;
            EXPECT_EQ(tm.tm_mon, c.month) << c.text;
        }
    }
    EXPECT_EQ(ParseMailDate(nullptr, "x"), -1);
    EXPECT_EQ(ParseMailDate(nullptr, nullptr), -1);
}

TEST_F(MessengerStoreTest, OutgoingMailRoundTripsThroughTheMailReaders)
{
    // The cases run from empty fields to a body with a 400-character line and a line end at its
    // close, which must come back unchanged.
    struct Case {
        std::u16string name, description, subject, body;
    } cases[] = {
        {u"", u"", u"", u""},
        {u"bob", u"pal", u"hi", u"one line"},
        {u"ann smith", u"dummy", u"Re: long", std::u16string(400, u'x') + u"\r\nsecond\r\n"},
    };
    for (const Case& c : cases) {
        const std::u16string mail = OutgoingMail(u"to@x", c.name, c.description, u"42", u"me of here", c.subject, c.body);
        // The mail's header reads back as a stored record.
        MessageStore::FreeAll();
        // The 9 becomes the record's number, by which ParseBody below finds it again.
        MessageStore::AddFromHeader(mail, 0, 9);
        ASSERT_EQ(MessageStore::Count(), 1);
        const MessageRecord* r = MessageStore::At(0);
        EXPECT_EQ(r->recipientAddress, u"to@x");
        EXPECT_EQ(r->recipientName, c.name);
        // The sender's address is the user number in front of the messenger's mail domain.
        EXPECT_EQ(r->senderAddress, u"42@" + MessengerMailDomain());
        EXPECT_EQ(r->senderName, u"me of here");
        EXPECT_EQ(r->subject, c.subject);
        // And its body as the mail text.
        EXPECT_EQ(MessageStore::ParseBody(u"9\r\n" + mail), 0);
        EXPECT_EQ(MessageStore::At(0)->text, c.body);
    }
}

TEST_F(MessengerStoreTest, AHelpMailGoesOutAsOneMailLine)
{
    // With the recipient, the subject and the body all closed to editing there is nothing to open
    // a page for, so the mail goes out at once.
    ComposeHelpMail(0, u"gm@x", u"GM", 1, 0, u"stuck", 0, u"help me", u"Help Email", u"gm@x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 7);
    // rfind from position 0 can match at the very start alone, so this tests a prefix.
    EXPECT_EQ(lines[0].second.rfind(u"To: <gm@x> \"GM\" (dummy)\r\nFrom: <gm@x@", 0), 0u);
    EXPECT_NE(lines[0].second.find(u"\r\nSubject: stuck\r\n\r\nhelp me"), std::u16string::npos);
}

} // namespace
