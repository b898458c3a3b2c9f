// The one way a kept file is written: whole or not at all.
#include "core/install_fixture.h"

#include "files/filemgr.h"
#include "files/save.h"
#include "support/full_disk.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using kstest::ReadText;

// Gives only the permission bits: a regular file's 0100640 becomes 0640 once the file type is
// masked off. The result of stat is not checked, but the zeroed struct turns a missing file into
// mode 0, which matches no mode expected here.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The teller, the rename replacement and the record of failures already told are set through free
// functions and belong to no fixture object. They are therefore put back on both sides of a test,
// or one test's failures could silence the next one's messages.
class SaveTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        files::ResetSaveReportsForTesting();
        told().clear();
        // The lambda captures nothing, so it reaches the list through the static told(). That list
        // outlives each fixture object, which is why it is cleared just above.
        files::SetSaveFailureTeller([](const char* text) { told().push_back(text); });
    }
    void TearDown() override
    {
        files::SetSaveFailureTeller(nullptr);
        files::SetRenameForTesting(nullptr);
        files::ResetSaveReportsForTesting();
        InstallTest::TearDown();
    }
    static std::vector<std::string>& told()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    std::vector<std::string> Folder() const
    {
        // The iterator throws when the folder is missing and gives its entries in no fixed order,
        // so callers make the folder first and compare lists of at most one name.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "hd"))
            names.push_back(e.path().filename().string());
        return names;
    }
};

// A full disk, or a crash before the rename, costs the new contents and
// never the old file; nothing is left beside it.
TEST_F(SaveTest, AFailedSaveLeavesTheOldFileOrNoneAndNothingBesideIt)
{
    // Both ways to fail are crossed with an old file being there or not; step is the word the
    // reason must contain.
    struct Case {
        const char* name;
        bool existing;
        bool fullDisk; // else the rename fails
        const char* step;
    } cases[] = {{"full disk, old file", true, true, "write"},
                 {"full disk, new file", false, true, "write"},
                 {"failed rename, old file", true, false, "rename"},
                 {"failed rename, new file", false, false, "rename"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp.path() / "hd");
        const std::string path = c.existing ? writeHd("keep.txt", "old contents") : hdDir() + "keep.txt";
        // The new-file cases write nothing beforehand, so the folder just removed has to be made
        // again for the save and for Folder().
        std::filesystem::create_directories(tmp.path() / "hd");
        // The explicit RenameFunction gives both arms of the conditional a common type; nullptr
        // and a bare lambda have none.
        files::SetRenameForTesting(c.fullDisk ? nullptr : files::RenameFunction([](const char*, const char*) {
            return -1;
        }));
        std::string why;
        files::SaveResult result;
        {
            // The disk is full only within this block, so the checks below and the next case's
            // writeHd run with room again.
            std::optional<kstest::FullDisk> full;
            if (c.fullDisk)
                full.emplace();
            result = files::ReplaceFile(path, "the new contents", 0644, false, &why);
        }
        EXPECT_EQ(result, files::SaveResult::Failed);
        EXPECT_NE(why.find(c.step), std::string::npos) << why;
        // Comparing the whole listing also catches a leftover temporary, whatever its name.
        EXPECT_EQ(Folder(), c.existing ? std::vector<std::string>{"keep.txt"} : std::vector<std::string>{});
        if (c.existing) {
            EXPECT_EQ(ReadText(path), "old contents");
        }
    }
}

TEST_F(SaveTest, ASavedFileKeepsItsPermissionsAndANewOneTakesTheGivenOnes)
{
    const std::string kept = writeHd("kept.txt", "old");
    ::chmod(kept.c_str(), 0640);
    ASSERT_EQ(files::ReplaceFile(kept, "new"), files::SaveResult::Saved);
    EXPECT_EQ(ReadText(kept), "new");
    EXPECT_EQ(ModeOf(kept), 0640u);

    // With true as the fourth argument the given mode wins over the file's own: 0640 becomes 0600.
    ASSERT_EQ(files::ReplaceFile(kept, "forced", 0600, true), files::SaveResult::Saved);
    EXPECT_EQ(ModeOf(kept), 0600u);

    const std::string fresh = hdDir() + "fresh.txt";
    // Empty contents are a valid save and leave an empty file. Mode 0600 has no group or other
    // bits for a usual umask to strip.
    ASSERT_EQ(files::ReplaceFile(fresh, "", 0600), files::SaveResult::Saved);
    EXPECT_EQ(ReadText(fresh), "");
    EXPECT_EQ(ModeOf(fresh), 0600u);

    std::string why;
    // A missing parent folder has its own result, distinct from Failed, and still fills in the
    // reason.
    EXPECT_EQ(files::ReplaceFile(hdDir() + "no/such/folder.txt", "x", 0644, false, &why),
              files::SaveResult::CannotCreate);
    EXPECT_FALSE(why.empty());
}

// The player hears of a file once, until it has saved again; the report
// gets every failure.
TEST_F(SaveTest, AFailedSaveIsToldToThePlayerOnceUntilTheFileSavesAgain)
{
    files::ReportFailedSave("ks.cfg", "write: No space left on device");
    files::ReportFailedSave("ks.cfg", "write: No space left on device");
    files::ReportFailedSave("macros.txt", "rename: Permission denied");
    // Three reports make two messages: the repeat for ks.cfg is held back, while macros.txt is
    // counted on its own. The step before the colon is left out of the player's text.
    ASSERT_EQ(told().size(), 2u);
    EXPECT_EQ(told()[0], "Could not save ks.cfg (No space left on device); what was saved before is kept.");
    EXPECT_EQ(told()[1], "Could not save macros.txt (Permission denied); what was saved before is kept.");
    EXPECT_EQ(reports.errors().size(), 3u);

    // A successful save arms the message for this file again, so the next failure brings the count
    // from 2 to 3.
    files::NoteSaved("ks.cfg");
    files::ReportFailedSave("ks.cfg", "write: No space left on device");
    EXPECT_EQ(told().size(), 3u);
}

// The file manager's save: the per-character copy, else the global file; a
// failure of the file it reached is told, and no other is tried.
TEST_F(SaveTest, TheFileManagerSavesToTheFirstFileItCanMake)
{
    const std::string global = writeHd("macros.txt", "old global");
    FileManager::startup();
    // The folders of the first path do not exist yet, so the save passes on to the global file,
    // and that counts as no failure.
    EXPECT_TRUE(FileManager::saveFile({"Desktop/a/s/c/macros.txt", "macros.txt"}, "new", 3));
    EXPECT_EQ(ReadText(global), "new");
    EXPECT_TRUE(told().empty());

    // Now the first path can be made, so the full disk is a failure of that file and the global
    // one must keep "new".
    std::filesystem::create_directories(tmp.path() / "hd/Desktop/a/s/c");
    {
        kstest::FullDisk full;
        EXPECT_FALSE(FileManager::saveFile({"Desktop/a/s/c/macros.txt", "macros.txt"}, "newer", 5));
    }
    EXPECT_EQ(ReadText(global), "new");
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "hd/Desktop/a/s/c/macros.txt"));
    ASSERT_EQ(told().size(), 1u);
    EXPECT_NE(told()[0].find("Desktop/a/s/c/macros.txt"), std::string::npos) << told()[0];
}

// A crash between the temporary and the rename leaves the temporary beside
// the file. The file's next save removes it, and the start's sweep the
// strays of every file below the folders; neither touches another
// program's files, a link, nor a temporary a save under way holds.
TEST_F(SaveTest, StrayTemporariesOfACrashedSaveGoAtTheNextSaveOrTheStart)
{
    const std::string hd = hdDir();
    const std::string path = writeHd("keep.txt", "old contents");
    // The crash happens in a child process, so its rename replacement and its sudden end leave
    // this process untouched.
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit runs no destructors or exit handlers, so the temporary stays as written. Status 7
        // proves the rename was reached; a save that returned would end with 0.
        files::SetRenameForTesting([](const char*, const char*) -> int { ::_exit(7); }); // the crash
        files::ReplaceFile(path, "lost contents");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    std::vector<std::string> strays;
    for (const std::string& name : Folder())
        if (name != "keep.txt")
            strays.push_back(name);
    ASSERT_EQ(strays.size(), 1u);
    EXPECT_EQ(strays[0].rfind("keep.txt.kssave-", 0), 0u) << strays[0];

    const std::string outside = tmp.write("outside.txt", "not the client's");
    // Near misses of the temporaries' names: no marker, three characters after it, six with a "!",
    // and a marker followed by a file name. The strays removed below end in six letters or digits.
    const std::vector<std::string> others = {"keep.txt.backup", "keep.txt.kssave-abc", "keep.txt.kssave-abc12!",
                                             "other.kssave-keep.txt"};
    for (const std::string& name : others)
        writeHd(name, "another program's");
    // This name fits the pattern, so only its being a link spares it.
    ASSERT_EQ(::symlink(outside.c_str(), (hd + "keep.txt.kssave-LINK01").c_str()), 0);
    const std::string held = writeHd("keep.txt.kssave-HELD01", "a save under way");
    // A flock belongs to the open file description, so it also holds against another open of the
    // file in this same process.
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string otherStray = writeHd("other.txt.kssave-Q1w2E3", "another file's stray");
    const std::string deepStray = writeHd("Desktop/a/s/c/macros.txt.kssave-zz9ZZ9", "a copy's stray");

    ASSERT_EQ(files::ReplaceFile(path, "new contents"), files::SaveResult::Saved);
    EXPECT_EQ(ReadText(path), "new contents");
    EXPECT_FALSE(std::filesystem::exists(hd + strays[0]));
    for (const std::string& name : others)
        EXPECT_EQ(ReadText(hd + name), "another program's") << name;
    EXPECT_TRUE(std::filesystem::is_symlink(hd + "keep.txt.kssave-LINK01"));
    EXPECT_EQ(ReadText(outside), "not the client's");
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(otherStray)) << "another file's stray waits for its own save";
    // The count of 1 shows that the held file and the link were not taken for removed strays.
    EXPECT_TRUE(reports.contains("removed 1 temporary file left by an unfinished save"));

    files::RemoveStrayTemporariesBelow(hd);
    EXPECT_FALSE(std::filesystem::exists(otherStray));
    EXPECT_FALSE(std::filesystem::exists(deepStray));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::is_symlink(hd + "keep.txt.kssave-LINK01"));
    for (const std::string& name : others)
        EXPECT_TRUE(std::filesystem::exists(hd + name)) << name;
    ::close(holder);
    // Closing the only descriptor released the lock, so the same file is now an ordinary stray.
    files::RemoveStrayTemporariesBelow(hd); // its save ended without a rename
    EXPECT_FALSE(std::filesystem::exists(held));
}

} // namespace
