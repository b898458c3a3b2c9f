/*
 * Checks how mobiles and corpses are turned into pixels: which animation and frame a pose picks,
 * where the frame lands around its anchor, and which hue recolours it. A test registers tiles,
 * animations and art in the fixture's world, calls load, places a mobile and draws it into a 100
 * by 100 buffer whose pixels are then inspected. Loading comes after registration, and placing
 * comes before drawing because it sets the view. Further tests cover footstep sounds, the stepping
 * of running animations, the player's walk keys and the hooks that the wired program installs.
 */
#include "render/mobdraw.h"

#include "app/linkregistry.h"
#include "app/wiring_objects.h"
#include "media/sound.h"
#include "core/config.h"
#include "render/animframes.h"
#include "render/drawmgr.h"
#include "gumps/effects.h"
#include "render/hue.h"
#include "render/itemdraw.h"
#include "render/rle.h"
#include "render/seethrough.h"
#include "net/mobpackets.h"
#include "support/anim_writer.h"
#include "support/art_writer.h"
#include "support/report_capture.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kMobdrawW = 100, kMobdrawH = 100;
constexpr uint16_t kMobdrawBack = 0x7FFF;
constexpr uint16_t kMobdrawRed = 0x7C00, kMobdrawGrey = 0x4210, kMobdrawGreen = 0x03E0;
// The anchor lands at view (kAx, kAy).
constexpr int kAx = 40, kAy = 60;

// Each usable index has its own colour, so a pixel's colour tells which registered frame it came
// from. The remaining entries stay 0.
std::vector<uint16_t> MobdrawPalette()
{
    std::vector<uint16_t> p(256, 0);
    p[1] = kMobdrawRed;
    p[2] = kMobdrawGrey;
    p[3] = kMobdrawGreen;
    return p;
}

// A w x h frame of one palette index whose anchor is centreX from its left
// edge, on the row below it.
kstest::AnimFrameSpec Block(int w, int h, int centreX, uint8_t index)
{
    return kstest::AnimFrameFromPixels(w, h, centreX, std::vector<uint8_t>(static_cast<size_t>(w) * h, index));
}

// count identical frames.
std::vector<uint8_t> Entry(const kstest::AnimFrameSpec& f, int count = 10)
{
    // Ten frames cover the 0 to 8 that a walking human cycles through, so a test can draw at any
    // frame counter without running off the end.
    return kstest::AnimEntry(MobdrawPalette(), std::vector<std::optional<kstest::AnimFrameSpec>>(count, f));
}

// Keys animations with the same function the drawing uses. A mirrored direction shares its stored
// pictures with the direction it mirrors, so registering both would overwrite the first.
int Anim(int body, int action, int direction) { return AnimIndex(body, action, direction, nullptr); }

// Holds the world, the pixel buffer and a made-up hue table. The hooks, links, hues and draw
// target it touches are shared statics, which is why TearDown resets each of them.
class MobDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WireWorldObjectLinks();
        // Fills the table with made-up ramps, odd and so never 0, in which the hues these tests
        // compare give different colours. Hue 5 turns full red into (12 + 31) | 1 = 43, while hue
        // 8 gives (21 + 31) | 1 = 53.
        for (int i = 0; i < HueManager::kEntryCount; ++i)
            for (int k = 0; k < 32; ++k)
                HueManager::table[i].colours[k] = static_cast<uint16_t>(((i * 3 + k) & 0x7FFF) | 1);
        buffer.assign(kMobdrawW * kMobdrawH, kMobdrawBack);
        // Clears what earlier tests left in the damage reports, so that a test counting them
        // starts afresh.
        ResetAnimFaultReports();
    }
    void TearDown() override
    {
        ResetLinks();
        MobileSeams::reset();
        DrawSeams::reset();
        CApp::pPlayer = nullptr;
        HueManager::resetForTesting();
        // The target points into this fixture's buffer, which is about to be destroyed.
        SetDrawTarget(Surface{});
    }
    // Kept out of SetUp because a test must register its tiles and animations first. One that
    // registers more later has to call it again.
    void load()
    {
        world.load(kstest::MapWriter(1));
        SetDrawTarget(Surface::Plain(buffer.data(), kMobdrawW, kMobdrawH));
    }
    // Cell (10, 10), z 0: anchor x = 6144 * 22 + 1, feet row = 20 * 22 + 20.
    void place(CObj& m)
    {
        // The mobile is not added to the world, so its draw keys are set by hand to match the
        // cell.
        m.SetLocation(10, 10, 0);
        m.columnKey = 6144;
        m.depthKey = 20;
        DrawManager::viewOffsetX = 6144 * 22 + 1 - kAx;
        DrawManager::viewOffsetY = 20 * 22 + 20 - kAy;
    }
    void draw(CObj& m)
    {
        // Wiping the buffer first makes the counts describe this draw alone. Its size never
        // changes, so the storage stays where the draw target expects it.
        buffer.assign(kMobdrawW * kMobdrawH, kMobdrawBack);
        const Rect all{0, 0, kMobdrawW, kMobdrawH};
        m.DrawClip(&all);
    }
    uint16_t at(int x, int y) const { return buffer[y * kMobdrawW + x]; }
    int count(uint16_t v) const
    {
        int n = 0;
        for (uint16_t p : buffer)
            n += p == v;
        return n;
    }
    // Hue numbers count from 1 and the table from 0, hence the - 1. The source pixel's red channel
    // picks the ramp step: 31 for kMobdrawRed and 16 for kMobdrawGrey.
    uint16_t ramp(int hueNumber, uint16_t c) const { return HueManager::table[hueNumber - 1].colours[(c >> 10) & 31]; }
    kstest::WorldFixture world;
    std::vector<uint16_t> buffer;
};

TEST(MobileFrame, AnimationIndexAndChoice)
{
    bool mirror = false;
    // Stored pictures start at direction 3, so 3 maps to 0 and 7 to 4, while direction 1 borrows
    // picture 2 and is mirrored.
    EXPECT_EQ(AnimIndex(400, 0, 1, &mirror), 35002);
    EXPECT_TRUE(mirror);
    EXPECT_EQ(AnimIndex(400, 0, 3, &mirror), 35000);
    EXPECT_FALSE(mirror);
    // Body 201 is the second of its group: 22000, plus 65 for one body, plus 2 * 5 for the action,
    // plus 4 for direction 7. A body number of 1000 is refused with -1.
    EXPECT_EQ(AnimIndex(201, 2, 7, &mirror), 22000 + 65 + 10 + 4);
    EXPECT_EQ(AnimIndex(1000, 0, 0, &mirror), -1);

    CMobile human(1, 400);
    human.direction = 1;
    for (int counter : {0, 5, 13}) {
        human.frameCounter = counter;
        const BodyFrame f = ChooseMobileFrame(human, 400, nullptr, true);
        EXPECT_EQ(f.anim, 35002);
        EXPECT_TRUE(f.mirror);
        // The walk has nine frames, so counter 13 shows frame 4.
        EXPECT_EQ(f.frame, counter % 9);
    }
    CMobile monster(2, 150);
    monster.idle = 1;
    monster.direction = 3;
    // Bodies in this group take 110 entries each. The idle monster uses action 2, and direction 3
    // adds 0.
    EXPECT_EQ(ChooseMobileFrame(monster, 150, nullptr, true).anim, 150 * 110 + 2 * 5 + 0);
    EXPECT_EQ(ChooseMobileFrame(monster, 150, nullptr, true).frame, 0);

    // A running animation: action 30 + repetition 5 is past 34.
    monster.animating = 1;
    // 30 + 5 = 35 is out of range, so the choice falls back to action 0 and frame 0 and ignores
    // the current frame of 3.
    monster.action = 30;
    monster.repeatCounter = 5;
    monster.currentFrame = 3;
    EXPECT_EQ(ChooseMobileFrame(monster, 150, nullptr, true).anim, 150 * 110 + 0);
    EXPECT_EQ(ChooseMobileFrame(monster, 150, nullptr, true).frame, 0);
    monster.animating = 0;
    monster.StopAnimation();
}

TEST_F(MobDrawTest, HumanStances)
{
    constexpr int kSword = 50, kStaff = 51, kTorch = 52, kHorse = 53;
    // The fifth value is the number under which a worn item is animated. The stance depends on it,
    // so the four items differ only where the choice looks.
    world.tiles.item(kSword, {0, 0, 0, 0, 611, 0, 0, 0, "sword"}); // weapon stance
    world.tiles.item(kStaff, {0, 0, 0, 0, 700, 0, 0, 0, "staff"}); // not a plain walk
    world.tiles.item(kTorch, {TileFlag::LightSource, 0, 0, 0, 576, 0, 0, 0, "torch"});
    world.tiles.item(kHorse, {0, 0, 0, 0, 900, 0, 0, 0, "horse"});
    load();
    // What the human does and holds: layer 1, layer 2 and the mount (25).
    struct Stance {
        const char* what;
        int idle, warMode, running;
        int oneHand, twoHand, mount;
        bool askTwoHand; // the frame asked for the layer-2 item's own animation
        int action;
    };
    const Stance stances[] = {
        {"standing", 1, 0, 0, 0, 0, 0, false, 4},
        {"standing at war", 1, 1, 0, 0, 0, 0, false, 7},
        {"at war with a sword", 1, 1, 0, kSword, 0, 0, false, 8},
        {"running with a sword", 0, 0, 1, kSword, 0, 0, false, 2},
        {"running with a staff", 0, 0, 1, kSword, kStaff, 0, false, 3},
        {"walking with a staff", 0, 0, 0, kSword, kStaff, 0, false, 1},
        {"walking at war with a staff", 0, 1, 0, kSword, kStaff, 0, false, 15},
        {"the torch's own animation: the light stance", 1, 0, 0, kSword, kTorch, 0, true, 0},
        {"standing with a torch", 1, 0, 0, kSword, kTorch, 0, false, 4},
        {"standing mounted", 1, 0, 0, kSword, kTorch, kHorse, false, 25},
        {"riding", 0, 0, 0, kSword, kTorch, kHorse, false, 23},
        {"riding fast", 0, 0, 1, kSword, kTorch, kHorse, false, 24},
    };
    uint32_t nextSerial = 0x40000001u;
    auto dress = [&](CMobile& m, const Stance& s) {
        m.direction = 3;
        m.idle = s.idle;
        m.warMode = s.warMode;
        m.running = s.running;
        // An art of 0 means the layer stays empty. Serials keep counting up across stances, so no
        // two items share one.
        for (auto [layer, art] : {std::pair{1, s.oneHand}, std::pair{2, s.twoHand}, std::pair{25, s.mount}})
            if (art)
                m.SetLayerItem(layer, new CDynamicObj(nextSerial++, art, 0, false));
    };
    auto action = [](const CMobile& m, const CDynamicObj* asked) {
        // Undoes the index: with direction 3 nothing is added for the direction, so (35000 + 8 * 5
        // - 35000) / 5 gives action 8.
        return (ChooseMobileFrame(m, 400, asked, true).anim - 35000) / 5;
    };
    for (const Stance& s : stances) {
        SCOPED_TRACE(s.what);
        // A fresh mobile for each row keeps one stance's items and flags out of the next.
        CMobile m(1, 400);
        dress(m, s);
        EXPECT_EQ(action(m, s.askTwoHand ? m.LayerItem(2) : nullptr), s.action);
    }
    // Ghosts use the body two below.
    CMobile ghost(1, 400);
    // Reuses the last row, riding fast, so action 24 is expected. The final argument decides
    // whether body 402 is replaced by 400 or kept.
    dress(ghost, stances[std::size(stances) - 1]);
    ghost.ghost = true;
    ghost.artId = 402;
    EXPECT_EQ(ChooseMobileFrame(ghost, 402, nullptr, true).anim, AnimIndex(400, 24, 3, nullptr));
    EXPECT_EQ(ChooseMobileFrame(ghost, 402, nullptr, false).anim, AnimIndex(402, 24, 3, nullptr));
}

TEST_F(MobDrawTest, TinyMonsterFramePlainMirroredAndShadowed)
{
    // Body 21 has no shadow; body 22 has one.
    world.anim.set(Anim(21, 1, 4), Entry(Block(3, 2, 1, 1)));
    world.anim.set(Anim(21, 1, 1), Entry(Block(3, 2, 0, 3)));
    world.anim.set(Anim(22, 1, 4), Entry(Block(3, 2, 1, 1)));
    load();
    CMobile m(5, 21);
    m.idle = 1;
    m.direction = 4;
    place(m);
    m.ComputeBounds();
    EXPECT_EQ(m.feetRow, 20 * 22 + 20);
    // The anchor lies one column in from the left of a frame 3 wide, so the box runs from -1 to +2
    // with the right edge exclusive. Its bottom is the feet row, and the frame stands on the rows
    // above.
    EXPECT_EQ(m.box.left, 6144 * 22 + 1 - 1);
    EXPECT_EQ(m.box.right, 6144 * 22 + 1 + 2);
    EXPECT_EQ(m.box.bottom, m.feetRow);
    EXPECT_EQ(m.box.top, m.feetRow - 2);
    draw(m);
    for (int x = kAx - 1; x <= kAx + 1; ++x) {
        EXPECT_EQ(at(x, kAy - 1), kMobdrawRed);
        EXPECT_EQ(at(x, kAy - 2), kMobdrawRed);
    }
    EXPECT_EQ(count(kMobdrawRed), 6);
    EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH - 6);

    m.direction = 1; // mirrored: the frame is flipped around the anchor column
    draw(m);
    // Column c of the frame lands at -1 - c. With its anchor at the left edge the frame would
    // cover columns 0 to 2 unmirrored, and so covers -3 to -1 here.
    for (int x = kAx - 3; x <= kAx - 1; ++x)
        EXPECT_EQ(at(x, kAy - 1), kMobdrawGreen) << x;
    EXPECT_EQ(count(kMobdrawGreen), 6);

    CMobile shadowed(6, 22);
    shadowed.idle = 1;
    shadowed.direction = 4;
    place(shadowed);
    shadowed.ComputeBounds();
    EXPECT_EQ(shadowed.box.right, 6144 * 22 + 1 + 2 + 1); // height / 2 for the shadow
    draw(shadowed);
    EXPECT_EQ(count(kMobdrawRed), 6);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawRed);
    // The even row, one up and one right; the body covers all but its last pixel.
    EXPECT_EQ(count((kMobdrawBack >> 1) & 0x3def), 1);
    EXPECT_EQ(at(kAx + 2, kAy - 1), (kMobdrawBack >> 1) & 0x3def);
}

TEST_F(MobDrawTest, HuesOfMobilesAndPartialHuedItems)
{
    // The body and the shirt cover the same two pixels, so what shows after dressing is the
    // shirt's. Its grey second pixel is there to take the partial hue.
    world.anim.set(Anim(400, 4, 4), Entry(Block(2, 1, 0, 1)));
    world.anim.set(Anim(500, 4, 4), Entry(kstest::AnimFrameFromPixels(2, 1, 0, {1, 2}))); // red, grey
    world.tiles.item(60, {ItemDrawFlag::PartialHue, 0, 0, 0, 500, 0, 0, 0, "shirt"});
    load();
    CMobile m(7, 400);
    m.idle = 1;
    m.direction = 4;
    m.hue = 5;
    place(m);
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(5, kMobdrawRed));
    auto* shirt = new CDynamicObj(0x40000009u, 60, 0, false);
    shirt->hue = 9;
    m.SetLayerItem(5, shirt);
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawRed);            // partial: coloured pixels keep their colour
    EXPECT_EQ(at(kAx + 1, kAy - 1), ramp(9, kMobdrawGrey)); // grey ones take the hue

    // Forced hues: hidden 995; the highlight set 8; the selected customer 53,
    // or 368 when the highlight set applies too.
    m.SetLayerItem(5, nullptr);
    shirt->Release();
    // The mobile keeps its own hue 5 from here on, so each check also shows that a forced hue wins
    // over it. The hooks are added and removed one at a time to walk through the order of
    // precedence.
    MobileSeams::inHighlightSet = [](uint32_t s) { return s == 7; };
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(8, kMobdrawRed));
    MobileSeams::helpQueueCustomer = [] { return 7u; };
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(368, kMobdrawRed));
    MobileSeams::inHighlightSet = nullptr;
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(53, kMobdrawRed));
    MobileSeams::helpQueueCustomer = nullptr;
    m.statusFlags = 0x80;
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(kGreyHue, kMobdrawRed));
    // The hidden flag is cleared first, so the grey that follows can only come from the ghost
    // player.
    m.statusFlags = 0;

    // A ghost player sees every other mobile grey.
    CPlayerMobile ghost(1, 402);
    CApp::pPlayer = &ghost;
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(kGreyHue, kMobdrawRed));
}

TEST_F(MobDrawTest, NotorietyHues)
{
    CMobile m(8, 400);
    // Indexed by notoriety. Values 3 and 4 share a hue, while 0, 7 and a null mobile give 0,
    // meaning no hue.
    const int expected[] = {0, 89, 63, 946, 946, 144, 34, 0};
    for (int n = 0; n < 8; ++n) {
        m.notoriety = n;
        EXPECT_EQ(GetNotorietyHue(&m), expected[n]) << n;
    }
    EXPECT_EQ(GetNotorietyHue(nullptr), 0);
}

TEST_F(MobDrawTest, HairUnderAHoodedRobe)
{
    world.anim.set(Anim(400, 4, 4), Entry(Block(1, 1, 0, 3)));
    // The body is one pixel tall and the hair three, so the pixel three rows up can come only from
    // the hair.
    world.anim.set(Anim(600, 4, 4), Entry(Block(1, 3, 0, 1))); // hair, taller than the body
    world.tiles.item(70, {0, 0, 11, 0, 600, 0, 0, 0, "hair"});
    world.tiles.item(0x204e, {0, 0, 22, 0, 0, 0, 0, 0, "hooded robe"});
    world.tiles.item(0x1F03, {0, 0, 22, 0, 0, 0, 0, 0, "robe"});
    load();
    CMobile m(9, 400);
    m.idle = 1;
    m.direction = 4;
    place(m);
    m.SetLayerItem(11, new CDynamicObj(0x4000000Au, 70, 0, false));
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 3), kMobdrawRed);
    auto* hood = new CDynamicObj(0x4000000Bu, 0x204e, 0, false);
    m.SetLayerItem(22, hood);
    draw(m);
    // The hood hides the hair but not the wearer: the bottom pixel still shows the body's green.
    EXPECT_EQ(at(kAx, kAy - 3), kMobdrawBack);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawGreen);
    m.SetLayerItem(22, nullptr);
    hood->Release();
    // An ordinary robe on the same layer must bring the hair back, so it is the art and not the
    // occupied layer that hides it.
    m.SetLayerItem(22, new CDynamicObj(0x4000000Cu, 0x1F03, 0, false));
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 3), kMobdrawRed);
}

TEST_F(MobDrawTest, BadFrameRecordsAreRefused)
{
    std::vector<uint8_t> bad = Entry(Block(3, 2, 1, 1));
    // The palette takes 256 * 2 = 512 bytes and four more come before the offsets, so bytes 516 to
    // 519 hold the first one, lowest byte first. Setting the top byte to 0x7F makes it positive
    // and far beyond the data.
    bad[516] = 0xF0; // the first frame's offset points past the record
    bad[519] = 0x7F;
    world.anim.set(Anim(21, 1, 4), bad);
    world.anim.set(Anim(21, 1, 3), std::vector<uint8_t>(100, 0xFF)); // too short for a table
    load();
    kstest::ReportCapture log;
    CMobile m(10, 21);
    m.idle = 1;
    for (int dir : {4, 3}) {
        m.direction = static_cast<uint8_t>(dir);
        place(m);
        m.ComputeBounds();
        // A refused frame leaves a box of no width at the anchor, not a stale or random one, and
        // the draw must not touch a pixel.
        EXPECT_EQ(m.box.left, m.box.right) << dir; // the anchor point
        EXPECT_EQ(m.box.top, m.feetRow) << dir;
        draw(m);
        EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH) << dir;
    }
    // At least one report for each of the two damaged animations.
    EXPECT_GE(log.count(KSReport::Error, "AnimFrame: damaged frame"), 2);
    // A missing animation draws nothing and logs nothing.
    log.clear();
    m.direction = 0;
    draw(m);
    EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH);
    EXPECT_EQ(log.count(KSReport::Error), 0);
}

// A frame the animation lists without pictures (its offset 0) draws
// nothing and leaves the mobile the box of its anchor point; a frame past the
// animation's count leaves the box as it was.
TEST_F(MobDrawTest, AnEmptyFrameShrinksTheBoxToTheAnchor)
{
    std::vector<std::optional<kstest::AnimFrameSpec>> frames(10, Block(3, 2, 1, 1));
    frames[0] = std::nullopt; // the standing frame
    world.anim.set(Anim(21, 1, 4), kstest::AnimEntry(MobdrawPalette(), frames));
    load();
    CMobile m(11, 21);
    m.idle = 1;
    m.direction = 4;
    place(m);
    const Rect before{6144 * 22 - 30, 20 * 22 - 40, 6144 * 22 + 30, 20 * 22 + 20};
    // ComputeBounds is not called, so any change to the box is the work of the draw itself.
    m.box = before; // as a drawn frame left it
    draw(m);
    EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH) << "nothing drawn";
    const int ax = 6144 * 22 + 1, ay = 20 * 22 + 20;
    EXPECT_EQ(m.box.left, ax);
    EXPECT_EQ(m.box.right, ax);
    EXPECT_EQ(m.box.top, ay);
    EXPECT_EQ(m.box.bottom, ay);

    // Past the count (an animation of no frames, facing the other way).
    world.anim.set(Anim(21, 1, 3), Entry(Block(3, 2, 1, 1), 0));
    // The world is loaded again to take in the animation just registered.
    load();
    m.direction = 3;
    m.box = before;
    draw(m);
    EXPECT_EQ(m.box.left, before.left);
    EXPECT_EQ(m.box.top, before.top);
}

// An empty frame of a mobile with an effect on it leaves the box bounds
// gives it: the anchor grown to the effect's art, so that the box marked
// dirty as the mobile changes takes in the effect's pixels.
TEST_F(MobDrawTest, AnEmptyFrameKeepsTheRoomOfAnEffectOnTheMobile)
{
    constexpr int kRing = 0x1100;
    std::vector<std::optional<kstest::AnimFrameSpec>> frames(10, Block(3, 2, 1, 1));
    frames[0] = std::nullopt; // the standing frame
    world.anim.set(Anim(21, 1, 4), kstest::AnimEntry(MobdrawPalette(), frames));
    // Item art is stored from entry 0x4000 onwards, after the land tiles. The picture is 30 by 20
    // so that its size can be recognised in the box.
    world.art.set(0x4000 + kRing, kstest::ItemArtFromPixels(30, 20, std::vector<uint16_t>(30 * 20, kMobdrawGreen)));
    load();
    CMobile m(12, 21);
    m.idle = 1;
    m.direction = 4;
    place(m);
    CMissileGump* effect = CMissileGump::FixedOn(kRing, &m, 10, 50, 0, 0);
    ASSERT_NE(effect, nullptr);
    m.ComputeBounds();
    const Rect bounds = m.box;
    // With the standing frame empty, the whole size of the box comes from the effect.
    ASSERT_EQ(bounds.width(), 30);
    ASSERT_EQ(bounds.height(), 20);
    draw(m);
    EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH) << "nothing drawn";
    EXPECT_EQ(m.box.left, bounds.left);
    EXPECT_EQ(m.box.top, bounds.top);
    EXPECT_EQ(m.box.right, bounds.right);
    EXPECT_EQ(m.box.bottom, bounds.bottom);
    // Deleting the effect must unhook it from the mobile. It is done before the mobile goes out of
    // scope, so neither is left pointing at the other.
    delete effect;
    EXPECT_EQ(m.effects, nullptr);
}

TEST_F(MobDrawTest, CorpsesAndTheirDeathRow)
{
    world.anim.set(Anim(21, 3, 2), Entry(Block(2, 2, 1, 1), 4)); // second fall, frame 3
    load();
    CCorpse corpse(0x40000020u, 0x2006);
    corpse.amount = 21;
    // 0x82 is direction 2 with bit 0x80 set. Only action 3 has a picture here, so the draw
    // succeeds only if that bit selects it. The corpse's body number comes from its amount.
    corpse.direction = 0x82;
    place(corpse);
    corpse.ComputeBounds();
    EXPECT_EQ(corpse.feetRow, 20 * 22 + 20);
    EXPECT_EQ(corpse.box.right - corpse.box.left, 2);
    draw(corpse);
    EXPECT_EQ(count(kMobdrawRed), 4);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawRed); // mirrored around the anchor: columns -1 and 0
    EXPECT_EQ(at(kAx - 1, kAy - 1), kMobdrawRed);
    corpse.statusFlags = 0x80;
    draw(corpse);
    EXPECT_EQ(at(kAx, kAy - 1), ramp(kGreyHue, kMobdrawRed));
    // While the table has a row for this corpse's serial, the corpse is not drawn at all. The
    // table is shared, so it is cleared afterwards.
    DeathTable::Add(0x40000020u, 0x80000030u, 2, 1);
    draw(corpse);
    EXPECT_EQ(count(kMobdrawBack), kMobdrawW * kMobdrawH);
    DeathTable::Clear();
}

TEST_F(MobDrawTest, FootstepsPlayOncePerStepFrame)
{
    constexpr int kStaff = 51;
    world.tiles.item(kStaff, {0, 0, 0, 0, 700, 0, 0, 0, "staff"}); // not a plain walk
    // The plain walk and the walk with a staff get different colours, so the picture shows which
    // action was chosen.
    world.anim.set(Anim(400, 0, 4), Entry(Block(1, 1, 0, 1)));
    world.anim.set(Anim(400, 1, 4), Entry(Block(1, 1, 0, 2)));
    load();
    CMobile m(11, 400);
    m.direction = 4;
    m.frameCounter = 1;
    place(m);
    // The request count runs on across tests, so the checks compare against its value at the
    // start.
    const int before = SoundManager::RequestCount();
    draw(m);
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    EXPECT_EQ(SoundManager::LastRequest().sound, 299);
    draw(m); // the same frame again: no second sound
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    // A staff taken into the hand changes the picture, not the step.
    auto* staff = new CDynamicObj(0x40000051u, kStaff, 0, false);
    m.SetLayerItem(2, staff);
    draw(m);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawGrey) << "the walk with the staff is shown";
    EXPECT_EQ(SoundManager::RequestCount(), before + 1);
    // Frame 6 is the other footfall of the cycle and has its own sound.
    m.frameCounter = 6;
    draw(m);
    EXPECT_EQ(SoundManager::RequestCount(), before + 2);
    EXPECT_EQ(SoundManager::LastRequest().sound, 300);
    // 10 % 9 is 1 again. A check on the shown frame number alone would still see a change here,
    // from 6 to 1.
    m.frameCounter = 10; // the next cycle's frame 1 is a new step
    draw(m);
    EXPECT_EQ(SoundManager::RequestCount(), before + 3);
    m.SetLayerItem(2, nullptr);
    delete staff;
}

TEST_F(MobDrawTest, AnimationListSteps)
{
    load();
    CMobile m(12, 21);
    // The arguments are the action, the number of frames, the delay, the repetitions, the reverse
    // flag and the repeat flag.
    m.PlayAnimation(5, 3, 0, 1, 0, 0);
    ASSERT_EQ(AnimatingMobiles().size(), 1u);
    std::vector<int> frames;
    for (int call = 0; call < 6; ++call) {
        UpdateAnimatingObjects();
        frames.push_back(m.GetCurrentFrame());
    }
    // Delay 0: each frame lasts two calls; the end leaves the list.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, -1}));
    EXPECT_TRUE(AnimatingMobiles().empty());

    // Two repetitions forwards, then with the repeat flag back through both.
    m.PlayAnimation(5, 2, 0, 2, 0, 1);
    frames.clear();
    for (int call = 0; call < 14; ++call) {
        UpdateAnimatingObjects();
        // Packs frame and repetition into one number: 11 is frame 1 of the second repetition. The
        // way back must pass 10 before it reaches 1, so both counters have to run down.
        frames.push_back(m.GetCurrentFrame() < 0 ? -1 : m.GetCurrentFrame() + 10 * m.repeatCounter);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 10, 10, 11, 11, 10, 10, 1, 1, 0, 0, -1}));

    // Started in reverse with the repeat flag: backwards, forwards, and only
    // the forward end clears the flag, so one more pass backwards follows.
    m.PlayAnimation(5, 3, 0, 1, 1, 1);
    frames.clear();
    // Stops as soon as the list empties, so the final -1 is recorded once. The limit of 16 ends
    // the loop should the animation never finish.
    for (int call = 0; call < 16 && !AnimatingMobiles().empty(); ++call) {
        UpdateAnimatingObjects();
        frames.push_back(m.GetCurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 0, 0, -1}));
}

TEST(WalkKeys, PushSetPop)
{
    CPlayerMobile p(1, 400);
    // The keys go into chosen slots with gaps between them. Popping skips the empty slots and
    // keeps the order. Slots run from 0 to 4, so slot 5 is ignored.
    p.SetWalkKey(22, 2);
    p.SetWalkKey(44, 4);
    p.SetWalkKey(99, 5); // out of range
    EXPECT_EQ(p.PopWalkKey(), 22u);
    EXPECT_EQ(p.PopWalkKey(), 44u);
    EXPECT_EQ(p.PopWalkKey(), 0u);
    // Six keys are pushed into five slots. The sixth is dropped and the oldest ones stay, and
    // popping an empty queue gives 0.
    for (uint32_t k = 1; k <= 6; ++k)
        p.PushWalkKey(k);
    for (uint32_t k = 1; k <= 5; ++k)
        EXPECT_EQ(p.PopWalkKey(), k);
    EXPECT_EQ(p.PopWalkKey(), 0u);
}

} // namespace

namespace {

TEST(MobileAnchor, OthersSubtractTheirStepThePlayerAddsTheWalkers)
{
    CMobile other(20, 400);
    other.columnKey = 6144;
    other.depthKey = 20;
    other.drawZ = 2;
    other.stepOffsetX = 4;
    other.stepOffsetY = 6;
    int x = 0, y = 0;
    other.GetScreenPoint(&x, &y);
    EXPECT_EQ(x, 6144 * 22 - 4 + 1);
    // Four pixels for each unit of height: 440 + 12 - 6 = 446 for the other mobile. The player,
    // with the offsets added, comes out at 440 + 12 + 6 = 458.
    EXPECT_EQ(y, 20 * 22 + (5 - 2) * 4 - 6);

    CPlayerMobile player(21, 400);
    player.columnKey = 6144;
    player.depthKey = 20;
    player.drawZ = 2;
    // The player's step is kept in the walker's statics and not in the mobile. They are put back
    // to 0 as soon as the point has been read.
    Walker::stepOffsetX = 4;
    Walker::stepOffsetY = 6;
    player.GetScreenPoint(&x, &y);
    Walker::stepOffsetX = Walker::stepOffsetY = 0;
    EXPECT_EQ(x, 6144 * 22 + 4 + 1);
    EXPECT_EQ(y, 20 * 22 + (5 - 2) * 4 + 6);
}

// ---- the seams as the program wires them ----

TEST_F(MobDrawTest, TheWiredCombatantIsDrawnInItsNotorietyHue)
{
    // Installs the program's own hooks in place of test lambdas, so this covers the wiring as well
    // as the drawing.
    kstest::WiredProgram wired;
    world.anim.set(Anim(400, 4, 4), Entry(Block(2, 1, 0, 1)));
    load();
    CMobile foe(0x77, 400);
    foe.idle = 1;
    foe.direction = 4;
    foe.notoriety = 6; // murderer
    place(foe);
    draw(foe);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawRed);
    combatantSerial = 0x77;
    draw(foe);
    // The highlight colours are stored from notoriety 1, so notoriety 6 uses entry 5. The hue
    // applies only while the mobile's serial equals the combatant's.
    EXPECT_EQ(at(kAx, kAy - 1), ramp(configSettings().highlightColor[5], kMobdrawRed));
    combatantSerial = 0x78; // another mobile is the combatant
    draw(foe);
    EXPECT_EQ(at(kAx, kAy - 1), kMobdrawRed);
    combatantSerial = 0;
}

TEST_F(MobDrawTest, TheWiredPlayersStepMarksTheSeeThroughCircleDirty)
{
    kstest::WiredProgram wired;
    load();
    CPlayerMobile player(0x10, 400);
    CApp::pPlayer = &player;
    // Makes the player count as listed without really adding it to the world. It is set back to 0
    // before the player is destroyed.
    player.inList = 1;
    CircleTrans::SetCenter(320, 240);
    ASSERT_TRUE(Walker::markLightsDirty);
    DrawManager::dirtyCount = 0;
    Walker::markLightsDirty(&player); // the circle is off: nothing to mark
    EXPECT_EQ(DrawManager::dirtyCount, 0);
    configSettings().useCircleTrans = 1;
    Walker::markLightsDirty(&player);
    ASSERT_EQ(DrawManager::dirtyCount, 1);
    const Rect r = DrawManager::dirtyList[0], box = CircleTrans::box;
    // Compared as lists of four numbers, so a failure prints every edge at once. The dirty
    // rectangle must be the circle's box exactly.
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({box.left, box.top, box.right, box.bottom}));
    configSettings().useCircleTrans = 0;
    CircleTrans::resetForTesting();
    DrawManager::dirtyCount = 0;
    player.inList = 0;
}

} // namespace
