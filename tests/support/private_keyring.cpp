/*
 * Runs the current test binary a second time, as a child process under its own D-Bus session, with
 * the home and XDG folders moved into a temporary directory. The parent looks for the tools,
 * forks, waits, and then judges the run by its exit status and its printed text together. A
 * missing tool or a failed fork returns early with the reason in skipped and ran still false.
 */
#include "support/private_keyring.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kstest {
namespace {

// Looks in three fixed directories, in this order, and not in PATH. The result is empty when none
// holds an executable of that name.
std::string Found(const char* program)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/" + program;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

} // namespace

KeyringRun RunWithPrivateKeyring(const std::string& gtestFilter)
{
    KeyringRun run;
    const std::string session = Found("dbus-run-session"), daemon = Found("gnome-keyring-daemon");
    if (session.empty() || daemon.empty()) {
        run.skipped = session.empty() ? "dbus-run-session is not installed" : "gnome-keyring-daemon is not installed";
        return run;
    }
    char self[4096];
    // readlink does not terminate what it writes, so one byte is kept free for the zero stored at
    // self[n].
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        run.skipped = "the test program cannot find itself";
        return run;
    }
    self[n] = 0;

    TempDir dir;
    for (const char* sub : {"data", "config", "cache", "runtime"})
        std::filesystem::create_directories(dir.path() / sub);
    // The XDG specification wants the runtime directory open to its owner alone, which is mode
    // 0700.
    std::filesystem::permissions(dir.path() / "runtime", std::filesystem::perms::owner_all);
    // Output goes to a file, so the parent can wait first and read afterwards. With a pipe the
    // child could block once the pipe was full.
    const std::string out = dir.file("out.txt");
    // The daemon unlocks (and makes) its login keyring with the password on
    // its input, then the tests run on the bus the session made.
    const std::string script = "printf keyring | \"$1\" --unlock --components=secrets >/dev/null || exit 96\n"
                               "exec \"$2\" \"--gtest_filter=$3\" --gtest_also_run_disabled_tests\n";
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.skipped = "fork failed";
        return run;
    }
    if (pid == 0) {
        // The child's failure paths use _exit, which skips the exit handlers and destructors
        // copied from the parent. Code 97 means the output file did not open, 98 that exec failed,
        // and 96 comes from the script.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            ::_exit(97);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("KS_TEST_PRIVATE_BUS", "1", 1);
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", dir.file("runtime").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");
        std::string filter = gtestFilter;
        // The word "sh" after the script becomes $0, so the daemon, this program and the filter
        // arrive as $1, $2 and $3. As quoted arguments they are not expanded by the shell, so a
        // filter such as "Keyring*" stays intact.
        const char* argv[] = {session.c_str(), "--", "/bin/sh", "-c", script.c_str(), "sh",
                              daemon.c_str(), self,  filter.c_str(), nullptr};
        ::execv(session.c_str(), const_cast<char* const*>(argv));
        ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    // Set for any child that was forked, even one that ended with 96, 97 or 98; passed tells those
    // apart from a good run.
    run.ran = true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 96)
        run.output = "gnome-keyring-daemon did not start:\n" + run.output;
    // At least one test ran, and none failed.
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.output.find("[       OK ]") != std::string::npos &&
                 run.output.find("[  FAILED  ]") == std::string::npos;
    return run;
}

} // namespace kstest
