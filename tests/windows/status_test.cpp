// Status windows, bars and target bars as the server refreshes them and the
// player uses them.
#include "windows/status.h"

#include "core/framedemand.h"
#include "gumps/inputcontrol.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "support/golden.h"
#include "windows/freed_memory.h"
#include "windows/targetbar.h"
#include "windows/window_fixture.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using kstest::ServerPacket;
using kstest::U32;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPet = 0x77;

class StatusTest : public kstest::WindowWorld {
protected:
    // A press, a move and a release, with the frames between them.
    void Drag(int fx, int fy, int tx, int ty)
    {
        Move(fx, fy);
        Frame(10);
        Press(fx, fy);
        Move(tx, ty);
        Frame(30);
        Release(tx, ty);
    }
    // The pet's bar at (100, 100) and a second mobile's bar dragged from
    // (400, 300) to overlap it from the right by less than its width, which
    // docks it on the pet's bar's right.
    std::pair<CStatusGump*, CStatusGump*> DockedPair()
    {
        second = new CMobile(0x79, 400);
        second->AddToWorld(22, 21, 0);
        auto* a = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
        auto* b = static_cast<CStatusGump*>(CGumpManager::OpenGump(second, 8, nullptr, 0, 0));
        if (!a || !b)
            return {a, nullptr};
        a->x = 100, a->y = 100;
        b->x = 400, b->y = 300;
        Drag(400 + 20, 300 + 20, 100 + 60 + 20, 100 + 5 + 20);
        return {a, b};
    }
    CMobile* second = nullptr; // the mobile of DockedPair's second bar
    void SetUp() override
    {
        WindowWorld::SetUp();
        pet = new CMobile(kPet, 400);
        pet->AddToWorld(21, 21, 0);
    }
    void TearDown() override
    {
        CGumpManager::CloseAllGumps();
        for (CGump* g = CGumpManager::gumpList; g;) {
            CGump* next = g->next;
            if (g->IsTargetGump())
                delete g;
            g = next;
        }
        if (pet)
            pet->Release();
        if (second)
            second->Release();
        WindowWorld::TearDown();
    }
    static ServerPacket FullStatus(uint32_t serial, const char* name, int hp, int maxHp, int rename)
    {
        ServerPacket p(0x11);
        p.u32(serial).field(name, 30).u16(static_cast<uint32_t>(hp)).u16(static_cast<uint32_t>(maxHp));
        p.u8(static_cast<uint32_t>(rename)).u8(1);
        p.u8(0).u16(45).u16(35).u16(25); // sex, stats
        p.u16(20).u16(40).u16(30).u16(60).u32(1234).u16(7).u16(8);
        return p;
    }
    static ServerPacket Bar(uint8_t id, uint32_t serial, int maximum, int current)
    {
        ServerPacket p(id);
        p.u32(serial).u16(static_cast<uint32_t>(maximum)).u16(static_cast<uint32_t>(current));
        return p;
    }
    // Pixels of the fill colour in a row of a picture.
    static int FillPixels(const WindowBitmap* bmp, int row, uint16_t colour)
    {
        const uint16_t* px = WindowBitmapPixels(bmp);
        int n = 0;
        for (int x = 0; x < bmp->width; ++x)
            n += px[row * bmp->width + x] == colour;
        return n;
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

    CMobile* pet = nullptr;
};

TEST_F(StatusTest, AMobilesBarFollowsTheHitPointPackets)
{
    auto* bar = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsStatusGump());
    EXPECT_EQ(bar->minimized, 1) << "another mobile's status is a bar";
    Receive(FullStatus(kPet, "rex", 50, 100, 0));
    WindowBitmap* pic = bar->frames[1].pBMP;
    ASSERT_NE(pic, nullptr);
    const int row = 38 + 5;
    EXPECT_EQ(FillPixels(pic, row, 0x001F), 54 - 1) << "half of 109 pixels, less the fill art's border";
    EXPECT_TRUE(kstest::MatchesGolden("status_bar_half", pic));

    Receive(Bar(0xA1, kPet, 100, 25));
    EXPECT_EQ(FillPixels(pic, row, 0x001F), 27 - 1);
    Receive(Bar(0xA1, kPet, 0, 25));
    EXPECT_EQ(FillPixels(pic, row, 0x001F), 109 - 2) << "a maximum of 0 draws a full bar";
    Receive(Bar(0xA1, kPet, 10, 25));
    EXPECT_EQ(FillPixels(pic, row, 0x001F), 109 - 2) << "a current above the maximum draws a full bar";
}

TEST_F(StatusTest, ThePlayersOwnStatusWindowShowsTheRecord)
{
    auto* window = static_cast<CStatusGump*>(CGumpManager::OpenGump(player, 8, nullptr, 0, 0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimized, 0);
    Receive(FullStatus(player->serial, "hero", 50, 100, 0));
    EXPECT_EQ(window->record.bar1Current, 50);
    EXPECT_EQ(window->record.strength, 45);
    // The full view: the art with the texts laid over it.
    WindowBitmap* art = window->frames[0].pBMP;
    WindowBitmap* texts = window->frames[2].pBMP;
    std::vector<uint16_t> shown(WindowBitmapPixels(art), WindowBitmapPixels(art) + art->width * art->height);
    for (size_t i = 0; i < shown.size(); ++i)
        if (WindowBitmapPixels(texts)[i])
            shown[i] = WindowBitmapPixels(texts)[i];
    EXPECT_TRUE(kstest::MatchesGolden("status_window_full", shown.data(), art->width, art->height));

    // The hot spot at 240,112 switches to the bar; a double click brings the window back.
    window->MinimizeAndClear();
    EXPECT_EQ(window->minimized, 1);
    DoubleClick(window->x + 20, window->y + 20);
    EXPECT_EQ(window->minimized, 0);
}

// The bars catch up in every drawn frame, after the gumps are drawn: a
// catch-up that changed a picture asks for the next frame to show it.
TEST_F(StatusTest, ABarsCatchUpInAFrameShowsInTheNextFrame)
{
    auto* window = static_cast<CStatusGump*>(CGumpManager::OpenGump(player, 8, nullptr, 0, 0));
    ASSERT_NE(window, nullptr);
    Receive(FullStatus(player->serial, "hero", 50, 100, 0));
    CGumpManager::RecreateMemoryDC(); // the frames are drawn into a back buffer
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    // Whether a drawn frame asked for the next one.
    auto frameAsksForTheNext = [&screen] {
        FrameDemand::Reset();
        CGumpManager::DrawAllGumps(screen, 1);
        const bool asked = FrameDemand::FrameAsked();
        FrameDemand::Reset();
        return asked;
    };
    frameAsksForTheNext();
    EXPECT_FALSE(frameAsksForTheNext()) << "nothing changed";
    WindowBitmap* bar = window->frames[1].pBMP;
    const std::vector<uint16_t> fullView(WindowBitmapPixels(bar), WindowBitmapPixels(bar) + bar->width * bar->height);

    window->MinimizeAndClear(); // the bar view, painted by the next catch-up
    EXPECT_TRUE(frameAsksForTheNext());
    EXPECT_NE(std::vector<uint16_t>(WindowBitmapPixels(bar), WindowBitmapPixels(bar) + bar->width * bar->height),
              fullView)
        << "the bars painted onto the bar's picture";
    EXPECT_FALSE(frameAsksForTheNext());

    player->statusFlags |= 0x04; // poisoned: the first bar's fill changes
    EXPECT_TRUE(frameAsksForTheNext());
    EXPECT_FALSE(frameAsksForTheNext());
}

// A catch-up whose sources are as they were paints nothing.
TEST_F(StatusTest, ACatchUpWithNothingChangedLeavesThePicturesAlone)
{
    auto* window = static_cast<CStatusGump*>(CGumpManager::OpenGump(player, 8, nullptr, 0, 0));
    ASSERT_NE(window, nullptr);
    Receive(FullStatus(player->serial, "hero", 50, 100, 0));
    CGumpManager::RecreateMemoryDC();
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    CGumpManager::DrawAllGumps(screen, 1);
    uint16_t& pixel = WindowBitmapPixels(window->frames[0].pBMP)[0];
    const uint16_t painted = pixel;
    pixel = static_cast<uint16_t>(painted ^ 0x5555);
    CGumpManager::DrawAllGumps(screen, 1);
    EXPECT_EQ(pixel, painted ^ 0x5555) << "not painted again";
    player->statusFlags |= 0x04;
    CGumpManager::DrawAllGumps(screen, 1);
    EXPECT_EQ(pixel, painted) << "painted again for the change";
}

// The bar repaints and asks for a frame only when its hue or fill changes;
// its moves are seen by the quiet frames.
TEST_F(StatusTest, ATargetBarAsksForAFrameOnlyWhenItsPictureChanges)
{
    Receive(ServerPacket(0xAA).u32(kPet));
    CTargetGump* bar = FindTargetGump(kPet);
    ASSERT_NE(bar, nullptr);
    Receive(Bar(0xA1, kPet, 100, 50));
    Frame(40);
    const WindowBitmap* pic = bar->frames[0].pBMP;
    const std::vector<uint16_t> half(WindowBitmapPixels(pic), WindowBitmapPixels(pic) + pic->width * pic->height);
    for (int i = 0; i < 3; ++i) {
        FrameDemand::Reset();
        Frame(40);
        EXPECT_FALSE(FrameDemand::FrameAsked()) << i;
    }
    pet->statusFlags |= 0x04; // poisoned: the fill's hue changes
    FrameDemand::Reset();
    Frame(40);
    EXPECT_TRUE(FrameDemand::FrameAsked());
    EXPECT_NE(std::vector<uint16_t>(WindowBitmapPixels(pic), WindowBitmapPixels(pic) + pic->width * pic->height), half);
    FrameDemand::Reset();
    Frame(40);
    EXPECT_FALSE(FrameDemand::FrameAsked());
    pet->statusFlags &= ~0x04;
    Frame(40);
    EXPECT_TRUE(kstest::MatchesGolden("target_bar_half", bar->frames[0].pBMP));
}

TEST_F(StatusTest, APetIsRenamedThroughItsBar)
{
    auto* bar = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
    ASSERT_NE(bar, nullptr);
    Receive(FullStatus(kPet, "rex", 50, 100, 1));
    ASSERT_NE(bar->nameField, nullptr);
    EXPECT_EQ(bar->nameField->Text(), "rex");
    const int fx = bar->x + 13 + 100, fy = bar->y + 12 + 5; // right of the text: the caret goes to its end
    Move(fx, fy);
    Frame(10);
    Press(fx, fy);
    Release(fx, fy);
    Frame(600);
    ASSERT_EQ(CGumpManager::focusGump, bar->nameField);
    for (int i = 0; i < 3; ++i)
        Type("\b");
    ClearSent();
    Type("fido\r");
    Bytes expected{0x75};
    for (uint8_t b : U32(kPet))
        expected.push_back(b);
    const std::string name = "fido";
    expected.insert(expected.end(), name.begin(), name.end());
    expected.resize(35, 0);
    EXPECT_EQ(Sent(), expected);
}

// A bar follows a held press however little it moves; a move of up to 4
// pixels still leaves the press a click, so a second press uses the mobile,
// while 5 pixels make it a drag whose release is no click.
TEST_F(StatusTest, ABarMovedByFourPixelsStillCountsTheClickAndByFiveDoesNot)
{
    for (const int distance : {4, 5}) {
        SCOPED_TRACE(distance);
        auto* bar = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
        ASSERT_NE(bar, nullptr);
        bar->x = 100, bar->y = 100;
        const int px = bar->x + 20, py = bar->y + 20;
        ClearSent();
        Move(px, py);
        Frame(10);
        Press(px, py);
        Move(px + distance, py - 1);
        Frame(10);
        EXPECT_EQ(bar->x, 100 + distance) << "the bar follows the pointer";
        EXPECT_EQ(bar->y, 99);
        Release(px + distance, py - 1);
        Frame(10);
        Press(px + distance, py - 1);
        Release(px + distance, py - 1);
        Bytes use{0x06};
        for (uint8_t b : U32(kPet))
            use.push_back(b);
        if (distance == 4)
            EXPECT_EQ(Sent(), use) << "the second press makes a double click";
        else
            EXPECT_EQ(Sent(), Bytes{}) << "a drag's release is no click";
        delete bar;
        Frame(600); // past the double-click time
    }
}

TEST_F(StatusTest, ClosingTheLastBarOfAMobileTellsTheServer)
{
    auto* bar = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
    ASSERT_NE(bar, nullptr);
    ClearSent();
    RightClick(bar->x + 20, bar->y + 20);
    EXPECT_FALSE(CGumpManager::IsLive(bar));
    Bytes closed{0xBF, 0x00, 0x09, 0x00, 0x0C};
    for (uint8_t b : U32(kPet))
        closed.push_back(b);
    EXPECT_EQ(Sent(), closed);
}

TEST_F(StatusTest, TheCombatantsBarFollowsItsMobileAndGoesWithIt)
{
    Receive(ServerPacket(0xAA).u32(kPet));
    CTargetGump* bar = FindTargetGump(kPet);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind, CTargetGump::kCombatant);
    Receive(Bar(0xA1, kPet, 100, 50));
    EXPECT_EQ(bar->barCurrent, 50);
    EXPECT_TRUE(kstest::MatchesGolden("target_bar_half", bar->frames[0].pBMP));
    // A last-target bar for another mobile leaves the combatant's bar alone.
    auto* other = new CMobile(0x78, 400);
    other->AddToWorld(22, 22, 0);
    OpenLastTargetGump(other);
    EXPECT_EQ(FindTargetGump(kPet), bar);
    ASSERT_NE(FindTargetGump(0x78), nullptr);
    other->Release();
    Frame(40);
    EXPECT_EQ(FindTargetGump(0x78), nullptr) << "the bar goes with its mobile at the next update";
    EXPECT_EQ(FindTargetGump(kPet), bar);
}

TEST_F(StatusTest, ADockedGroupDraggedAgainstAnEdgeStopsWholeByItsOuterBar)
{
    auto [a, b] = DockedPair();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->groupHead, a);
    const int w = a->minimizedWidth, h = a->minimizedHeight;
    ASSERT_EQ(b->x, a->x + w);

    struct Case {
        const char* edge;
        int dx, dy;
        int ax, ay; // where a ends; b stays on its right
    } cases[] = {
        {"right", 3000, 0, CApp::screenWidth - 51 - w, 100},    // b, the rightmost, stops 51 from the edge
        {"left", -6000, 0, 50 - w, 100},                        // a, the leftmost, keeps 50 pixels on
        {"bottom", 0, 3000, 50 - w, CApp::screenHeight - 51},
        {"top", 0, -6000, 50 - w, 50 - h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        const int px = a->x + w - 10, py = a->y + 10; // on the screen whatever came before
        Drag(px, py, px + c.dx, py + c.dy);
        EXPECT_EQ(a->x, c.ax);
        EXPECT_EQ(a->y, c.ay);
        EXPECT_EQ(b->x, a->x + w) << "the group does not fold up";
        EXPECT_EQ(b->y, a->y);
    }
}

TEST_F(StatusTest, ABarDraggedOntoAnotherDocksAndTheGroupMovesAsOne)
{
    auto [a, b] = DockedPair();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, a->x + a->minimizedWidth);
    EXPECT_EQ(b->y, a->y);
    EXPECT_EQ(a->right, b);
    EXPECT_EQ(b->left, a);
    EXPECT_EQ(a->groupHead, a);
    EXPECT_EQ(b->groupHead, a);

    // Dragging the docked bar takes the group along.
    const int ax = a->x + 20, ay = a->y + 20;
    Move(ax, ay);
    Frame(10);
    Press(ax, ay);
    Move(ax + 30, ay + 40);
    Frame(30);
    Release(ax + 30, ay + 40);
    EXPECT_EQ(a->x, 130);
    EXPECT_EQ(a->y, 140);
    EXPECT_EQ(b->x, 130 + a->minimizedWidth);
    EXPECT_EQ(b->y, 140);

    // A taken side refuses: a third bar over a's right stays where it is dropped.
    auto* third = new CMobile(0x7A, 400);
    third->AddToWorld(22, 22, 0);
    auto* c = static_cast<CStatusGump*>(CGumpManager::OpenGump(third, 8, nullptr, 0, 0));
    ASSERT_NE(c, nullptr);
    c->x = a->x + 60;
    c->y = a->y + 2;
    EXPECT_EQ(c->GetDockSide(a), 0);
    EXPECT_EQ(c->GetDockSide(b), 0) << "b's left is a";
    c->x = b->x + 3;
    c->y = b->y + 20;
    EXPECT_EQ(c->GetDockSide(b), 4) << "below b is free";
    c->x = 500;
    c->y = 400;

    // A right click on one bar of the group closes the whole group.
    RightClick(b->x + 20, b->y + 20);
    EXPECT_FALSE(CGumpManager::IsLive(a));
    EXPECT_FALSE(CGumpManager::IsLive(b));
    EXPECT_TRUE(CGumpManager::IsLive(c));
    third->Release();
}

// A bar dragged over another bar snaps to it; the other bar's mobile goes,
// its bar with it, and the server opens a third mobile's bar in the memory
// that bar left before the player lets go. The bar let go docks on nothing.
TEST_F(StatusTest, ABarLetGoAfterItsSnapTargetClosedDocksOnNothing)
{
    second = new CMobile(0x79, 400);
    second->AddToWorld(22, 21, 0);
    auto* third = new CMobile(0x7A, 400);
    third->AddToWorld(22, 22, 0);
    auto* a = static_cast<CStatusGump*>(CGumpManager::OpenGump(pet, 8, nullptr, 0, 0));
    auto* b = static_cast<CStatusGump*>(CGumpManager::OpenGump(second, 8, nullptr, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const void* aMemory = a;
    a->x = 100, a->y = 100;
    b->x = 400, b->y = 300;
    Move(400 + 20, 300 + 20);
    Frame(10);
    Press(400 + 20, 300 + 20);
    Move(100 + 60 + 20, 100 + 5 + 20);
    Frame(30);
    ASSERT_EQ(b->x, a->x + a->minimizedWidth) << "snapped to a's right";
    {
        const kstest::FreedMemoryReuse reuse(sizeof(CStatusGump));
        Receive(ServerPacket(0x1D).u32(kPet));
        pet = nullptr;
        Receive(ServerPacket(0x24).u32(0x7A).u16(8));
    }
    CGump* c = CGumpManager::FindGumpForObject(third, 0, 0, CGumpManager::gumpList, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(static_cast<const void*>(c), aMemory) << "the third bar took the closed bar's memory";
    Release(100 + 60 + 20, 100 + 5 + 20);
    EXPECT_EQ(b->left, nullptr);
    EXPECT_EQ(b->groupHead, nullptr);
    EXPECT_EQ(static_cast<CStatusGump*>(c)->right, nullptr);
    EXPECT_EQ(static_cast<CStatusGump*>(c)->groupHead, nullptr);
    CGumpManager::CloseAllGumps();
    third->Release();
}

} // namespace
