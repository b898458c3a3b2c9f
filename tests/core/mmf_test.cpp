/*
 * Exercises two memory-mapped file classes against real files: CMMF, whose view is const, and
 * CMMF_Wr, which takes a size and hands out a writable view. A test builds an object from a path,
 * calls Open to get the view, and then looks at the bytes, the file on disk or the messages.
 * Failures surface on two paths, a message box caught in g_boxes and the report caught by the
 * fixture, and the tests pin down which one is used. Cases that end the process run as death
 * tests, whose helper functions drop the box hook first.
 */
#include "core/mmf.h"
#include "report/report.h"

#include "support/report_capture.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lives at namespace scope because the hook is a plain function with no object to store into. It
// outlasts a single test, so SetUp empties it.
std::vector<std::string> g_boxes;

// Joins caption and text with a bar, so one string comparison checks both, as in "MMF Error|Failed
// to open mmf ...".
void captureBox(const char* text, const char* caption)
{
    g_boxes.push_back(std::string(caption) + "|" + text);
}

// Runs each test in a fresh directory with the report's output captured.
class MmfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument replaces a value inherited from the environment, so code that looks
        // the variable up from here on gets the test's own directory.
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        KSReport::resetForTesting();
        KSReport::start();
        // Drops what starting the report may have logged, so counts and emptiness checks begin
        // from zero.
        reports.clear();
        KSReport::setMessageBoxHook(captureBox);
        g_boxes.clear();
    }
    void TearDown() override
    {
        // Unhooks before the next test or fixture runs, so captureBox is not left installed.
        KSReport::setMessageBoxHook(nullptr);
        KSReport::resetForTesting();
    }

    kstest::TempCwd dir;
    kstest::ReportCapture reports;
};

// Builds bytes 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 262,
// stored as 6. Neighbours differ and the run repeats after 256 bytes, so a copy shifted by one
// does not compare equal.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

TEST_F(MmfTest, ConstructorLogsAndOpensNothing)
{
    std::string path = dir.file("absent.mul");
    CMMF m(path.c_str());
    EXPECT_EQ(reports.last(KSReport::Message), "CMMF::CMMF: begin. file '" + path + "'\n");
    EXPECT_FALSE(m.isOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MmfTest, OpenMapsTheWholeFile)
{
    // 5000 is no multiple of a 4096-byte page, so a size rounded to pages would fail the check on
    // getSize.
    auto bytes = Pattern(5000);
    std::string path = dir.write("art.mul", bytes);
    CMMF m(path.c_str());
    const uint8_t* view = m.Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m.getSize(), 5000);
    EXPECT_EQ(std::vector<uint8_t>(view, view + 5000), bytes);
    EXPECT_EQ(m.Open(), view) << "a second Open keeps the mapping";
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MmfTest, EmptyNameGivesNullWithoutAnyMessage)
{
    CMMF m("");
    // The constructor logs a line of its own; clearing it lets the emptiness check below speak for
    // Open alone.
    reports.clear();
    EXPECT_EQ(m.Open(), nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(g_boxes.empty());
}

// The three names fail at different stages, with Linux error numbers. A missing file fails in the
// open itself (2, ENOENT). An empty file opens but cannot be mapped at length zero (22, EINVAL),
// and a directory opens for reading but has no mapping support (19, ENODEV).
TEST_F(MmfTest, OpenFailuresShowTheMmfErrorBox)
{
    std::filesystem::create_directory(dir.path() / "adir");
    // Building this table also creates the empty file, because dir.write runs as part of the
    // initializer.
    struct Case {
        std::string name;
        std::string box;
    } cases[] = {
        {dir.file("missing.mul"), "MMF Error|Failed to open mmf " + dir.file("missing.mul") + ": Error 2."},
        {dir.write("empty.mul", std::vector<uint8_t>{}),
         "MMF Error|Failed to create mapping for mmf " + dir.file("empty.mul") + ": Error 22."},
        {dir.file("adir"), "MMF Error|Failed to create mapping for mmf " + dir.file("adir") + ": Error 19."},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the count of one below belongs to this Open.
        g_boxes.clear();
        CMMF m(c.name.c_str());
        EXPECT_EQ(m.Open(), nullptr) << c.name;
        EXPECT_FALSE(m.isOpen());
        ASSERT_EQ(g_boxes.size(), 1u) << c.name;
        EXPECT_EQ(g_boxes[0], c.box);
    }
}

TEST_F(MmfTest, ReadCopiesInsideTheFileAndRefusesTheRest)
{
    auto bytes = Pattern(100);
    std::string path = dir.write("data.mul", bytes);
    CMMF m(path.c_str());
    ASSERT_NE(m.Open(), nullptr);

    std::vector<uint8_t> out(100, 0xAA);
    EXPECT_EQ(m.Read(10, 20, out.data()), 20);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20),
              std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 30));
    EXPECT_EQ(m.Read(0, 100, out.data()), 100);
    EXPECT_EQ(out, bytes);
    // Offset 100 is the end of the file and is valid for an empty read. The result is 0 as for a
    // refusal, so the error count on the next line is what tells the two apart.
    EXPECT_EQ(m.Read(100, 0, out.data()), 0);
    EXPECT_EQ(reports.count(KSReport::Error), 0);

    // Ranges just past an edge, such as 97 + 4 = 101 in a file of 100 bytes, and ranges whose
    // offset plus length would overflow int64_t, such as INT64_MAX + 1. Unlike 100 with length 0,
    // offset 101 is refused even for an empty read.
    struct Range {
        int64_t offset, length;
    } bad[] = {
        {-1, 4},          {0, -1},        {0, 101},       {97, 4},
        {101, 0},         {100, 1},       {INT64_MAX, 1}, {1, INT64_MAX},
        {INT64_MAX, INT64_MAX}, {INT64_MIN, 8},
    };
    for (const auto& r : bad) {
        // The buffer is far smaller than some of the lengths asked for, so the range must be
        // refused before a byte is copied. The 0x55 filler shows that nothing was written.
        std::vector<uint8_t> guard(16, 0x55);
        int errors = reports.count(KSReport::Error);
        EXPECT_EQ(m.Read(r.offset, r.length, guard.data()), 0) << r.offset << "," << r.length;
        EXPECT_EQ(reports.count(KSReport::Error), errors + 1);
        EXPECT_EQ(guard, std::vector<uint8_t>(16, 0x55));
    }
}

TEST_F(MmfTest, ReadOnAClosedFileIsRefused)
{
    std::string path = dir.write("data.mul", Pattern(8));
    CMMF m(path.c_str());
    uint8_t out[8] = {};
    EXPECT_EQ(m.Read(0, 8, out), 0);
    EXPECT_EQ(reports.count(KSReport::Error), 1);
}

TEST_F(MmfTest, CloseTwiceIsHarmlessAndOpenAfterCloseMapsAgain)
{
    std::string path = dir.write("data.mul", Pattern(64));
    CMMF m(path.c_str());
    m.Close(); // closed already: nothing happens
    ASSERT_NE(m.Open(), nullptr);
    m.Close();
    m.Close();
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.getView(), nullptr);

    // The file grows from 64 to 300 bytes and its first byte changes from 3 to 0xEE, so a size or
    // view kept from the first Open would show.
    auto changed = Pattern(300);
    changed[0] = 0xEE;
    dir.write("data.mul", changed);
    const uint8_t* view = m.Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m.getSize(), 300);
    EXPECT_EQ(view[0], 0xEE);
    EXPECT_EQ(std::string(m.getName()), path);
}

// The fatal box goes to stderr, where the death test looks for it.
void constructWithNullName()
{
    // EXPECT_EXIT runs this function in a child process, so the parent's hook stays installed.
    KSReport::setMessageBoxHook(nullptr);
    CMMF m(nullptr);
}
void constructWrWithNullName()
{
    KSReport::setMessageBoxHook(nullptr);
    CMMF_Wr m(nullptr, 16);
}

// Both constructors are expected to end with the same CMMF::setName text, so the writable class
// goes through the same name check.
TEST_F(MmfTest, NullNameIsFatal)
{
    EXPECT_EXIT(constructWithNullName(), ::testing::ExitedWithCode(1), "CMMF::setName: new_name == NULL");
    EXPECT_EXIT(constructWrWithNullName(), ::testing::ExitedWithCode(1), "CMMF::setName: new_name == NULL");
}

// Leaves room for 64 MiB more address space, so a 1 GiB mapping runs out.
void mapWithLittleAddressSpace(const std::string& path)
{
    KSReport::setMessageBoxHook(nullptr);
    // The first field of statm is the process's total virtual size in pages. Zero stays in place
    // if it cannot be read, and the check further down then gives up.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    // Pages times page size is what the process uses already; 64u << 20 adds 67108864 bytes.
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    struct rlimit rl = {limit, limit};
    // Exit code 3 means the limit could not be set up, and 2 below means Open came back. The test
    // expects 1, so neither can pass for the out-of-memory exit.
    if (pages <= 0 || ::setrlimit(RLIMIT_AS, &rl) != 0)
        std::exit(3);
    CMMF m(path.c_str());
    m.Open();
    std::exit(2);
}

TEST_F(MmfTest, RunningOutOfAddressSpaceEndsThroughTheOutOfMemoryHandler)
{
    std::string path = dir.file("huge.mul");
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Extends the file to 1073741824 bytes without writing data, so the test needs hardly any
        // disk space.
        ASSERT_EQ(::ftruncate(::fileno(f), 1LL << 30), 0);
        std::fclose(f);
    }
    EXPECT_EXIT(mapWithLittleAddressSpace(path), ::testing::ExitedWithCode(1),
                "\\[Out of memory\\] There is not enough memory to continue execution");
}

// ---- CMMF_Wr ----

TEST_F(MmfTest, WrCreatesAMissingFileAtTheSizeWithOwnerOnlyMode)
{
    std::string path = dir.file("cache0.ks");
    {
        // The inner scope destroys the object before stat looks at the file.
        CMMF_Wr w(path.c_str(), 4096);
        EXPECT_EQ(reports.last(KSReport::Message), "CMMF_Wr::CMMF_Wr(const char *theName, int theSize): begin.\n");
        EXPECT_FALSE(std::filesystem::exists(path)) << "the constructor opens nothing";
        uint8_t* view = w.Open();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(w.getSize(), 4096);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(view[i], 0) << i;
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MmfTest, WrMapsOnlyTheFirstSizeBytesOfALongerFileAndGrowsAShorterOne)
{
    auto bytes = Pattern(1000);
    std::string longer = dir.write("long.ks", bytes);
    std::string shorter = dir.write("short.ks", Pattern(10));
    {
        CMMF_Wr w(longer.c_str(), 100);
        uint8_t* view = w.Open();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(view, view + 100), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
        // Written through the mapping; the file is read back after the scope ends, and byte 0
        // should be the one byte that differs.
        view[0] = 0x11;
    }
    auto after = kstest::ReadFileBytes(longer);
    ASSERT_EQ(after.size(), 1000u) << "a longer file keeps its length";
    EXPECT_EQ(after[0], 0x11);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 1, after.end()),
              std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
    {
        CMMF_Wr w(shorter.c_str(), 50);
        uint8_t* view = w.Open();
        ASSERT_NE(view, nullptr);
        // The old last byte, 9 * 7 + 3 = 66, survives the growth from 10 to 50 bytes, and the
        // added tail reads as zero.
        EXPECT_EQ(view[9], Pattern(10)[9]);
        EXPECT_EQ(view[49], 0);
    }
    EXPECT_EQ(kstest::ReadFileBytes(shorter).size(), 50u);
}

TEST_F(MmfTest, WrDestructionWritesTheMappedBytesBack)
{
    std::string path = dir.file("cache1.ks");
    auto bytes = Pattern(3000);
    {
        CMMF_Wr w(path.c_str(), 3000);
        uint8_t* view = w.Open();
        ASSERT_NE(view, nullptr);
        // No Close follows, so the destructor alone has to get these bytes into the file.
        std::copy(bytes.begin(), bytes.end(), view);
    }
    EXPECT_EQ(kstest::ReadFileBytes(path), bytes);
}

TEST_F(MmfTest, WrHoldsTheFileExclusively)
{
    std::string path = dir.file("cache0.ks");
    // Held by pointer so that it can be destroyed while the second object lives on. Both are in
    // one process, so the lock has to work between handles and not just between processes.
    auto first = std::make_unique<CMMF_Wr>(path.c_str(), 256);
    ASSERT_NE(first->Open(), nullptr);

    CMMF_Wr second(path.c_str(), 256);
    EXPECT_EQ(second.Open(), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "MMF Error|Failed to open mmf_wr " + path + ": Error " + std::to_string(EWOULDBLOCK) + ".");

    first.reset(); // the lock goes with the handle
    // The same object that was refused can try again.
    EXPECT_NE(second.Open(), nullptr);
}

TEST_F(MmfTest, WrFailuresReportTheirTexts)
{
    std::filesystem::create_directory(dir.path() / "adir");
    // A missing file is created, but a missing parent directory is not, hence error 2.
    std::string noDir = dir.file("nodir/cache0.ks");
    {
        CMMF_Wr w(noDir.c_str(), 64);
        EXPECT_EQ(w.Open(), nullptr);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], "MMF Error|Failed to open mmf_wr " + noDir + ": Error 2.");
    }
    // Mapping failures go to the report at error level, without a box.
    struct Case {
        std::string name;
        int32_t size;
        int err;
    } cases[] = {
        {dir.file("zero.ks"), 0, EINVAL},
        {dir.file("negative.ks"), -5, EINVAL},
    };
    for (const auto& c : cases) {
        g_boxes.clear();
        CMMF_Wr w(c.name.c_str(), c.size);
        EXPECT_EQ(w.Open(), nullptr);
        EXPECT_FALSE(w.isOpen());
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_EQ(reports.last(KSReport::Error), "CMMF_Wr::Open: Failed to create mapping for mmf_wr " + c.name +
                                                     ": Error " + std::to_string(c.err) + ".");
    }
    // A failed open leaves the file unlocked for the next user.
    CMMF_Wr again(dir.file("zero.ks").c_str(), 8);
    EXPECT_NE(again.Open(), nullptr);
}

} // namespace
