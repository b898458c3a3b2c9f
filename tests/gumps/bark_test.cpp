#include "gumps/bark.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/mapgump.h"
#include "wire/clientsock.h"
#include "net/mobpackets.h"
#include "net/objpackets.h"
#include "wire/receive.h"
#include "net/speechpackets.h"
#include "core/translate.h"
#include "os/instance_lock.h"
#include "os/clock.h"
#include "core/config.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/seated.h"
#include "render/surface.h"
#include "render/unifont.h"
#include "support/fonts_writer.h"
#include "support/golden.h"
#include "support/hues_writer.h"
#include "support/map_writer.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "support/translation_peer.h"
#include "support/unifont_writer.h"
#include "support/wired_program.h"
#include "support/world_fixture.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/obj_mem.h"
#include "world/unispeech.h"
#include "world/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kOrc = 0x77, kElf = 0x78;
constexpr uint16_t kInk = 0x7C00; // red
constexpr int kW = 640, kH = 480;

// Bubbles as the running client makes them: the packet handlers, the
// program's wiring, a font file, a small world and a fake clock.
class BarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MouseManager::startup();
        CGumpManager::startup();
        kstest::FontSpec font;
        for (int c = 'a'; c <= 'z'; ++c)
            font.glyphs[c] = kstest::SolidGlyph(4, 9, 2, kInk);
        font.glyphs[' '] = kstest::SolidGlyph(3, 9, 2, 0);
        fonts = kstest::FontsFileBytes({kstest::FontSpec{}, kstest::FontSpec{}, kstest::FontSpec{}, font});
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        unifont = kstest::UnifontFileBytes({{u'h', kstest::UniBlock(4, 8, 0, 4)}, {u'i', kstest::UniBlock(2, 8, 0, 4)}});
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        hues = kstest::HuesFileBytes({{52, kstest::HueWithRamp(0x03E0)}, {53, kstest::HueWithRamp(0x03E0)}});
        HueManager::LoadFromBytes(hues.data(), hues.size());
        ResetJournalForTesting();
        TextManager::startup();
        world.load(kstest::MapWriter(1));
        MapManager::centerX = MapManager::centerY = 20;
        saved = configSettings();
        configSettings().barkTimeModifier = 100;
        configSettings().scaleBarkTimes = 0;
        configSettings().barkFontNumber = 0;
        RegisterSpeechPacketHandlers();
        RegisterUnicodeSpeechPacketHandlers();
        RegisterObjectPacketHandlers();
        RegisterMobilePacketHandlers();
        DrawManager::deathFadeCounter = 0;
    }
    void TearDown() override
    {
        CObjectManager::ReleaseAllObjects();
        for (int i = 0; i < 5; ++i) // bubbles saved from released objects
            CObjectManager::ExpireOverheadTexts();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        configSettings() = saved;
        ResetJournalForTesting();
        FontManager::LoadFontsFromBytes(nullptr, 0);
        UnicodeResetFontsForTesting();
        HueManager::resetForTesting();
        DrawManager::deathFadeCounter = 0;
    }

    // A mobile in the world; the first one made puts the view over it.
    static CMobile* Mobile(uint32_t serial, int x, int y, int z = 0)
    {
        CObjectManager::HandleMove(serial, 400, 0, 0, x, y, z, 2, 0, 0);
        auto* m = static_cast<CMobile*>(CObjectManager::FindObject(serial));
        if (m && serial == kOrc) {
            DrawManager::viewOffsetX = m->box.left - 300;
            DrawManager::viewOffsetY = m->box.top - 200;
        }
        return m;
    }
    static void Feed(const kstest::ServerPacket& p)
    {
        ReceivedPacket r = p.received();
        ASSERT_NE(GetPacketHandler(p.bytes()[0]), nullptr);
        GetPacketHandler(p.bytes()[0])(r);
    }
    static kstest::ServerPacket Speech(uint32_t serial, const std::string& text, int type = 0)
    {
        kstest::ServerPacket p(0x1C);
        p.u32(serial).u16(400).u8(type).u16(0).u16(3).field("Grub", 30).text(text);
        return p;
    }
    static std::vector<CBarkGump*> BarkGumps()
    {
        std::vector<CBarkGump*> out;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsBarkGump())
                out.push_back(static_cast<CBarkGump*>(g));
        return out;
    }
    // The bubble sits centred over the speaker's head: its bottom 4 pixels
    // below the top of the speaker's box.
    static ::testing::AssertionResult OverHead(CBarkGump* b, CObj* speaker)
    {
        const Rect v = speaker->ViewBox();
        const int cx = (v.left + v.right) / 2;
        if (b->x != cx - b->width / 2 || b->y + b->height != v.top + 4)
            return ::testing::AssertionFailure() << "bubble at " << b->x << "," << b->y << " " << b->width << "x"
                                                 << b->height << ", head at " << cx << "," << v.top + 4;
        return ::testing::AssertionSuccess();
    }
    // The gumps drawn over a back buffer of one colour, as a plain picture.
    std::vector<uint16_t> Frame(uint16_t world = 0)
    {
        Surface back = CGumpManager::BackBufferSurface();
        EXPECT_TRUE(back.valid());
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x)
                back.pixels[back.indexOf(x, y)] = world;
        CGumpManager::DrawAllGumps(Rect{0, 0, kW, kH}, 0);
        std::vector<uint16_t> out(static_cast<size_t>(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out[static_cast<size_t>(y) * kW + x] = back.pixels[back.indexOf(x, y)];
        return out;
    }

    os::FakeClock clock{100000};
    kstest::WorldFixture world{kW, kH};
    kstest::WiredProgram wired;
    std::vector<uint8_t> fonts, unifont, hues;
    ConfigSettings saved;
};

TEST_F(BarkTest, ALineSaidByAMobileShowsOverItFollowsItAndFadesOnTime)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    ASSERT_NE(orc, nullptr);
    Feed(Speech(kOrc, "hello there"));
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    CBarkGump* b = orc->OverheadTexts()[0];
    EXPECT_EQ(BarkGumps(), std::vector<CBarkGump*>{b});
    EXPECT_EQ(CGumpManager::gumpList, b);
    EXPECT_EQ(b->Text(), "hello there");
    EXPECT_EQ(b->width, 11 * 4 - 1);
    EXPECT_EQ(b->height, 9);
    EXPECT_TRUE(OverHead(b, orc));
    EXPECT_EQ(TextManager::lastLine->text, "Grub: hello there");

    // Two steps east in four frames each; the bubble keeps over the head at
    // every frame.
    CObjectManager::SetMovesPerTile(400, 4, 2);
    const Rect start = orc->ViewBox();
    for (int step = 1; step <= 2; ++step) {
        CObjectManager::HandleMove(kOrc, 400, 0, 0, 20 + step, 20, 0, 2, 0, 0);
        for (int frame = 0; frame < 4; ++frame) {
            clock.advance(100);
            CObjectManager::UpdateMovement();
            EXPECT_TRUE(OverHead(b, orc)) << "step " << step << " frame " << frame;
        }
    }
    EXPECT_NE(orc->ViewBox().left, start.left); // it did walk

    // A far jump (no step frames) takes the bubble along too.
    CObjectManager::HandleMove(kOrc, 400, 0, 0, 24, 21, 0, 2, 0, 0);
    clock.advance(100);
    CObjectManager::UpdateMovement();
    EXPECT_TRUE(OverHead(b, orc));
    clock.advance(100);
    CObjectManager::UpdateMovement();
    EXPECT_TRUE(OverHead(b, orc));

    // The view scrolls by a step of the player: the bubble stays with the orc.
    DrawManager::viewOffsetX += 22;
    DrawManager::viewOffsetY += 22;
    ASSERT_NE(Walker::updateBarkPositions, nullptr);
    Walker::updateBarkPositions();
    EXPECT_TRUE(OverHead(b, orc));

    // 40 ms x BarkTimeModifier 100 after it was made (the walking took 1000 ms).
    clock.advance(4000 - 1000);
    CGumpManager::Update();
    EXPECT_EQ(BarkGumps().size(), 1u);
    clock.advance(1);
    CGumpManager::Update();
    EXPECT_TRUE(BarkGumps().empty());
    EXPECT_TRUE(orc->OverheadTexts().empty());
    EXPECT_EQ(TextManager::lastLine->text, "Grub: hello there"); // the journal keeps it
}

// A human seated on a chair is drawn lower than its box says by the seat's
// offset (6 on this chair, facing east): its bubble stands that much lower
// too, and keeps there while the view scrolls.
TEST_F(BarkTest, ABubbleOverASeatedMobileComesDownWithItsFigure)
{
    constexpr int kChair = 2863, kSeatOffset = 6;
    CObj* chair = NewStaticObj(kChair);
    chair->AddToWorld(20, 20, 0);
    CMobile* orc = Mobile(kOrc, 20, 20);
    ASSERT_NE(orc, nullptr);
    ASSERT_TRUE(IsSeated(orc));
    Feed(Speech(kOrc, "sit"));
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    CBarkGump* b = orc->OverheadTexts()[0];
    auto bottomOverBox = [&] { return b->y + b->height - orc->ViewBox().top; };
    EXPECT_EQ(bottomOverBox(), 4 + kSeatOffset);
    DrawManager::viewOffsetX += 22;
    DrawManager::viewOffsetY += 22;
    Walker::updateBarkPositions();
    EXPECT_EQ(bottomOverBox(), 4 + kSeatOffset);
    // Standing up (the chair goes), the bubble follows back over the head.
    chair->Release();
    CObjectManager::HandleMove(kOrc, 400, 0, 0, 20, 20, 0, 2, 0, 0);
    clock.advance(100);
    CObjectManager::UpdateMovement();
    Walker::updateBarkPositions();
    EXPECT_FALSE(IsSeated(orc));
    EXPECT_TRUE(OverHead(b, orc));
}

TEST_F(BarkTest, ThePlayersOwnBubblesStayWhileTheViewScrolls)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    CPlayerMobile player(0x1, 400);
    player.AddToWorld(21, 21, 0);
    CApp::pPlayer = &player;
    barkTextBuffer = "me";
    TextManager::lineKind = TextManager::kSpeechLine;
    CBarkGump* mine = player.AddOverheadText("mine", 0, 3, nullptr, 0);
    Feed(Speech(kOrc, "theirs"));
    CBarkGump* theirs = orc->OverheadTexts()[0];
    const int mx = mine->x, my = mine->y;
    DrawManager::viewOffsetX += 22;
    DrawManager::viewOffsetY += 22;
    Walker::updateBarkPositions();
    EXPECT_EQ(mine->x, mx);
    EXPECT_EQ(mine->y, my);
    EXPECT_TRUE(OverHead(theirs, orc));
    CApp::pPlayer = nullptr;
    player.DeleteOverheadTexts();
    player.RemoveFromWorld();
}

TEST_F(BarkTest, FourBubblesOverOneMobileKeepThreeStackedNewestLowest)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    for (const char* line : {"one", "two", "three", "four"})
        Feed(Speech(kOrc, line));
    const std::vector<CBarkGump*>& stack = orc->OverheadTexts();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0]->Text(), "four");
    EXPECT_EQ(stack[1]->Text(), "three");
    EXPECT_EQ(stack[2]->Text(), "two");
    EXPECT_EQ(BarkGumps().size(), 3u);
    EXPECT_TRUE(OverHead(stack[0], orc));
    for (size_t i = 1; i < stack.size(); ++i)
        EXPECT_EQ(stack[i]->y + stack[i]->height, stack[i - 1]->y) << i;

    // The oldest goes: the others stay where they are.
    const int newestY = stack[0]->y;
    delete stack[2];
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0]->y, newestY);
    EXPECT_EQ(stack[1]->y + stack[1]->height, stack[0]->y);
}

// A bubble's text is painted at its first draw: one trimmed before a frame
// cost no paint, and the pointer finds a bubble that no frame drew yet.
TEST_F(BarkTest, ABubblesTextIsPaintedAtItsFirstDraw)
{
    auto ink = [](CBarkGump* b) {
        const WindowBitmap* bmp = b->CurrentBitmap();
        int n = 0;
        for (int i = 0; bmp && i < bmp->width * bmp->height; ++i)
            n += WindowBitmapPixels(bmp)[i] == kInk;
        return n;
    };
    CMobile* orc = Mobile(kOrc, 20, 20);
    CMobile* elf = Mobile(kElf, 24, 20);
    for (const char* line : {"one", "two", "three", "four"})
        Feed(Speech(kOrc, line));
    Feed(Speech(kElf, "four"));
    const std::vector<CBarkGump*>& stack = orc->OverheadTexts();
    ASSERT_EQ(stack.size(), 3u);
    for (CBarkGump* b : stack)
        EXPECT_EQ(ink(b), 0) << b->Text();

    const std::vector<uint16_t> frame = Frame();
    EXPECT_GT(std::count(frame.begin(), frame.end(), kInk), 0);
    for (CBarkGump* b : stack)
        EXPECT_GT(ink(b), 0) << b->Text();

    // The elf's bubble was drawn too; one more, not drawn, answers the
    // pointer where the drawn one of the same text has ink.
    ASSERT_EQ(elf->OverheadTexts().size(), 1u);
    const WindowBitmap* drawn = elf->OverheadTexts()[0]->CurrentBitmap();
    ASSERT_NE(drawn, nullptr);
    int px = -1, py = -1;
    for (int i = 0; i < drawn->width * drawn->height && px < 0; ++i)
        if (WindowBitmapPixels(drawn)[i] == kInk)
            px = i % drawn->width, py = i / drawn->width;
    ASSERT_GE(px, 0);
    Feed(Speech(kElf, "four"));
    CBarkGump* fresh = elf->OverheadTexts()[0];
    EXPECT_EQ(ink(fresh), 0);
    EXPECT_TRUE(fresh->HitTest(px, py));
}

TEST_F(BarkTest, KeptBubblesOutliveTheTrimAndTheReplacingSpeech)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    Feed(Speech(kOrc, "kept", 10));
    Feed(Speech(kOrc, "a"));
    Feed(Speech(kOrc, "b"));
    Feed(Speech(kOrc, "c"));
    std::vector<std::string> texts;
    for (CBarkGump* b : orc->OverheadTexts())
        texts.push_back(b->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"c", "b", "kept"}));
    Feed(Speech(kOrc, "only", 7)); // replaces every bubble but the kept one
    texts.clear();
    for (CBarkGump* b : orc->OverheadTexts())
        texts.push_back(b->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"only", "kept"}));
    EXPECT_EQ(BarkGumps().size(), 2u);
}

TEST_F(BarkTest, ABubbleGoesWithItsReleasedSpeakerAndDeathClearsEveryBubble)
{
    Mobile(kOrc, 20, 20);
    CMobile* elf = Mobile(kElf, 22, 20);
    Feed(Speech(kOrc, "bye"));
    Feed(Speech(kElf, "stay", 10));
    ShowSystemMessage(0, 3, "system");
    ASSERT_EQ(BarkGumps().size(), 3u);
    ASSERT_EQ(CGumpManager::barkList.size(), 1u);

    kstest::ServerPacket gone(0x1D);
    gone.u32(kOrc);
    Feed(gone);
    EXPECT_EQ(CObjectManager::FindObject(kOrc), nullptr);
    EXPECT_EQ(BarkGumps().size(), 2u);
    for (CBarkGump* b : BarkGumps())
        EXPECT_NE(b->Text(), "bye");

    // The death screen takes kept and ownerless bubbles too.
    kstest::ServerPacket death(0x2C);
    death.u8(0);
    Feed(death);
    EXPECT_TRUE(BarkGumps().empty());
    EXPECT_TRUE(CGumpManager::barkList.empty());
    EXPECT_TRUE(elf->OverheadTexts().empty());
}

// The death screen fades the world out; half way through its message is a
// bubble of no speaker in the middle of the game window, and a line of the
// journal.
TEST_F(BarkTest, TheDeathFadesMessageShowsInTheMiddleOfTheGameWindow)
{
    CClientSock connection; // unconnected: the frames draw, what they send stays
    CApp::pClientSock = &connection;
    kstest::ServerPacket death(0x2C);
    death.u8(0);
    Feed(death);
    ASSERT_EQ(DrawManager::deathFadeCounter, 1);
    Surface back = CGumpManager::BackBufferSurface();
    ASSERT_TRUE(back.valid());
    for (int frame = 1; frame < 15; ++frame)
        DrawGameFrame(back);
    EXPECT_TRUE(CGumpManager::barkList.empty()) << "not before the 15th step";
    DrawGameFrame(back);
    ASSERT_EQ(CGumpManager::barkList.size(), 1u);
    CBarkGump* dead = CGumpManager::barkList.front();
    EXPECT_EQ(dead->Speaker(), nullptr);
    EXPECT_EQ(dead->Text(), "You are dead.");
    EXPECT_EQ(dead->x, kW / 2 - dead->width / 2);
    EXPECT_EQ(dead->y, kH / 2 - dead->height / 2);
    EXPECT_EQ(TextManager::lastLine->text, "You are dead.");
    CApp::pClientSock = nullptr;
}

// The death message stands apart from the system column: later system lines
// stack at the bottom left as if it were not there and leave it in the
// middle, and a column grown too tall drops its own oldest lines, not it.
TEST_F(BarkTest, TheDeathMessageStaysInTheMiddleWhileSystemLinesStack)
{
    CClientSock connection; // unconnected: the frames draw, what they send stays
    CApp::pClientSock = &connection;
    kstest::ServerPacket death(0x2C);
    death.u8(0);
    Feed(death);
    Surface back = CGumpManager::BackBufferSurface();
    ASSERT_TRUE(back.valid());
    for (int frame = 1; frame <= 15; ++frame)
        DrawGameFrame(back);
    ASSERT_EQ(CGumpManager::barkList.size(), 1u);
    CBarkGump* dead = CGumpManager::barkList.front();
    const int deadX = kW / 2 - dead->width / 2, deadY = kH / 2 - dead->height / 2;

    ShowSystemMessage(0, 3, "first");
    ShowSystemMessage(0, 3, "second");
    const std::vector<CBarkGump*>& stack = CGumpManager::barkList;
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0]->Text(), "second");
    EXPECT_EQ(stack[0]->y, kH - 45 - stack[0]->height);
    EXPECT_EQ(stack[1]->Text(), "first");
    EXPECT_EQ(stack[1]->y + stack[1]->height, stack[0]->y);
    EXPECT_EQ(dead->x, deadX);
    EXPECT_EQ(dead->y, deadY);

    for (int i = 0; i < 60; ++i)
        ShowSystemMessage(0, 3, "more");
    ASSERT_TRUE(CGumpManager::IsLive(dead));
    EXPECT_EQ(dead->x, deadX);
    EXPECT_EQ(dead->y, deadY);
    EXPECT_EQ(stack.back(), dead);
    int column = 0;
    for (CBarkGump* b : stack)
        if (b != dead)
            column += b->height;
    EXPECT_LE(column, kH - 1);
    EXPECT_GT(column + stack.front()->height, kH - 1) << "no more of the column went than had to";
    CApp::pClientSock = nullptr;
}

TEST_F(BarkTest, SystemBubblesStackAtTheBottomLeftAndLiveByTheirLines)
{
    struct Case {
        int modifier;
        int scale;
        const char* text;
        uint32_t lifetime;
    } cases[] = {
        {100, 0, "short", 4000},
        {100, 1, "short", 4000}, // a 9-pixel line still counts as one
        {50, 0, "short", 2000},
    };
    for (const Case& c : cases) {
        configSettings().barkTimeModifier = c.modifier;
        configSettings().scaleBarkTimes = static_cast<uint8_t>(c.scale);
        ShowSystemMessage(0, 3, c.text);
        ASSERT_FALSE(CGumpManager::barkList.empty());
        EXPECT_EQ(CGumpManager::barkList.front()->lifetime, c.lifetime) << c.modifier << " " << c.scale;
    }
    const std::vector<CBarkGump*>& stack = CGumpManager::barkList;
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0]->x, 0);
    EXPECT_EQ(stack[0]->y, kH - 45 - stack[0]->height);
    EXPECT_EQ(stack[1]->y + stack[1]->height, stack[0]->y);
}

TEST_F(BarkTest, ScaledTimesCountTheLinesOfAWrappedBubble)
{
    // 15-pixel glyphs wrapped at 200 pixels into three lines.
    kstest::FontSpec tall;
    for (int c = 'a'; c <= 'z'; ++c)
        tall.glyphs[c] = kstest::SolidGlyph(10, 15, 0, kInk);
    tall.glyphs[' '] = kstest::SolidGlyph(5, 15, 0, 0);
    fonts = kstest::FontsFileBytes({kstest::FontSpec{}, kstest::FontSpec{}, kstest::FontSpec{}, tall});
    FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
    configSettings().scaleBarkTimes = 1;
    CMobile* orc = Mobile(kOrc, 20, 20);
    Feed(Speech(kOrc, "aaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbb ccccccccccccccccc"));
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    CBarkGump* b = orc->OverheadTexts()[0];
    EXPECT_EQ(b->height, 45);
    EXPECT_EQ(b->lifetime, 12000u);
}

TEST_F(BarkTest, PacketTextIsDrawnAsDataControlsDroppedAndCutToTheLimit)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    Feed(Speech(kOrc, std::string("a\tb\x01") + "c\r\nd\x7f" + "e"));
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    EXPECT_EQ(orc->OverheadTexts()[0]->Text(), "a bc  de");

    Feed(Speech(kOrc, std::string(400, 'x')));
    EXPECT_EQ(orc->OverheadTexts()[0]->Text().size(), static_cast<size_t>(CBarkGump::kMaxTextLength));

    kstest::ServerPacket uni(0xAE);
    uni.u32(kOrc).u16(400).u8(0).u16(0).u16(3).raw({'E', 'N', 'U', 0}).field("Grub", 30).unicode(u"h\u0085i\ni");
    Feed(uni);
    auto* u = dynamic_cast<CUnicodeBarkGump*>(orc->OverheadTexts()[0]);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->UnicodeText(), u"hi i");
    EXPECT_STREQ(u->Language(), "ENU");
}

TEST_F(BarkTest, UnicodeBubblesAreOutlinedAndSitTwoPixelsWider)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    kstest::ServerPacket uni(0xAE);
    uni.u32(kOrc).u16(400).u8(0).u16(0).u16(3).raw({'E', 'N', 'U', 0}).field("Grub", 30).unicode(u"hi");
    Feed(uni);
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    CBarkGump* b = orc->OverheadTexts()[0];
    int w = 0, h = 0, third = 0;
    UnicodeCalcInfoWrapped(u"hi", 200, &w, &h, &third);
    EXPECT_EQ(b->width, w + 2);
    EXPECT_EQ(b->height, h + 2);
    EXPECT_TRUE(OverHead(b, orc));
    // The glyph pixels are ringed by the key colour 1 (painted at the
    // bubble's first draw).
    b->PaintPendingText();
    WindowBitmap* bmp = b->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    const uint16_t* px = WindowBitmapPixels(bmp);
    int ink = 0, ring = 0;
    for (int i = 0; i < bmp->width * bmp->height; ++i) {
        ink += px[i] != 0 && px[i] != 1;
        ring += px[i] == 1;
    }
    EXPECT_EQ(ink, 4 * 8 + 2 * 8);
    EXPECT_GT(ring, 0);
}

TEST_F(BarkTest, ATranslationComesBackAsAUnicodeBubbleOverTheObject)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    ShowTranslatedBark(0, 0, 0, u"hi"); // no object
    EXPECT_TRUE(BarkGumps().empty());
    ShowTranslatedBark(0, kOrc, 0, u"hi");
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    auto* b = dynamic_cast<CUnicodeBarkGump*>(orc->OverheadTexts()[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Hue(), CBarkGump::kHoverHue);
    EXPECT_EQ(b->UnicodeText(), u"hi");
}

TEST_F(BarkTest, GoldenUnicodeBubbleIsOutlined)
{
    unifont = kstest::UnifontFileBytes({
        {u'h', {0, 4, {"#...", "#...", "###.", "#..#", "#..#", "#..#"}}},
        {u'i', {0, 4, {"#", ".", "#", "#", "#", "#"}}},
    });
    UnicodeSetFontBytes(0, unifont.data(), unifont.size());
    CMobile* orc = Mobile(kOrc, 20, 20);
    kstest::ServerPacket uni(0xAE);
    uni.u32(kOrc).u16(400).u8(0).u16(53).u16(3).raw({'E', 'N', 'U', 0}).field("Grub", 30).unicode(u"hi hi");
    Feed(uni);
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    const std::vector<uint16_t> frame = Frame(0x4210); // grey: the dark outline shows
    std::vector<uint16_t> picture;
    constexpr int kLeft = 280, kTop = 175, kWidth = 40, kHeight = 30;
    for (int y = kTop; y < kTop + kHeight; ++y)
        picture.insert(picture.end(), frame.begin() + y * kW + kLeft, frame.begin() + y * kW + kLeft + kWidth);
    EXPECT_TRUE(kstest::MatchesGolden("bark_unicode", picture.data(), kWidth, kHeight));
}

TEST_F(BarkTest, OutlineIsOnePixelWide)
{
    std::vector<uint16_t> px(5 * 5, 0);
    px[2 * 5 + 2] = 9;
    OutlineGlyphPixels(px.data(), 5, 5, 1);
    const std::vector<uint16_t> want = {0, 0, 0, 0, 0, //
                                        0, 1, 1, 1, 0, //
                                        0, 1, 9, 1, 0, //
                                        0, 1, 1, 1, 0, //
                                        0, 0, 0, 0, 0};
    EXPECT_EQ(px, want);
}

CObj* g_targeted = nullptr;

TEST_F(BarkTest, ClicksOnAMobilesBubbleUseItTargetItOrCloseTheBubble)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    Feed(Speech(kOrc, "hey"));
    CBarkGump* b = orc->OverheadTexts()[0];
    const int px = b->x + 1, py = b->y + 4; // an inked pixel (the game area starts at 0,0)
    ASSERT_TRUE(b->HitTest(1, 4));

    // A double click uses the mobile.
    CObjectManager::lastUsedSerial = 0;
    for (int i = 0; i < 2; ++i) {
        MouseManager::OnLButtonDown(static_cast<int16_t>(px), static_cast<int16_t>(py));
        MouseManager::OnLButtonUp(static_cast<int16_t>(px), static_cast<int16_t>(py));
        clock.advance(50);
    }
    EXPECT_EQ(CObjectManager::lastUsedSerial, kOrc);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    // One click with a target cursor up gives the mobile to the target once
    // the double-click time has passed.
    g_targeted = nullptr;
    CApp::targetCursorUp = 1;
    CApp::targetSuspended = 0;
    CApp::targetKind = 0;
    CApp::targetCallback = [](CObj* target) { g_targeted = target; };
    MouseManager::OnLButtonDown(static_cast<int16_t>(px), static_cast<int16_t>(py));
    MouseManager::OnLButtonUp(static_cast<int16_t>(px), static_cast<int16_t>(py));
    MouseManager::Update();
    EXPECT_EQ(g_targeted, nullptr);
    clock.advance(MouseManager::kDoubleClickMs + 1);
    MouseManager::Update();
    EXPECT_EQ(g_targeted, orc);
    CApp::targetCursorUp = 0;
    CApp::targetCallback = nullptr;

    // Right presses pass bubbles by; a right release the bubble gets closes it.
    MouseManager::OnRButtonDown(static_cast<int16_t>(px), static_cast<int16_t>(py));
    EXPECT_NE(MouseManager::GetCapture(), b);
    MouseManager::SetCapture(nullptr);
    b->OnRButtonUp(1, 4);
    EXPECT_TRUE(orc->OverheadTexts().empty());
    EXPECT_TRUE(BarkGumps().empty());
}

// A bubble answers as its speaker does in the world view: an unsafe target
// is asked about first, and a double click in war mode attacks.
TEST_F(BarkTest, ABubbleAsksAboutAnUnsafeTargetAndItsDoubleClickActsAsTheWorldViews)
{
    auto* view = new CMapGump();
    view->AddGump(nullptr);
    GraphicManager::pMapGump = view;
    auto* me = new CPlayerMobile(0x10, 400);
    CApp::pPlayer = me;
    auto* sock = new CClientSock();
    CApp::pClientSock = sock;
    const uint8_t savedQuery = CApp::notorietyQuery;
    CApp::notorietyQuery = 1;
    CMobile* orc = Mobile(kOrc, 20, 20);
    orc->notoriety = 1; // an innocent: not safe to harm
    Feed(Speech(kOrc, "hey"));
    CBarkGump* b = orc->OverheadTexts()[0];
    const int px = b->x + 1, py = b->y + 4;
    auto prompts = [] {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += std::string(g->name) == "YesNo gump";
        return n;
    };

    g_targeted = nullptr;
    CApp::targetCursorUp = 1;
    CApp::targetSuspended = 0;
    CApp::targetKind = 1; // harmful
    CApp::targetCallback = [](CObj* target) { g_targeted = target; };
    MouseManager::OnLButtonDown(static_cast<int16_t>(px), static_cast<int16_t>(py));
    MouseManager::OnLButtonUp(static_cast<int16_t>(px), static_cast<int16_t>(py));
    clock.advance(MouseManager::kDoubleClickMs + 1);
    MouseManager::Update();
    EXPECT_EQ(g_targeted, nullptr);
    EXPECT_EQ(CApp::targetCursorUp, 0);
    EXPECT_EQ(prompts(), 1) << "the criminal-target question";
    for (CGump* g = CGumpManager::gumpList; g; g = CGumpManager::gumpList) {
        if (std::string(g->name) != "YesNo gump")
            break;
        delete g;
    }
    CApp::targetCallback = nullptr;

    // War mode: a double click on a mobile that is not innocent attacks it.
    me->warMode = 1;
    orc->notoriety = 3;
    sock->m_sendCount = 0;
    for (int i = 0; i < 2; ++i) {
        MouseManager::OnLButtonDown(static_cast<int16_t>(px), static_cast<int16_t>(py));
        MouseManager::OnLButtonUp(static_cast<int16_t>(px), static_cast<int16_t>(py));
        clock.advance(50);
    }
    ASSERT_GE(sock->m_sendCount, 5);
    EXPECT_EQ(sock->m_sendBuf[0], 0x05) << "the attack request";
    EXPECT_EQ(sock->m_sendBuf[4], kOrc);

    CApp::notorietyQuery = savedQuery;
    CApp::pClientSock = nullptr;
    delete sock;
    GraphicManager::pMapGump = nullptr;
    delete view;
    CApp::pPlayer = nullptr;
    delete me;
}

// Speech in another language goes to the local translation server (found
// running through its marker) and comes back as a bubble in hue 53: at
// once when incoming speech is translated, on a click on the bubble when
// translation is on click.
TEST_F(BarkTest, ForeignSpeechIsTranslatedAsItComesOrWhenItsBubbleIsClicked)
{
    kstest::RunningTranslationServer server;
    ASSERT_TRUE(server.ready());
    kstest::TranslationPeer& peer = server.peer();
    const uint8_t savedIncoming = CApp::translateIncoming, savedOnClick = CApp::translateOnClick;
    auto unicodeSpeech = [](const char* language, const std::u16string& text) {
        kstest::ServerPacket p(0xAE);
        p.u32(kOrc).u16(400).u8(0).u16(52).u16(0).raw({uint8_t(language[0]), uint8_t(language[1]),
                                                        uint8_t(language[2]), 0});
        p.field("Grub", 30).unicode(text);
        return p;
    };
    auto replyUntilBubbles = [&](CMobile* m, int32_t id, const std::u16string& text, size_t count) {
        EXPECT_TRUE(peer.Send(kstest::TranslationPeer::Reply(id, text)));
        return kstest::RunningTranslationServer::PumpUntil([&] { return m->OverheadTexts().size() >= count; }) &&
               m->OverheadTexts().size() == count;
    };

    CMobile* orc = Mobile(kOrc, 20, 20);
    CApp::translateIncoming = 1;
    CApp::translateOnClick = 0;
    Feed(unicodeSpeech("DEU", u"hihi"));
    EXPECT_TRUE(orc->OverheadTexts().empty()); // it waits for its translation
    kstest::TranslationPeer::Request r;
    ASSERT_TRUE(peer.ReadRequest(&r));
    EXPECT_EQ(r.text, u"hihi");
    ASSERT_TRUE(replyUntilBubbles(orc, r.id, u"hi", 1));
    auto* translated = dynamic_cast<CUnicodeBarkGump*>(orc->OverheadTexts()[0]);
    ASSERT_NE(translated, nullptr);
    EXPECT_EQ(translated->UnicodeText(), u"hi");
    EXPECT_EQ(translated->Hue(), CBarkGump::kHoverHue);
    Feed(unicodeSpeech("ENU", u"ih")); // the user's own language: shown as it is
    ASSERT_EQ(orc->OverheadTexts().size(), 2u);
    EXPECT_FALSE(peer.ReadRequest(&r, 50));
    orc->ClearOverheadTexts();

    // On click: the bubble shows at once, a click asks for its translation.
    CApp::translateIncoming = 0;
    CApp::translateOnClick = 1;
    Feed(unicodeSpeech("DEU", u"ihih"));
    ASSERT_EQ(orc->OverheadTexts().size(), 1u);
    CBarkGump* b = orc->OverheadTexts()[0];
    EXPECT_EQ(b->Hue(), 52);
    b->PaintPendingText();
    WindowBitmap* bmp = b->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    int px = -1, py = -1;
    for (int i = 0; i < bmp->width * bmp->height && px < 0; ++i)
        if (WindowBitmapPixels(bmp)[i] != 0)
            px = i % bmp->width, py = i / bmp->width;
    ASSERT_GE(px, 0);
    MouseManager::OnLButtonDown(static_cast<int16_t>(b->x + px), static_cast<int16_t>(b->y + py));
    MouseManager::OnLButtonUp(static_cast<int16_t>(b->x + px), static_cast<int16_t>(b->y + py));
    clock.advance(MouseManager::kDoubleClickMs + 1);
    MouseManager::Update();
    ASSERT_TRUE(peer.ReadRequest(&r));
    EXPECT_EQ(r.text, u"ihih");
    EXPECT_EQ(r.targetWord >> 16, static_cast<uint32_t>('U'));
    ASSERT_TRUE(replyUntilBubbles(orc, r.id, u"hi", 2));
    EXPECT_EQ(orc->OverheadTexts()[0]->Hue(), CBarkGump::kHoverHue);

    CApp::translateIncoming = savedIncoming;
    CApp::translateOnClick = savedOnClick;
}

TEST_F(BarkTest, AStackTallerThanTheGameWindowLosesItsOldestBubbles)
{
    CMobile* orc = Mobile(kOrc, 20, 20);
    for (int i = 0; i < 60; ++i) // kept bubbles are never trimmed: 60 x 9 pixels
        Feed(Speech(kOrc, std::string(1, static_cast<char>('a' + i % 26)), 10));
    const std::vector<CBarkGump*>& stack = orc->OverheadTexts();
    int total = 0;
    for (CBarkGump* b : stack)
        total += b->height;
    EXPECT_LE(total, kH - 1);
    EXPECT_GT(total + 9, kH - 1);
    EXPECT_EQ(stack.front()->Text(), std::string(1, static_cast<char>('a' + 59 % 26)));
    EXPECT_EQ(BarkGumps().size(), stack.size());
    // The oldest left is at the top; each newer one directly below.
    EXPECT_EQ(stack.back()->y, 0);
    for (size_t i = stack.size() - 1; i-- > 0;)
        EXPECT_EQ(stack[i]->y, stack[i + 1]->y + stack[i + 1]->height);
}

TEST_F(BarkTest, LabelsOfItemsSitWhereTheWorldWasClickedOrOverTheirWindow)
{
    auto* view = new CMapGump();
    GraphicManager::pMapGump = view;
    CObj* crate = NewStaticObj(100);
    crate->AddToWorld(20, 20, 0);
    DrawManager::viewOffsetX = crate->box.left - 300;
    DrawManager::viewOffsetY = crate->box.top - 200;
    view->dragAnchorX = 100;
    view->dragAnchorY = 120;
    TextManager::lineKind = TextManager::kNameLabelLine;
    CBarkGump* label = crate->AddOverheadText("crate", 995, 3, nullptr, 0);
    EXPECT_EQ(label->x, 100 - label->width / 2);
    EXPECT_EQ(label->y, 120 - label->height);
    EXPECT_EQ(TextManager::lastLine->text, "You see: crate");

    // An item in a closed container: the journal has the line, no bubble shows.
    auto* bag = new CContainerObj(0x40000301, 0, 0);
    CDynamicObj* gem = NewDynamicObj(0x40000302, 0, 0);
    ASSERT_TRUE(gem->InsertIntoContainer(bag, 5, 5, 0));
    barkTextBuffer = "gem";
    TextManager::lineKind = TextManager::kSpeechLine;
    CBarkGump* hidden = gem->AddOverheadText("sparkle", 0, 3, nullptr, 0);
    EXPECT_EQ(TextManager::lastLine->text, "gem: sparkle");
    EXPECT_TRUE(gem->OverheadTexts().empty());
    EXPECT_FALSE(hidden->visible);
    clock.advance(1);
    CGumpManager::Update();
    EXPECT_FALSE(CGumpManager::IsLive(hidden));

    // With the window open the bubble sits at the point last pressed in it.
    auto* window = new CGump(200, 150, nullptr, bag, 0, 50, 50);
    window->AddGump(nullptr);
    window->dragAnchorX = 10;
    window->dragAnchorY = 20;
    bag->containerWindow = window;
    CBarkGump* shown = gem->AddOverheadText("sparkle", 0, 3, nullptr, 0);
    EXPECT_EQ(shown->IsGameAreaRelative(), 0);
    EXPECT_EQ(shown->x, 210 - shown->width / 2);
    EXPECT_EQ(shown->y, 170 - shown->height);
    bag->containerWindow = nullptr;
    delete window;
    gem->Release();
    bag->Release();
    crate->Release();
    GraphicManager::pMapGump = nullptr;
}

// The letter font as font 3 (the speech font), in white.
std::vector<uint8_t> LetterFont()
{
    const kstest::FontSpec none;
    return kstest::FontsFileBytes({none, none, none, kstest::LetterFont(0x7FFF)});
}

TEST_F(BarkTest, GoldenBubblesOverTwoMobilesBlendWhereTheyOverlap)
{
    fonts = LetterFont();
    FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
    Mobile(kOrc, 20, 20);
    Mobile(kElf, 21, 20, 5); // its head beside the orc's: its bubble covers the orc's newest
    Feed(Speech(kOrc, "first words"));
    Feed(Speech(kOrc, "we march"));
    Feed(Speech(kElf, "never again"));
    ShowSystemMessage(0, 3, "you see an orc");
    const std::vector<uint16_t> frame = Frame();
    // The bubbles' corner of the view and the system line's.
    std::vector<uint16_t> picture;
    constexpr int kLeft = 250, kTop = 170, kWidth = 100, kHeight = 40;
    for (int y = kTop; y < kTop + kHeight; ++y)
        picture.insert(picture.end(), frame.begin() + y * kW + kLeft, frame.begin() + y * kW + kLeft + kWidth);
    EXPECT_TRUE(kstest::MatchesGolden("bark_bubbles", picture.data(), kWidth, kHeight));
    std::vector<uint16_t> system;
    for (int y = kH - 60; y < kH - 40; ++y)
        system.insert(system.end(), frame.begin() + y * kW, frame.begin() + y * kW + 80);
    EXPECT_TRUE(kstest::MatchesGolden("bark_system_line", system.data(), 80, 20));
}

} // namespace
