/*
 * Checks how an address reaches the desktop's browser: which ones are refused, what argument the
 * opener receives, how its exit is judged, and how many may run at once. Opening returns as soon
 * as the child process has started. The verdict comes later, from CheckBrowserOpeners or the frame
 * update that leads to it. Many tests put a scripted xdg-open first on PATH and steer it through
 * marker files. The children are real processes, so the tests poll with a bound on the wait, while
 * a fake clock drives the program's own two-second limit.
 */
#include "core/browser.h"

#include "app/update.h"
#include "core/app.h"
#include "os/clock.h"
#include "net/envpackets.h"
#include "wire/receive.h"
#include "files/filemgr.h"
#include "support/fake_browser.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using kstest::FakeBrowser;

TEST(Browser, ReceivesExactlyTheAddressAsOneArgument)
{
    FakeBrowser fake;
    const char* url = "https://example.test/a page?x=1&y=$(touch /tmp/no);\"q\"";
    // Spaces are refused; the shell characters stay inert in one argument.
    EXPECT_EQ(OpenWebBrowser(url), 0);
    // A shell would expand $(id) and the backquotes and split at the semicolon, so receiving the
    // text unchanged shows that no shell interpreted it.
    const char* plain = "https://example.test/p?x=1&y=$(id);`id`|'q'";
    EXPECT_EQ(OpenWebBrowser(plain), 1);
    EXPECT_EQ(fake.Received(), std::string(plain) + "\n");
}

TEST(Browser, RefusesAddressesThatAreNotHttpWithALogLine)
{
    FakeBrowser fake;
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "FILE:///x", "ftp://host/", "http://",
                            "https:///path", "-http://x", "", "http://host/\nline"}) {
        // A new capture for each address, so the count of one refusal line holds for that address
        // alone.
        kstest::ReportCapture reports;
        EXPECT_EQ(OpenWebBrowser(url), 0) << url;
        EXPECT_EQ(reports.count("OpenUrlInBrowser: refused"), 1) << url;
        EXPECT_FALSE(reports.contains("Web browser not found!")) << url;
    }
    // The lower-level call reports a refusal as -1, where OpenWebBrowser returns 0.
    EXPECT_EQ(OpenUrlInBrowser(0, nullptr, ""), -1);
    // A child started by mistake would need a moment to leave its trace, so checking at once could
    // miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fake.Ran());
    EXPECT_TRUE(IsBrowsableUrl("HTTP://Host.test"));
}

TEST(Browser, WithoutABrowserSaysSo)
{
    kstest::WiredProgram wired;
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    kstest::TempDir empty;
    // PATH names only an empty directory, so no opener can be found.
    setenv("PATH", empty.path().c_str(), 1);
    kstest::ReportCapture reports;
    EXPECT_EQ(OpenWebBrowser("http://example.test/"), 0);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(reports.contains("ShowMessageGump: Web browser not found!"));
}

// An "xdg-open" first on PATH made of the script's body; PATH comes back after.
class ScriptedOpener {
public:
    explicit ScriptedOpener(const std::string& body)
    {
        const std::string script = dir.write("bin/xdg-open", "#!/bin/sh\n" + body);
        ::chmod(script.c_str(), 0755);
        saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir.path() / "bin").string().append(":").append(saved).c_str(), 1);
    }
    // Runs before the members are destroyed, so PATH stops naming the script's directory before
    // dir goes away.
    ~ScriptedOpener() { ::setenv("PATH", saved.c_str(), 1); }
    // A copy would put PATH back a second time, perhaps over a value set since.
    ScriptedOpener(const ScriptedOpener&) = delete;
    ScriptedOpener& operator=(const ScriptedOpener&) = delete;
    kstest::TempDir dir;
    std::string saved;
};

// Gives each waiting opener its verdict once it has ended (at most 5 s).
void WaitForVerdicts()
{
    for (int i = 0; i < 500 && BrowserOpenersWaiting() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CheckBrowserOpeners();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_EQ(BrowserOpenersWaiting(), 0u);
}

// Waits (at most 5 s) until the file exists.
bool AppearsSoon(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The opener's verdict comes from the program's frame once it has ended.
TEST(Browser, AnOpenerThatFindsNoProgramForTheAddressSaysSo)
{
    kstest::WiredProgram wired;
    ResetUpdateForTesting();
    // Both exit statuses must lead to the same message. The opener is made anew in each pass, and
    // PATH is restored in between.
    for (int status : {3, 4}) {
        SCOPED_TRACE(status);
        ScriptedOpener opener("exit " + std::to_string(status) + "\n");
        kstest::ReportCapture reports;
        EXPECT_EQ(OpenWebBrowser("http://example.test/"), 1);
        for (int i = 0; i < 100 && BrowserOpenersWaiting() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            // Runs the frame update instead of calling CheckBrowserOpeners, to prove that the
            // running program collects the verdict by itself. The loop allows up to 8 s.
            CApp::Update(1);
        }
        EXPECT_EQ(BrowserOpenersWaiting(), 0u);
        EXPECT_EQ(reports.count("ShowMessageGump: Web browser not found!"), 1);
        EXPECT_TRUE(reports.contains(KSReport::Warning, "'xdg-open' opened nothing (exit status " +
                                                           std::to_string(status) + ")"));
    }
    ScriptedOpener works("exit 0\n");
    kstest::ReportCapture reports;
    EXPECT_EQ(OpenWebBrowser("http://example.test/"), 1);
    WaitForVerdicts();
    EXPECT_FALSE(reports.contains("Web browser not found!"));
    ResetUpdateForTesting();
}

// Opening never waits for the opener: its verdict waits until it ends, and
// one still running after two seconds is a browser that started.
TEST(Browser, TheVerdictWaitsForTheOpenerToEnd)
{
    kstest::WiredProgram wired;
    os::FakeClock clock(5000);
    kstest::TempDir marks;
    // These are only paths at first. The script loops until "go" exists, then creates "ended" and
    // exits with 3, so the test decides when the opener ends.
    const std::string go = marks.file("go"), ended = marks.file("ended");
    ScriptedOpener opener("while [ ! -e \"" + go + "\" ]; do sleep 0.02; done\ntouch \"" + ended + "\"\nexit 3\n");
    kstest::ReportCapture reports;

    EXPECT_EQ(OpenWebBrowser("http://example.test/a"), 1);
    CheckBrowserOpeners();
    EXPECT_EQ(BrowserOpenersWaiting(), 1u);
    marks.write("go", "");
    // The fake clock stands still while this waits in real time, so the two-second rule cannot
    // apply and the verdict has to come from the exit status.
    WaitForVerdicts();
    EXPECT_EQ(reports.count("ShowMessageGump: Web browser not found!"), 1);

    // Without this the second opener would find "go" at once and end before the clock is moved.
    std::filesystem::remove(go);
    std::filesystem::remove(ended);
    reports.clear();
    EXPECT_EQ(OpenWebBrowser("http://example.test/b"), 1);
    // Tests the limit exactly: at 1999 ms the opener is still waiting for a verdict, and at 2000
    // ms it no longer is.
    clock.advance(1999);
    CheckBrowserOpeners();
    EXPECT_EQ(BrowserOpenersWaiting(), 1u);
    clock.advance(1);
    CheckBrowserOpeners();
    EXPECT_EQ(BrowserOpenersWaiting(), 0u) << "taken for a browser that started";
    marks.write("go", "");
    ASSERT_TRUE(AppearsSoon(ended));
    // "ended" is written just before the script exits, so the process gets a little longer to
    // finish. Its status 3 now comes too late to show the message.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CheckBrowserOpeners();
    EXPECT_FALSE(reports.contains("Web browser not found!"));
}

// A server that sends addresses faster than the browsers end gets eight
// of them started and the rest dropped, in one log line and no box. An
// opener still running after its two seconds is taken for a browser that
// started and still counts until it ends.
TEST(Browser, AddressesSentOverAndOverStartAtMostEightBrowsers)
{
    kstest::WiredProgram wired;
    RegisterEnvironmentPacketHandlers();
    os::FakeClock clock(5000);
    kstest::TempDir marks;
    const std::string go = marks.file("go"), started = marks.file("started");
    // Each opener appends its address and then waits for "go", so all those started keep running
    // until the test lets them end.
    ScriptedOpener opener("echo \"$1\" >> \"" + started + "\"\nwhile [ ! -e \"" + go +
                          "\" ]; do sleep 0.02; done\nexit 0\n");
    kstest::ReportCapture reports;
    auto send = [](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            kstest::ServerPacket packet(0xA5);
            packet.text("http://shard.test/" + std::to_string(i));
            ReceivedPacket received = packet.received();
            GetPacketHandler(0xA5)(received);
        }
    };
    send(0, 20);
    EXPECT_EQ(BrowserOpenersWaiting(), 8u);
    EXPECT_EQ(BrowserProcessesRunning(), 8);
    // 3000 ms is past the two-second limit, so none awaits a verdict, yet all eight processes
    // still run and fill the bound. The next 20 addresses are therefore dropped as well.
    clock.advance(3000);
    CheckBrowserOpeners();
    EXPECT_EQ(BrowserOpenersWaiting(), 0u) << "taken for browsers that started";
    send(20, 20);
    // The handler table is shared by the whole program, so the entry is cleared before an ASSERT
    // below can leave the test early.
    RegisterPacketHandler(0xA5, nullptr);
    EXPECT_EQ(BrowserProcessesRunning(), 8);
    EXPECT_EQ(reports.count(KSReport::Warning, "more than 8 browser processes; new addresses are dropped"), 1);
    // Matches any warning from the opening code, so the one line about the bound must be the only
    // one for all the dropped addresses.
    EXPECT_EQ(reports.count(KSReport::Warning, "OpenUrlInBrowser"), 1);
    EXPECT_FALSE(reports.contains("Web browser not found!"));
    marks.write("go", "");
    for (int i = 0; i < 500 && BrowserProcessesRunning() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(BrowserProcessesRunning(), 0);
    const std::vector<uint8_t> bytes = kstest::ReadFileBytes(started);
    std::vector<std::string> opened;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(lines, line);)
        opened.push_back(line);
    std::sort(opened.begin(), opened.end()); // the openers ran side by side
    std::vector<std::string> first;
    for (int i = 0; i < 8; ++i)
        first.push_back("http://shard.test/" + std::to_string(i));
    std::sort(first.begin(), first.end());
    EXPECT_EQ(opened, first);

    // With the browsers ended, an address opens again, and the count of those dropped follows.
    kstest::ReportCapture later;
    EXPECT_EQ(OpenWebBrowser("http://shard.test/again"), 1);
    WaitForVerdicts();
    // Of the first 20 addresses 8 started and 12 were dropped, and all of the second 20 were
    // dropped: 12 + 20 = 32.
    EXPECT_TRUE(later.contains("32 addresses were dropped at the bound of 8")) << later.all();
    // Lets the last process end, so that it does not count against the bound in a later test.
    for (int i = 0; i < 500 && BrowserProcessesRunning() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(Browser, TheBrowserInheritsNoneOfTheClientsFiles)
{
    kstest::TempDir files;
    kstest::UseEmptyInstall(files);
    FileManager::startup();
    const std::string journal = files.write("journal.txt", "");
    // The script lists the targets of its own open descriptors, so a file inherited from the
    // client would appear by name.
    ScriptedOpener opener("for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"" + files.file("fds.txt") + "\"\nexit 0\n");
    // Must be open while the browser is started, or there would be nothing to inherit.
    FILE* stream = FileManager::openAbsolute(journal.c_str(), "a+");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(OpenWebBrowser("http://example.test/"), 1);
    WaitForVerdicts();
    FileManager::close(stream);
    const std::vector<uint8_t> bytes = kstest::ReadFileBytes(files.file("fds.txt"));
    const std::string fds(bytes.begin(), bytes.end());
    // An empty list would make the next check pass without proving anything.
    EXPECT_FALSE(fds.empty());
    EXPECT_EQ(fds.find("journal.txt"), std::string::npos) << fds;
    FileManager::shutdown();
    kstest::DropEmptyInstall();
}

TEST(Browser, AnInvalidWorkingDirectoryFailsWithoutTheBox)
{
    FakeBrowser fake;
    // The flag tells a bad directory from a missing program, since the return value is -1 and says
    // nothing about the cause. The successful start below clears it again.
    EXPECT_EQ(StartBrowserProcess(0, {"xdg-open", "http://x.test/"}, "/nonexistent/dir/here"), -1);
    EXPECT_TRUE(BrowserDirectoryFailed());
    EXPECT_GT(StartBrowserProcess(0, {"xdg-open", "http://x.test/"}, fake.dir().path().c_str()), 0);
    EXPECT_FALSE(BrowserDirectoryFailed());
    EXPECT_EQ(fake.Received(), "http://x.test/\n");
}

TEST(Browser, TheServersOpenUrlPacketOpensTheBrowser)
{
    kstest::WiredProgram wired;
    RegisterEnvironmentPacketHandlers();
    FakeBrowser fake;
    kstest::ServerPacket packet(0xA5);
    packet.text("http://shard.test/news");
    ReceivedPacket received = packet.received();
    // Stops here if the handler was not registered, because the next line calls through the
    // pointer.
    ASSERT_NE(GetPacketHandler(0xA5), nullptr);
    GetPacketHandler(0xA5)(received);
    EXPECT_EQ(fake.Received(), "http://shard.test/news\n");
    RegisterPacketHandler(0xA5, nullptr);
}

} // namespace
