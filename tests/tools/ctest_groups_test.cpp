// The CTest groups (tests/ctest_groups.cmake) read from the listings of small
// fake test programs: every listed test is run by exactly one group.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Group {
    std::string name;
    std::vector<std::string> command;
};

class CTestGroupsTest : public ::testing::Test {
protected:
    // The groups made for a program that prints `listing` and exits with
    // `status`, in a CTest run whose KS_CTEST_LABEL is `label` (unset when empty).
    std::vector<Group> groupsFor(const std::string& listing, int status = 0, bool built = true,
                                 const std::string& label = "") const
    {
        const std::string bin = (tmp.path() / "program").string();
        if (built) {
            tmp.write("listing.txt", listing);
            tmp.write("program", "#!/bin/sh\ncat '" + (tmp.path() / "listing.txt").string() + "'\nexit " +
                                     std::to_string(status) + "\n");
            ::chmod(bin.c_str(), 0755);
        } else {
            std::filesystem::remove(bin);
        }
        // add_test is recorded instead of declared: the script runs as CTest
        // would include it, with the test commands written to a file.
        const std::string out = (tmp.path() / "tests.txt").string();
        tmp.write("tests.txt", "");
        tmp.write("drive.cmake", "function(add_test name)\n"
                                 "    file(APPEND [==[" + out + "]==] \"${name}|${ARGN}\\n\")\n"
                                 "endfunction()\n"
                                 "function(set_tests_properties)\nendfunction()\n"
                                 "set(KS_BIN [==[" + bin + "]==])\n"
                                 "set(KS_NAME fake)\nset(KS_PREFIX \"f: \")\nset(KS_LABELS unit)\n"
                                 "set(KS_GROUP 10)\nset(KS_TIMEOUT 60)\n"
                                 "set(KS_SUITE_GROUPS [==[" + suiteGroups + "]==])\n"
                                 "include([==[" KS_SOURCE_DIR "/tests/ctest_groups.cmake]==])\n");
        const std::string env = label.empty() ? "env -u KS_CTEST_LABEL" : "env KS_CTEST_LABEL=" + label;
        const std::string command = env + " cmake -P '" + (tmp.path() / "drive.cmake").string() + "' >/dev/null 2>&1";
        const int rc = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
        std::vector<Group> groups;
        const std::vector<uint8_t> bytes = kstest::ReadFileBytes(out);
        std::istringstream lines(std::string(bytes.begin(), bytes.end()));
        for (std::string line; std::getline(lines, line);) {
            Group g;
            const size_t bar = line.find('|');
            g.name = line.substr(0, bar);
            std::istringstream args(line.substr(bar + 1));
            for (std::string a; std::getline(args, a, ';');)
                g.command.push_back(a);
            groups.push_back(g);
        }
        return groups;
    }

    // How many groups run each test of `tests` (a "Suite.*" filter runs every
    // test of its suite).
    static std::map<std::string, int> runs(const std::vector<Group>& groups, const std::vector<std::string>& tests)
    {
        std::map<std::string, int> count;
        for (const std::string& t : tests)
            count[t] = 0;
        const std::string key = "--gtest_filter=";
        for (const Group& g : groups) {
            if (g.command.size() != 2 || g.command[1].rfind(key, 0) != 0)
                continue;
            std::istringstream filter(g.command[1].substr(key.size()));
            for (std::string f; std::getline(filter, f, ':');) {
                const bool wild = f.size() > 2 && f.ends_with(".*");
                for (const std::string& t : tests)
                    if (wild ? t.rfind(f.substr(0, f.size() - 1), 0) == 0 : t == f)
                        ++count[t];
            }
        }
        return count;
    }

    kstest::TempDir tmp;
    std::string suiteGroups; // KS_SUITE_GROUPS of the run
};

TEST_F(CTestGroupsTest, EveryListedTestRunsInExactlyOneGroup)
{
    std::string listing = "Short.\n  A\n  B\nLong.\n";
    std::vector<std::string> tests = {"Short.A", "Short.B"};
    for (int i = 1; i <= 23; ++i) {
        listing += "  T" + std::to_string(i) + "\n";
        tests.push_back("Long.T" + std::to_string(i));
    }
    listing += "Values/Param.\n  Case/0  # GetParam() = 1\n  Case/1  # GetParam() = 2\n";
    tests.push_back("Values/Param.Case/0");
    tests.push_back("Values/Param.Case/1");

    // A suite of its own part size is cut by it; the others by KS_GROUP.
    const struct {
        const char* suiteGroups;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"f: Short", "f: Long (1/3)", "f: Long (2/3)", "f: Long (3/3)", "f: Values/Param"}},
        {"Long=12", {"f: Short", "f: Long (1/2)", "f: Long (2/2)", "f: Values/Param"}},
        {"Other=1;Long=30", {"f: Short", "f: Long", "f: Values/Param"}},
        {"Short=1", {"f: Short (1/2)", "f: Short (2/2)", "f: Long (1/3)", "f: Long (2/3)", "f: Long (3/3)",
                     "f: Values/Param"}},
    };
    for (const auto& c : cases) {
        suiteGroups = c.suiteGroups;
        const std::vector<Group> groups = groupsFor(listing);
        for (const auto& [test, n] : runs(groups, tests))
            EXPECT_EQ(n, 1) << test << " with " << c.suiteGroups;
        std::vector<std::string> names;
        for (const Group& g : groups)
            names.push_back(g.name);
        EXPECT_EQ(names, c.names) << c.suiteGroups;
    }
}

// The values a parameterised test prints in its comment are the listing's
// own text: a bracket, a backslash or a semicolon among them hides no test.
TEST_F(CTestGroupsTest, ValuesThatCMakeListsQuoteHideNoTest)
{
    std::string listing = "Flood.\n";
    std::vector<std::string> tests;
    const char* values[] = {"'['", "'\\\\'", "']'", "';'", "'\\x89'", "'w'"};
    int i = 0;
    for (const char* v : values) {
        for (int k = 0; k < 3; ++k, ++i) {
            listing += "  Holds/Id" + std::to_string(i) + "  # GetParam() = " + v + "\n";
            tests.push_back("Flood.Holds/Id" + std::to_string(i));
        }
    }
    const std::vector<Group> groups = groupsFor(listing);
    for (const auto& [test, n] : runs(groups, tests))
        EXPECT_EQ(n, 1) << test;
    EXPECT_EQ(groups.size(), 2u);
}

TEST_F(CTestGroupsTest, DisabledTestsAreLeftOutOfALongSuitesParts)
{
    std::string listing = "Long.\n";
    std::vector<std::string> tests;
    for (int i = 1; i <= 12; ++i) {
        listing += "  T" + std::to_string(i) + "\n";
        tests.push_back("Long.T" + std::to_string(i));
    }
    listing += "  DISABLED_Off\n";
    const std::vector<Group> groups = groupsFor(listing);
    for (const auto& [test, n] : runs(groups, tests))
        EXPECT_EQ(n, 1) << test;
    EXPECT_EQ(runs(groups, {"Long.DISABLED_Off"})["Long.DISABLED_Off"], 0);
    EXPECT_EQ(groups.size(), 2u);
}

TEST_F(CTestGroupsTest, AProgramThatCannotListOrIsNotBuiltIsAFailingTest)
{
    struct Case {
        const char* what;
        int status;
        bool built;
        const char* test;
    };
    for (const Case& c : {Case{"listing fails", 3, true, "fake_LIST_FAILED"},
                          Case{"not built", 0, false, "fake_NOT_BUILT"}}) {
        const std::vector<Group> groups = groupsFor("Short.\n  A\n", c.status, c.built);
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_EQ(groups[0].name, c.test) << c.what;
    }
}

// A run of one label's tests (the window tests') does not even start a
// program of another label, whose listing costs as much as a short test.
TEST_F(CTestGroupsTest, ARunOfAnotherLabelListsNoProgramOfThisOne)
{
    struct Case {
        const char* label;
        size_t groups;
    };
    for (const Case& c : {Case{"", 1}, Case{"unit", 1}, Case{"window", 0}}) {
        // A program that cannot list shows whether it was started at all.
        const std::vector<Group> groups = groupsFor("Short.\n  A\n", 3, true, c.label);
        EXPECT_EQ(groups.size(), c.groups) << "KS_CTEST_LABEL=" << c.label;
    }
    EXPECT_TRUE(groupsFor("", 0, false, "window").empty()) << "a program of another label is not looked for";
}

} // namespace
