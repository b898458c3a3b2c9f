/*
 * Runs the KSReport reporter, and beside it MemoryManager, PointerRegistry and MonochromeMonitor,
 * through their static interfaces. The ReportTest fixture gives each test its own directory and a
 * listener that stores what is reported in seen; the tests compare that record with the log files
 * the reporter leaves in the directory. A report travels from a level call such as error() to the
 * listener, and to the file as caption plus text. The reporter's state is static and outlives a
 * test, so it is reset both before and after each one. Tests of fatal() run in a child process,
 * because it ends the program.
 */
#include "core/memory.h"
#include "report/monochrome.h"
#include "report/report.h"

#include "os/exit_list.h"
#include "os/runtime_dir.h"

#include "support/report_capture.h"
#include "support/temp_cwd.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    KSReport::Level level;
    std::string caption, text;
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The startup lock lies under os::RuntimeDir(), and a held lock changes the instance
        // number. A directory per test keeps another running client or test from turning an
        // expected 0 into 1.
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        KSReport::resetForTesting();
        KSReport::setListener([this](KSReport::Level l, const char* c, const char* t) { seen.push_back({l, c, t}); });
    }
    void TearDown() override
    {
        // The listener captured this and writes into seen, so it has to be gone before the fixture
        // is destroyed.
        KSReport::setListener(nullptr);
        KSReport::setMessageBoxHook(nullptr);
        KSReport::resetForTesting();
    }
    bool saw(const std::string& text) const
    {
        // The whole text must match, its newline included; the caption is not looked at.
        for (auto& s : seen)
            if (s.text == text)
                return true;
        return false;
    }
    kstest::TempCwd dir;
    std::vector<Seen> seen;
};

TEST_F(ReportTest, FirstReportStartsTheReportAndWarns)
{
    // start() is left out on purpose: the report has to start the reporter by itself, and its own
    // text must come after the startup lines, hence seen.back() below.
    KSReport::message("hello %d\n", 5);
    EXPECT_TRUE(saw("KSReport: starting up...\n"));
    EXPECT_TRUE(saw("KSReport::outputText: had to call 'start'\n"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().text, "hello 5\n");
    EXPECT_EQ(seen.back().caption, "KSReport::message: ");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "KSReport0.log"));
}

TEST_F(ReportTest, LevelsCarryTheirCaptions)
{
    KSReport::start();
    // Drops what start() itself reported, so that indexes 0 to 3 are exactly the four calls below.
    seen.clear();
    KSReport::error("e\n");
    KSReport::warning("w\n");
    KSReport::message("m\n");
    KSReport::trace("t\n");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].caption, "KSReport::error: ");
    EXPECT_EQ(seen[1].caption, "KSReport::warning: ");
    EXPECT_EQ(seen[2].caption, "KSReport::message: ");
    EXPECT_EQ(seen[3].caption, "");
    EXPECT_EQ(seen[3].level, KSReport::Trace);
}

TEST_F(ReportTest, LongTextIsCutAt2047)
{
    KSReport::start();
    std::string big(5000, 'x');
    KSReport::error("%s", big.c_str());
    // 5000 characters go in and 2047 are kept, which with the terminator makes 2048 bytes.
    EXPECT_EQ(std::string(KSReport::lastText()).size(), 2047u);
}

TEST_F(ReportTest, OnlyFatalShowsTheBox)
{
    static int boxes = 0;
    // The hook lambda captures nothing and so can only count in a static, which keeps its value if
    // the test is repeated in one process.
    boxes = 0;
    KSReport::setMessageBoxHook([](const char*, const char*) { ++boxes; });
    KSReport::start();
    KSReport::error("e\n");
    KSReport::warning("w\n");
    EXPECT_EQ(boxes, 0);
}

TEST_F(ReportTest, SecondInstanceWhileLockHeld)
{
    // Holding the startup lock before start() stands in for a first client that is already
    // running. The number moves from 0 to 1, and the file name follows it.
    os::LockFile other;
    ASSERT_EQ(other.TryExclusive(os::RuntimeDir() + "/KSReport-startup.lock"), os::LockFile::Result::Acquired);
    KSReport::start();
    EXPECT_EQ(KSReport::getInstanceNumber(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "KSReport1.log")); // the first client's report is left alone
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "KSReport0.log"));
}

TEST_F(ReportTest, FirstInstanceIsZero)
{
    KSReport::start();
    EXPECT_EQ(KSReport::getInstanceNumber(), 0);
}

TEST_F(ReportTest, ReportAfterStopOpensErrataOnce)
{
    KSReport::start();
    KSReport::stop();
    KSReport::message("late\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "KSErrata0.log"));
    // The first late report has opened the errata file; with the record emptied, the check shows
    // that the second one does not go through the start again.
    seen.clear();
    KSReport::message("later\n");
    EXPECT_FALSE(saw("KSReport::outputText: had to call 'start'\n"));
}

TEST_F(ReportTest, FileHoldsTheReports)
{
    KSReport::start();
    KSReport::error("disk %s\n", "full");
    KSReport::stop();
    FILE* f = std::fopen("KSReport0.log", "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    bool found = false;
    // fgets keeps the newline, so the comparison covers caption, formatted text and line end as
    // one line.
    while (std::fgets(line, sizeof line, f))
        found |= std::string(line) == "KSReport::error: disk full\n";
    std::fclose(f);
    EXPECT_TRUE(found);
}

// A server that makes the client report without end fills the file up to
// its bound and no further; the last line says what was left out, and the
// listener still hears every report.
TEST_F(ReportTest, TheFileStopsAtItsBoundAndItsLastLineCountsWhatWasLeftOut)
{
    KSReport::start();
    // 1999 characters and the newline make 2000, and the 19 characters of the caption bring each
    // line in the file to 2019 bytes. Dividing the bound by 2000 and adding 100 lines is therefore
    // sure to overrun it.
    const std::string text(1999, 'x');
    const long long lines = KSReport::kFileBytes / 2000 + 100;
    for (long long i = 0; i < lines; ++i)
        KSReport::warning("%s\n", text.c_str());
    const size_t heard = seen.size();
    KSReport::stop();
    std::error_code ec;
    const auto size = std::filesystem::file_size("KSReport0.log", ec);
    ASSERT_FALSE(ec);
    EXPECT_LE(static_cast<long long>(size), KSReport::kFileBytes);
    // Reports are left out whole, not cut, so the file may end a little short of the bound, but by
    // less than 8192 bytes.
    EXPECT_GT(static_cast<long long>(size), KSReport::kFileBytes - 8192);
    // At least, not exactly: the listener also heard the startup lines and the notice about the
    // bound.
    EXPECT_GE(heard, static_cast<size_t>(lines));

    FILE* f = std::fopen("KSReport0.log", "r");
    ASSERT_NE(f, nullptr);
    // Larger than the longest line of 2019 bytes, so each fgets call returns one whole line.
    std::vector<char> line(4096);
    std::string last, notice;
    long long kept = 0;
    while (std::fgets(line.data(), static_cast<int>(line.size()), f)) {
        last = line.data();
        // A kept warning is recognised by its length alone, 1999 + 1 + 19 = 2019; the reporter's
        // own lines are shorter.
        kept += last.size() == text.size() + 1 + std::strlen("KSReport::warning: ") ? 1 : 0;
        if (last.find("has reached its bound") != std::string::npos)
            notice = last;
    }
    std::fclose(f);
    EXPECT_FALSE(notice.empty());
    // Every report after the first left out is counted, the stop's own among them.
    const long long left = lines - kept + 1;
    // With 1000 lines sent and 900 kept, left is 100 + 1 = 101. The bytes are 100 * 2019 for the
    // warnings plus 41 for the stopping line, 201941 in all.
    EXPECT_EQ(last, "KSReport::warning: KSReport: " + std::to_string(left) + " lines (" +
                        std::to_string((lines - kept) * (text.size() + 1 + std::strlen("KSReport::warning: ")) +
                                       std::strlen("KSReport::message: KSReport: stopping...\n")) +
                        " bytes) were left out of this file.\n");
}

TEST_F(ReportTest, TheFileIsNotHandedToStartedPrograms)
{
    KSReport::start();
    // The links in /proc/self/fd name the resolved path, so a symbolic link in the temporary
    // directory's path would otherwise keep the strings from matching.
    const std::string log = std::filesystem::canonical(dir.path() / "KSReport0.log").string();
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code a link that cannot be read gives an empty path, which is passed over,
        // instead of throwing.
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec).string() != log)
            continue;
        ++found;
        const int fd = std::stoi(e.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    // Without this count the test would also pass when no descriptor matched and the flag was
    // never looked at.
    EXPECT_EQ(found, 1);
    KSReport::stop();
}

TEST_F(ReportTest, AClosedFileTakesNoMoreTextAndTheListenerStillHearsIt)
{
    KSReport::start();
    KSReport::error("kept\n");
    // Closes the file without stop(), so the next report meets a reporter that is started but has
    // nothing to write to.
    KSReport::closeFileForTesting();
    seen.clear();
    KSReport::error("dropped\n");
    EXPECT_TRUE(saw("dropped\n"));
    EXPECT_FALSE(saw("KSReport::outputText: had to call 'start'\n")); // still started
    FILE* f = std::fopen("KSReport0.log", "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        text += line;
    std::fclose(f);
    EXPECT_NE(text.find("KSReport::error: kept\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

void fatalWithBox()
{
    // The hook takes the text first and the caption second. It prints to stderr because that is
    // the stream EXPECT_EXIT matches its pattern against.
    KSReport::setMessageBoxHook([](const char* text, const char* caption) {
        std::fprintf(stderr, "BOX[%s|%s]", caption, text);
    });
    KSReport::fatal("boom %d", 7);
}

TEST_F(ReportTest, FatalShowsBoxThenExitsWithOne)
{
    // The pattern is a regular expression, so the brackets and the bar are escaped to be taken
    // literally.
    EXPECT_EXIT(fatalWithBox(), ::testing::ExitedWithCode(1), "BOX\\[KSReport::fatal: \\|boom 7\\]");
}

void fatalInsideExitList()
{
    // The handler calls fatal() while Exit(0) is already running the list. The process must still
    // end, and with fatal's 1 in place of the 0 asked for.
    os::AtExit([] { KSReport::fatal("again"); });
    os::Exit(0);
}

TEST_F(ReportTest, FatalWhileExitListRunsDoesNotReenter)
{
    EXPECT_EXIT(fatalInsideExitList(), ::testing::ExitedWithCode(1), "");
}

} // namespace

TEST(MemoryManager, RefusesNonPositiveSizes)
{
    kstest::ReportCapture reports;
    EXPECT_EQ(MemoryManager::GetMem(0, "zero"), nullptr);
    EXPECT_EQ(MemoryManager::GetMem(-5, "negative"), nullptr);
    EXPECT_EQ(reports.count(KSReport::Error, "MemoryManager::GetMem: size <= 0"), 2);
    reports.clear();
    void* p = MemoryManager::GetMem(16, "sixteen");
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 16); // all sixteen bytes are ours
    MemoryManager::FreeMem(p, "sixteen");
    // The zeroed variant reports in GetMem's words, so a refused size is reported once and not by
    // both functions.
    EXPECT_EQ(MemoryManager::GetZeroedMem(0, "zero"), nullptr);
    EXPECT_EQ(reports.count(KSReport::Error, "MemoryManager::GetMem: size <= 0"), 1);
    reports.clear();
    // Null and the freed-memory pattern are ignored without a word; freeing
    // either for real would abort under the sanitizers.
    MemoryManager::FreeMem(nullptr, "none");
    MemoryManager::FreeMem(reinterpret_cast<void*>(uintptr_t{0xdddddddd}), "freed");
    EXPECT_TRUE(reports.empty()) << reports.all();
}

TEST(MemoryManager, LiveObjectsValidateAndDeletedOnesDoNot)
{
    struct Thing : CValidatedObject {
        int x = 3;
    };
    auto* t = new Thing;
    // Keeps the address so that it can be asked about after the delete; from then on it must not
    // be dereferenced.
    const void* addr = t;
    EXPECT_EQ(t->magic(), MemoryManager::VALID_OBJECT_BIT_PATTERN);
    EXPECT_TRUE(KS_VALID_POINTER(addr));
    EXPECT_TRUE(PointerRegistry::instance().IsValid(addr));
    delete t;
    EXPECT_FALSE(KS_VALID_POINTER(addr));
    EXPECT_FALSE(PointerRegistry::instance().IsValid(addr));
    EXPECT_FALSE(KS_VALID_POINTER(nullptr));
    // Live, readable memory is not enough to be valid: this int never was a CValidatedObject.
    int notAnObject = 0;
    EXPECT_FALSE(KS_VALID_POINTER(&notAnObject));
}

TEST(MonochromeMonitor, ScrollAndWrapModes)
{
    MonochromeMonitor::resetForTesting();
    MonochromeMonitor::init();
    MonochromeMonitor::setMode(2);
    // 2000 characters fill 25 rows of 80. In mode 2 the screen then scrolls and the cursor waits
    // at row 24, column 0, so the next character lands there; in mode 1 below it wraps to row 0.
    for (int i = 0; i < 2000; ++i)
        MonochromeMonitor::putchar('a');
    EXPECT_EQ(MonochromeMonitor::cursorRow(), 24);
    EXPECT_EQ(MonochromeMonitor::cursorColumn(), 0);
    MonochromeMonitor::putchar('b');
    EXPECT_EQ(MonochromeMonitor::cursorRow(), 24);
    EXPECT_EQ(MonochromeMonitor::cursorColumn(), 1);
    EXPECT_EQ(MonochromeMonitor::charAt(24, 0), 'b');

    MonochromeMonitor::resetForTesting();
    MonochromeMonitor::init();
    MonochromeMonitor::setMode(1);
    for (int i = 0; i < 2000; ++i)
        MonochromeMonitor::putchar('a');
    MonochromeMonitor::putchar('c');
    EXPECT_EQ(MonochromeMonitor::charAt(0, 0), 'c');
    EXPECT_EQ(MonochromeMonitor::cursorColumn(), 1);
    MonochromeMonitor::setMode(7); // ignored
    EXPECT_EQ(MonochromeMonitor::mode(), 1);
}

namespace {

// Gives an empty text when the file cannot be opened, so a missing log fails the search for the
// warning in it.
std::string ReadAll(const std::filesystem::path& p)
{
    std::string text;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Trace texts (every file search is one) reach the report file only with the
// settings value "ReportTraces" on; the other levels always do, and
// listeners see every level.
TEST_F(ReportTest, TracesReachTheFileOnlyWhenTheSettingTurnsThemOn)
{
    kstest::ScopedEnv settingsFile("KS_SETTINGS_FILE");
    // The empty value writes a settings file without the entry, which tests the default.
    for (const char* value : {"", "off", "on", "yes"}) {
        KSReport::resetForTesting();
        seen.clear();
        const std::filesystem::path settings = dir.path() / "settings";
        if (FILE* f = std::fopen(settings.c_str(), "w")) {
            if (*value)
                std::fprintf(f, "ReportTraces=%s\n", value);
            std::fclose(f);
        }
        settingsFile.Set(settings.string());
        KSReport::start();
        KSReport::trace("FileManager::open: trying to open 'x'.\n");
        KSReport::warning("a warning\n");
        KSReport::stop();
        const std::string file = ReadAll(dir.path() / "KSReport0.log");
        const bool on = std::strcmp(value, "on") == 0 || std::strcmp(value, "yes") == 0;
        EXPECT_EQ(file.find("trying to open 'x'") != std::string::npos, on) << value;
        EXPECT_NE(file.find("a warning"), std::string::npos) << value;
        EXPECT_TRUE(saw("FileManager::open: trying to open 'x'.\n")) << value;
    }
}

// The music loader and the audio thread report beside the main thread:
// each report reaches the listener whole, with its own level and caption.
TEST_F(ReportTest, ReportsFromTwoThreadsStayWhole)
{
    // Starts the reporter before the second thread exists, so that the startup lines can be
    // cleared and exactly 2 * 5000 reports remain to be counted.
    KSReport::message("first\n");
    seen.clear();
    constexpr int kEach = 5000;
    // Both threads end up in the listener, and seen has no lock of its own: the test relies on the
    // reporter passing on one report at a time.
    std::thread other([] {
        for (int i = 0; i < kEach; ++i)
            KSReport::warning("from the other thread %d\n", i);
    });
    for (int i = 0; i < kEach; ++i)
        KSReport::message("from the main thread %d\n", i);
    // seen may be read only after the join, when nothing can add to it.
    other.join();
    ASSERT_EQ(seen.size(), 2u * kEach);
    int warnings = 0;
    for (const Seen& s : seen) {
        const bool warning = s.level == KSReport::Warning;
        warnings += warning;
        EXPECT_EQ(s.caption, warning ? "KSReport::warning: " : "KSReport::message: ");
        // rfind with position 0 matches only at the start, so a text that begins with a piece of
        // another report fails.
        EXPECT_EQ(s.text.rfind(warning ? "from the other thread " : "from the main thread ", 0), 0u) << s.text;
    }
    EXPECT_EQ(warnings, kEach);
}

} // namespace
