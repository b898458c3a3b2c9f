/*
 * Checks that one named marker in a directory has one holder at a time, and that closing it or the
 * death of its process frees the name. Each test that needs a real directory makes its own, so
 * markers of other tests or running programs cannot interfere. Failures must be told apart from a
 * marker that is already held.
 */
#include "os/instance_lock.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(InstanceMarker, SecondCreateSeesTheFirstUntilItCloses)
{
    kstest::TempDir dir;
    std::string d = dir.path().string();
    EXPECT_FALSE(os::InstanceMarker::Exists("KsClientApp", d));

    os::InstanceMarker first;
    ASSERT_EQ(first.Create("KsClientApp", d), os::InstanceMarker::Result::Created);
    EXPECT_TRUE(os::InstanceMarker::Exists("KsClientApp", d));
    EXPECT_FALSE(os::InstanceMarker::Exists("KsPatchApp", d)); // names are separate

    os::InstanceMarker second;
    EXPECT_EQ(second.Create("KsClientApp", d), os::InstanceMarker::Result::AlreadyExists);
    EXPECT_FALSE(second.IsHeld());

    first.Close();
    EXPECT_FALSE(os::InstanceMarker::Exists("KsClientApp", d));
    // The refused object can be used again, with nothing to reset first.
    EXPECT_EQ(second.Create("KsClientApp", d), os::InstanceMarker::Result::Created);
}

TEST(InstanceMarker, AMarkerThatCannotBeMadeSaysWhy)
{
    kstest::TempDir dir;
    os::InstanceMarker m;
    EXPECT_EQ(m.Create("KsClientApp", dir.file("missing")), os::InstanceMarker::Result::Failed);
    EXPECT_EQ(m.LastError(), ENOENT);
    EXPECT_FALSE(m.IsHeld());
    // The same object succeeds after a failure, and the success clears the stored error to 0.
    EXPECT_EQ(m.Create("KsClientApp", dir.path().string()), os::InstanceMarker::Result::Created);
    EXPECT_EQ(m.LastError(), 0);
}

TEST(InstanceMarker, FileLeftByADeadProcessDoesNotBlock)
{
    kstest::TempDir dir;
    std::string d = dir.path().string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::InstanceMarker m;
        // _exit skips destructors, so the marker is not closed by its own code. The result travels
        // as the exit status, since a gtest failure in the child would not reach the parent.
        _exit(m.Create("KsPatchApp", d) == os::InstanceMarker::Result::Created ? 0 : 1); // dies holding it
    }
    int status = 0;
    // The child must be gone before the checks below, or it could still hold the marker.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(access(os::InstanceMarker::PathFor("KsPatchApp", d).c_str(), F_OK), 0); // the file is still there

    // The file alone does not count as a holder.
    EXPECT_FALSE(os::InstanceMarker::Exists("KsPatchApp", d));
    os::InstanceMarker mine;
    EXPECT_EQ(mine.Create("KsPatchApp", d), os::InstanceMarker::Result::Created);
}

TEST(InstanceMarker, UnwritableDirectoryFails)
{
    os::InstanceMarker m;
    EXPECT_EQ(m.Create("KsClientApp", "/nonexistent/dir"), os::InstanceMarker::Result::Failed);
}

} // namespace
