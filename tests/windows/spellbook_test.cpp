// The spellbook as a player uses it: the server opens it (0x24, 0xFFFF), the
// circle buttons and a spell's name turn the pages, a double click on a
// spell casts it and a spell's icon dragged out of its page casts it again.
#include "windows/spellbook.h"

#include "session/desktop.h"
#include "media/sound.h"
#include "render/font.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/fonts_writer.h"
#include "support/golden.h"
#include "gumps/gumpmgr.h"
#include "windows/spells.h"
#include "windows/window_fixture.h"
#include "core/app.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBook = 0x40000501;

class SpellbookTest : public kstest::WindowWorld {
protected:
    static constexpr int kScroll = kFirstSpellScrollArt;
    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        world.tiles.item(kScroll, {0, 1, 0, 0, 0, 0, 0, 1, "scroll"});
        world.art.set(kFirstItemArt + kScroll, kstest::ItemArtFromPixels(8, 8, std::vector<uint16_t>(64, 0x6B5A)));
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        // The book's fonts (6, 8 and 9) with capitals, which its titles start with.
        kstest::FontSpec letters = kstest::LetterFont(0x7FFF);
        for (char c = 'a'; c <= 'z'; ++c)
            if (letters.glyphs.count(c))
                letters.glyphs[c - 'a' + 'A'] = letters.glyphs[c];
        letters.glyphs[' '] = kstest::SolidGlyph(2, 1, 0, 0);
        letters.glyphs[':'] = kstest::SolidGlyph(1, 3, 0, 0x7FFF);
        std::vector<kstest::FontSpec> slots(10, letters);
        fonts = kstest::FontsFileBytes(slots);
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        CApp::lastSpell = -1;
        book = new CContainerObj(kBook, 3834, 0); // a spellbook keeps its spells in order
        book->AddToWorld(player->locX, player->locY, 0);
    }
    void TearDown() override
    {
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsSpellbookGump() || g->IsSpellIconGump())
                delete g;
            g = next;
        }
        book->Release();
        CApp::lastSpell = -1;
        WindowWorld::TearDown();
    }
    // The book holding spells 1, 3 and 10, opened by the server.
    CSpellbookGump* Open()
    {
        Receive(Contents(kBook, {{0x40000601, 0x1F2E, 1, 0, 0, 0},
                                 {0x40000603, 0x1F2E, 3, 0, 0, 0},
                                 {0x4000060A, 0x1F2E, 10, 0, 0, 0}}));
        Receive(ServerPacket(0x24).u32(kBook).u16(0xFFFF));
        CGump* w = book->containerWindow;
        return w && CGumpManager::IsLive(w) && w->IsSpellbookGump() ? static_cast<CSpellbookGump*>(w) : nullptr;
    }
    void ClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(600);
    }
    void DoubleClickAt(int sx, int sy)
    {
        Move(sx, sy);
        Frame(10);
        Press(sx, sy);
        Release(sx, sy);
        Frame(50);
        Press(sx, sy);
        Release(sx, sy);
        Frame(10);
    }
    static Bytes TextCommand(int type, const std::string& text)
    {
        const int length = 4 + static_cast<int>(text.size()) + 1;
        Bytes b{0x12, 0x00, static_cast<uint8_t>(length), static_cast<uint8_t>(type)};
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return b;
    }
    static int ListLineHeight()
    {
        int w = 0, h = 0, b = 0;
        FontManager::CalcInfo(9, "Aq", &w, &h, &b);
        return h;
    }

    CContainerObj* book = nullptr;
};

// Spells the server puts into the open book between two frames, one packet
// each or a contents packet, are in the book at once and paint its pages
// once, at the frame.
TEST_F(SpellbookTest, SpellsBetweenTwoFramesPaintTheBookOnceAtTheFrame)
{
    CSpellbookGump* spells = Open();
    ASSERT_NE(spells, nullptr);
    Frame(100);
    const int repaints = spells->redrawCount;
    for (int i = 0; i < 40; ++i) {
        ServerPacket p(0x25);
        p.u32(0x40000700 + static_cast<uint32_t>(i)).u16(0x1F2E).u8(0).u16(static_cast<uint32_t>(11 + i)).u16(0);
        p.u16(0).u32(kBook).u16(0);
        Receive(p);
    }
    Receive(Contents(kBook, {{0x40000601, 0x1F2E, 1, 0, 0, 0}, {0x40000602, 0x1F2E, 2, 0, 0, 0}}));
    EXPECT_EQ(spells->redrawCount, repaints) << "the pages wait for the frame";
    Frame(100);
    EXPECT_EQ(spells->redrawCount, repaints + 1);
    EXPECT_EQ(spells->pageCount, 8 + 2) << "the book shows what the last packet left in it";
    Frame(100);
    EXPECT_EQ(spells->redrawCount, repaints + 1);
}

TEST_F(SpellbookTest, ADoubleClickOnASpellOfTheIndexCastsItAndMarksIt)
{
    CSpellbookGump* sb = Open();
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->page, 1);
    EXPECT_EQ(sb->pageCount, 8 + 3);

    const std::vector<uint16_t> shot = Shot(sb);
    EXPECT_TRUE(kstest::MatchesGolden("spellbook_index", shot.data(), sb->width, sb->height));

    // Spell 3 is the second line of the first circle's list.
    ClearSent();
    DoubleClickAt(sb->x + 70, sb->y + 48 + ListLineHeight() + 1);
    EXPECT_EQ(Sent(), TextCommand(39, "3 " + std::to_string(kBook)));
    EXPECT_EQ(CApp::lastSpell, 2);
    EXPECT_TRUE(sb->minimized) << "the book gets out of the way of the cast";
}

TEST_F(SpellbookTest, TheCircleButtonsAndASpellsNameTurnThePages)
{
    CSpellbookGump* sb = Open();
    ASSERT_NE(sb, nullptr);
    ClickAt(sb->x + 260 + 2, sb->y + 176); // the sixth circle
    EXPECT_EQ(sb->page, 5);
    ClickAt(sb->x + 93 + 2, sb->y + 176); // the second: the spread of circles 1 and 2
    EXPECT_EQ(sb->page, 1);
    // Spell 10 is the first of the second circle, on the right page.
    ClickAt(sb->x + 230, sb->y + 49);
    EXPECT_EQ(sb->page, 11) << "the third spell held is on page 11";
    ClickAt(sb->x + 50 + 2, sb->y + 8 + 2); // the back corner
    EXPECT_EQ(sb->page, 9);
}

// The book opens at the index spread that lists the last spell cast.
TEST_F(SpellbookTest, TheBookOpensAtTheIndexSpreadOfTheLastSpellsCircle)
{
    struct Case {
        int spell, page;
    };
    for (const Case c : {Case{3, 1}, Case{10, 1}, Case{17, 3}, Case{32, 3}, Case{57, 7}, Case{64, 7}}) {
        CApp::lastSpell = c.spell - 1;
        Receive(Contents(kBook, {{0x40000601, 0x1F2E, 1, 0, 0, 0},
                                 {0x40000700, 0x1F2E, static_cast<uint16_t>(c.spell), 0, 0, 0}}));
        Receive(ServerPacket(0x24).u32(kBook).u16(0xFFFF));
        CGump* w = book->containerWindow;
        ASSERT_TRUE(w && CGumpManager::IsLive(w) && w->IsSpellbookGump());
        EXPECT_EQ(static_cast<CSpellbookGump*>(w)->page, c.page) << "spell " << c.spell;
        delete w;
    }
}

TEST_F(SpellbookTest, ASpellsIconDraggedOutCastsOnADoubleClick)
{
    CSpellbookGump* sb = Open();
    ASSERT_NE(sb, nullptr);
    ClickAt(sb->x + 70, sb->y + 49); // spell 1's page
    ASSERT_EQ(sb->page, 9);
    const int ix = sb->x + 62 + 5, iy = sb->y + 40 + 5;
    Move(ix, iy);
    Frame(10);
    Press(ix, iy);
    Move(ix + 30, iy + 100);
    Frame(10);
    Move(ix + 40, iy + 120);
    Frame(10);
    Release(ix + 40, iy + 120);
    Frame(600);
    CSpellIconGump* icon = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsSpellIconGump())
            icon = static_cast<CSpellIconGump*>(g);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->spellIndex, 0);
    ClearSent();
    DoubleClickAt(icon->x + 5, icon->y + 5);
    EXPECT_EQ(Sent(), TextCommand(86, "1"));
    EXPECT_EQ(CApp::lastSpell, 0);
    CGumpManager::CloseAllGumps();
    EXPECT_TRUE(CGumpManager::IsLive(icon)) << "spell icons stay when all windows close";
}

// A click and then a slow drag, a pixel a frame, moves a spell icon and casts
// nothing: the drag counts on the screen, where the icon follows the pointer.
TEST_F(SpellbookTest, ASlowlyDraggedSpellIconCastsNothing)
{
    CSpellIconGump* icon = new CSpellIconGump(100, 100, 2);
    icon->AddGump(nullptr);
    ClearSent();
    ClickThenSlowDrag(icon->x + 5, icon->y + 5, 10);
    Frame(600);
    EXPECT_EQ(icon->x, 110) << "the icon followed the pointer";
    EXPECT_EQ(Sent(), Bytes{}) << "a drag is no double click";
    EXPECT_EQ(CApp::lastSpell, -1);
}

// The book the same way: a click and a slow drag on a spell of the index
// moves the book and casts nothing.
TEST_F(SpellbookTest, ASlowlyDraggedBookCastsNothing)
{
    CSpellbookGump* sb = Open();
    ASSERT_NE(sb, nullptr);
    const int left = sb->x;
    ClearSent();
    ClickThenSlowDrag(sb->x + 70, sb->y + 48 + ListLineHeight() + 1, 10); // on spell 3
    Frame(600);
    EXPECT_EQ(sb->x, left + 10) << "the book followed the pointer";
    EXPECT_EQ(Sent(), Bytes{}) << "a drag is no double click";
    EXPECT_FALSE(sb->minimized);
}

TEST_F(SpellbookTest, AScrollDroppedOnTheBookGoesIntoItAndOtherItemsStayOnThePointer)
{
    CSpellbookGump* sb = Open();
    ASSERT_NE(sb, nullptr);
    sb->x = 260, sb->y = 20;
    const int overX = sb->x + 100, overY = sb->y + 100; // the open book's parchment
    struct Case {
        const char* what;
        uint32_t serial;
        int art;
        bool taken;
    };
    for (const Case& c : {Case{"a spell scroll", 0x40000701, kScroll, true},
                          Case{"a gem", 0x40000702, kGem, false},
                          Case{"the scroll art before the first spell's", 0x40000703, kScroll - 1, false}}) {
        SCOPED_TRACE(c.what);
        CDynamicObj* item = Ground(c.serial, c.art, 21, 20);
        Show(item, 120, 330);
        int x, y;
        PointAt(item, &x, &y);
        ClearSent();
        const int sounds = SoundManager::RequestCount();
        Drag(x, y, overX, overY);
        const std::vector<Bytes> sent = SentPackets();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0][0], 0x07);
        if (c.taken) {
            Bytes drop{0x08};
            for (uint8_t b : U32(c.serial))
                drop.push_back(b);
            drop.insert(drop.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x00});
            for (uint8_t b : U32(kBook))
                drop.push_back(b);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[1], drop);
            EXPECT_EQ(CObjectManager::pDragGump, nullptr);
            EXPECT_EQ(MouseManager::GetCapture(), nullptr);
        } else {
            EXPECT_EQ(sent.size(), 1u) << "nothing is dropped";
            EXPECT_EQ(SoundManager::RequestCount(), sounds + 1);
            EXPECT_EQ(SoundManager::LastRequest().sound, 0x51);
            ASSERT_NE(CObjectManager::pDragGump, nullptr) << "the item stays on the pointer";
            delete CObjectManager::pDragGump;
        }
        EXPECT_TRUE(CGumpManager::IsLive(sb));
    }
}

TEST_F(SpellbookTest, ABookInTheBackpackComesBackWithTheDesktopAtItsPlaceAndPage)
{
    auto* pack = new CContainerObj(0x40000100, kBag, 0);
    ASSERT_TRUE(player->SetLayerItem(21, pack));
    ASSERT_TRUE(book->InsertIntoContainer(pack, 20, 20, 0));
    Receive(ServerPacket(0x24).u32(0x40000100).u16(60)); // the backpack is open too
    ASSERT_NE(pack->containerWindow, nullptr);
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimised" : "open");
        CSpellbookGump* sb = Open();
        ASSERT_NE(sb, nullptr);
        ClickAt(sb->x + 260 + 2, sb->y + 176); // the sixth circle
        ASSERT_EQ(sb->page, 5);
        sb->MoveGump(120 - sb->x, 70 - sb->y);
        if (minimized)
            ClickAt(sb->x + 3 + 2, sb->y + 100 + 2); // the minimise corner
        ASSERT_EQ(sb->minimized, minimized ? 1 : 0);
        const int savedX = sb->x, savedY = sb->y;
        const std::vector<uint8_t> file = Desktop::SaveToBytes();
        delete sb;

        ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
        // The backpack's window is open still: it leaves the queue without a request.
        ASSERT_EQ(Desktop::RestoreQueue(), (std::vector<uint32_t>{0x40000100, kBook}));
        ASSERT_TRUE(ApplyRestoredPosition(0x40000100, pack->containerWindow, nullptr));
        CApp::frameTime = 9000;
        ClearSent();
        SendNextRestoreRequest();
        EXPECT_EQ(SentPackets(), std::vector<Bytes>{(Bytes{0x06, 0x40, 0x00, 0x05, 0x01})});
        Receive(ServerPacket(0x24).u32(kBook).u16(0xFFFF));
        CGump* back = book->containerWindow;
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->IsSpellbookGump());
        sb = static_cast<CSpellbookGump*>(back);
        EXPECT_EQ(sb->x, savedX);
        EXPECT_EQ(sb->y, savedY);
        EXPECT_EQ(sb->page, 5);
        EXPECT_EQ(sb->minimized, minimized ? 1 : 0);
        EXPECT_EQ(CGumpManager::restoreDone, 1);
        delete sb;
        Desktop::Reset();
    }
    book->TakeOutOfPlace(); // before the backpack's window lets its contents go
    delete pack->containerWindow;
    player->SetLayerItem(21, nullptr);
    pack->Release();
}

// A container open in its own window and then named as a spellbook keeps that
// one window, which goes with the container.
TEST_F(SpellbookTest, AContainerOpenInAWindowNamedAsASpellbookKeepsItsOneWindow)
{
    Receive(ServerPacket(0x24).u32(kBook).u16(60));
    CGump* window = book->containerWindow;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsContainerGump());
    Receive(ServerPacket(0x24).u32(kBook).u16(0xFFFF));
    EXPECT_EQ(book->containerWindow, window);
    EXPECT_EQ(GumpsOwnedBy(book), std::vector<CGump*>{window});
    Receive(ServerPacket(0x1D).u32(kBook));
    EXPECT_FALSE(CGumpManager::IsLive(window));
    book = new CContainerObj(kBook, 3834, 0); // for the tear-down
}

// Every row of the table as the spellbook and the macros read it: a title
// "name (words)" whose words are the row's words and whose name is what the
// macros cast by, reagent codes that each name a reagent, eight spells a
// circle; and nothing outside the 64 spells and 8 circles.
TEST(SpellTables, NamesAndReagentsKeepToTheirRanges)
{
    std::set<std::string> names;
    for (int spell = 1; spell <= 64; ++spell) {
        SCOPED_TRACE(spell);
        const char* title = SpellTitle(spell);
        ASSERT_NE(title, nullptr);
        const std::string t = title, words = SpellWords(spell);
        ASSERT_FALSE(words.empty());
        const size_t open = t.find(" (");
        ASSERT_NE(open, std::string::npos) << t;
        EXPECT_EQ(t.substr(open), " (" + words + ")");
        ASSERT_NE(SpellNameOf(spell - 1), nullptr);
        EXPECT_EQ(std::string(SpellNameOf(spell - 1)), t.substr(0, open));
        EXPECT_TRUE(names.insert(t.substr(0, open)).second) << "one name a spell";
        const std::string reagents = SpellReagents(spell);
        EXPECT_FALSE(reagents.empty());
        for (char code : reagents)
            EXPECT_STRNE(ReagentName(code), "Bad reagent") << code;
        EXPECT_EQ(SpellCircle(spell), (spell - 1) / 8 + 1);
        EXPECT_STRNE(CircleName(SpellCircle(spell)), "Bad Circle");
    }
    EXPECT_STREQ(CircleName(1), "First Circle");
    EXPECT_STREQ(CircleName(8), "Eighth Circle");
    for (int circle : {0, 9})
        EXPECT_STREQ(CircleName(circle), "Bad Circle");
    for (char code : {'0', '9', 'a'})
        EXPECT_STREQ(ReagentName(code), "Bad reagent");
    for (int spell : {0, 65}) {
        EXPECT_EQ(SpellTitle(spell), nullptr);
        EXPECT_STREQ(SpellWords(spell), "");
        EXPECT_STREQ(SpellReagents(spell), "");
    }
    EXPECT_EQ(SpellNameOf(64), nullptr);
    EXPECT_EQ(SpellNameOf(-1), nullptr);
}

} // namespace
