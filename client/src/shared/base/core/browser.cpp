#include "core/browser.h"

#include "core/bounds.h"
#include "core/serverwork.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "os/clock.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool g_directoryFailed = false;
bool g_droppedAddress = false; // the last open found too many browser processes running

// Processes started and not yet reaped: the waiting openers and those whose
// reaper thread waits for them (that thread counts them out).
std::atomic<int> g_running{0};

BoundTally g_processTally("OpenUrlInBrowser", "browser processes", "new addresses are dropped", "addresses",
                          "were dropped");

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}

void ReapWhenDone(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            g_running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper thread the ended child stays until the program
        // exits, and counts as running.
    }
}

} // namespace

bool IsBrowsableUrl(const char* address)
{
    if (!address)
        return false;
    size_t skip = 0;
    if (StartsWithNoCase(address, "http://"))
        skip = 7;
    else if (StartsWithNoCase(address, "https://"))
        skip = 8;
    else
        return false;
    const char* host = address + skip;
    if (*host == '\0' || *host == '/')
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    return std::strlen(address) <= 2048;
}

bool BrowserDirectoryFailed() { return g_directoryFailed; }

namespace {

// Starts argv[0] on PATH; -1 on failure. Nothing reaps the process.
pid_t SpawnBrowser(const std::vector<std::string>& argv, const char* workingDir)
{
    g_directoryFailed = false;
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (workingDir && *workingDir && posix_spawn_file_actions_addchdir_np(&actions, workingDir) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (workingDir && *workingDir && (rc == ENOTDIR || (rc == ENOENT && access(workingDir, F_OK) != 0)))
            g_directoryFailed = true;
        KSReport::warning("StartBrowserProcess: cannot start '%s' (%s).\n", args[0], std::strerror(rc));
        return -1;
    }
    g_running.fetch_add(1);
    return pid;
}

// How long the opener is given to hand the address on. It ends at once when
// a browser took it; one still running then is taken for a browser that
// started, and reaped when it ends.
constexpr uint32_t kOpenerWaitMs = 2000;

struct WaitingOpener {
    pid_t pid;
    uint32_t started; // os::GetTickCount
    bool forServer;   // started for a server's address (0xA5)
};

// Touched on the main thread only (the packet handlers and the frame).
std::vector<WaitingOpener> g_openers;

void ShowNotFound()
{
    if (browserLinks().showMessage)
        browserLinks().showMessage("Web browser not found!");
    else
        ReportUnavailable("The browser's message box");
}

} // namespace

void CheckBrowserOpeners()
{
    const uint32_t now = os::GetTickCount();
    for (size_t i = 0; i < g_openers.size();) {
        const WaitingOpener o = g_openers[i];
        int status = 0;
        pid_t r;
        do {
            r = waitpid(o.pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0 && now - o.started < kOpenerWaitMs) {
            ++i;
            continue;
        }
        g_openers.erase(g_openers.begin() + static_cast<std::ptrdiff_t>(i));
        if (r != 0)
            g_running.fetch_sub(1); // ended (or reaped elsewhere)
        if (r == 0) {
            ReapWhenDone(o.pid);
        } else if (r == o.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            KSReport::warning("OpenUrlInBrowser: 'xdg-open' opened nothing (%s %d).\n",
                              WIFEXITED(status) ? "exit status" : "signal",
                              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            std::optional<ServerWork> work; // the box of a server's address is the server's
            if (o.forServer)
                work.emplace();
            ShowNotFound();
        }
        // r < 0: reaped elsewhere, no verdict to give.
    }
}

size_t BrowserOpenersWaiting() { return g_openers.size(); }

int BrowserProcessesRunning() { return g_running.load(); }

pid_t StartBrowserProcess(int, const std::vector<std::string>& argv, const char* workingDir)
{
    const pid_t pid = SpawnBrowser(argv, workingDir);
    if (pid > 0)
        ReapWhenDone(pid);
    return pid;
}

pid_t OpenUrlInBrowser(int, const char* address, const char* workingDir)
{
    if (!IsBrowsableUrl(address)) {
        KSReport::warning("OpenUrlInBrowser: refused an address that is not http or https.\n");
        return -1;
    }
    CheckBrowserOpeners(); // the ended ones make room
    // A server that sends addresses faster than the browsers end has the
    // rest dropped.
    g_droppedAddress = g_running.load() >= bounds::kBrowserProcesses;
    if (g_droppedAddress) {
        g_processTally.Crossed(bounds::kBrowserProcesses);
        return -1;
    }
    g_processTally.Held();
    const pid_t pid = SpawnBrowser({"xdg-open", address}, workingDir);
    if (pid <= 0)
        return -1;
    g_openers.push_back({pid, os::GetTickCount(), ServerWork::Active()});
    return pid;
}

int OpenWebBrowser(const char* address)
{
    if (!IsBrowsableUrl(address)) {
        OpenUrlInBrowser(0, address, ""); // logs the refusal
        return 0;
    }
    if (OpenUrlInBrowser(0, address, "") != -1)
        return 1;
    if (!g_directoryFailed && !g_droppedAddress)
        ShowNotFound();
    return 0;
}

BrowserLinks& browserLinks()
{
    static BrowserLinks links;
    return links;
}
