#include "core/browser.h"

#include "report/report.h"
#include "core/unavailable.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool g_directoryFailed = false;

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
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper thread the ended child stays until the program exits.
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

pid_t StartBrowserProcess(int, const std::vector<std::string>& argv, const char* workingDir)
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
    ReapWhenDone(pid);
    return pid;
}

pid_t OpenUrlInBrowser(int, const char* address, const char* workingDir)
{
    if (!IsBrowsableUrl(address)) {
        KSReport::warning("OpenUrlInBrowser: refused an address that is not http or https.\n");
        return -1;
    }
    return StartBrowserProcess(0, {"xdg-open", address}, workingDir);
}

int OpenWebBrowser(const char* address)
{
    if (!IsBrowsableUrl(address)) {
        OpenUrlInBrowser(0, address, ""); // logs the refusal
        return 0;
    }
    if (OpenUrlInBrowser(0, address, "") != -1)
        return 1;
    if (!g_directoryFailed) {
        if (browserLinks().showMessage)
            browserLinks().showMessage("Web browser not found!");
        else
            ReportUnavailable("The browser's message box");
    }
    return 0;
}

BrowserLinks& browserLinks()
{
    static BrowserLinks links;
    return links;
}
