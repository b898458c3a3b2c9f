// Where the instance and report markers live when the session names no
// runtime folder: a folder of the user's own, never the shared one itself.
#include "os/runtime_dir.h"

#include "os/instance_lock.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class RuntimeDirTest : public ::testing::Test {
protected:
    kstest::TempDir tmp;
    const std::string shared = tmp.path().string();
    const std::string own = shared + "/kestrava-" + std::to_string(::geteuid());
    const std::string cache = shared + "/cache";
    kstest::ScopedEnv runtime{"XDG_RUNTIME_DIR", nullptr};
    kstest::ScopedEnv tmpdir{"TMPDIR", shared.c_str()};
    kstest::ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.c_str()};
};

TEST_F(RuntimeDirTest, TheSessionsRuntimeFolderComesFirst)
{
    kstest::ScopedEnv set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(os::RuntimeDir(), "/run/user/4242");
}

TEST_F(RuntimeDirTest, WithoutOneAFolderOfTheUsersOwnIsMadeInTheSharedOne)
{
    EXPECT_EQ(os::RuntimeDir(), own);
    const mode_t mode = ModeOf(own);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 0777, 0700u);
    EXPECT_EQ(os::RuntimeDir(), own) << "found again";

    ::chmod(own.c_str(), 0777); // ours, but opened to everyone
    EXPECT_EQ(os::RuntimeDir(), own);
    EXPECT_EQ(ModeOf(own) & 0777, 0700u);
}

TEST_F(RuntimeDirTest, ANameTakenInTheSharedFolderLeadsToTheUsersCache)
{
    const std::string run = cache + "/kestrava/run-" + std::to_string(::geteuid());
    std::filesystem::create_directories(shared + "/elsewhere");
    std::filesystem::create_symlink(shared + "/elsewhere", own); // a link someone left
    EXPECT_EQ(os::RuntimeDir(), run);
    EXPECT_TRUE(S_ISDIR(ModeOf(run)));
    EXPECT_EQ(ModeOf(run) & 0777, 0700u);

    std::filesystem::remove(own);
    tmp.write("kestrava-" + std::to_string(::geteuid()), "a file"); // not a folder
    EXPECT_EQ(os::RuntimeDir(), run);

    if (::geteuid() == 0) { // another user's folder
        std::filesystem::remove(own);
        ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
        ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
        EXPECT_EQ(os::RuntimeDir(), run);
    }
}

// When the cache's folder is refused as well, or there is no cache folder,
// no folder is used: the markers fail, and none is made in a folder that
// was refused.
TEST_F(RuntimeDirTest, WhenEveryFolderIsRefusedNoneIsUsed)
{
    const std::string elsewhere = shared + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_symlink(elsewhere, own);
    std::filesystem::create_directories(cache + "/kestrava");
    const std::string run = cache + "/kestrava/run-" + std::to_string(::geteuid());
    std::filesystem::create_symlink(elsewhere, run);
    struct Case {
        const char* name;
        const char* cacheHome; // nullptr: neither a cache folder nor a home
    };
    for (const Case c : {Case{"a link in the cache", cache.c_str()}, Case{"no cache folder", nullptr}}) {
        SCOPED_TRACE(c.name);
        kstest::ScopedEnv cacheValue("XDG_CACHE_HOME", c.cacheHome);
        kstest::ScopedEnv home("HOME", c.cacheHome ? std::getenv("HOME") : nullptr);
        kstest::ReportCapture reports;
        EXPECT_EQ(os::RuntimeDir(), "");
        EXPECT_EQ(os::RuntimeFile("kestrava.lock"), "");
        EXPECT_TRUE(reports.contains(KSReport::Warning, "no runtime folder is used"));
        os::InstanceMarker marker;
        EXPECT_EQ(marker.Create("kestrava"), os::InstanceMarker::Result::Failed);
        EXPECT_FALSE(os::InstanceMarker::Exists("kestrava"));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

} // namespace
