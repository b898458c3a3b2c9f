// The check the demo game test and the real-window test share: which report
// warnings name a file of the install that was missed.
#include "support/install_misses.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Runs sample report warnings through the filter that picks out missed install files, then checks
// that the warnings read from a report on disk pass through the same filter.
TEST(InstallFileFaults, NamesTheInstallsFilesAndLeavesThePlayersOwn)
{
    const struct {
        const char* text;
        // True where the filter must keep the warning. The file's extension does not settle it:
        // 'artidx.mul' counts but 'skillgrp.mul' does not, and their messages differ in the "on
        // any of paths in searchPaths" ending.
        bool fault;
    } cases[] = {
        {"FileManager::open: failed to open 'artidx.mul' with given mode 'rb' on any of paths in searchPaths.", true},
        {"CFileCache: entry 12 of 'gumpart.mul' lies beyond its end.", true},
        {"LanguageSection::load: cannot load from file 'options'.", true},
        {"MusicManager::PlaySong: no song 'music/town.mid'.", true},
        {"FileManager::open: failed to open 'Desktop/demo/Demo Shard/Aldric/ks.cfg' with given mode 'rb'.", false},
        {"FileManager::open: failed to open 'skillgrp.mul' with given mode 'rb'.", false},
        {"FileManager::open: failed to open 'ignore.lst' with given mode 'rb'.", false},
        {"FileManager::open: failed to open 'ksobscene.lst' with given mode 'rb'.", false},
        {"FileManager::read: items_read(548) != count(1122304)", false},
    };
    for (const auto& c : cases) {
        // Each text goes in alone, so the result holds one entry or none and a failure points to
        // its own case.
        const auto faults = kstest::InstallFileFaults({c.text});
        EXPECT_EQ(faults.size(), c.fault ? 1u : 0u) << c.text;
    }
}

TEST(InstallFileFaults, ReadsTheWarningsOfAReportFile)
{
    kstest::TempDir dir;
    const std::string path = dir.write("KSReport0.log",
                                       "KSReport::message: KSReport: started.\n"
                                       "KSReport::warning: FileManager::open: failed to open 'hues.mul' with given "
                                       "mode 'rb' on any of paths in searchPaths.\n"
                                       "KSReport::error: FileManager::setCDPath: CDPath not set\n");
    const auto warnings = kstest::ReportFileWarnings(path);
    // Of the three levels written above, just the warning may come back. Without this check, two
    // empty lists would satisfy the comparison below.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(kstest::InstallFileFaults(warnings), warnings);
}

} // namespace
