// A test program keeps off the player's own files: started on a home folder
// with none of the client's per-user variables set, the start-up and the
// login's hardware profile write into a private folder of its own, which is
// gone when it ends, and nothing appears in the home folder.
#include "net/loginsrv.h"
#include "os/secret_store.h"
#include "os/settings.h"
#include "report/report.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Run only as the child of the test below: the program's start-up steps
// that read or write a per-user file, in their order.
TEST(UserFilesChild, DISABLED_StartsUpAndSendsTheHardwareProfile)
{
    KSReport::start(); // reads "ReportTraces"
    {
        kstest::WiredProgram wired; // the password store at its default folder
        CApp::startup();            // reads "ExePath" (none: the install box)
        ReportHardwareProfile();    // the login's profile, written to the settings
        // A remembered password, where the program's store keeps it.
        EXPECT_TRUE(os::SecretStore(os::SecretStore::DefaultDirectory()).Put("demo/Shard/Bob", "secret"));
        EXPECT_TRUE(os::ReadSetting("HWProfile.nProcessors").has_value());
        std::printf("settings=%s\nsecrets=%s\n", os::SettingsStore::DefaultPath().c_str(),
                    os::SecretStore::DefaultDirectory().c_str());
        CApp::shutdown();
    }
    KSReport::stop();
}

std::vector<std::string> Below(const std::filesystem::path& dir)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        found.push_back(e.path().string());
    return found;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UserFilesTest, ATestProgramOnAnEmptyHomeWritesNothingThere)
{
    kstest::TempDir tmp;
    for (const char* dir : {"home", "tmp", "run", "runtime"})
        std::filesystem::create_directories(tmp.path() / dir);
    std::filesystem::permissions(tmp.path() / "runtime", std::filesystem::perms::owner_all);
    const std::string home = tmp.file("home"), privateTmp = tmp.file("tmp");
    // None of KS_SETTINGS_FILE, KS_SECRET_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME.
    std::vector<std::string> env = {"HOME=" + home, "TMPDIR=" + privateTmp, "XDG_RUNTIME_DIR=" + tmp.file("runtime"),
                                    "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "KS_HEADLESS=1"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"})
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string out = tmp.file("out.txt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::chdir(tmp.file("run").c_str()) != 0)
            ::_exit(97);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        char filter[] = "--gtest_filter=UserFilesChild.DISABLED_StartsUpAndSendsTheHardwareProfile";
        char disabled[] = "--gtest_also_run_disabled_tests";
        char* argv[] = {self, filter, disabled, nullptr};
        ::execve(self, argv, envp.data());
        ::_exit(98);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string output = ReadText(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    EXPECT_EQ(Below(home), std::vector<std::string>{}) << output;
    // It wrote into a folder of its own below TMPDIR, and took it away at its end.
    EXPECT_NE(output.find("settings=" + privateTmp + "/ks-user-"), std::string::npos) << output;
    EXPECT_NE(output.find("secrets=" + privateTmp + "/ks-user-"), std::string::npos) << output;
    EXPECT_EQ(Below(privateTmp), std::vector<std::string>{}) << output;
}

} // namespace
