// The display on OpenGL's fixed-function path in an X server of its own,
// where SDL draws a texture made after the first frame as a white square:
// frames through PresentFrame, at the sizes a player gives the window.
#include "core/display.h"

#include "core/app.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/window.h"
#include "render/graphic.h"
#include "support/gl_libraries.h"
#include "support/report_capture.h"
#include "support/scoped_env.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

intptr_t OpenGlTestProc(os::Message&) { return 0; }

class DisplayOpenGlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held, as the presenter's tests do, so that ShutdownVideo leaves
        // SDL's libdbus buffer in place.
        heldEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        server = std::make_unique<kstest::XServer>(24);
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        display.Set(server->display());
        driver.Set("x11");
        MouseManager::startup();
        CGumpManager::startup();
        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow("display test", 64, 48, OpenGlTestProc));
        os::ShowMainWindow(true);
        GraphicManager::use565 = 0;
    }
    void TearDown() override
    {
        kstest::KeepOpenGlLoaded();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        os::ShutdownVideo();
        if (heldEvents)
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
    }

    // The window and the frame made w x h, as a new game area makes them,
    // filled with a pattern of the size, and presented once.
    void PresentAt(int w, int h)
    {
        SDL_SetWindowSize(os::MainNativeWindow(), w, h);
        CApp::screenWidth = w;
        CApp::screenHeight = h;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        CGumpManager::RecreateMemoryDC();
        ASSERT_EQ(BackBufferPixelCount(), static_cast<size_t>(w) * static_cast<size_t>(h));
        uint16_t* back = BackBufferPixels();
        for (int i = 0; i < w * h; ++i)
            back[i] = static_cast<uint16_t>(((static_cast<unsigned>(i + w) * 2654435761u) >> 9 & 0x7FFF) | 0x0421);
        frame.assign(back, back + w * h);
        PresentFrame();
    }
    // Whether the window shows the last frame presented, every pixel.
    ::testing::AssertionResult ShowsTheFrame(int w, int h)
    {
        std::vector<uint32_t> shown;
        int sw = 0, sh = 0;
        if (!ReadPresentedPixels(shown, &sw, &sh))
            return ::testing::AssertionFailure() << "the window cannot be read";
        if (sw != w || sh != h)
            return ::testing::AssertionFailure() << "the window is " << sw << "x" << sh;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t q = frame[static_cast<size_t>(i)];
            const uint32_t want = (q >> 10 & 31) << 19 | (q >> 5 & 31) << 11 | (q & 31) << 3;
            if ((shown[static_cast<size_t>(i)] & 0xF8F8F8) != want) {
                std::ostringstream why;
                why << "pixel " << i % w << "," << i / w << " shows " << std::hex << shown[static_cast<size_t>(i)]
                    << " for " << want;
                return ::testing::AssertionFailure() << why.str();
            }
        }
        return ::testing::AssertionSuccess();
    }

    bool heldEvents = false;
    kstest::ScopedEnv display{"DISPLAY"}, driver{"SDL_VIDEODRIVER"}, renderDriver{"SDL_RENDER_DRIVER", "opengl"},
        fixedFunction{"SDL_RENDER_OPENGL_SHADERS", "0"};
    std::unique_ptr<kstest::XServer> server;
    std::vector<uint16_t> frame;
};

// The first frame made anew shows white: the renderer is given up with one
// report line, and that very frame shows in full through the software path,
// at once; later sizes show theirs with no more report.
TEST_F(DisplayOpenGlTest, ARendererThatShowsWhiteIsGivenUpOnceAndTheSameFrameShowsInSoftware)
{
    kstest::ReportCapture reports;
    PresentAt(64, 48);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(reports.errors(), std::vector<std::string>{}); // the first texture shows

    struct Size {
        int w, h;
    };
    for (const Size s : {Size{80, 60}, Size{64, 48}, Size{100, 40}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        PresentAt(s.w, s.h);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(LastFrameStillShown());
        EXPECT_TRUE(ShowsTheFrame(s.w, s.h));
    }
    EXPECT_EQ(reports.errors(),
              std::vector<std::string>{"PresentFrame: the opengl renderer: its picture is not the frame written into its "
                                       "texture; frames are drawn in software from now on.\n"});
}

} // namespace
