/*
 * Exercises a name-and-value store kept in a text file, from escaping and parsing to the path
 * chosen from the environment. The tests save through one store and read back through a second one
 * or as raw bytes, so a mistake shared by writing and reading still shows. Where a test starts
 * from an existing file, Load comes first, because Save writes back what the store holds,
 * including lines it could not parse. The last test points the environment at temporary paths
 * before using the free read and write functions.
 */
#include "os/settings.h"

#include "support/temp_dir.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(SettingsStore, RoundTripKeepsBinaryValuesAndOrder)
{
    kstest::TempDir dir;
    std::string path = dir.file("sub/dir/settings");
    std::string binary;
    // The value holds all 256 byte values, among them NUL, line feed and backslash, which would
    // break a file of one line per value if written raw. The counter is an int because an 8-bit
    // one would wrap at 255 and never end the loop.
    for (int b = 0; b < 256; ++b)
        binary += static_cast<char>(b);
    {
        os::SettingsStore s(path);
        ASSERT_TRUE(s.Load()); // missing file: empty store
        EXPECT_EQ(s.size(), 0u);
        ASSERT_TRUE(s.Set("ExePath", "/opt/ks/client.exe"));
        // The first equals sign ends the name, so the later one belongs to the value, and the
        // trailing space must not be trimmed.
        ASSERT_TRUE(s.Set("InstCDPath", "C:\\data\\ with = and spaces "));
        ASSERT_TRUE(s.Set("HWProfile", binary));
        ASSERT_TRUE(s.Set("Empty", ""));
        ASSERT_TRUE(s.Save());
    }
    os::SettingsStore r(path);
    ASSERT_TRUE(r.Load());
    EXPECT_EQ(r.skippedLines(), 0);
    EXPECT_EQ(r.Get("exepath"), "/opt/ks/client.exe"); // names ignore case
    EXPECT_EQ(r.Get("InstCDPath"), "C:\\data\\ with = and spaces ");
    EXPECT_EQ(r.Get("HWProfile"), binary);
    EXPECT_EQ(r.Get("Empty"), "");
    EXPECT_FALSE(r.Get("Missing").has_value());

    // The file is one line per value, nothing else in the directory.
    std::vector<uint8_t> bytes = kstest::ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    // Finding the text at position 0 makes this a prefix test. Backslashes are doubled and byte 0
    // becomes \x00, while spaces and equals signs stay as they are.
    EXPECT_EQ(text.rfind("ExePath=/opt/ks/client.exe\nInstCDPath=C:\\\\data\\\\ with = and spaces \nHWProfile=\\x00", 0), 0u)
        << text;
    // One directory entry means that Save left no temporary or backup file beside the settings.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("sub/dir")), {}), 1);

    // Rewriting an existing value keeps its place; two saves give the same bytes.
    ASSERT_TRUE(r.Set("EXEPATH", "/new"));
    ASSERT_TRUE(r.Save());
    std::vector<uint8_t> first = kstest::ReadFileBytes(path);
    ASSERT_TRUE(r.Save());
    EXPECT_EQ(kstest::ReadFileBytes(path), first);
    std::string after(first.begin(), first.end());
    // The line keeps the spelling ExePath although Set was given EXEPATH.
    EXPECT_EQ(after.rfind("ExePath=/new\n", 0), 0u);
}

TEST(SettingsStore, MalformedLinesAreSkipped)
{
    kstest::TempDir dir;
    // Good and Last are the two values that load. The five others fail for a missing equals sign,
    // an empty name, an unknown escape, a \x with one digit and a space in the name. The carriage
    // return after Good=1 is dropped, and Last needs no newline at the end of the file.
    std::string path = dir.write("settings", std::string("Good=1\r\nno equals sign\n=novalue\nBad=\\q\nHalf=\\x4\n"
                                                         "Bad Name=2\nLast=\\x41\\\\"));
    os::SettingsStore s(path);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.Get("Good"), "1");
    EXPECT_EQ(s.Get("Last"), "A\\");
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.skippedLines(), 5);
}

TEST(SettingsStore, SavingKeepsTheLinesItDoesNotOwnWhereTheyStood)
{
    kstest::TempDir dir;
    const std::string path = dir.write("settings", "# my install\nExePath=/opt/ks/client.exe\n\n"
                                                   "no equals sign\nBad=\\q\r\nDrop=1\nLast=2\n; end");
    os::SettingsStore s(path);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.size(), 3u);
    ASSERT_TRUE(s.Set("ExePath", "/new"));
    ASSERT_TRUE(s.Remove("Drop"));
    ASSERT_TRUE(s.Set("Added", "x"));
    ASSERT_TRUE(s.Save());
    const auto bytes = kstest::ReadFileBytes(path);
    // Drop's line is gone, Added goes to the end, and the unparsed lines stay in place. Line ends
    // are made uniform: the bad line loses its carriage return and the last comment gains a
    // newline.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# my install\nExePath=/new\n\nno equals sign\nBad=\\q\n"
                                                       "Last=2\n; end\nAdded=x\n");

    // Loaded again, the store holds the same: nothing doubles.
    os::SettingsStore again(path);
    ASSERT_TRUE(again.Load());
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(kstest::ReadFileBytes(path), bytes);
}

TEST(SettingsStore, InvalidNamesAreRefused)
{
    for (const char* name : {"", "a=b", "a b", "back\\slash", "tab\tname", "\x80"})
        EXPECT_FALSE(os::SettingsStore::ValidName(name)) << name;
    EXPECT_FALSE(os::SettingsStore::ValidName(std::string(256, 'a')));
    EXPECT_TRUE(os::SettingsStore::ValidName(std::string(255, 'a')));
    os::SettingsStore s("/nonexistent/never");
    // Set refuses the name without storing anything, and the path is never opened because neither
    // Load nor Save is called.
    EXPECT_FALSE(s.Set("a=b", "x"));
    EXPECT_EQ(s.size(), 0u);
}

TEST(SettingsStore, FailedSaveLeavesOldFile)
{
    kstest::TempDir dir;
    std::string path = dir.file("ro/settings");
    os::SettingsStore s(path);
    ASSERT_TRUE(s.Set("ExePath", "old"));
    ASSERT_TRUE(s.Save());
    // Without write permission on the directory, no file can be created or renamed in it, although
    // the settings file itself could still be opened for writing.
    std::filesystem::permissions(dir.file("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_TRUE(s.Set("ExePath", "new"));
    bool saved = s.Save(); // root ignores the permission, others fail
    // Permissions come back before any assertion can leave the test, so the temporary directory
    // can be emptied afterwards.
    std::filesystem::permissions(dir.file("ro"), std::filesystem::perms::owner_all);
    os::SettingsStore r(path);
    ASSERT_TRUE(r.Load());
    EXPECT_EQ(r.Get("ExePath"), saved ? "new" : "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("ro")), {}), 1);
}

TEST(SettingsStore, DefaultPathFollowsEnvironment)
{
    kstest::TempDir dir;
    std::string file = dir.file("chosen.txt");
    kstest::ScopedEnv settingsFile("KS_SETTINGS_FILE", file);
    kstest::ScopedEnv configHome("XDG_CONFIG_HOME");
    kstest::ScopedEnv home("HOME");
    // KS_SETTINGS_FILE names the file itself and wins over the others. The two later variables
    // name base folders, to which the rest of the path is added.
    EXPECT_EQ(os::SettingsStore::DefaultPath(), file);
    EXPECT_TRUE(os::WriteSetting("HWProfile", std::string("\x01\x02", 2)));
    EXPECT_EQ(os::ReadSetting("hwprofile"), std::string("\x01\x02", 2));
    settingsFile.Set(nullptr);

    configHome.Set("/cfg");
    EXPECT_EQ(os::SettingsStore::DefaultPath(), "/cfg/kestrava/settings");
    configHome.Set(nullptr);
    home.Set("/home/p");
    EXPECT_EQ(os::SettingsStore::DefaultPath(), "/home/p/.config/kestrava/settings");
}

} // namespace
