/*
 * Checks how a message box gets its answer without a person: from an installed hook, or from the
 * request's default when the run is headless. It also checks the detection of headless runs, the
 * wrapping of long text, and a fatal report that reaches the hook before the process ends. The
 * hook and the environment variables are shared by the whole process, so tests that change them
 * here must not leave them set for the next one.
 */
#include "os/message_box.h"

#include "os/exit_list.h"
#include "report/report.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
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
    // The hook holds a reference to the local vector, so it is removed before that goes out of
    // scope. Left in place, it would also answer boxes of later tests.
    os::SetMessageBoxHook(nullptr);
    // An assertion that stops the test, because the lines below index the first element.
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
    // Cancel rather than Ok, so that an answer fixed to the first button would fail.
    r.defaultAnswer = os::BoxAnswer::Cancel;
    EXPECT_EQ(os::ShowMessageBox(r), os::BoxAnswer::Cancel);
    reports.stop();
    KSReport::resetForTesting();
    EXPECT_TRUE(reports.contains("[Note!] Failed to create primary surface.")) << reports.all();
}

TEST(MessageBox, HeadlessDetection)
{
    // The first three rows each have one reason to be headless: the variable, the dummy driver
    // even with a display, and no display at all. The last row has none of them.
    struct Case {
        const char *headless, *driver, *display;
        bool expect;
    } cases[] = {
        {"1", nullptr, ":0", true},
        {nullptr, "dummy", ":0", true},
        {nullptr, nullptr, nullptr, true},
        {"0", "x11", ":0", false},
    };
    // The values are copied because setenv may invalidate the pointers getenv returned. The
    // separate flags keep an unset variable apart from an empty one.
    std::string saved[3];
    const char* names[3] = {"KS_HEADLESS", "SDL_VIDEODRIVER", "DISPLAY"};
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    // Without this, a Wayland session would leave the third row with a display.
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        const char* values[3] = {c.headless, c.driver, c.display};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(os::IsHeadless(), c.expect) << (c.driver ? c.driver : "-");
    }
    // Later tests in this process still need KS_HEADLESS as it was.
    for (int i = 0; i < 3; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(MessageBox, LongLinesWrapAtTheColumnsKeepingEveryWord)
{
    struct Case {
        const char* name;
        std::string text;
        size_t columns;
        std::string wrapped;
    };
    const std::string word20(20, 'w');
    // With 10 columns, "one two" is kept because adding " three" would make 13, while "three four"
    // fits exactly. In the over-long path, the last piece "me.cfg" shares its line with "now",
    // again 10 in all.
    const Case cases[] = {
        {"short text is kept", "Note: done.", 20, "Note: done."},
        {"a line as long as the columns is kept", "aaaa bbbb", 9, "aaaa bbbb"},
        {"breaks at the last space that fits", "one two three four five", 10, "one two\nthree four\nfive"},
        {"a space just past the columns is a break", "aaaa bbbb cc", 9, "aaaa bbbb\ncc"},
        {"the spaces at a break end neither line", "aaaa    bbbb", 6, "aaaa\nbbbb"},
        {"spaces inside a line are kept", "a  b  c", 20, "a  b  c"},
        {"trailing spaces past the columns are dropped", "aaaa bbbb      ", 10, "aaaa bbbb"},
        {"paragraphs and blank lines keep their breaks", "one two three\n\nfour five six", 8,
         "one two\nthree\n\nfour\nfive six"},
        {"a line break ends the text", "one two three\n", 8, "one two\nthree\n"},
        {"long words each on their own line", "a " + word20 + " b " + word20, 20,
         "a\n" + word20 + "\nb\n" + word20},
        {"an over-long word is cut into pieces", "see /a/very/long/path/name.cfg now", 10,
         "see\n/a/very/lo\nng/path/na\nme.cfg now"},
        {"leading spaces stay with the first piece", "  abcdefghij", 6, "  abcd\nefghij"},
        {"no columns: unchanged", "one two three", 0, "one two three"},
        {"empty text", "", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = os::WrapBoxText(c.text, c.columns);
        EXPECT_EQ(got, c.wrapped);
        // Every line fits, and the words come in their order.
        size_t start = 0;
        // The bound includes the size itself, so the empty line after a final break is visited
        // too. At the last line find gives npos, which min turns into the size, and start then
        // passes it and ends the loop. Zero columns means no limit to check.
        while (c.columns > 0 && start <= got.size()) {
            const size_t end = std::min(got.find('\n', start), got.size());
            EXPECT_LE(end - start, c.columns) << got.substr(start, end - start);
            start = end + 1;
        }
    }
}

// The install-fault text (the longest box the program shows before its
// window exists) fits the default columns, in lines as long as they can be.
TEST(MessageBox, TheInstallFaultTextWrapsIntoLinesThatFit)
{
    const std::string text = "Kestrava does not appear to be installed correctly on your system. Please re-install KS by "
                             "running the setup.exe program located on your KS CD-ROM.";
    const std::string got = os::WrapBoxText(text);
    // These breaks pin the default at 72 columns: the second line is exactly 72 long, and the
    // first, at 66, would take " Please" if 73 were allowed.
    EXPECT_EQ(got, "Kestrava does not appear to be installed correctly on your system.\n"
                   "Please re-install KS by running the setup.exe program located on your KS\n"
                   "CD-ROM.");
}

TEST(MessageBox, ReportFatalBoxGoesThroughTheHook)
{
    // Fatal ends the process: run it in a death test and look for the hook's mark.
    EXPECT_EXIT(
        {
            os::InstallReportMessageBox();
            os::SetMessageBoxHook([](const os::BoxRequest& r) {
                // The death test matches its pattern against the child's stderr, so the mark is
                // written there. The pattern leaves out the closing bracket, so what follows
                // "gone" in the text does not matter. The hook is set only in the child and needs
                // no removal.
                std::fprintf(stderr, "HOOKED<%s>", r.text.c_str());
                return os::BoxAnswer::Ok;
            });
            KSReport::fatal("disk %s\n", "gone");
        },
        ::testing::ExitedWithCode(1), "HOOKED<disk gone");
}

} // namespace
