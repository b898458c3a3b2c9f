/*
 * Checks how a hardware profile is filled, stored and read back. The store tests share a fixture
 * whose settings file lies in a temp dir and is named through KS_SETTINGS_FILE. They write with
 * WriteHWProfile, inspect or alter the file through a separate os::SettingsStore, and read it
 * again with ReadHWProfile. The plain HWProfile tests feed fixed texts and sizes to the helpers
 * that fill single fields. The last test compares CollectHWProfile with what the kernel's /sys and
 * /proc files say, so its expected values come from the machine it runs on.
 */
#include "core/hwprofile.h"

#include "os/settings.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Points the settings store at a fresh file for the test's lifetime.
class HWProfileStoreTest : public ::testing::Test {
protected:

    // The values sit where a wrong type would show: 200 does not fit a signed byte, 0x8001 and
    // 65535 do not fit a signed 16-bit number, the bias is negative, and one text holds a byte
    // outside ASCII.
    static HWProfileInfo sample()
    {
        HWProfileInfo p;
        p.processorType = 3;
        p.processorClock = 0x1234;
        p.nProcessors = 200;
        SetProfileText(p.szVideoCardDescrip1, "Card One");
        std::memset(p.szVideoCardDescrip2, 'A', sizeof p.szVideoCardDescrip2); // no terminator
        SetProfileText(p.szModemManufacturer, "");
        SetProfileText(p.szModemDescrip, "Modem \xe9");
        p.totalRAMInMB = 65535;
        p.largestPartitionInMB = 0x8001;
        p.timeZoneBias = -90;
        return p;
    }

    // Declared before settingsFile, whose initializer calls dir.file(): members are built in the
    // order they are declared and destroyed in reverse.
    kstest::TempDir dir;
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE", dir.file("settings")};
};

TEST_F(HWProfileStoreTest, ProfileRoundTripsThroughTheStore)
{
    const HWProfileInfo p = sample();
    ASSERT_EQ(WriteHWProfile(p), 1);
    HWProfileInfo r;
    ASSERT_EQ(ReadHWProfile(r), 1);
    EXPECT_EQ(r.processorType, 3);
    EXPECT_EQ(r.processorClock, 0x1234);
    EXPECT_EQ(r.nProcessors, 200);
    EXPECT_STREQ(r.szVideoCardDescrip1, "Card One");
    // All 32 bytes of the field went in as 'A'; 31 come back, because the last byte has to be the
    // terminator.
    EXPECT_EQ(std::string(r.szVideoCardDescrip2), std::string(31, 'A')); // terminated on the way
    EXPECT_STREQ(r.szModemManufacturer, "");
    EXPECT_STREQ(r.szModemDescrip, "Modem \xe9");
    EXPECT_EQ(r.totalRAMInMB, 65535);
    EXPECT_EQ(r.largestPartitionInMB, 0x8001);
    EXPECT_EQ(r.timeZoneBias, -90);

    // The values are stored in the record's order as text a person reads:
    // numbers in decimal, texts up to their end.
    os::SettingsStore store(dir.file("settings"));
    // A store of its own loads the file from disk, so the checks below see what was really saved.
    // 0x1234 is expected as 4096 + 512 + 48 + 4 = 4660.
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.Get("HWProfile.processorClock"), "4660");
    EXPECT_EQ(store.Get("HWProfile.timeZoneBias"), "-90");
    EXPECT_EQ(store.Get("HWProfile.szVideoCardDescrip1"), "Card One");
    EXPECT_EQ(store.Get("HWProfile.szModemManufacturer"), "");
    const auto bytes = kstest::ReadFileBytes(dir.file("settings"));
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_NE(file.find("HWProfile.totalRAMInMB=65535\n"), std::string::npos) << file;
    // Looks for the four characters backslash, x, 0, 0, not for a zero byte: the padding after a
    // text must not reach the file in escaped form either.
    EXPECT_EQ(file.find("\\x00"), std::string::npos) << file;
    size_t last = 0;
    for (const char* name : {"processorType", "processorClock", "nProcessors", "szVideoCardDescrip1",
                             "szVideoCardDescrip2", "szModemManufacturer", "szModemDescrip", "totalRAMInMB",
                             "largestPartitionInMB", "timeZoneBias"}) {
        // The prefix and the "=" make the search match a whole key. Each key has to stand at or
        // after the one before it, which proves the record's order.
        const size_t at = file.find(std::string("HWProfile.") + name + "=");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GE(at, last) << name;
        last = at;
    }
}

// A profile an earlier version stored as raw bytes (each text its whole
// 32-byte field) is read as it was, and the next save writes it as text.
TEST_F(HWProfileStoreTest, AProfileOfRawBytesFromAnEarlierVersionIsStillRead)
{
    // Overwrites the first bytes of 32 zeros without changing the length: "Card One" gives 8
    // letters and 24 zeros.
    auto field = [](const char* text) {
        std::string f(32, '\0');
        f.replace(0, std::strlen(text), text);
        return f;
    };
    os::SettingsStore old(dir.file("settings"));
    // Numbers are raw bytes, lowest first: 5e 27 is 0x275E = 10078, and c4 ff ff ff is -60 as a
    // signed 32-bit number. The clock's bytes 31 32 are also the text "12", so a reader that took
    // them for decimal would give 12 and not 12849.
    const std::pair<const char*, std::string> values[] = {
        {"processorType", std::string("\x04", 1)},     {"processorClock", std::string("\x31\x32", 2)},
        {"nProcessors", std::string("\x08", 1)},       {"szVideoCardDescrip1", field("Card One")},
        {"szVideoCardDescrip2", field("")},            {"szModemManufacturer", field("")},
        {"szModemDescrip", field("")},                 {"totalRAMInMB", std::string("\x5e\x27", 2)},
        {"largestPartitionInMB", std::string("\xff\xff", 2)}, {"timeZoneBias", std::string("\xc4\xff\xff\xff", 4)}};
    for (const auto& [name, value] : values)
        ASSERT_TRUE(old.Set(std::string("HWProfile.") + name, value));
    // ReadHWProfile works from the file, so the values set here have to be saved first.
    ASSERT_TRUE(old.Save());

    HWProfileInfo p;
    ASSERT_EQ(ReadHWProfile(p), 1);
    EXPECT_EQ(p.processorType, 4);
    EXPECT_EQ(p.processorClock, 0x3231); // two digits' bytes, read as the number they were
    EXPECT_EQ(p.nProcessors, 8);
    EXPECT_STREQ(p.szVideoCardDescrip1, "Card One");
    EXPECT_EQ(p.totalRAMInMB, 10078);
    EXPECT_EQ(p.largestPartitionInMB, 65535);
    EXPECT_EQ(p.timeZoneBias, -60);

    ASSERT_EQ(WriteHWProfile(p), 1);
    os::SettingsStore now(dir.file("settings"));
    ASSERT_TRUE(now.Load());
    EXPECT_EQ(now.Get("HWProfile.processorClock"), "12849");
    EXPECT_EQ(now.Get("HWProfile.largestPartitionInMB"), "65535");
    // Reads once more, now from the text form, to show that the change of form keeps the negative
    // bias.
    HWProfileInfo again;
    ASSERT_EQ(ReadHWProfile(again), 1);
    EXPECT_EQ(again.timeZoneBias, -60);
}

TEST_F(HWProfileStoreTest, SavingTheProfileKeepsTheFilesOtherLines)
{
    dir.write("settings", "# written by hand\nExePath=/opt/ks/client.exe\nnot a setting\n");
    ASSERT_EQ(WriteHWProfile(sample()), 1);
    const auto bytes = kstest::ReadFileBytes(dir.file("settings"));
    const std::string file(bytes.begin(), bytes.end());
    // With a start position of 0, rfind can match at the very beginning or not at all, so a result
    // of 0 means that the file starts with the three old lines, unchanged and in order, and that
    // the profile follows them.
    EXPECT_EQ(file.rfind("# written by hand\nExePath=/opt/ks/client.exe\nnot a setting\nHWProfile.", 0), 0u) << file;
}

TEST_F(HWProfileStoreTest, IncompleteProfilesReadAsMissing)
{
    HWProfileInfo r;
    EXPECT_EQ(ReadHWProfile(r), 0); // never stored

    ASSERT_EQ(WriteHWProfile(sample()), 1);
    // One value is spoiled at a time. The clock's single byte 01 is neither a two-byte raw number
    // nor decimal digits, the bias has five bytes where the raw form has four, and the text is one
    // byte longer than its 32-byte field.
    const struct {
        const char* name;
        std::optional<std::string> value; // nullopt removes it
    } cases[] = {
        {"HWProfile.totalRAMInMB", std::nullopt},
        {"HWProfile.processorClock", std::string("\x01", 1)},     // wrong size
        {"HWProfile.timeZoneBias", std::string("\x01\x02\x03\x04\x05", 5)},
        {"HWProfile.szModemDescrip", std::string(33, 'x')},       // longer than the field
    };
    for (auto& c : cases) {
        // Writes the full profile again, so that the damage of the case before does not count in
        // this one.
        ASSERT_EQ(WriteHWProfile(sample()), 1);
        os::SettingsStore store(dir.file("settings"));
        ASSERT_TRUE(store.Load());
        if (c.value)
            store.Set(c.name, *c.value);
        else
            store.Remove(c.name);
        ASSERT_TRUE(store.Save());
        HWProfileInfo p;
        EXPECT_EQ(ReadHWProfile(p), 0) << c.name;
    }
    // Reading stops at the missing value; those before it are read.
    HWProfileInfo p;
    // The file still holds the last case, whose szModemDescrip is too long. Type and clock come
    // earlier in the record and are therefore filled although the result is 0, so callers must go
    // by the result and not by the fields.
    EXPECT_EQ(ReadHWProfile(p), 0);
    EXPECT_EQ(p.processorType, 3);
    EXPECT_EQ(p.processorClock, 0x1234);
}

TEST(HWProfile, ProcessorFieldsFollowTheClockAndTypeRules)
{
    // Type is the cpu family less 2, as in 6 to 4 and 3 to 1, and 4 when no family is given. The
    // clock is rounded to the nearest MHz, 299.5 to 300, and kept up to 750; 751, an unreadable
    // number or a huge one gives 0. A count of 300 leaves 300 - 256 = 44.
    const struct {
        const char* cpuinfo;
        long count;
        uint8_t type;
        uint16_t clock;
        uint8_t processors;
    } cases[] = {
        {"processor\t: 0\ncpu family\t: 6\ncpu MHz\t\t: 2000.000\n", 8, 4, 0, 8}, // too fast to report
        {"cpu family : 5\ncpu MHz : 299.5\n", 1, 3, 300, 1},
        {"cpu family : 4\ncpu MHz : 750.4\n", 2, 2, 750, 2},
        {"cpu family : 3\ncpu MHz : 751\n", 1, 1, 0, 1},
        {"cpu MHz : 100\ncpu MHz : 200\n", 1, 4, 100, 1}, // the first processor's clock
        {"cpu MHz : 99999999999999999999999\n", 1, 4, 0, 1},
        {"cpu MHz : fast\n", 300, 4, 0, 44},               // count keeps its low byte
        {"", 0, 4, 0, 0},
    };
    for (auto& c : cases) {
        HWProfileInfo p;
        FillProcessorFields(p, c.cpuinfo, c.count);
        EXPECT_EQ(p.processorType, c.type) << c.cpuinfo;
        EXPECT_EQ(p.processorClock, c.clock) << c.cpuinfo;
        EXPECT_EQ(p.nProcessors, c.processors) << c.cpuinfo;
    }
    // The parser itself returns 2000: the limit that turned the same clock into 0 above belongs to
    // FillProcessorFields. Text without a "cpu MHz" line gives 0.
    EXPECT_EQ(CpuMhzFromCpuInfo("cpu MHz\t: 2000.000\n"), 2000u);
    EXPECT_EQ(CpuMhzFromCpuInfo("bogomips : 4000\n"), 0u);
}

TEST(HWProfile, SizesAreHeldToSixteenBits)
{
    // Bytes are divided by 2^20 and rounded down, so one byte short of a MiB is 0 and 24 GiB is 24
    // * 1024 = 24576. From 65536 MiB on the result stays at 65535 and does not wrap to 0.
    const struct {
        uint64_t bytes;
        uint16_t mib;
    } cases[] = {{0, 0},
                 {(1u << 20) - 1, 0},
                 {uint64_t(24) << 30, 24576},
                 {uint64_t(65535) << 20, 65535},
                 {uint64_t(65536) << 20, 65535},
                 {UINT64_MAX, 65535}};
    for (auto& c : cases)
        EXPECT_EQ(MiBField(c.bytes), c.mib) << c.bytes;
}

TEST(HWProfile, TextsAreCutAndZeroPadded)
{
    char field[32];
    // Filled with 'z' first, so that a byte SetProfileText leaves alone is noticed. The loop
    // starts at 5, the terminator's place after "short", and runs to the field's end.
    std::memset(field, 'z', sizeof field);
    SetProfileText(field, "short");
    EXPECT_STREQ(field, "short");
    for (size_t i = 5; i < sizeof field; ++i)
        EXPECT_EQ(field[i], 0) << i;
    SetProfileText(field, std::string(40, 'q'));
    EXPECT_EQ(std::string(field), std::string(31, 'q'));
}

// The processors online as the kernel lists them ("0-3,6"), counted.
unsigned OnlineProcessorsFromSys()
{
    std::ifstream in("/sys/devices/system/cpu/online");
    std::string list;
    std::getline(in, list);
    unsigned n = 0;
    std::stringstream parts(list);
    // "0-3,6" gives 3 - 0 + 1 = 4 and then 1, together 5. A part without a dash counts as a range
    // from the number to itself. If the file cannot be read the list is empty and the result is 0.
    for (std::string range; std::getline(parts, range, ',');) {
        const size_t dash = range.find('-');
        const unsigned from = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
        const unsigned to = dash == std::string::npos ? from : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
        n += to - from + 1;
    }
    return n;
}

// "MemTotal:" of /proc/meminfo, in KiB.
uint64_t MemTotalKiBFromProc()
{
    std::ifstream in("/proc/meminfo");
    // Takes a key and its number from each line and drops the rest, such as the unit. If a number
    // cannot be read the stream fails, the loop ends and the result is 0.
    for (std::string key; in >> key;) {
        uint64_t value = 0;
        in >> value;
        if (key == "MemTotal:")
            return value;
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

TEST(HWProfile, CollectingReadsTheSystemAndTheTimeZone)
{
    const char* old = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // A POSIX TZ offset counts westward, so "+1:30" is a bias of +90 minutes. The hours are cut
    // toward zero: -90 minutes become -1, not -2.
    const struct {
        const char* tz;
        int32_t bias;
        int32_t hours;
    } cases[] = {{"XYZ+1:30", 90, 1}, {"XYZ-1:30", -90, -1}, {"UTC0", 0, 0}, {"XYZ+5", 300, 5}};
    for (auto& c : cases) {
        ::setenv("TZ", c.tz, 1);
        HWProfileInfo p;
        // Put there so that the empty text expected below proves that collecting clears the field.
        std::memset(p.szModemDescrip, 'm', sizeof p.szModemDescrip);
        ASSERT_EQ(CollectHWProfile(p), 1) << c.tz;
        EXPECT_EQ(p.timeZoneBias, c.bias) << c.tz;
        EXPECT_EQ(localTimeZoneHours, c.hours) << c.tz;
        EXPECT_STREQ(p.szModemDescrip, "");
        EXPECT_STREQ(p.szVideoCardDescrip1, "");
        // What the system's own files say of this machine: the processors
        // online and the memory in MiB.
        EXPECT_EQ(p.nProcessors, OnlineProcessorsFromSys() & 0xFF);
        // KiB shifted right by 10 are MiB, held to 16 bits as the field is. The processor count
        // above is masked to its low byte for the same reason.
        EXPECT_EQ(p.totalRAMInMB, std::min<uint64_t>(MemTotalKiBFromProc() >> 10, 0xFFFF));
    }
    // TZ belongs to the whole process, so it is put back, or removed if it was unset, and tzset
    // makes the C library take up the change for the tests that follow.
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
