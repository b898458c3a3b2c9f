// Golden scenes: a world on a fixture install, started as the client starts
// it, changed by server packets and drawn by the draw manager, compared
// pixel for pixel with the pictures in tests/golden/ (KS_UPDATE_GOLDEN=1
// rewrites them).
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/roof.h"
#include "support/golden.h"
#include "support/scene_client.h"
#include "support/world_install.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/walk.h"
#include "render/drawitem.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kstest::SceneClient;

constexpr uint32_t kPlayer = 0x00001234;
constexpr int kScenesW = 320, kScenesH = 240;

TEST(GoldenScene, LandWithSlopesATextureAndStatics)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 38, 28, 0);
    EXPECT_TRUE(kstest::MatchesGolden("scene_land_statics", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
}

TEST(GoldenScene, AHouseLosesItsRoofWhileThePlayerStandsInside)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 32, 33, 0);
    client.feed(SceneClient::Item(0x40000010, 0x4000 + kstest::kHouseMulti, 0, 30, 30, 0));
    client.redraw();
    EXPECT_EQ(roofCutLevel, 127);
    EXPECT_TRUE(kstest::MatchesGolden("scene_house_outside", client.middle(400, 400).data(), 400, 400));

    // In the house's middle cell the roof over the player is cut.
    client.feed(kstest::ServerPacket(0x20)
                    .u32(kPlayer).u16(400).u8(0).u16(0).u8(0).u16(30).u16(30).u16(0).u8(4).u8(0));
    client.redraw();
    EXPECT_LT(roofCutLevel, 127);
    EXPECT_TRUE(kstest::MatchesGolden("scene_house_inside", client.middle(400, 400).data(), 400, 400));
}

TEST(GoldenScene, NightWithATorchAndAColouredLamp)
{
    kstest::WorldInstall install;
    install.extraConfig = "ColoredLighting=on\r\n";
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    client.feed(SceneClient::Item(0x40000020, kstest::kTorchArt, 0, 22, 19, 0, 0, 1));
    client.feed(SceneClient::Item(0x40000021, kstest::kLampArt, 0, 18, 22, 0, 0, 1));
    client.feed(kstest::ServerPacket(0x4F).u8(26));
    client.redraw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_night_lights", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
}

// One cell in each direction, north first.
constexpr int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

TEST(GoldenScene, MobilesSteppingIntoCellsDrawnAfterTheirOwnInEveryDirection)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    // Eight figures in a ring, each stepping outward; the land of the cell
    // it enters must not cover it at any moment of the step.
    for (int d = 0; d < 8; ++d)
        client.feed(SceneClient::Mobile(0x100 + d, 400, 20 + 2 * kStepX[d], 20 + 2 * kStepY[d], 0, d));
    client.redraw();
    for (int d = 0; d < 8; ++d)
        client.feed(SceneClient::Move(0x100 + d, 400, 20 + 3 * kStepX[d], 20 + 3 * kStepY[d], 0, d));
    client.draw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_steps_start", client.middle(kScenesW, 320).data(), kScenesW, 320));
    client.frame();
    client.frame();
    client.draw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_steps_middle", client.middle(kScenesW, 320).data(), kScenesW, 320));
}

TEST(GoldenScene, CorpsesAndAWideBodyAreDrawnInFull)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    client.feed(SceneClient::Mobile(0x200, kstest::kWideBody, 22, 18, 0, 2));
    client.feed(SceneClient::Item(0x40000030, 0x2006, 400, 18, 22, 0));
    client.feed(SceneClient::Item(0x40000031, 0x2006, kstest::kWideBody, 22, 22, 0));
    client.redraw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_corpses_wide_body", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
}

TEST(GoldenScene, TheCombatantIsDrawnInItsNotorietyHue)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    client.feed(SceneClient::Mobile(0x300, 400, 22, 20, 0, 6, 0, 6)); // a murderer
    client.feed(SceneClient::Mobile(0x301, 400, 20, 22, 0, 6, 0, 6));
    client.feed(kstest::ServerPacket(0xAA).u32(0x300));
    client.redraw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_combatant", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
}

TEST(GoldenScene, TheSeeThroughCircleFollowsThePlayerWalkingTwoSteps)
{
    kstest::WorldInstall install;
    install.extraConfig = "UseCircleTrans=on\r\nCircleTransRadius=70\r\n";
    // A row of walls in front of the way east.
    for (int x = 20; x <= 24; ++x)
        install.map.addStatic(x, 21, 0, kstest::kWallArt);
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0, 2);
    EXPECT_TRUE(kstest::MatchesGolden("scene_circle_start", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
    // Two presses of the key east, each acknowledged by the server.
    for (int step = 0; step < 2; ++step) {
        Walker::KeyWalk(3, 0);
        client.feed(kstest::ServerPacket(0x22).u8(static_cast<uint32_t>(step)).u8(1));
    }
    client.frame();
    client.frame();
    client.draw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_circle_walking", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
    for (int i = 0; i < 12; ++i)
        client.frame();
    client.draw();
    EXPECT_EQ(CApp::pPlayer->locX, 22);
    EXPECT_TRUE(kstest::MatchesGolden("scene_circle_after", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
}

// The view points that differ between two pictures of the whole view.
std::vector<std::pair<int, int>> Changed(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int w)
{
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            out.emplace_back(static_cast<int>(i % w), static_cast<int>(i / w));
    return out;
}

TEST(GoldenScene, ACoinPileIsDrawnAndPickedByItsPixels)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    const std::vector<uint16_t> before = client.pixels();
    client.feed(SceneClient::Item(0x40000040, kstest::kCoinArt, 100, 21, 21, 0));
    client.redraw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_coin_pile", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
    const CObj* coins = CObjectManager::FindObject(0x40000040);
    ASSERT_NE(coins, nullptr);

    const auto drawn = Changed(before, client.pixels(), client.width());
    ASSERT_FALSE(drawn.empty());
    for (const auto& [x, y] : drawn)
        EXPECT_EQ(DrawMapThingie::GetItemAtScreenLoc(x, y, 1), coins) << x << "," << y;
    // A gap between the coins, inside the art's box, is not the pile. (The
    // upper rows: the land of the cells in front covers the art's lower
    // corners, which picking still finds.)
    int gaps = 0;
    const auto [x0, y0] = drawn.front();
    for (int x = x0 - 10; x < x0 + 20; ++x)
        for (int y = y0; y < y0 + 5; ++y)
            if (std::find(drawn.begin(), drawn.end(), std::make_pair(x, y)) == drawn.end() &&
                DrawMapThingie::GetItemAtScreenLoc(x, y, 1) == coins)
                ++gaps;
    EXPECT_EQ(gaps, 0);
}

// The world view gump over the whole view, with the mouse and gump managers
// the pointer's events go through.
struct WorldView {
    WorldView()
    {
        CApp::gameAreaX = CApp::gameAreaY = 0;
        MouseManager::startup();
        CGumpManager::startup();
        GraphicManager::pMapGump = new CMapGump();
    }
    ~WorldView()
    {
        CGumpManager::shutdown();
        MouseManager::shutdown();
        GraphicManager::pMapGump = nullptr;
    }
    // The pointer moves to the view point and a mouse frame passes.
    static void PointAt(int x, int y)
    {
        MouseManager::SetCursorPos(x, y);
        MouseManager::Update();
    }
};

TEST(GoldenScene, TheItemUnderThePointerIsHighlighted)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    WorldView view;
    client.enter(kPlayer, 20, 20, 0);
    const std::vector<uint16_t> empty = client.pixels();
    client.feed(SceneClient::Item(0x40000041, kstest::kCoinArt, 1, 21, 21, 0));
    client.redraw();
    const std::vector<uint16_t> unlit = client.pixels();
    const auto drawn = Changed(empty, unlit, client.width());
    ASSERT_FALSE(drawn.empty());
    const auto [x, y] = drawn[drawn.size() / 2];

    WorldView::PointAt(x, y);
    client.draw();
    EXPECT_TRUE(kstest::MatchesGolden("scene_highlighted_item", client.middle(kScenesW, kScenesH).data(), kScenesW, kScenesH));
    // Only the coin's own pixels change colour.
    const auto lit = Changed(unlit, client.pixels(), client.width());
    EXPECT_FALSE(lit.empty());
    for (const auto& point : lit)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), point), drawn.end()) << point.first << "," << point.second;

    // Off the item the highlight goes, and the view is drawn as before.
    WorldView::PointAt(5, 5);
    client.draw();
    EXPECT_EQ(client.pixels(), unlit);
}

// The coin lit under the pointer is deleted and a new coin, elsewhere, takes
// its pool slot (its address): the new coin is drawn unlit, before the
// pointer moves again.
TEST(GoldenScene, AnItemInTheSlotOfTheHighlightedOneIsDrawnUnlit)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    WorldView view;
    client.enter(kPlayer, 20, 20, 0);
    // The new coin's place drawn unlit, as the picture to come.
    client.feed(SceneClient::Item(0x40000042, kstest::kCoinArt, 1, 22, 19, 0));
    client.redraw();
    const std::vector<uint16_t> unlitThere = client.pixels();
    const CObj* slot = CObjectManager::FindObject(0x40000042);
    ASSERT_NE(slot, nullptr);
    client.feed(kstest::ServerPacket(0x1D).u32(0x40000042));
    client.redraw();
    const std::vector<uint16_t> empty = client.pixels();

    client.feed(SceneClient::Item(0x40000041, kstest::kCoinArt, 1, 21, 21, 0));
    ASSERT_EQ(CObjectManager::FindObject(0x40000041), slot);
    client.redraw();
    const auto drawn = Changed(empty, client.pixels(), client.width());
    ASSERT_FALSE(drawn.empty());
    const auto [x, y] = drawn[drawn.size() / 2];
    WorldView::PointAt(x, y);
    client.draw();
    ASSERT_EQ(GraphicManager::pMapGump->HighlightedObject(), slot);

    client.feed(kstest::ServerPacket(0x1D).u32(0x40000041));
    client.feed(SceneClient::Item(0x40000043, kstest::kCoinArt, 1, 22, 19, 0));
    ASSERT_EQ(CObjectManager::FindObject(0x40000043), slot) << "the new coin takes the released coin's pool slot";
    client.redraw();
    EXPECT_TRUE(Changed(unlitThere, client.pixels(), client.width()).empty()) << "the new coin is drawn lit";
}

TEST(GoldenScene, AClickOnAMobilesShadowMissesAndOnItsBodyHits)
{
    kstest::WorldInstall install;
    SceneClient client(install);
    client.enter(kPlayer, 20, 20, 0);
    const std::vector<uint16_t> before = client.pixels();
    client.feed(SceneClient::Mobile(0x400, 400, 22, 22, 0, 4));
    client.redraw();
    const CObj* figure = CObjectManager::FindObject(0x400);
    ASSERT_NE(figure, nullptr);
    const std::vector<uint16_t> after = client.pixels();
    int body = 0, shadow = 0;
    for (const auto& [x, y] : Changed(before, after, client.width())) {
        const uint16_t p = after[static_cast<size_t>(y) * client.width() + x];
        const bool figurePixel = p == 0x728E || p == 0x195A || p == 0x0C65 || p == 0x7FE0; // the anim palette
        const CDrawItem* hit = DrawMapThingie::GetItemAtScreenLoc(x, y, 1);
        if (figurePixel) {
            ++body;
            EXPECT_EQ(hit, figure) << "body " << x << "," << y;
        } else {
            ++shadow;
            EXPECT_NE(hit, figure) << "shadow " << x << "," << y;
        }
    }
    EXPECT_GT(body, 100);
    EXPECT_GT(shadow, 20);
}

} // namespace
