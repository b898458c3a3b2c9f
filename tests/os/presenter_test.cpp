// The presenter's widening of 16-bit frames for a 32-bit window: each
// channel's bits repeated below it, for every pixel value and at every
// length (the eight-pixel steps and the pixels left after them). Its
// destination on each renderer and window depth, the window surface that
// SDL makes again when the window's size changes, and OpenGL's texture made
// again for a new size, read back from the X server.
#include "os/presenter.h"

#include "os/window.h"
#include "support/gl_libraries.h"
#include "support/scoped_env.h"
#include "support/x_server.h"
#include "support/x_session.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t Expand(uint32_t c, int bits) { return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4); }

uint32_t Wide555(uint16_t p) { return Expand(p >> 10 & 31, 5) << 16 | Expand(p >> 5 & 31, 5) << 8 | Expand(p & 31, 5); }
uint32_t Wide565(uint16_t p) { return Expand(p >> 11 & 31, 5) << 16 | Expand(p >> 5 & 63, 6) << 8 | Expand(p & 31, 5); }

TEST(PresenterTest, WideningGivesEachChannelsFullRange)
{
    struct Case {
        uint16_t p;
        uint32_t w555, w565;
    };
    for (const Case c : {Case{0x0000, 0x000000, 0x000000}, Case{0x7FFF, 0xFFFFFF, 0x7BFFFF},
                         Case{0x7C00, 0xFF0000, 0x7B8200}, Case{0x03E0, 0x00FF00, 0x007D00}, Case{0x001F, 0x0000FF, 0x0000FF},
                         Case{0xFFFF, 0xFFFFFF, 0xFFFFFF}, Case{0x4210, 0x848484, 0x424184}}) {
        uint32_t out = 0;
        os::Presenter::Widen555(&c.p, &out, 1);
        EXPECT_EQ(out, c.w555) << std::hex << c.p;
        os::Presenter::Widen565(&c.p, &out, 1);
        EXPECT_EQ(out, c.w565) << std::hex << c.p;
    }
}

TEST(PresenterTest, EveryValueAtEveryLengthWidensAlike)
{
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint16_t>(i * 40503u); // every value once, out of order
    std::vector<uint32_t> out(all.size() + 1, 0xDEADBEEF);
    os::Presenter::Widen555(all.data(), out.data(), static_cast<int>(all.size()));
    os::Presenter::Widen565(all.data(), out.data(), 0); // nothing
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(out[i], Wide555(all[i])) << i;
    EXPECT_EQ(out.back(), 0xDEADBEEF);
    for (int n = 0; n <= 19; ++n) {
        std::vector<uint32_t> part(20, 0xDEADBEEF);
        os::Presenter::Widen565(all.data() + 3, part.data(), n);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(part[i], i < n ? Wide565(all[3 + i]) : 0xDEADBEEF) << n << " " << i;
    }
}

intptr_t PresenterTestProc(os::Message&) { return 0; }

// The main window on the dummy driver, or on an X server of the depth with
// the renderer asked for.
class PresenterWindowTest : public ::testing::Test {
protected:
    void Open(int xDepth, const char* renderer, int width, int height)
    {
        // SDL's first start in a process with an X display set gives libdbus
        // a buffer that SDL's full quit leaves behind (the program's runs
        // suppress that leak): started here first, and held, so that
        // ShutdownVideo does not quit all of SDL.
        if (!heldEvents)
            heldEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        if (xDepth) {
            server = std::make_unique<kstest::XServer>(xDepth);
            ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
            display.Set(server->display());
            driver.Set("x11");
        }
        renderDriver.Set(renderer);
        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow("presenter test", width, height, PresenterTestProc));
    }
    void TearDown() override
    {
        presenter.Destroy();
        os::ShutdownVideo();
        if (heldEvents)
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // Writes the rectangle in one 16-bit value (widened for a 32-bit
    // destination) through a lock; false when nothing was locked.
    bool Fill(int x, int y, int w, int h, uint16_t p, bool use565, os::Presenter::Lock* got = nullptr)
    {
        os::Presenter::Lock lock;
        if (!presenter.LockRect(x, y, w, h, &lock))
            return false;
        for (int row = 0; row < lock.height; ++row) {
            auto* line = static_cast<uint8_t*>(lock.pixels) + static_cast<size_t>(row) * static_cast<size_t>(lock.pitch);
            for (int col = 0; col < lock.width; ++col) {
                if (lock.format == os::Presenter::Format::kXrgb32) {
                    uint32_t wide = 0;
                    (use565 ? os::Presenter::Widen565 : os::Presenter::Widen555)(&p, &wide, 1);
                    std::memcpy(line + col * 4, &wide, 4);
                } else {
                    const uint16_t q = lock.format == os::Presenter::Format::k565 && !use565 ? os::Pixel555To565(p) : p;
                    std::memcpy(line + col * 2, &q, 2);
                }
            }
        }
        presenter.Unlock(lock);
        if (got)
            *got = lock;
        return true;
    }
    uint32_t ShownAt(int x, int y)
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!presenter.ReadPixels(px, &w, &h) || x >= w || y >= h)
            return 0xDEADBEEF;
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF;
    }

    os::Presenter presenter;
    bool heldEvents = false;
    kstest::ScopedEnv display{"DISPLAY"}, driver{"SDL_VIDEODRIVER"}, renderDriver{"SDL_RENDER_DRIVER"};
    std::unique_ptr<kstest::XServer> server;
};

struct DestinationCase {
    const char* what;
    int xDepth; // 0: the dummy driver's 32-bit window
    const char* renderer;
    bool use565;
    bool surface;
    os::Presenter::Format format;
};
const DestinationCase kDestinationCases[] = {
    {"dummy driver", 0, nullptr, false, true, os::Presenter::Format::kXrgb32},
    {"24-bit software", 24, "software", false, true, os::Presenter::Format::kXrgb32},
    {"16-bit software, 5-5-5 frames", 16, "software", false, true, os::Presenter::Format::k565},
    {"16-bit software, 5-6-5 frames", 16, "software", true, true, os::Presenter::Format::k565},
    {"15-bit software, 5-5-5 frames", 15, "software", false, true, os::Presenter::Format::k555},
    // No copy makes 5-6-5 pixels 5-5-5: a 5-6-5 texture, which SDL converts.
    {"15-bit software, 5-6-5 frames", 15, "software", true, false, os::Presenter::Format::k565},
};

class PresenterDestinationTest : public PresenterWindowTest, public ::testing::WithParamInterface<DestinationCase> {};

// The software renderer's frames go into the window surface in its own
// format where a CopyRows form writes it, others into a texture; both show
// what was written, and only after a whole frame does the window hold one.
TEST_P(PresenterDestinationTest, FramesGoWhereTheRendererAndTheWindowsFormatSay)
{
    const DestinationCase& c = GetParam();
    SCOPED_TRACE(c.what);
    Open(c.xDepth, c.renderer, 40, 30);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(presenter.Create(40, 30, c.use565)) << presenter.lastError();
    EXPECT_EQ(presenter.usesWindowSurface(), c.surface);
    EXPECT_FALSE(presenter.HoldsFrame());
    const uint16_t red = c.use565 ? 0xF800 : 0x7C00, blue = 0x001F;
    os::Presenter::Lock lock;
    ASSERT_TRUE(Fill(-5, -5, 100, 100, red, c.use565, &lock)); // clipped to the frame
    EXPECT_EQ(lock.format, c.format);
    EXPECT_EQ(lock.x, 0);
    EXPECT_EQ(lock.width, 40);
    EXPECT_EQ(lock.height, 30);
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(presenter.HoldsFrame());
    ASSERT_TRUE(Fill(35, 25, 10, 10, blue, c.use565, &lock));
    EXPECT_EQ(lock.width, 5);
    EXPECT_EQ(lock.height, 5);
    EXPECT_FALSE(Fill(40, 0, 4, 4, blue, c.use565)); // outside: nothing to write
    EXPECT_EQ(presenter.lastError(), "");
    EXPECT_FALSE(Fill(0, 0, 0, 4, blue, c.use565));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(presenter.HoldsFrame());
    EXPECT_EQ(ShownAt(10, 10) & 0xF8F8F8, 0xF80000u);
    EXPECT_EQ(ShownAt(36, 26) & 0xF8F8F8, 0x0000F8u);
    EXPECT_EQ(presenter.uploadedPixels(), 40u * 30u + 5u * 5u);
}

INSTANTIATE_TEST_SUITE_P(Windows, PresenterDestinationTest, ::testing::ValuesIn(kDestinationCases));

// SDL frees the window surface when the window's size changes: the next
// lock writes into the new one, which is cleared first and holds no frame
// until a whole one is written (as much of it as fits).
TEST_F(PresenterWindowTest, ANewWindowSurfaceIsClearedAndHoldsNoFrameUntilAWholeOne)
{
    Open(0, nullptr, 40, 30);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(presenter.Create(40, 30, false));
    ASSERT_TRUE(presenter.usesWindowSurface());
    ASSERT_TRUE(Fill(0, 0, 40, 30, 0x7FFF, false));
    ASSERT_TRUE(presenter.Present());
    ASSERT_TRUE(presenter.HoldsFrame());

    SDL_SetWindowSize(os::MainNativeWindow(), 60, 50);
    EXPECT_FALSE(presenter.HoldsFrame());
    ASSERT_TRUE(Fill(2, 3, 4, 4, 0x001F, false));
    ASSERT_TRUE(presenter.Present());
    EXPECT_FALSE(presenter.HoldsFrame()); // part of a frame
    EXPECT_EQ(ShownAt(3, 4) & 0xF8F8F8, 0x0000F8u);
    EXPECT_EQ(ShownAt(20, 20), 0u); // cleared, not the old frame
    EXPECT_EQ(ShownAt(59, 49), 0u);
    ASSERT_TRUE(Fill(0, 0, 40, 30, 0x03E0, false));
    ASSERT_TRUE(presenter.Present());
    EXPECT_TRUE(presenter.HoldsFrame());
    EXPECT_EQ(ShownAt(39, 29) & 0xF8F8F8, 0x00F800u);
    EXPECT_EQ(ShownAt(45, 35), 0u);

    SDL_SetWindowSize(os::MainNativeWindow(), 20, 10);
    os::Presenter::Lock lock;
    ASSERT_TRUE(Fill(0, 0, 40, 30, 0x7C00, false, &lock)); // only what the smaller surface has
    EXPECT_EQ(lock.width, 20);
    EXPECT_EQ(lock.height, 10);
    ASSERT_TRUE(presenter.Present());
    EXPECT_TRUE(presenter.HoldsFrame());
    EXPECT_EQ(ShownAt(19, 9) & 0xF8F8F8, 0xF80000u);
}

// A presenter outlives its window: what SDL freed with the window (the
// surface, or the renderer and its texture in full screen) is never used,
// and the presenter works again once made for the new one.
TEST_F(PresenterWindowTest, NothingOfAWindowThatIsGoneIsUsed)
{
    for (const bool logical : {false, true}) {
        SCOPED_TRACE(logical ? "texture" : "window surface");
        os::Presenter::Lock lock;
        EXPECT_FALSE(presenter.LockRect(0, 0, 4, 4, &lock)); // not made yet
        EXPECT_FALSE(presenter.Present());
        Open(0, nullptr, 40, 30);
        if (HasFatalFailure())
            return;
        presenter.SetLogicalSize(logical);
        ASSERT_TRUE(presenter.Create(40, 30, false));
        EXPECT_EQ(presenter.usesWindowSurface(), !logical);
        ASSERT_TRUE(Fill(0, 0, 40, 30, 0x7FFF, false));
        os::DestroyMainWindow();
        EXPECT_FALSE(presenter.IsReady());
        EXPECT_FALSE(presenter.LockRect(0, 0, 4, 4, &lock));
        EXPECT_FALSE(presenter.HoldsFrame());
        EXPECT_FALSE(presenter.Present());
        ASSERT_TRUE(os::CreateMainWindow("presenter test", 40, 30, PresenterTestProc));
        EXPECT_FALSE(presenter.IsReady());
        ASSERT_TRUE(presenter.Create(40, 30, false));
        ASSERT_TRUE(Fill(0, 0, 40, 30, 0x001F, false));
        ASSERT_TRUE(presenter.Present());
        EXPECT_EQ(ShownAt(5, 5) & 0xF8F8F8, 0x0000F8u);
        presenter.Destroy();
        os::ShutdownVideo();
    }
}

// Full screen draws the frame scaled through a texture, a window 1:1 into
// its surface; each switch leaves no frame held.
TEST_F(PresenterWindowTest, FullScreenSwitchesBetweenTheWindowSurfaceAndATexture)
{
    Open(0, nullptr, 40, 30);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(presenter.Create(40, 30, false));
    for (const bool logical : {true, false, true}) {
        SCOPED_TRACE(logical ? "texture" : "window surface");
        presenter.SetLogicalSize(logical);
        ASSERT_TRUE(presenter.IsReady());
        EXPECT_EQ(presenter.usesWindowSurface(), !logical);
        EXPECT_FALSE(presenter.HoldsFrame());
        ASSERT_TRUE(Fill(0, 0, 40, 30, logical ? 0x03E0 : 0x7C00, false));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
        EXPECT_TRUE(presenter.HoldsFrame());
        EXPECT_EQ(ShownAt(20, 15) & 0xF8F8F8, logical ? 0x00F800u : 0xF80000u);
    }
}

// The main window on OpenGL in a 24-bit X server, with what the server
// shows of it.
class PresenterOpenGlTest : public PresenterWindowTest {
protected:
    void OpenOnOpenGl()
    {
        Open(24, "opengl", 64, 48);
        if (HasFatalFailure())
            return;
        os::ShowMainWindow(true);
        ASSERT_TRUE(presenter.Create(64, 48, false)) << presenter.lastError();
        ASSERT_FALSE(presenter.usesWindowSurface());
        kstest::KeepOpenGlLoaded();
        screen = std::make_unique<kstest::XSession>(server->display());
        ASSERT_TRUE(screen->FindWindow(::getpid(), 10000));
    }
    // A whole frame of w x h: the left half one colour, the right half another.
    ::testing::AssertionResult WriteHalves(int w, int h, uint16_t left, uint16_t right)
    {
        if (!Fill(0, 0, w, h, left, false) || !Fill(w / 2, 0, w - w / 2, h, right, false))
            return ::testing::AssertionFailure() << "no lock: " << presenter.lastError();
        return ::testing::AssertionSuccess();
    }
    // Whether the X server shows the halves over w x h, within two seconds.
    ::testing::AssertionResult ShowsHalves(int w, int h, uint16_t left, uint16_t right)
    {
        kstest::ScreenPicture picture;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            SDL_PumpEvents();
            if (screen->Grab(&picture) && picture.width >= w && picture.height >= h) {
                int bad = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        bad += picture.pixels[static_cast<size_t>(y * picture.width + x)] != (x < w / 2 ? left : right);
                if (bad == 0)
                    return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        if (picture.pixels.empty())
            return ::testing::AssertionFailure() << "the window could not be read";
        return ::testing::AssertionFailure() << "the window (" << picture.width << "x" << picture.height << ") shows "
                                             << std::hex << picture.pixels[0] << " at its top-left corner and "
                                             << picture.pixels[static_cast<size_t>(h - 1) * picture.width + w - 1]
                                             << " at the frame's bottom-right one";
    }

    std::unique_ptr<kstest::XSession> screen;
    static constexpr uint16_t kRed = 0x7C00, kGreen = 0x03E0, kBlue = 0x001F;
};

// Every change of the frame's size makes its texture anew after frames were
// drawn: the window shows the new one's frames, at each size.
TEST_F(PresenterOpenGlTest, ATextureMadeForANewSizeShowsItsFrames)
{
    OpenOnOpenGl();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WriteHalves(64, 48, kRed, kBlue));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(ShowsHalves(64, 48, kRed, kBlue));
    struct Size {
        int w, h;
    };
    for (const Size s : {Size{80, 60}, Size{64, 48}, Size{100, 40}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        SDL_SetWindowSize(os::MainNativeWindow(), s.w, s.h);
        ASSERT_TRUE(presenter.Create(s.w, s.h, false)) << presenter.lastError();
        ASSERT_TRUE(WriteHalves(s.w, s.h, kGreen, kRed));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
        EXPECT_TRUE(ShowsHalves(s.w, s.h, kGreen, kRed));
        ASSERT_TRUE(WriteHalves(s.w, s.h, kBlue, kGreen));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
        EXPECT_TRUE(ShowsHalves(s.w, s.h, kBlue, kGreen));
    }
    EXPECT_FALSE(presenter.usesWindowSurface());
    EXPECT_EQ(presenter.fallbackReason(), "");
}

// A frame drawn 1:1 into a larger output leaves a black border, never the
// pixels an earlier present left there: here the same frame scaled over
// the whole output before, and white drawn into the output just before each
// present (this server's rasteriser gives a black output after each swap;
// drivers that keep or rotate their outputs hold old pixels there).
TEST_F(PresenterOpenGlTest, AFrameSmallerThanTheOutputHasABlackBorder)
{
    OpenOnOpenGl();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(presenter.Create(40, 30, false)) << presenter.lastError();
    presenter.SetLogicalSize(true); // 40x30 scaled over the 64x48 output
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WriteHalves(40, 30, kRed, kBlue));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    }
    EXPECT_TRUE(ShowsHalves(64, 48, kRed, kBlue));
    presenter.SetLogicalSize(false);
    ASSERT_FALSE(presenter.usesWindowSurface());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WriteHalves(40, 30, kGreen, kBlue));
        SDL_Renderer* output = SDL_GetRenderer(os::MainNativeWindow());
        ASSERT_NE(output, nullptr);
        SDL_SetRenderDrawColor(output, 255, 255, 255, 255);
        ASSERT_EQ(SDL_RenderClear(output), 0);
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
        EXPECT_TRUE(ShowsHalves(40, 30, kGreen, kBlue));
        kstest::ScreenPicture picture;
        ASSERT_TRUE(screen->Grab(&picture));
        ASSERT_GE(picture.width, 64);
        ASSERT_GE(picture.height, 48);
        int border = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                border += (x >= 40 || y >= 30) && picture.pixels[static_cast<size_t>(y * picture.width + x)] != 0;
        EXPECT_EQ(border, 0) << "border pixels that are not black";
    }
    EXPECT_EQ(presenter.fallbackReason(), "");
}

// SDL's fixed-function OpenGL path draws a texture made after the first
// frame as a white square: the first present of it sees that and gives the
// renderer up, and the frame written again shows through the window surface,
// at this size and the next.
TEST_F(PresenterOpenGlTest, ARendererWhosePictureIsNotTheFrameIsGivenUpForTheWindowSurface)
{
    kstest::ScopedEnv fixedFunction("SDL_RENDER_OPENGL_SHADERS", "0");
    OpenOnOpenGl();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WriteHalves(64, 48, kRed, kBlue));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(ShowsHalves(64, 48, kRed, kBlue)); // the first texture shows
    EXPECT_EQ(presenter.fallbackReason(), "");

    SDL_SetWindowSize(os::MainNativeWindow(), 80, 60);
    ASSERT_TRUE(presenter.Create(80, 60, false)) << presenter.lastError();
    ASSERT_TRUE(WriteHalves(80, 60, kGreen, kRed));
    EXPECT_FALSE(presenter.Present());
    EXPECT_EQ(presenter.fallbackReason(), "the opengl renderer: its picture is not the frame written into its texture");
    EXPECT_EQ(presenter.lastError(), presenter.fallbackReason());
    EXPECT_TRUE(presenter.IsReady());
    EXPECT_TRUE(presenter.usesWindowSurface());
    EXPECT_FALSE(presenter.HoldsFrame());
    ASSERT_TRUE(WriteHalves(80, 60, kGreen, kRed));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(presenter.HoldsFrame());
    EXPECT_TRUE(ShowsHalves(80, 60, kGreen, kRed));

    // Full screen's texture is the software renderer's now.
    SDL_SetWindowSize(os::MainNativeWindow(), 64, 48);
    ASSERT_TRUE(presenter.Create(64, 48, false)) << presenter.lastError();
    presenter.SetLogicalSize(true);
    ASSERT_FALSE(presenter.usesWindowSurface());
    ASSERT_TRUE(WriteHalves(64, 48, kBlue, kGreen));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(ShowsHalves(64, 48, kBlue, kGreen));
    presenter.SetLogicalSize(false);
    EXPECT_TRUE(presenter.usesWindowSurface());
    ASSERT_TRUE(WriteHalves(64, 48, kRed, kGreen));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    EXPECT_TRUE(ShowsHalves(64, 48, kRed, kGreen));
    EXPECT_EQ(presenter.fallbackReason(), "the opengl renderer: its picture is not the frame written into its texture");
}

// A frame of one colour cannot settle the check of a new texture's picture:
// it ends after eight presents that matched, so a black screen is not read
// back at every present. Seen on the fixed-function path, whose new texture
// shows a white square: white frames match it; a frame of two colours after
// seven of them still gives the renderer up, after eight it is not checked.
TEST_F(PresenterOpenGlTest, ThePictureCheckOfOneColourFramesEndsAfterEightPresents)
{
    kstest::ScopedEnv fixedFunction("SDL_RENDER_OPENGL_SHADERS", "0");
    OpenOnOpenGl();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WriteHalves(64, 48, kRed, kBlue));
    ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    constexpr uint16_t kWhite = 0x7FFF;

    SDL_SetWindowSize(os::MainNativeWindow(), 80, 60);
    ASSERT_TRUE(presenter.Create(80, 60, false)) << presenter.lastError();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(WriteHalves(80, 60, kWhite, kWhite));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    }
    ASSERT_TRUE(WriteHalves(80, 60, kGreen, kRed));
    EXPECT_TRUE(presenter.Present());
    EXPECT_EQ(presenter.fallbackReason(), "");

    SDL_SetWindowSize(os::MainNativeWindow(), 64, 48);
    ASSERT_TRUE(presenter.Create(64, 48, false)) << presenter.lastError();
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(WriteHalves(64, 48, kWhite, kWhite));
        ASSERT_TRUE(presenter.Present()) << presenter.lastError();
    }
    ASSERT_TRUE(WriteHalves(64, 48, kGreen, kRed));
    EXPECT_FALSE(presenter.Present());
    EXPECT_EQ(presenter.fallbackReason(), "the opengl renderer: its picture is not the frame written into its texture");
}

} // namespace
