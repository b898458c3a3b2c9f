// The program's frame step leaves undrawn a frame that would show what the
// window shows already; every change drawn after such an idle stretch
// reaches the screen in the next frame.
#include "frame_step_fixture.h"

#include "app/mainloop.h"
#include "app/quietframe.h"
#include "app/update.h"
#include "gumps/bark.h"
#include "gumps/inputgump.h"
#include "gumps/inputwin.h"
#include "gumps/msgbox.h"
#include "os/clock.h"
#include "os/messages.h"
#include "os/window.h"
#include "render/drawmgr.h"
#include "session/macros.h"
#include "world/speech.h"
#include "world/walk.h"
#include "support/wired_program.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

using namespace gtest_gumps;

namespace {

constexpr uint16_t kRed = 0x7C00, kGreen = 0x03E0;

class QuietFrameTest : public FrameStepFixture {
protected:
    void SetUp() override
    {
        GumpFixture::SetUp();
        StartProgram("quiet frames");
        win = new TestGump(8, 8, 10, 10, kRed);
    }
    // Frames until the loop leaves them undrawn.
    void Idle()
    {
        for (int i = 0; i < 4; ++i)
            Frame();
    }
    uint32_t Drawn() const { return ProgramQuietFrames().drawnCount(); }
    // The colour the window shows at (x, y), as 5-5-5.
    // No 5-5-5 colour: the presented picture could not be read there.
    static constexpr uint16_t kUnread = 0xFFFF;
    static uint16_t Shown(int x, int y)
    {
        std::vector<uint32_t> shown;
        int w = 0, h = 0;
        if (!ReadPresentedPixels(shown, &w, &h) || x >= w || y >= h)
            return kUnread;
        const uint32_t p = shown[static_cast<size_t>(y) * w + x];
        return static_cast<uint16_t>((p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31));
    }
    static void Paint(TestGump* g, uint16_t colour)
    {
        WindowBitmap* b = g->CurrentBitmap();
        std::fill(WindowBitmapPixels(b), WindowBitmapPixels(b) + b->width * b->height, colour);
    }

    TestGump* win = nullptr;
};

TEST_F(QuietFrameTest, AnIdleScreenIsDrawnOnceASecond)
{
    Idle();
    // The tick of the next drawn frame.
    auto nextDrawn = [this] {
        const uint32_t drawn = Drawn();
        for (int i = 0; i < 30 && Drawn() == drawn; ++i)
            Frame();
        EXPECT_EQ(Drawn(), drawn + 1);
        return clock.tick();
    };
    const uint32_t first = nextDrawn();
    const uint32_t quiet = ProgramQuietFrames().quietCount();
    const uint32_t second = nextDrawn();
    EXPECT_GE(second - first, QuietFrames::kLongestQuietMs);
    EXPECT_LT(second - first, QuietFrames::kLongestQuietMs + 80) << "the first frame a second after the last";
    EXPECT_GE(ProgramQuietFrames().quietCount() - quiet, 12u) << "the frames between are left undrawn";
    EXPECT_EQ(Shown(10, 10), kRed);
}

uint16_t g_packetColour = 0;
TestGump* g_packetGump = nullptr;
void RepaintHandler(ReceivedPacket&)
{
    WindowBitmap* b = g_packetGump->CurrentBitmap();
    std::fill(WindowBitmapPixels(b), WindowBitmapPixels(b) + b->width * b->height, g_packetColour);
}

void DispatchRepaint(CClientSock& sock, TestGump* g, uint16_t colour)
{
    g_packetGump = g;
    g_packetColour = colour;
    const PacketHandler old = RegisterPacketHandler(0xF7, RepaintHandler);
    const uint8_t bytes[] = {0xF7};
    ReceivedPacket p;
    p.data = bytes;
    p.length = 1;
    sock.Dispatch(p);
    RegisterPacketHandler(0xF7, old);
}

TEST_F(QuietFrameTest, AChangeAfterAnIdleStretchShowsInTheNextFrame)
{
    struct Case {
        const char* what;
        std::function<void(TestGump*)> change;
        int x, y;        // where the change shows
        uint16_t colour; // what shows there (0: only that the frame is drawn)
    };
    const Case cases[] = {
        {"a new window", [](TestGump*) { new TestGump(30, 20, 6, 6, kGreen); }, 32, 22, kGreen},
        {"a window moved", [](TestGump* g) { g->x = 40; }, 42, 10, kRed},
        {"a window closed", [](TestGump* g) { delete g; }, 10, 10, 0},
        {"a packet repaints a window in place", [this](TestGump* g) { DispatchRepaint(sock, g, kGreen); }, 10, 10,
         kGreen},
        {"a message repaints a window in place",
         [](TestGump* g) {
             Paint(g, kGreen); // as a key's handler would
             os::PostMessage(os::msg::KeyUp, 'A', 1);
             DrainMessageQueue(nullptr, {});
         },
         10, 10, kGreen},
        {"a dirty rectangle of the world view",
         [](TestGump*) {
             const Rect r{40, 30, 50, 40};
             DirtyRect(&r);
         },
         0, 0, 0},
        {"the pointer moved", [](TestGump*) { MouseManager::SetCursorPos(33, 20); }, 0, 0, 0},
        {"the window lost its picture", [](TestGump*) { PresentNextFrameAgain(); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!CGumpManager::IsLive(win))
            win = new TestGump(8, 8, 10, 10, kRed);
        win->x = 8;
        Paint(win, kRed);
        Idle();
        const uint32_t drawn = Drawn();
        Frame();
        EXPECT_EQ(Drawn(), drawn) << "idle";
        c.change(win);
        Frame();
        EXPECT_EQ(Drawn(), drawn + 1);
        if (c.colour)
            EXPECT_EQ(Shown(c.x, c.y), c.colour);
        else if (std::string(c.what) == "a window closed") {
            const uint16_t under = Shown(c.x, c.y);
            EXPECT_NE(under, kUnread);
            EXPECT_NE(under, kRed);
        }
        Frame();
        EXPECT_EQ(Drawn(), drawn + 1) << "a change is drawn once";
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        win = nullptr;
    }
}

// A gump that runs a change once while it is drawn.
struct ChangeWhileDrawn : TestGump {
    using TestGump::TestGump;
    void Draw(const Rect& clip) override
    {
        TestGump::Draw(clip);
        if (auto change = std::exchange(onDraw, nullptr))
            change();
    }
    std::function<void()> onDraw;
};

// The frame that shows nothing new (the one a second after the last) runs a
// change while it is drawn: the next frame draws it.
TEST_F(QuietFrameTest, AChangeMadeWhileAFrameIsDrawnIsDrawnInTheNext)
{
    const struct {
        const char* what;
        std::function<void(TestGump*)> change;
        int x, y;        // where it shows
        uint16_t colour; // what shows there
    } cases[] = {
        {"a window moved", [](TestGump* g) { g->x = 40; }, 42, 10, kRed},
        {"a packet repaints a window in place", [this](TestGump* g) { DispatchRepaint(sock, g, kGreen); }, 10, 10,
         kGreen},
        {"a message repaints a window in place",
         [](TestGump* g) {
             Paint(g, kGreen);
             os::PostMessage(os::msg::KeyUp, 'A', 1);
             DrainMessageQueue(nullptr, {});
         },
         10, 10, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        win = new TestGump(8, 8, 10, 10, kRed);
        auto* drawing = new ChangeWhileDrawn(50, 30, 4, 4, kRed);
        Idle();
        drawing->onDraw = [&c, this] { c.change(win); };
        const uint32_t drawn = Drawn();
        for (int i = 0; i < 16 && Drawn() == drawn; ++i)
            Frame();
        ASSERT_EQ(Drawn(), drawn + 1) << "the frame a second after the last";
        ASSERT_FALSE(drawing->onDraw) << "the change ran while it was drawn";
        Frame();
        EXPECT_EQ(Drawn(), drawn + 2) << "the change is drawn in the next frame";
        EXPECT_EQ(Shown(c.x, c.y), c.colour);
    }
}

TEST_F(QuietFrameTest, AGumpChangingByItselfKeepsTheFramesDrawn)
{
    Idle();
    uint32_t drawn = Drawn();
    win->onUpdate = [](TestGump* g) { g->currentFrame = 0; }; // changes nothing shown
    Frame();
    EXPECT_EQ(Drawn(), drawn);
    // A gump that moves a pixel a frame on its own is drawn every frame.
    win->onUpdate = [](TestGump* g) { ++g->x; };
    for (int i = 1; i <= 5; ++i) {
        Frame();
        EXPECT_EQ(Drawn(), drawn + i);
        EXPECT_EQ(Shown(8 + i + 9, 10), kRed);
    }
}

// The frame's input-line step hands the typed line over every frame: only a
// change of its text or caret is drawn.
TEST_F(QuietFrameTest, AnUnchangedTypedLineLeavesTheFramesQuiet)
{
    CApp::inGame = 1;
    CApp::unicodeSpeech = 0; // an 8-bit line: no font file is read
    CInputWindow line;
    line.SetLine("hi", kSpeechNormal);
    ASSERT_NE(InputLineGump(), nullptr);
    Idle();
    const uint32_t drawn = Drawn();
    Frame();
    Frame();
    EXPECT_EQ(Drawn(), drawn) << "the line showing, nothing changing";
    EXPECT_EQ(DrawManager::dirtyCount, 0);

    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the text", [&line] { line.SetLine("hid", kSpeechNormal); }},
        {"the mode's prefix", [&line] { line.SetLine("hid", kSpeechYell); }},
        {"the caret goes with the keys", [this] { CGumpManager::SetFocusGump(win); }},
        {"the caret comes back", [] { CGumpManager::KillFocusGump(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string before = line.DisplayText();
        const uint32_t was = Drawn();
        c.change();
        Frame();
        EXPECT_NE(line.DisplayText(), before);
        EXPECT_EQ(Drawn(), was + 1);
        Idle();
        const uint32_t settled = Drawn();
        Frame();
        EXPECT_EQ(Drawn(), settled) << "quiet again";
    }
    CApp::inGame = 0;
}

// While frames are left undrawn the updates rest until the next second's
// frame or a bubble's end, unless a source counts the updates or waits.
TEST_F(QuietFrameTest, TheUpdatesRestUntilTheNextSecondsFrameOrABubblesEnd)
{
    Idle();
    uint32_t rest = FrameRestMs(clock.tick());
    EXPECT_GT(rest, 80u);
    EXPECT_LE(rest, QuietFrames::kLongestQuietMs);
    const uint32_t drawn = Drawn();
    clock.advance(rest);
    CApp::Update(0);
    EXPECT_EQ(Drawn(), drawn + 1) << "the second's frame at the rest's end";

    configSettings().barkTimeModifier = 25; // 1 s
    configSettings().scaleBarkTimes = 0;
    auto* bubble = new CBarkGump(nullptr, "hi", 0, 3, nullptr, 0);
    Idle();
    ASSERT_TRUE(CGumpManager::IsLive(bubble));
    rest = FrameRestMs(clock.tick());
    ASSERT_GT(rest, 0u);
    EXPECT_EQ(rest, bubble->UntilExpired(clock.tick()));
    clock.advance(rest);
    CApp::Update(0);
    EXPECT_FALSE(CGumpManager::IsLive(bubble)) << "closed at the rest's end";

    configSettings().spamLimit = 10;
    CWaitingGump* box = nullptr;
    const struct {
        const char* what;
        std::function<void()> start, end;
    } busy[] = {
        {"a captured pointer", [this] { MouseManager::SetCapture(win); }, [] { MouseManager::SetCapture(nullptr); }},
        {"a waiting box",
         [&box] {
             box = new CWaitingGump(-1, -1, "waiting", nullptr, 1, 0, 0, 0);
             box->AddGump(nullptr);
             CGumpManager::waitingGump = box;
         },
         [&box] { delete box; }},
        {"a step on its way", [] { Walker::stepCount = 1; }, [] { Walker::stepCount = 0; }},
        {"speech the budget holds back",
         [] {
             CApp::speechBudget = 1000000;
             CApp::QueueSpeech("hi", 0);
         },
         [] {
             ClearSpeechQueue();
             CApp::speechBudget = 0;
         }},
        {"the macro lockout", [] { macroArmLockout = 30; }, [] { macroArmLockout = 0; }},
        {"a macro's delay",
         [] {
             macroPlayback().delayActive = true;
             macroPlayback().delayLimit = 100;
         },
         [] { macroPlayback() = MacroPlayback{}; }},
    };
    for (const auto& b : busy) {
        SCOPED_TRACE(b.what);
        Idle();
        EXPECT_GT(FrameRestMs(clock.tick()), 0u);
        b.start();
        Frame();
        Frame(); // past the frame after a change
        EXPECT_EQ(FrameRestMs(clock.tick()), 0u);
        b.end();
    }
    Idle();
    EXPECT_GT(FrameRestMs(clock.tick()), 0u) << "resting again";
}

const uint16_t* NoTipText(const char*, int) { return nullptr; }

// The tooltip is made while a frame is drawn, once the pointer has rested on
// the gump for the delay: the frame at the delay's end is drawn without a
// message, and the updates rest until then.
TEST_F(QuietFrameTest, TheFrameAtATooltipsDelayIsDrawn)
{
    configSettings().useToolTips = 1;
    configSettings().toolTipPreDelay = 500;
    SetTooltipTextSource(NoTipText); // no art or fonts here: the wait alone
    win->tooltipNumber = 1000;
    MouseManager::SetCursorPos(60, 40); // off the window
    Idle();
    MouseManager::SetCursorPos(12, 12);
    Frame();
    Frame();
    ASSERT_EQ(CGumpManager::hoverGump, win) << "a frame noted the gump under the pointer";
    const uint32_t due = CGumpManager::hoverStart + 500 + 1;

    const uint32_t drawn = Drawn();
    const uint32_t rest = FrameRestMs(clock.tick());
    EXPECT_EQ(rest, due - clock.tick()) << "a rest to the delay's end";
    clock.advance(rest);
    CApp::Update(0);
    EXPECT_EQ(Drawn(), drawn + 1) << "the frame that shows the tip";
    Idle();
    EXPECT_GT(FrameRestMs(clock.tick()), 100u) << "quiet once the delay has passed";
    win->tooltipNumber = -1; // a gump without a tooltip lets the frames rest at once
    MouseManager::SetCursorPos(13, 12);
    Frame();
    Frame();
    const uint32_t rested = Drawn();
    Frame();
    EXPECT_EQ(Drawn(), rested);
}

} // namespace
