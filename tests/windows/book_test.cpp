// A book as a player reads and writes it: the header opens it (0x93), the
// pages come as 0x66, the forward corner turns, typing on a writable page
// changes it and the page goes back to the server when it is left.
#include "windows/book.h"

#include "net/bookpackets.h"
#include "os/messages.h"
#include "platform/wndproc.h"
#include "render/font.h"
#include "support/fonts_writer.h"
#include "support/golden.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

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

} // namespace
