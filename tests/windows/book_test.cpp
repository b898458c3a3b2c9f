// A book as a player reads and writes it: the header opens it (0x93), the
// pages come as 0x66, the forward corner turns, typing on a writable page
// changes it and the page goes back to the server when it is left.
#include "windows/book.h"

#include "gumps/inputcontrol.h"
#include "net/bookpackets.h"
#include "os/keys.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBookSerial = 0x40000701;

class BookTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        RegisterBookPacketHandlers();
        // The book's font (4) with a space.
        kstest::FontSpec letters = kstest::LetterFont(0x7FFF);
        letters.glyphs[' '] = kstest::SolidGlyph(2, 1, 0, 0);
        fonts = kstest::FontsFileBytes(std::vector<kstest::FontSpec>(10, letters));
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        item = Ground(kBookSerial, kGem, 21, 20, 1);
    }
    void TearDown() override
    {
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsBookGump())
                delete g;
            g = next;
        }
        item->Release();
        WindowWorld::TearDown();
    }
    CBookGump* Open(int full, int writable, int pages)
    {
        ServerPacket p(0x93);
        p.u32(kBookSerial).u8(static_cast<uint32_t>(full)).u8(static_cast<uint32_t>(writable));
        p.u16(static_cast<uint32_t>(pages)).field("a tale", 60).field("tam", 30);
        Receive(p);
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsBookGump())
                return static_cast<CBookGump*>(g);
        return nullptr;
    }
    static ServerPacket Page(int number, std::initializer_list<const char*> lines)
    {
        ServerPacket p(0x66);
        p.u32(kBookSerial).u16(1).u16(static_cast<uint32_t>(number)).u16(static_cast<uint32_t>(lines.size()));
        for (const char* l : lines) {
            for (const char* c = l; *c; ++c)
                p.u8(static_cast<uint8_t>(*c));
            p.u8(0);
        }
        return p;
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text) {
            os::Message m;
            m.id = os::msg::Char;
            m.wParam = c;
            m.lParam = 1;
            MainWndProc(m);
        }
    }
    static void KeyDown(uint32_t vk)
    {
        os::Message m;
        m.id = os::msg::KeyDown;
        m.wParam = vk;
        m.lParam = 1;
        MainWndProc(m);
    }
    static ServerPacket FullPage(int number, const char* lastLine)
    {
        std::vector<std::string> lines(19, "x");
        lines.push_back(lastLine);
        ServerPacket p(0x66);
        p.u32(kBookSerial).u16(1).u16(static_cast<uint32_t>(number)).u16(20);
        for (const std::string& l : lines) {
            for (char c : l)
                p.u8(static_cast<uint8_t>(c));
            p.u8(0);
        }
        return p;
    }
    static Bytes Header(const char* title, const char* author)
    {
        Bytes b{0x93};
        for (uint8_t x : U32(kBookSerial))
            b.push_back(x);
        b.insert(b.end(), {0, 0, 0, 0});
        for (auto [text, size] : {std::pair{title, 60}, std::pair{author, 30}}) {
            const size_t n = std::strlen(text);
            b.insert(b.end(), text, text + n);
            b.insert(b.end(), static_cast<size_t>(size) - n, 0);
        }
        return b;
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(600);
    }
    static Bytes PageWrite(int number, std::initializer_list<const char*> lines)
    {
        Bytes b{0x66, 0, 0};
        for (uint8_t x : U32(kBookSerial))
            b.push_back(x);
        b.insert(b.end(), {0, 1, 0, static_cast<uint8_t>(number), 0, static_cast<uint8_t>(lines.size())});
        for (const char* l : lines) {
            b.insert(b.end(), l, l + std::strlen(l));
            b.push_back(0);
        }
        b[2] = static_cast<uint8_t>(b.size());
        return b;
    }

    CDynamicObj* item = nullptr;
};

TEST_F(BookTest, AWritableBookEditedOnPageTwoSendsThatPageWhenItIsLeft)
{
    CBookGump* book = Open(1, 1, 4);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->title, "a tale");
    Receive(Page(1, {"once there was"}));
    Receive(Page(2, {"a river"}));
    EXPECT_STREQ(book->pages[1].lines[0], "a river");

    ClickAt(book->x + 400 - 8, book->y + 8); // the forward corner
    ASSERT_EQ(book->page, 2);
    const std::vector<uint16_t> shot = Shot(book);
    EXPECT_TRUE(kstest::MatchesGolden("book_pages", shot.data(), book->width, book->height));

    // Page 2 is the left page: the caret after "a river", then more words.
    ClearSent();
    ClickAt(book->x + 38 + 150, book->y + 33);
    Type(" ran");
    EXPECT_STREQ(book->pages[1].lines[0], "a river ran");
    EXPECT_TRUE(Sent().empty()) << "nothing goes before the page is left";

    ClickAt(book->x + 8, book->y + 8); // the back corner
    EXPECT_EQ(book->page, 0);
    EXPECT_EQ(Sent(), PageWrite(2, {"a river ran"}));
    ClearSent();
    RightClick(book->x + 100, book->y + 100);
    Frame(10);
    EXPECT_TRUE(Sent().empty()) << "an unchanged book sends nothing as it closes";
}

TEST_F(BookTest, AHeaderNamingMorePagesThanABookHoldsIsRefused)
{
    EXPECT_EQ(Open(1, 1, 0xFFFF), nullptr) << "no page table sized by the server";
    EXPECT_EQ(Open(0, 0, CBookGump::kMaxPages + 1), nullptr);
    CBookGump* book = Open(1, 1, CBookGump::kMaxPages);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->pages.size(), static_cast<size_t>(CBookGump::kMaxPages));
}

TEST_F(BookTest, AReadOnlyBookAsksForEachSpreadAndRefusesPagesPastItsEnd)
{
    ClearSent();
    CBookGump* book = Open(0, 0, 3);
    ASSERT_NE(book, nullptr);
    Bytes request{0x66, 0x00, 0x0D};
    for (uint8_t x : U32(kBookSerial))
        request.push_back(x);
    request.insert(request.end(), {0, 1, 0, 1, 0xFF, 0xFF});
    EXPECT_EQ(Sent(), request);
    Receive(Page(1, {"page one"}));
    ASSERT_NE(book->right, nullptr);
    EXPECT_STREQ(book->right->lines[0], "page one");
    Receive(Page(9, {"nowhere"}));
    EXPECT_STREQ(book->right->lines[0], "page one");
    // Typing does nothing in a book that cannot be written in.
    ClickAt(book->x + 230, book->y + 33);
    Type("x");
    EXPECT_STREQ(book->right->lines[0], "page one");
    // A line count past the packet's end is dropped.
    ServerPacket cut(0x66);
    cut.u32(kBookSerial).u16(1).u16(1).u16(30).u8('a').u8(0);
    Receive(cut);
    EXPECT_STREQ(book->right->lines[0], "page one");
}

TEST_F(BookTest, TheTitleAndAuthorTypedOnTheTitleSpreadGoAsANewHeaderWhenThePageTurns)
{
    CBookGump* book = Open(1, 1, 2);
    ASSERT_NE(book, nullptr);
    ASSERT_NE(book->titleField, nullptr);
    EXPECT_EQ(book->titleField->Text(), "a tale");
    EXPECT_EQ(book->authorField->Text(), "tam");

    ClickAt(book->x + 38 + 150, book->y + 62 + 4);
    EXPECT_EQ(CGumpManager::focusGump, book->titleField);
    Type(" two");
    ClickAt(book->x + 38 + 150, book->y + 156 + 3);
    EXPECT_EQ(CGumpManager::focusGump, book->authorField);
    Type("s");
    EXPECT_EQ(book->authorField->Text(), "tams");
    const std::vector<uint16_t> shot = Shot(book);
    EXPECT_TRUE(kstest::MatchesGolden("book_title", shot.data(), book->width, book->height));

    // A new header from the server while the book is open only renames it.
    ClearSent();
    ClickAt(book->x + 400 - 8, book->y + 8);
    EXPECT_EQ(Sent(), Header("a tale two", "tams"));
    EXPECT_EQ(book->titleField->visible, 0) << "the fields belong to the title spread";
    ClearSent();
    RightClick(book->x + 100, book->y + 100);
    Frame(10);
    EXPECT_TRUE(Sent().empty()) << "the header goes once";
}

// Both of the item's window slots are taken, so the book is kept in neither.
// Once the item goes and a new item takes its memory, the edited book sends
// nothing as it closes (its header is not sent under the new item's serial).
TEST_F(BookTest, ABookOnAnItemWithNoFreeWindowSlotSendsNothingOnceTheItemWent)
{
    constexpr uint32_t kNew = 0x40000702;
    for (CGump*& slot : item->attachedWindows) {
        slot = new CGump(0, 0, nullptr, item, 1, 10, 10);
        slot->AddGump(nullptr);
    }
    CBookGump* book = Open(1, 1, 2);
    ASSERT_NE(book, nullptr);
    ClickAt(book->x + 38 + 150, book->y + 62 + 4);
    Type(" two");
    Receive(ServerPacket(0x1D).u32(kBookSerial));
    Receive(ServerPacket(0x1A).u32(kNew).u16(kGem).u16(player->locX + 2).u16(player->locY).u8(0));
    item = static_cast<CDynamicObj*>(CObjectManager::FindObject(kNew));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(CGumpManager::IsLive(book));
    ClearSent();
    RightClick(book->x + 100, book->y + 100);
    Frame(10);
    EXPECT_FALSE(CGumpManager::IsLive(book));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BookTest, AReadOnlyBooksTitleAndAuthorCannotBeEdited)
{
    CBookGump* book = Open(1, 0, 2);
    ASSERT_NE(book, nullptr);
    ClickAt(book->x + 38 + 150, book->y + 62 + 4);
    EXPECT_NE(CGumpManager::focusGump, book->titleField);
    Type("x");
    EXPECT_EQ(book->titleField->Text(), "a tale");
    // A new header renames the open book, fields and all.
    ServerPacket header(0x93);
    header.u32(kBookSerial).u8(1).u8(0).u16(2).field("new name", 60).field("ann", 30);
    Receive(header);
    EXPECT_EQ(book->titleField->Text(), "new name");
    EXPECT_EQ(book->authorField->Text(), "ann");
    ClearSent();
    RightClick(book->x + 100, book->y + 100);
    Frame(10);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BookTest, TypingPastAFullPageCarriesTheLastWordToTheNextPage)
{
    CBookGump* book = Open(1, 1, 4);
    ASSERT_NE(book, nullptr);
    // Page 2's last line is 150 of the 156 pixels: 18 letters, a space, 19 letters.
    const std::string first(18, 'a'), second(19, 'b');
    Receive(FullPage(2, (first + " " + second).c_str()));
    ClickAt(book->x + 400 - 8, book->y + 8);
    ASSERT_EQ(book->page, 2);
    ClickAt(book->x + 38 + 155, book->y + 32 + 19 * 7 + 2);
    ASSERT_EQ(book->caretLeft, 1);
    ASSERT_EQ(book->caretLine, 19);
    Type("cc");
    EXPECT_STREQ(book->pages[1].lines[19], (first + " ").c_str());
    ASSERT_EQ(book->pages[2].lineCount, 1);
    EXPECT_STREQ(book->pages[2].lines[0], (second + "cc").c_str());
    EXPECT_EQ(book->caretLeft, 0) << "the caret follows its word";
    EXPECT_EQ(book->caretLine, 0);
    EXPECT_EQ(book->caretColumn, 21);
    Type("d");
    EXPECT_STREQ(book->pages[2].lines[0], (second + "ccd").c_str());

    // Leaving the spread sends both pages, each once.
    ClearSent();
    ClickAt(book->x + 8, book->y + 8);
    const std::vector<Bytes> sent = SentPackets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 0x66);
    EXPECT_EQ(sent[0][10], 2) << "page 2 first";
    EXPECT_EQ(sent[1], PageWrite(3, {(second + "ccd").c_str()}));
}

TEST_F(BookTest, EnterOnAFullPagePushesItsLastLineOntoTheNextPage)
{
    CBookGump* book = Open(1, 1, 3);
    ASSERT_NE(book, nullptr);
    Receive(FullPage(1, "last"));
    Receive(Page(2, {"next"}));
    ClickAt(book->x + 224 + 2, book->y + 32 + 2); // page 1, line 0, column 0
    ASSERT_EQ(book->caretLine, 0);
    Type("\r");
    EXPECT_STREQ(book->pages[0].lines[0], "");
    EXPECT_STREQ(book->pages[0].lines[1], "x");
    EXPECT_STREQ(book->pages[0].lines[19], "x");
    ASSERT_EQ(book->pages[1].lineCount, 2);
    EXPECT_STREQ(book->pages[1].lines[0], "last");
    EXPECT_STREQ(book->pages[1].lines[1], "next");
    EXPECT_EQ(book->caretLine, 1);

    // On the last page's last line the split-off text has nowhere to go.
    Receive(FullPage(3, "tail end"));
    ClickAt(book->x + 400 - 8, book->y + 8);
    ASSERT_EQ(book->page, 2);
    ClickAt(book->x + 224 + 4 * 4 + 1, book->y + 32 + 19 * 7 + 2);
    ASSERT_EQ(book->caretColumn, 4);
    Type("\r");
    EXPECT_STREQ(book->pages[2].lines[19], "tail");
    EXPECT_EQ(book->pages[2].lineCount, 20);
    EXPECT_EQ(book->caretLine, 19);
    EXPECT_EQ(book->caretColumn, 0);
}

TEST_F(BookTest, PageKeysMoveTheCaretAcrossPagesAndSpreadsAndDeleteTakesTheNextCharacter)
{
    CBookGump* book = Open(1, 1, 3);
    ASSERT_NE(book, nullptr);
    Receive(Page(1, {"one", "two", "three"}));
    Receive(Page(2, {"four", "five"}));
    Receive(Page(3, {"six"}));
    ClickAt(book->x + 224 + 2, book->y + 32 + 2);
    struct Step {
        uint32_t key;
        int page, left, line;
    };
    const Step steps[] = {
        {os::vk::Next, 0, 0, 2},  // to the page's last line
        {os::vk::Next, 2, 1, 1},  // to the next spread's left page, line capped
        {os::vk::Next, 2, 0, 0},  // to the right page, capped at its one line
        {os::vk::Next, 2, 0, 0},  // no page after it
        {os::vk::Prior, 2, 1, 0}, // to the left page
        {os::vk::Prior, 0, 0, 0}, // back a spread, to the right page
        {os::vk::Prior, 0, 0, 0}, // the title page has no text
    };
    for (const Step& s : steps) {
        KeyDown(s.key);
        EXPECT_EQ(book->page, s.page) << "after key " << s.key;
        EXPECT_EQ(book->caretLeft, s.left) << "after key " << s.key;
        EXPECT_EQ(book->caretLine, s.line) << "after key " << s.key;
    }

    KeyDown(os::vk::Delete); // "one" loses its first letter
    EXPECT_STREQ(book->pages[0].lines[0], "ne");
    KeyDown(os::vk::End);
    KeyDown(os::vk::Delete); // the next line joins this one
    EXPECT_STREQ(book->pages[0].lines[0], "netwo");
    EXPECT_EQ(book->pages[0].lineCount, 2);
    KeyDown(os::vk::Next);
    KeyDown(os::vk::End);
    KeyDown(os::vk::Delete); // nothing after the last character
    EXPECT_STREQ(book->pages[0].lines[1], "three");
}

TEST_F(BookTest, APressLowOnAPageHoldingOneEmptyLineTypesIntoThatLine)
{
    CBookGump* book = Open(1, 1, 2);
    ASSERT_NE(book, nullptr);
    Receive(Page(1, {""}));
    ASSERT_EQ(book->pages[0].lineCount, 1);
    ClickAt(book->x + 224 + 10, book->y + 32 + 5 * 7 + 2);
    EXPECT_EQ(book->caretLine, 0);
    Type("ab");
    EXPECT_EQ(book->pages[0].lineCount, 1);
    EXPECT_STREQ(book->pages[0].lines[0], "ab");
}

// Pages and a new header for the shown spread, however many come between
// two frames, redraw the book once, at the frame, with the last of them.
TEST_F(BookTest, PagesAndHeadersBetweenTwoFramesRedrawTheBookOnce)
{
    CBookGump* book = Open(0, 0, 40); // each page the server sends is shown
    ASSERT_NE(book, nullptr);
    Frame(10);
    const std::vector<uint16_t> blank = Shot(book);
    const int drawn = book->redrawCount;
    ServerPacket many(0x66);
    many.u32(kBookSerial).u16(200);
    for (int i = 0; i < 200; ++i) {
        many.u16(1).u16(1);
        for (char c : "line " + std::to_string(i))
            many.u8(static_cast<uint8_t>(c));
        many.u8(0);
    }
    Receive(many);
    Receive(Page(1, {"the end"}));
    ServerPacket header(0x93);
    header.u32(kBookSerial).u8(0).u8(0).u16(40).field("a new tale", 60).field("tam", 30);
    Receive(header);
    EXPECT_EQ(book->redrawCount, drawn) << "the packets only mark the book";
    Frame(10);
    EXPECT_EQ(book->redrawCount, drawn + 1);
    ASSERT_NE(book->right, nullptr);
    EXPECT_STREQ(book->right->lines[0], "the end");
    const std::vector<uint16_t> shown = Shot(book);
    EXPECT_NE(shown, blank);
    book->Redraw();
    EXPECT_EQ(Shot(book), shown) << "the frame drew the last page";
    EXPECT_EQ(book->redrawCount, drawn + 2) << "nothing was left for the shot";
}

} // namespace
