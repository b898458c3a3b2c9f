/*
 * Exercises FileManager, a static file layer that looks names up along an ordered list of search
 * paths and remembers what it opened in a table of entries. Fixture tests lay out small hard disk
 * and CD trees first, start the manager, then check the returned streams, the table entries and
 * the reports it made. Entry indexes follow the order in which names were first opened, so the
 * order of calls within a test matters. Conditions that end the program are checked with
 * EXPECT_EXIT, which runs the call in a child process and leaves the test's own manager state as
 * it was.
 */
#include "core/install_fixture.h"

#include "files/filemgr.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kstest::ReadText;
using Level = KSReport::Level;

// Adds nothing to the base; it gives these tests their own suite name. The install settings
// (exePath, cdValue), the temporary tree and the report recorder are inherited.
class FileManagerTest : public kstest::InstallTest {};

// Reads from the stream's current position to its end and leaves it open for the caller to close.
// It calls std::fread directly, so FileManager::read's counting and short-read warning play no
// part.
std::string readAll(FILE* f)
{
    std::string out;
    char buf[256];
    size_t n;
    // Appending n bytes, not the whole buffer, keeps a short last block right: a 300-byte file
    // arrives as 256, then 44, then 0, which ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

TEST(FileManagerPaths, PathsAreJoinedWithASeparator)
{
    // An empty directory becomes "./", a missing separator is added, an existing slash is not
    // doubled, and a trailing backslash is turned into a slash.
    struct Case {
        const char* dir;
        const char* path;
    } cases[] = {{"", "./x.mul"}, {"/k", "/k/x.mul"}, {"/k/", "/k/x.mul"}, {"data", "data/x.mul"},
                 {"/cd/client\\", "/cd/client/x.mul"}};
    for (const Case& c : cases)
        EXPECT_EQ(FileManager::joinPath(c.dir, "x.mul"), c.path) << c.dir;
}

TEST_F(FileManagerTest, SearchPathsFollowTheInstallOrder)
{
    // Both main folders come before both tutorial folders, so a CD file outranks one of the same
    // name in the hard disk's tutorial folder.
    FileManager::startup();
    ASSERT_EQ(FileManager::numSearchPaths(), 4);
    EXPECT_EQ(FileManager::searchPath(0), hdDir());
    EXPECT_EQ(FileManager::searchPath(1), cdRoot() + "client\\");
    EXPECT_EQ(FileManager::searchPath(2), hdDir() + "tutorial\\");
    EXPECT_EQ(FileManager::searchPath(3), cdRoot() + "client\\tutorial\\");
    EXPECT_EQ(std::string(FileManager::getHDPath()), hdDir());
    EXPECT_EQ(std::string(FileManager::getCDPath()), cdRoot() + "client\\");
    // Later additions go to the end, so they are searched last and cannot hide an installed file.
    FileManager::addSearchPath("/extra/");
    EXPECT_EQ(FileManager::searchPath(4), "/extra/");
}

TEST_F(FileManagerTest, HdPathIsTheExecutablesDirectoryWithEitherSeparator)
{
    // Must be set before startup, which takes the HD path from it: everything up to and including
    // the last separator, with that separator kept as written.
    exePath = "C:\\Games\\KS\\client.exe";
    FileManager::startup();
    EXPECT_STREQ(FileManager::getHDPath(), "C:\\Games\\KS\\");
    // Without this stop the second startup would not be a fresh one, and the new exePath might not
    // be picked up.
    FileManager::shutdown();
    exePath = "/opt/ks/bin/client";
    FileManager::startup();
    EXPECT_STREQ(FileManager::getHDPath(), "/opt/ks/bin/");
}

TEST_F(FileManagerTest, EmptyCdPathAddsOnlyTheRelativeTutorialFolder)
{
    // A missing CD value is reported as an error but is not fatal. The CD's main folder is left
    // out, giving three paths instead of four, while its tutorial entry is built on an empty
    // prefix and so is relative to the working directory.
    cdValue = std::nullopt;
    FileManager::startup();
    EXPECT_TRUE(reports.saw(Level::Error, "FileManager::setCDPath: CDPath not set\n"));
    ASSERT_EQ(FileManager::numSearchPaths(), 3);
    EXPECT_EQ(FileManager::searchPath(1), hdDir() + "tutorial\\");
    EXPECT_EQ(FileManager::searchPath(2), "tutorial\\");
    EXPECT_STREQ(FileManager::getCDPath(), "");
}

TEST_F(FileManagerTest, MissingInstallIsFatal)
{
    // Having no reader at all and having a reader that finds no value both stop startup, with
    // messages that differ in the full stop at the end.
    FileManager::setInstallValueReader(nullptr);
    EXPECT_EXIT(FileManager::startup(), ::testing::ExitedWithCode(1), "located on your KS CD-ROM\n");
    FileManager::setInstallValueReader([](const char*) { return std::optional<std::string>(); });
    EXPECT_EXIT(FileManager::startup(), ::testing::ExitedWithCode(1), "located on your KS CD-ROM\\.\n");
    // A bare file name has no separator, so no directory can be cut from it and the HD path stays
    // unset.
    FileManager::setInstallValueReader([](const char*) { return std::optional<std::string>("client.exe"); });
    EXPECT_EXIT(FileManager::startup(), ::testing::ExitedWithCode(1), "HDPath not set");
}

TEST_F(FileManagerTest, OverlongCdPathIsFatal)
{
    // The value is 1 + 1016 + 1 = 1018 characters, and the 7 of "client\\" bring the path to 1025.
    cdValue = "/" + std::string(1016, 'c') + "/";
    EXPECT_EXIT(FileManager::startup(), ::testing::ExitedWithCode(1), "temp >= MAX_CD_PATH_LENGTH");
}

TEST_F(FileManagerTest, OpensFromTheFirstPathThatHasTheFile)
{
    // The two copies differ in content, so what is read back tells which folder won. The tutorial
    // file exists only in the CD's tutorial folder, the last of the four paths, so finding it
    // takes a walk through the whole list.
    writeHd("both.txt", "hd");
    writeCd("both.txt", "cd");
    writeCd("cdonly.txt", "cd");
    writeCd("tutorial/tut.txt", "tut");
    FileManager::startup();
    struct Case {
        const char* name;
        const char* contents;
    } cases[] = {{"both.txt", "hd"}, {"cdonly.txt", "cd"}, {"tut.txt", "tut"}};
    for (auto& c : cases) {
        FILE* f = FileManager::open(c.name, "rb");
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(readAll(f), c.contents) << c.name;
        FileManager::close(f);
    }
}

TEST_F(FileManagerTest, BackslashNamesOpenAndCaseBlindPassMatchesEveryComponent)
{
    // Folder and file names are both in mixed case, so a match needs the case-blind pass to work
    // on each path component and not just on the last.
    writeHd("Music/Intro.wve", "movie");
    writeHd("data/hues.mul", "hues");
    FileManager::startup();
    struct Case {
        const char* name;
        const char* contents;
    } cases[] = {{"music\\intro.WVE", "movie"}, {"DATA/Hues.MUL", "hues"}, {"Music\\Intro.wve", "movie"}};
    for (auto& c : cases) {
        FILE* f = FileManager::open(c.name, "rb");
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(readAll(f), c.contents) << c.name;
        FileManager::close(f);
    }
    EXPECT_TRUE(reports.contains(Level::Warning, "FileManager::open ('fuzzy find'): looking for 'music\\intro.WVE'"));
    // The entry records the name as spelled on disk, with forward slashes, and not as the caller
    // asked for it.
    EXPECT_EQ(FileManager::openFileInfo(0).actualName, hdDir() + "Music/Intro.wve");
    EXPECT_EQ(FileManager::openFileInfo(1).actualName, hdDir() + "data/hues.mul");
    EXPECT_EQ(FileManager::numOpenFiles(), 2); // the third name shares the first entry
}

TEST_F(FileManagerTest, MissingFileWarnsAndGivesNull)
{
    FileManager::startup();
    EXPECT_EQ(FileManager::open("nothere.mul", "rb"), nullptr);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::open: failed to open 'nothere.mul' with given mode 'rb' on "
                                            "any of paths in searchPaths, even by ignoring case.\n"));
    // A failed open must leave no entry behind, or misses would use up the table.
    EXPECT_EQ(FileManager::numOpenFiles(), 0);
}

TEST_F(FileManagerTest, FindPathNamesTheFileOpenWouldReadAndLeavesItClosed)
{
    writeHd("both.txt", "hd");
    writeCd("both.txt", "cd");
    writeCd("Data/Keys.CFG", "k");
    FileManager::startup();
    struct Case {
        const char* name;
        // The CD search path is stored with a trailing backslash, yet the result has a slash there
        // because joining the parts converts it. A name that is not found gives an empty string.
        std::string path;
    } cases[] = {{"both.txt", hdDir() + "both.txt"},
                 {"data\\keys.cfg", cdRoot() + "client/Data/Keys.CFG"},
                 {"nothere.dat", ""}};
    for (auto& c : cases)
        EXPECT_EQ(FileManager::findPath(c.name), c.path) << c.name;
    // Looking up a path enters the file in the table just as opening does; the two names found
    // hold entries, the missing one does not.
    ASSERT_EQ(FileManager::numOpenFiles(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(FileManager::openFileInfo(i).open) << i;
}

TEST_F(FileManagerTest, ReopeningAKnownNameClosesTheFirstStreamAndReusesTheEntry)
{
    writeHd("ks.cfg", "x");
    FileManager::startup();
    FILE* a = FileManager::open("ks.cfg", "rb");
    ASSERT_NE(a, nullptr);
    // From here on the first stream is closed, so a must not be read or closed again.
    FILE* b = FileManager::open("KS.CFG", "rb"); // names differing in case share one entry
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::open: file 'KS.CFG' currently open. closing.\n"));
    ASSERT_EQ(FileManager::numOpenFiles(), 1);
    EXPECT_EQ(FileManager::openFileInfo(0).timesOpened, 2);
    EXPECT_TRUE(FileManager::openFileInfo(0).open);
    FileManager::close(b);
    EXPECT_FALSE(FileManager::openFileInfo(0).open);
}

TEST_F(FileManagerTest, ReopenAfterTheFileVanishedForgetsItAndSearchesAgain)
{
    std::string path = writeHd("gone.txt", "x");
    FileManager::startup();
    // Opening and closing once leaves a closed entry that remembers where the file was. The next
    // open tries that place, drops the entry when the file is gone, and searches all paths afresh.
    FileManager::close(FileManager::open("gone.txt", "rb"));
    std::filesystem::remove(path);
    EXPECT_EQ(FileManager::open("gone.txt", "rb"), nullptr);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::open: file 'gone.txt' is gone from '" + path +
                                                "'; searching again.\n"));
    EXPECT_EQ(FileManager::numOpenFiles(), 0);

    // Written again (a save), it is found and entered anew.
    FILE* w = FileManager::open("gone.txt", "wb");
    ASSERT_NE(w, nullptr);
    // Opening for writing creates the file on the first search path, which is where the removed
    // one had been.
    EXPECT_EQ(std::string(FileManager::actualName(w)), path);
    FileManager::close(w);
    ASSERT_EQ(FileManager::numOpenFiles(), 1);
    // The count starts again at 1 because the old entry was dropped, not reused.
    EXPECT_EQ(FileManager::openFileInfo(0).timesOpened, 1);

    // Removed again, with a copy on the CD: the search finds that one.
    const std::string cdCopy = writeCd("gone.txt", "cd");
    // The entry still points at the hard disk copy, so this covers a stale entry whose new search
    // succeeds on a later path.
    std::filesystem::remove(path);
    FILE* r = FileManager::open("gone.txt", "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(readAll(r), "cd");
    EXPECT_EQ(std::string(FileManager::actualName(r)), cdCopy);
    FileManager::close(r);

    // A whole folder removed, opened by its path.
    const std::string deep = writeHd("char/macros.txt", "m");
    FileManager::close(FileManager::openAbsolute(deep.c_str(), "rb"));
    std::filesystem::remove_all(hdDir() + "char");
    EXPECT_EQ(FileManager::openAbsolute(deep.c_str(), "rb"), nullptr);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::openAbsolute: failed to open '" + deep + "'.\n"));
}

TEST_F(FileManagerTest, TenSearchPathsFitTheEleventhIsFatal)
{
    FileManager::startup();
    // Startup supplies four paths, so this adds p4/ to p9/. The names must differ, since a
    // repeated path is not added and the loop would never end.
    while (FileManager::numSearchPaths() < FileManager::MAX_SEARCH_PATHS)
        FileManager::addSearchPath(("p" + std::to_string(FileManager::numSearchPaths()) + "/").c_str());
    EXPECT_EQ(FileManager::numSearchPaths(), 10);
    EXPECT_EXIT(FileManager::addSearchPath("p/"), ::testing::ExitedWithCode(1), "numSearchPaths >= MAX_SEARCH_PATHS");
    // The list is already full here, yet the length message is the one expected: length is checked
    // before the count.
    EXPECT_EXIT(FileManager::addSearchPath(std::string(512, 'x').c_str()), ::testing::ExitedWithCode(1),
                "strlen\\(new_path\\) >= SearchPathInfo::MAX_PATH_LENGTH");
}

TEST_F(FileManagerTest, APathListedAlreadyIsNotAddedAgain)
{
    FileManager::startup();
    const int held = FileManager::numSearchPaths();
    // Thirty additions would overrun the ten places if repeats were stored.
    for (int i = 0; i < 3 * FileManager::MAX_SEARCH_PATHS; ++i)
        FileManager::addSearchPath("/extra/");
    FileManager::addSearchPath(hdDir().c_str());
    ASSERT_EQ(FileManager::numSearchPaths(), held + 1);
    EXPECT_EQ(FileManager::searchPath(held), "/extra/");
    // Paths are compared whole, so one that merely begins with a listed path is still new.
    FileManager::addSearchPath("/extra/again/");
    EXPECT_EQ(FileManager::searchPath(held + 1), "/extra/again/");
}

TEST_F(FileManagerTest, AThousandFilesFitTheNextDistinctNameIsFatal)
{
    // The inclusive bound writes 1001 files. The last one exists on disk, so the failure below
    // comes from the full table and not from a missing file.
    for (int i = 0; i <= FileManager::MAX_OPEN_FILES; ++i)
        writeHd("many/" + std::to_string(i), "");
    FileManager::startup();
    reports.stop(); // thousands of traces
    for (int i = 0; i < FileManager::MAX_OPEN_FILES; ++i) {
        FILE* f = FileManager::open(("many/" + std::to_string(i)).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        FileManager::close(f);
    }
    EXPECT_EQ(FileManager::numOpenFiles(), 1000);
    FileManager::close(FileManager::open("many/0", "rb")); // a known name still opens
    EXPECT_EXIT(FileManager::open("many/1000", "rb"), ::testing::ExitedWithCode(1),
                "numOpenFiles >= MAX_OPEN_FILES");
}

TEST_F(FileManagerTest, LoadReadsWholeFilesAndRefusesWhatDoesNotFit)
{
    writeHd("five.bin", "12345");
    writeHd("empty.bin", "");
    FileManager::startup();

    std::vector<uint8_t> owned = FileManager::load("five.bin");
    EXPECT_EQ(std::string(owned.begin(), owned.end()), "12345");

    char exact[5];
    // The buffer form returns the number of bytes loaded; a file exactly as large as the buffer
    // fits.
    EXPECT_EQ(FileManager::load("five.bin", exact, sizeof exact), 5);
    EXPECT_EQ(std::string(exact, 5), "12345");

    // Five bytes do not fit in four. The load returns 0 without a partial copy, so the buffer
    // keeps its old contents, and the file is closed again.
    char small[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(FileManager::load("five.bin", small, sizeof small), 0);
    EXPECT_EQ(std::string(small, 4), "abcd");
    EXPECT_FALSE(FileManager::openFileInfo(0).open);

    // An empty file counts as a failed load, with an error and a warning, and its stream is closed
    // on that way out too.
    EXPECT_TRUE(FileManager::load("empty.bin").empty());
    EXPECT_TRUE(reports.saw(Level::Error, "FileManager::load: len=0.\n"));
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::load: failed to load 'empty.bin'.\n"));
    EXPECT_FALSE(FileManager::openFileInfo(1).open);

    EXPECT_EQ(FileManager::load("absent.bin", exact, sizeof exact), 0);
    // The two loads that succeeded took one read each.
    EXPECT_EQ(FileManager::openFileInfo(0).reads, 2); // the refused load read nothing
}

TEST_F(FileManagerTest, ReadCountsAndWarnsOnShortReads)
{
    writeHd("r.bin", "abc");
    FileManager::startup();
    FILE* f = FileManager::open("r.bin", "rb");
    char buf[8];
    EXPECT_EQ(FileManager::read(buf, 1, 2, f), 2u);
    // Only one of the three bytes is left. The call returns what it got and warns, and the short
    // read is counted like a full one.
    EXPECT_EQ(FileManager::read(buf, 1, 8, f), 1u);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::read: items_read(1) != count(8)\n"));
    EXPECT_EQ(FileManager::openFileInfo(0).reads, 2);
    EXPECT_EQ(FileManager::seek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(FileManager::read(buf, 1, 3, f), 3u);
    FileManager::close(f);
}

TEST_F(FileManagerTest, UnknownStreamsAreRefused)
{
    FileManager::startup();
    // Opened with std::fopen behind the manager's back, so the stream has no table entry. Closing
    // it through the manager only warns and leaves it open, while seeking in it is fatal.
    std::string path = tmp.write("loose.txt", "loose");
    FILE* loose = std::fopen(path.c_str(), "rb");
    ASSERT_NE(loose, nullptr);
    FileManager::close(loose);
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::close: trying to close unopened or unknown file!\n"));
    char c;
    EXPECT_EQ(std::fread(&c, 1, 1, loose), 1u); // still open
    EXPECT_EXIT(FileManager::seek(loose, 0, SEEK_SET), ::testing::ExitedWithCode(1),
                "trying to seek into unopened or unknown file");
    std::fclose(loose);
    // There is nothing to check afterwards; a null stream just has to be tolerated.
    FileManager::close(nullptr);
}

TEST_F(FileManagerTest, OpenAbsoluteUsesThePathAsGiven)
{
    // This folder lies beside the install folders, so a search could not reach it. Both names in
    // the entry are the full path as given.
    std::string path = tmp.write("elsewhere/f.txt", "abs");
    FileManager::startup();
    FILE* f = FileManager::openAbsolute(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "abs");
    FileManager::close(f);
    EXPECT_EQ(FileManager::openFileInfo(0).givenName, path);
    EXPECT_EQ(FileManager::openFileInfo(0).actualName, path);
    EXPECT_EQ(FileManager::openAbsolute("f.txt", "rb"), nullptr); // no search paths
    EXPECT_TRUE(reports.saw(Level::Warning, "FileManager::openAbsolute: failed to open 'f.txt'.\n"));
}

TEST_F(FileManagerTest, EntryPointsStartTheManagerOnDemand)
{
    // No startup call comes first, on purpose: open has to start the manager itself and warn that
    // it did.
    writeHd("a.txt", "a");
    FILE* f = FileManager::open("a.txt", "rb");
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(reports.saw(
        Level::Warning, "FileManager::open: had to startup FileManager. KS startup code needs to be re-designed!\n"));
    EXPECT_TRUE(FileManager::isStarted());
    FileManager::close(f);
    FileManager::shutdown();
    EXPECT_FALSE(FileManager::isStarted());
    EXPECT_EQ(FileManager::numOpenFiles(), 0);
    // The HD path can be asked for after a shutdown as well.
    EXPECT_STREQ(FileManager::getHDPath(), hdDir().c_str());
}

TEST_F(FileManagerTest, ShutdownReportsTheTable)
{
    writeHd("t.txt", "t");
    FileManager::startup();
    FileManager::close(FileManager::open("t.txt", "rb"));
    FileManager::shutdown();
    char line[2048];
    // The expected row is built with the report's column widths because the path is known only at
    // run time. It shows a closed entry that was opened once and never read through the manager.
    std::snprintf(line, sizeof line, "   no %11d %12d %8d %20s %s\n", 1, 1, 0, "t.txt", (hdDir() + "t.txt").c_str());
    EXPECT_TRUE(reports.saw(Level::Trace, line));
    EXPECT_TRUE(reports.saw(Level::Trace, "FileManager::shutdown: stopped.\n"));
}

TEST_F(FileManagerTest, ReplaceContentsSwapsWholeFilesAndKeepsTheOldOneOnFailure)
{
    std::string path = writeHd("ks.cfg", "old\r\n");
    FileManager::startup();
    EXPECT_EQ(FileManager::replaceContents("ks.cfg", "new\r\n", 5), FileManager::ReplaceResult::Replaced);
    EXPECT_EQ(ReadText(path), "new\r\n");

    // Makes the last step, the rename over the target, fail after the new contents were written
    // elsewhere. The old file must then survive whole.
    FileManager::setRenameForTesting([](const char*, const char*) { return -1; });
    EXPECT_EQ(FileManager::replaceContents("ks.cfg", "broken", 6), FileManager::ReplaceResult::NotReplaced);
    EXPECT_EQ(ReadText(path), "new\r\n");
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.path() / "hd"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u); // no temporary left behind
    // A null pointer brings the real rename back; the replacement below depends on it.
    FileManager::setRenameForTesting(nullptr);

    // A file that does not exist yet is created on the first search path.
    EXPECT_EQ(FileManager::replaceContents("fresh.txt", "f", 1), FileManager::ReplaceResult::Replaced);
    EXPECT_EQ(ReadText(hdDir() + "fresh.txt"), "f");
    // A file that cannot be made is the caller's to report (it may try another).
    kstest::ReportCapture report;
    // The parent folder is missing, which gives a result distinct from a failed rename.
    EXPECT_EQ(FileManager::replaceContents("no/such/dir.txt", "f", 1), FileManager::ReplaceResult::CannotCreate);
    EXPECT_EQ(report.errors(), std::vector<std::string>{});
}

TEST_F(FileManagerTest, MemoryFilesStandInForTheDiskWhileSet)
{
    std::string path = writeHd("ks.cfg", "on disk");
    FileManager::startup();
    FileManager::MemoryFiles files{{"KS.cfg", {'m', 'e', 'm'}}, {"empty.txt", {}}};
    // The manager keeps working on this map through the pointer, so the map must outlive its use
    // and be unset before it goes out of scope.
    FileManager::useMemoryFilesForTesting(&files);

    FILE* f = FileManager::open("ks.cfg", "r"); // names compare without regard to case
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(FileManager::actualName(f)), "KS.cfg");
    EXPECT_EQ(readAll(f), "mem");
    FileManager::close(f);
    EXPECT_EQ(FileManager::load("empty.txt"), std::vector<uint8_t>{});
    EXPECT_EQ(FileManager::load("KS.CFG"), (std::vector<uint8_t>{'m', 'e', 'm'}));
    EXPECT_EQ(FileManager::open("missing.txt", "rb"), nullptr);
    EXPECT_EQ(FileManager::openAbsolute(path.c_str(), "rb"), nullptr); // the disk is out of reach

    // Writing streams replace their entry when closed; appending keeps it.
    f = FileManager::open("out.txt", "wb");
    ASSERT_NE(f, nullptr);
    FileManager::write("ab", 1, 2, f);
    // Written bytes stay with the stream; the entry appears only at close.
    EXPECT_EQ(files.count("out.txt"), 0u);
    FileManager::close(f);
    f = FileManager::open("OUT.txt", "ab");
    FileManager::write("c", 1, 1, f);
    FileManager::close(f);
    EXPECT_EQ(files["out.txt"], (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(FileManager::replaceContents("ks.cfg", "new", 3), FileManager::ReplaceResult::Replaced);
    EXPECT_EQ(files["KS.cfg"], (std::vector<uint8_t>{'n', 'e', 'w'}));
    // The entries are KS.cfg, empty.txt and out.txt. Failed opens, the append under another
    // spelling and the replacement added none.
    EXPECT_EQ(files.size(), 3u);

    // A stream still open when the table goes is closed into it.
    f = FileManager::open("late.txt", "w");
    FileManager::write("z", 1, 1, f);
    // Unsetting the table closes f as well, so the stream must not be used again; the variable is
    // reassigned below.
    FileManager::useMemoryFilesForTesting(nullptr);
    EXPECT_EQ(files["late.txt"], std::vector<uint8_t>{'z'});
    // The earlier replacement of ks.cfg changed only the map, not the real file of that name.
    EXPECT_EQ(ReadText(path), "on disk");
    f = FileManager::open("ks.cfg", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "on disk");
    FileManager::close(f);
}

} // namespace
