#include "os/message_box.h"

#include "os/exit_list.h"
#include "report/report.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(MessageBox, HookSeesBoxesAndAnswers)
{
    std::vector<os::BoxRequest> seen;
    os::SetMessageBoxHook([&](const os::BoxRequest& r) {
        seen.push_back(r);
        return os::BoxAnswer::No;
    });
    EXPECT_EQ(os::ShowMessageBox("Play?", "Question", os::BoxButtons::YesNo), os::BoxAnswer::No);
    os::SetMessageBoxHook(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Play?");
    EXPECT_EQ(seen[0].caption, "Question");
    EXPECT_EQ(seen[0].buttons, os::BoxButtons::YesNo);
}

TEST(MessageBox, HeadlessTakesTheDefaultAndReports)
{
    ASSERT_TRUE(os::IsHeadless()); // the tests run with KS_HEADLESS=1
    KSReport::resetForTesting();
    kstest::ReportCapture reports;
    os::BoxRequest r;
    r.text = "Failed to create primary surface.";
    r.caption = "Note!";
    r.buttons = os::BoxButtons::OkCancel;
    r.defaultAnswer = os::BoxAnswer::Cancel;
    EXPECT_EQ(os::ShowMessageBox(r), os::BoxAnswer::Cancel);
    reports.stop();
    KSReport::resetForTesting();
    EXPECT_TRUE(reports.contains("[Note!] Failed to create primary surface.")) << reports.all();
}

TEST(MessageBox, HeadlessDetection)
{
    struct Case {
        const char *headless, *driver, *display;
        bool expect;
    } cases[] = {
        {"1", nullptr, ":0", true},
        {nullptr, "dummy", ":0", true},
        {nullptr, nullptr, nullptr, true},
        {"0", "x11", ":0", false},
    };
    std::string saved[3];
    const char* names[3] = {"KS_HEADLESS", "SDL_VIDEODRIVER", "DISPLAY"};
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        const char* values[3] = {c.headless, c.driver, c.display};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(os::IsHeadless(), c.expect) << (c.driver ? c.driver : "-");
    }
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(MessageBox, ReportFatalBoxGoesThroughTheHook)
{
    // Fatal ends the process: run it in a death test and look for the hook's mark.
    EXPECT_EXIT(
        {
            os::InstallReportMessageBox();
            os::SetMessageBoxHook([](const os::BoxRequest& r) {
                std::fprintf(stderr, "HOOKED<%s>", r.text.c_str());
                return os::BoxAnswer::Ok;
            });
            KSReport::fatal("disk %s\n", "gone");
        },
        ::testing::ExitedWithCode(1), "HOOKED<disk gone");
}

} // namespace
