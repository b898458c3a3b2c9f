// The hue picker as the server opens it with 0x95 and the player uses it:
// a click on a swatch, the brightness thumb and buttons, the answer sent
// when it closes; the option form's right-click cancel; its picture.
#include "gumps/gumpmgr.h"
#include "gumps/huecontrol.h"
#include "gumps/huegump.h"
#include "gumps/thumb.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "os/messages.h"
#include "core/display.h"
#include "app/wndproc.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/control_fixture.h"
#include "support/golden.h"
#include "support/hues_writer.h"
#include "support/net_app.h"
#include "core/app.h"

#include <map>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Prepares the art, hue table and client socket a picker needs, and puts the picker's own 0x95
// handler in the receive table. The tests push a request through that table, find the picker in
// the gump list, act on it in screen coordinates and read the answer from the socket's send
// buffer.
class HueGumpTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        AddArt(CHueGump::kBackgroundArt, 260, 170, kstest::FramedPixels(260, 170, 0x0842, 0x4210));
        AddArt(2117, 8, 16, 0x7E00);
        AddArt(2118, 8, 16, 0x7FE0);
        AddArt(2311, 40, 20, 0x0260);
        AddArt(2312, 40, 20, 0x0130);
        AddArt(2313, 40, 20, 0x03E0);
        AddArt(120, 60, 140, kstest::FramedPixels(60, 140, 0x4A52, 0x7FFF));
        UseArts();
        std::map<int, kstest::HueRecord> hues;
        for (int i = 0; i < 1010; ++i) {
            kstest::HueRecord r;
            // Gives each hue a flat ramp whose colour follows from its index: the hundreds set
            // red, the steps of five set green and the remainder sets blue. Record 223 gets red 6,
            // green 12 and blue 21, so neighbouring swatches can be told apart in the golden
            // picture.
            r.ramp.fill(static_cast<uint16_t>(((i / 100) * 3 % 32) << 10 | ((i % 100) / 5 * 3 % 32) << 5 | (i % 5) * 7));
            hues[i] = r;
        }
        const std::vector<uint8_t> bytes = kstest::HuesFileBytes(hues);
        HueManager::LoadFromBytes(bytes.data(), bytes.size());
        kstest::ResetNetworkGlobals();
        CApp::pClientSock = new CClientSock();
        // Registering null hands back the handler that was there, so TearDown can put it back.
        saved = RegisterPacketHandler(0x95, nullptr);
        RegisterHuePickerPacketHandler();
    }
    void TearDown() override
    {
        // The loop ends because deleting a gump takes it off the list. It runs before the network
        // globals are reset, since a closing picker can write its answer to the socket.
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        RegisterPacketHandler(0x95, saved);
        kstest::ResetNetworkGlobals();
        ControlFixture::TearDown();
    }
    // 0x95 through the receive table: serial, value, item art.
    static void Request(uint32_t serial, uint16_t value, uint16_t art)
    {
        // The fields are big-endian, so serial 0x40001234 goes in as 40 00 12 34.
        const uint8_t bytes[9] = {0x95,
                                  static_cast<uint8_t>(serial >> 24),
                                  static_cast<uint8_t>(serial >> 16),
                                  static_cast<uint8_t>(serial >> 8),
                                  static_cast<uint8_t>(serial),
                                  static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value),
                                  static_cast<uint8_t>(art >> 8),
                                  static_cast<uint8_t>(art)};
        ReceivedPacket p = MakeReceivedPacket(bytes, 9);
        GetPacketHandler(0x95)(p);
    }
    // Returns the first gump that answers IsHueGump, or null when there is none. The cast holds
    // only if that gump is a CHueGump, so a test that also opens a hue control uses Pickers()
    // instead.
    static CHueGump* Picker()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsHueGump())
                return static_cast<CHueGump*>(g);
        return nullptr;
    }
    static int Pickers()
    {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += g->IsHueGump();
        return n;
    }
    // Copies the first m_sendCount bytes of the send buffer; an empty result means no answer has
    // been queued.
    static Bytes Sent()
    {
        const CClientSock* c = CApp::pClientSock;
        return Bytes(c->m_sendBuf, c->m_sendBuf + c->m_sendCount);
    }
    // Sends the press and the release at the same point through the window procedure, so the gump
    // sees a whole click.
    static void RightClick(int x, int y)
    {
        for (uint32_t id : {os::msg::RButtonDown, os::msg::RButtonUp}) {
            os::Message m;
            m.id = id;
            m.lParam = os::MakeLParam(x, y);
            MainWndProc(m);
        }
    }
    // Screen point of a picker point.
    static void At(CHueGump* g, int* px, int* py) { g->GumpToScreenCoords(px, py); }

    PacketHandler saved = nullptr;
};

TEST_F(HueGumpTest, TheServerPickerAnswersWithTheHueClickedWhenItsOkIsPressed)
{
    Request(0x40001234, 0x0BEE, 0x0EED);
    CHueGump* g = Picker();
    ASSERT_NE(g, nullptr);
    // A fresh picker stands on row 0, column 0 at brightness 1. A hue is row * 100 + column * 5 +
    // brightness + 2, which gives 3 here.
    EXPECT_EQ(g->chosenHue, 3);
    EXPECT_EQ(g->brightness, 1);
    Request(0x40001234, 0x0BEE, 0x0EED); // the same serial opens no second picker
    EXPECT_EQ(Pickers(), 1);

    // Swatches are 8 pixels square and the grid starts at (34, 34); the extra 2 pixels put the
    // point well inside the swatch.
    int sx = 34 + 8 * 4 + 2, sy = 34 + 8 * 2 + 2; // row 2, column 4
    At(g, &sx, &sy);
    Click(sx, sy);
    EXPECT_EQ(g->chosenHue, 200 + 20 + 1 + 2);
    // Choosing a swatch only changes the picker's state; the answer waits until it closes.
    EXPECT_TRUE(Sent().empty());
    int ox = 208 + 5, oy = 138 + 5;
    At(g, &ox, &oy);
    Click(ox, oy); // OK
    EXPECT_EQ(Pickers(), 0);
    // The answer repeats the serial and value of the request and carries the chosen hue, 223,
    // where the request had the item art.
    EXPECT_EQ(Sent(), (Bytes{0x95, 0x40, 0x00, 0x12, 0x34, 0x0B, 0xEE, 0x00, 223}));
}

TEST_F(HueGumpTest, TheServerPickerOpensInTheMiddleOfTheScreen)
{
    // A screen larger than the gameplay window (640 x 480).
    const int oldWidth = CApp::screenWidth, oldHeight = CApp::screenHeight;
    CApp::screenWidth = 1024;
    CApp::screenHeight = 768;
    Request(0x40000009, 1, 0x0EED);
    CHueGump* g = Picker();
    // The screen size is put back before the assertion, because a failing ASSERT leaves the test
    // at once and would hand the larger screen to later tests.
    CApp::screenWidth = oldWidth;
    CApp::screenHeight = oldHeight;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, (1024 - 260) / 2);
    EXPECT_EQ(g->y, (768 - 170) / 2);
}

TEST_F(HueGumpTest, AServerPickerClosedUnchosenAnswersTheFirstHueAndARightClickKeepsIt)
{
    Request(7, 1, 0);
    CHueGump* g = Picker();
    ASSERT_NE(g, nullptr);
    // The point lies right of the grid, which ends at x = 193, and above its first row, so the
    // click cannot choose a swatch.
    int sx = 240, sy = 20;
    At(g, &sx, &sy);
    RightClick(sx, sy); // a server picker stays open
    EXPECT_EQ(Pickers(), 1);
    CGumpManager::CloseAllGumps(); // closed with everything
    EXPECT_EQ(Pickers(), 0);
    // With nothing chosen the answer carries the opening hue, 3.
    EXPECT_EQ(Sent(), (Bytes{0x95, 0, 0, 0, 7, 0, 1, 0, 3}));
}

TEST_F(HueGumpTest, BrightnessMovesTheChosenHueInItsFiveSteps)
{
    auto* g = new CHueGump(10, 10, 120, 0, nullptr, 3);
    g->AddGump(nullptr);
    EXPECT_EQ(g->brightness, 1);
    EXPECT_EQ(g->HueAt(34, 34), 3);
    // The last pixel of the grid belongs to row 9, column 19: 900 + 95 + 1 + 2 = 998.
    EXPECT_EQ(g->HueAt(193, 113), 998);
    g->OnScroll(g->thumb->Extent(), g->thumb->Extent(), g->thumb); // the thumb at step 4
    EXPECT_EQ(g->brightness, 4);
    // Row and column stay as they were and only the shade moves: 0 + 0 + 4 + 2 = 6.
    EXPECT_EQ(g->chosenHue, 6);
    // Step 4 is the last one, so going further leaves the hue alone instead of running into the
    // next column's hues.
    g->NextShade();
    EXPECT_EQ(g->chosenHue, 6);
    // The darker button, pressed by the player.
    int bx = 30, by = 150;
    At(g, &bx, &by);
    Click(bx, by);
    EXPECT_EQ(g->brightness, 3);
    EXPECT_EQ(g->chosenHue, 5);
}

TEST_F(HueGumpTest, ARightClickCancelsAnOptionPicker)
{
    // Static, so that the lambda below can write to it without a capture.
    static int result = 0;
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        result = 0;
        auto* g = new CHueGump(100 - 90, 100 - 90, 120, 0, nullptr, 3);
        g->replyToOption = 1;
        g->optionResult = [](int hue) { result = hue; };
        g->AddGump(nullptr);
        // Row 0, column 1 is hue 0 + 5 + 1 + 2 = 8, the value expected when the picker is closed
        // without a cancel.
        int sx = 34 + 8 * 1 + 1, sy = 34 + 1;
        At(g, &sx, &sy);
        Click(sx, sy);
        if (cancel) {
            RightClick(sx, sy);
            EXPECT_EQ(result, -1);
        } else {
            delete g;
            EXPECT_EQ(result, 8);
        }
        EXPECT_EQ(Pickers(), 0);
        // The cancel mark must be down again after closing, or the next picker would start out
        // cancelled.
        EXPECT_EQ(hueCancelFlag, 0);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(HueGumpTest, ThePickerLooksAsDrawn)
{
    auto* g = new CHueGump(20, 30, 120, 0, nullptr, 3);
    g->AddGump(nullptr);
    // Row 4, column 7 selects hue 400 + 35 + 1 + 2 = 438, away from the opening swatch, so the
    // picture depends on the click.
    int sx = 34 + 8 * 7 + 3, sy = 34 + 8 * 4 + 3;
    At(g, &sx, &sy);
    Click(sx, sy);
    DrawFrame();
    EXPECT_TRUE(kstest::MatchesGolden("hue_picker", BackBufferPixels(), kScreenW, kScreenH));
}

// The picker draws its item into its own bitmap (or a scratch buffer in 5-6-5)
// and leaves the process-wide draw target as it found it.
TEST_F(HueGumpTest, TheItemPreviewLeavesTheDrawTargetAsItWas)
{
    kstest::IndexedFiles items;
    // The request below names item art 5, so the picture is stored at that offset from the first
    // item art.
    items.set(kFirstItemArt + 5, kstest::ItemArtFromPixels(12, 12, std::vector<uint16_t>(144, 0x7C00)));
    cache.setPair(kArtIndexFile, kArtDataFile, items);
    std::vector<uint16_t> mine(16 * 16, 0);
    const Surface target = Surface::Plain(mine.data(), 16, 16);
    const uint8_t saved565 = GraphicManager::use565;
    // Both pixel formats are tried because the preview takes a different drawing path in each.
    for (uint8_t use565 : {0, 1}) {
        GraphicManager::use565 = use565;
        SetDrawTarget(target);
        Request(0x40000100u + use565, 7, 5);
        ASSERT_NE(Picker(), nullptr);
        EXPECT_EQ(GetDrawTarget().pixels, mine.data()) << "5-6-5: " << int(use565);
        EXPECT_EQ(GetDrawTarget().width, 16);
        delete Picker();
    }
    GraphicManager::use565 = saved565;
}

// A hue control answers IsHueGump as well; it is no picker.
TEST_F(HueGumpTest, AHueControlIsNotTakenForAPicker)
{
    // The control stays open while the request comes in; a handler that took it for an open picker
    // would leave the count at 1.
    auto* control = new CHueControlGump(0, 0, 60, 60, 0, nullptr, 120, 0);
    control->AddGump(nullptr);
    Request(0x40000200u, 7, 0);
    EXPECT_EQ(Pickers(), 2) << "the control and a new picker";
}

} // namespace
