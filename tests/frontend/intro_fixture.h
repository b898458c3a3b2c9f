#pragma once
// The intro tests' program: an install, the mouse and gump managers, and a
// shown 640 by 480 main window on SDL's dummy driver whose procedure counts
// the messages dispatched to it.
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "core/install_fixture.h"
#include "os/messages.h"
#include "os/window.h"
#include "core/display.h"
#include "render/graphic.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kstest {

inline int g_introDispatched = 0;
inline intptr_t IntroCountingProc(os::Message&)
{
    ++g_introDispatched;
    return 0;
}

class IntroTest : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        FileManager::startup();
        MouseManager::startup();
        CGumpManager::startup();
        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow("intro test", 640, 480, IntroCountingProc));
        os::ShowMainWindow(true);
        os::ResetMessagesForTesting();
        os::SetWindowProc(IntroCountingProc);
        g_introDispatched = 0;
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        GraphicManager::use565 = true;
    }
    void TearDown() override
    {
        os::ResetMessagesForTesting();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        os::ShutdownVideo();
        InstallTest::TearDown();
    }
    std::vector<uint32_t> Shown()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPresentedPixels(px, &w, &h));
        EXPECT_EQ(w, 640);
        return px;
    }
};

// A shown pixel as 5-6-5 levels.
inline uint16_t Levels(uint32_t argb)
{
    return static_cast<uint16_t>((argb >> 19 & 31) << 11 | (argb >> 10 & 63) << 5 | (argb >> 3 & 31));
}

} // namespace kstest
