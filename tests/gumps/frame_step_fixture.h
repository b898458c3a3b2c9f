#pragma once
// The gump fixture with the program around it: the main window on the
// current video driver, the program's wiring, an unconnected main connection
// and the program's frame step on a fake clock.
#include "gump_test_util.h"

#include "app/update.h"
#include "core/mainwindow.h"
#include "os/clock.h"
#include "os/messages.h"
#include "os/window.h"
#include "support/wired_program.h"
#include "wire/clientsock.h"

#include <optional>

namespace gtest_gumps {

class FrameStepFixture : public GumpFixture {
protected:
    void StartProgram(const char* title)
    {
        ASSERT_TRUE(os::InitVideo());
        ASSERT_TRUE(os::CreateMainWindow(title, 64, 48, [](os::Message&) -> intptr_t { return 0; }));
        wired.emplace();
        CGumpManager::RecreateMemoryDC();
        ASSERT_EQ(CGumpManager::noBackBuffer, 0);
        configSettings().useToolTips = 0;
        ResetUpdateForTesting();
        CApp::pClientSock = &sock;
    }
    void TearDown() override
    {
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        if (CWinApp::fullScreen)
            ReleaseFullScreenDisplay();
        CApp::pClientSock = nullptr;
        ResetUpdateForTesting();
        wired.reset();
        os::ResetMessagesForTesting();
        os::ShutdownVideo();
        GumpFixture::TearDown();
    }
    // One game frame of the program, 80 ms after the last.
    void Frame()
    {
        clock.advance(80);
        CApp::Update(0);
    }

    os::FakeClock clock{10000};
    std::optional<kstest::WiredProgram> wired;
    CClientSock sock;
};

} // namespace gtest_gumps
