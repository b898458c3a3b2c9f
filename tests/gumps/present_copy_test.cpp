// The program's frame step writes the window's surface (a window on the
// software renderer) or its texture (full screen) through the ring copy of
// the back buffer (the CopyRows forms): the form that fits the buffer and
// the destination, on a 32-bit window (SDL's dummy driver) and on a 16-bit X
// server, in a window and in full screen, and only the pixels that changed.
#include "frame_step_fixture.h"

#include "support/scoped_env.h"
#include "support/x_server.h"

#include <memory>
#include <vector>

using namespace gtest_gumps;

namespace {

class PresentCopyTest : public FrameStepFixture {
protected:
    // Starts the program on the dummy driver, or on an X server of the depth.
    void StartVideo(int xDepth)
    {
        if (xDepth) {
            server = std::make_unique<kstest::XServer>(xDepth);
            ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
            display.Set(server->display());
            driver.Set("x11");
            renderer.Set("software");
        }
        StartProgram("present copy");
    }
    void TearDown() override
    {
        FrameStepFixture::TearDown();
        GraphicManager::use565 = 0;
    }

    kstest::ScopedEnv display{"DISPLAY"}, driver{"SDL_VIDEODRIVER"}, renderer{"SDL_RENDER_DRIVER"};
    std::unique_ptr<kstest::XServer> server;
};

// The colour the window shows at (x, y), in the back buffer's format.
uint16_t ShownAs(int x, int y, bool use565)
{
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    if (!ReadPresentedPixels(shown, &w, &h) || x >= w || y >= h)
        return 0xFFFF;
    const uint32_t p = shown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    const uint32_t r = p >> 19 & 31, b = p >> 3 & 31;
    return static_cast<uint16_t>(use565 ? r << 11 | (p >> 10 & 63) << 5 | b : r << 10 | (p >> 11 & 31) << 5 | b);
}

struct CopyCase {
    const char* what;
    int xDepth; // 0: the dummy driver's 32-bit window
    bool use565, fullScreen;
    const char* form;
};
const CopyCase kCopyCases[] = {
    {"5-5-5 buffer, 32-bit window", 0, false, false, "CopyRows555To32"},
    {"5-6-5 buffer, 32-bit window", 0, true, false, "CopyRows565To32"},
    {"5-5-5 buffer, 16-bit window", 16, false, false, "CopyRows555To565"},
    {"5-6-5 buffer, 16-bit window", 16, true, false, "CopyRows16"},
    {"5-5-5 buffer, 16-bit full screen", 16, false, true, "CopyRows555To565"},
};

class PresentCopyCaseTest : public PresentCopyTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PresentCopyCaseTest, TheFrameStepWritesTheWindowThroughTheRingCopyThatFits)
{
    const CopyCase& c = GetParam();
    SCOPED_TRACE(c.what);
    GraphicManager::use565 = c.use565;
    StartVideo(c.xDepth);
    if (HasFatalFailure())
        return;
    if (c.fullScreen) {
        ASSERT_TRUE(InitFullScreenDisplay());
    }
    const uint16_t red = c.use565 ? 0xF800 : 0x7C00, blue = 0x001F;
    auto* win = new TestGump(8, 8, 10, 10, red);
    ringStart = 3 * CApp::screenWidth + 5; // the ring wraps inside the screen
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_STREQ(LastSurfaceCopy(), c.form);
    if (!c.fullScreen) {
        EXPECT_EQ(ShownAs(10, 10, c.use565), red);
    }

    // The window repainted in place, drawn in the once-a-second frame: only
    // its pixels go up, through the same form.
    const uint64_t copied = SurfaceCopiedPixelCount(), uploaded = UploadedPixelCount();
    WindowBitmap* b = win->CurrentBitmap();
    std::fill(WindowBitmapPixels(b), WindowBitmapPixels(b) + b->width * b->height, blue);
    clock.advance(1000);
    Frame();
    EXPECT_STREQ(LastSurfaceCopy(), c.form);
    EXPECT_EQ(SurfaceCopiedPixelCount() - copied, 10u * 10u);
    EXPECT_EQ(UploadedPixelCount() - uploaded, 10u * 10u);
    if (!c.fullScreen) {
        EXPECT_EQ(ShownAs(12, 15, c.use565), blue);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PresentCopyCaseTest, ::testing::ValuesIn(kCopyCases));

} // namespace
