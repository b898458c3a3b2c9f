/*
 * Gathers a description of the machine from /proc, sysfs and libc calls into an HWProfileInfo, and
 * writes it to or reads it from the settings store. Collecting parses the cpuinfo text with small
 * helpers that answer 0 or -1 for what they can't find and hold large numbers at a limit instead
 * of wrapping. Storing and loading both walk kNames in order, so the order of the names, of the
 * values written and of the values read must stay the same. Loading also accepts an older raw form
 * of the values.
 */
#include "core/hwprofile.h"

#include "files/save.h"
#include "os/settings.h"
#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <mntent.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

int32_t localTimeZoneHours = 0;

namespace {

constexpr uint16_t kMaxClockMhz = 750;

// An unreadable file gives an empty string, which the parsers below take as no value. The stream
// is read to its end because files in /proc report a size of 0.
std::string readTextFile(const char* path)
{
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The value of the first "name : value" line of the text, or "" without one.
std::string_view cpuInfoValue(std::string_view text, std::string_view name)
{
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        // cpuinfo pads names with tabs before the colon, so the key is trimmed to compare equal.
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        if (key != name)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        return value;
    }
    return {};
}

// A decimal number with an optional fraction, rounded; saturates instead of
// overflowing. -1 when the text does not start with a digit.
int64_t roundedNumber(std::string_view text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    int64_t v = 0;
    size_t i = 0;
    // Once v is above (INT64_MAX - 9) / 10 the next digit takes it to INT64_MAX, where further
    // digits leave it.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (text[i] - '0');
    // Only the first digit after the point counts: 2399.5 gives 2400, 2399.49 gives 2399.
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '5' && text[i + 1] <= '9' && v < INT64_MAX)
        ++v;
    return v;
}

// A number as it is stored: decimal text.
template <typename T> std::string numberText(T value)
{
    return std::to_string(static_cast<int64_t>(value));
}

// A stored number: decimal text that fits the field, or, in a file of an
// earlier version, the field's raw little-endian bytes.
template <typename T> bool numberFromStore(const std::optional<std::string>& v, bool raw, T& out)
{
    if (!v)
        return false;
    if (raw) {
        if (v->size() != sizeof(T))
            return false;
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= uint64_t(uint8_t((*v)[i])) << (8 * i);
        out = T(bits);
        return true;
    }
    const char* text = v->c_str();
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    // Empty text needs its own test, since strtoll then stops at the end with 0. The end test
    // refuses trailing characters, and the limits refuse what the field can't hold, such as 300
    // for a uint8_t.
    if (v->empty() || end != text + v->size() || errno != 0 || n < std::numeric_limits<T>::min() ||
        n > std::numeric_limits<T>::max())
        return false;
    out = T(n);
    return true;
}

bool textFromStore(const std::optional<std::string>& v, char (&field)[32])
{
    if (!v || v->size() > sizeof field)
        return false;
    SetProfileText(field, *v); // up to the first 0 byte, at most 31 bytes
    return true;
}

std::string textForStore(const char (&field)[32])
{
    return std::string(field, ::strnlen(field, sizeof field - 1));
}

// Keys in the store, in the order in which ReadHWProfile and WriteHWProfile take them. Entry 3
// must stay the first text, as ReadHWProfile tells the raw form by it.
const char* const kNames[] = {"HWProfile.processorType",        "HWProfile.processorClock",
                              "HWProfile.nProcessors",          "HWProfile.szVideoCardDescrip1",
                              "HWProfile.szVideoCardDescrip2",  "HWProfile.szModemManufacturer",
                              "HWProfile.szModemDescrip",       "HWProfile.totalRAMInMB",
                              "HWProfile.largestPartitionInMB", "HWProfile.timeZoneBias"};

// The largest size of the root file system and of every mounted block device.
uint16_t largestPartition()
{
    // The root is listed by hand so that it counts even when its source is not under /dev/. A file
    // system listed twice does no harm, since the largest is taken and not the sum.
    std::vector<std::string> points{"/"};
    if (FILE* mounts = ::setmntent("/proc/self/mounts", "r")) {
        struct mntent entry;
        char buffer[4096];
        while (::getmntent_r(mounts, &entry, buffer, sizeof buffer))
            if (std::strncmp(entry.mnt_fsname, "/dev/", 5) == 0)
                points.emplace_back(entry.mnt_dir);
        ::endmntent(mounts);
    }
    uint64_t largest = 0;
    for (const std::string& p : points) {
        struct statvfs fs;
        if (::statvfs(p.c_str(), &fs) != 0)
            continue;
        // f_blocks counts in f_frsize units; f_bsize stands in when that is 0.
        const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
        const uint64_t blocks = fs.f_blocks;
        const uint64_t bytes = unit && blocks > UINT64_MAX / unit ? UINT64_MAX : unit * blocks;
        largest = std::max(largest, bytes);
    }
    return MiBField(largest);
}

} // namespace

void SetProfileText(char (&field)[32], std::string_view text)
{
    // One byte is left for the closing 0. text must not point into field, which is cleared before
    // the copy.
    const size_t n = std::min(text.size(), sizeof field - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), n);
}

uint16_t MiBField(uint64_t bytes)
{
    // Rounds down: 1.5 MiB gives 1.
    const uint64_t mib = bytes >> 20;
    return mib > 65535 ? uint16_t(65535) : uint16_t(mib);
}

uint32_t CpuMhzFromCpuInfo(std::string_view cpuinfo)
{
    const int64_t mhz = roundedNumber(cpuInfoValue(cpuinfo, "cpu MHz"));
    if (mhz <= 0)
        return 0;
    return mhz > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(mhz);
}

void FillProcessorFields(HWProfileInfo& profile, std::string_view cpuinfo, long processorCount)
{
    // A missing family reads as -1 and, like family 6 or 15, falls to type 4.
    switch (roundedNumber(cpuInfoValue(cpuinfo, "cpu family"))) {
    case 3: profile.processorType = 1; break;
    case 4: profile.processorType = 2; break;
    case 5: profile.processorType = 3; break;
    default: profile.processorType = 4; break;
    }
    const uint32_t mhz = CpuMhzFromCpuInfo(cpuinfo);
    profile.processorClock = mhz > kMaxClockMhz ? 0 : uint16_t(mhz);
    // A count of -1, as sysconf gives on failure, is stored as 0; 300 processors are stored as 44.
    profile.nProcessors = uint8_t(processorCount > 0 ? processorCount & 0xFF : 0);
}

uint32_t GetCpuMhz()
{
    if (uint32_t mhz = CpuMhzFromCpuInfo(readTextFile("/proc/cpuinfo")))
        return mhz;
    // This file gives kHz, so 3600000 becomes 3600.
    const int64_t khz = roundedNumber(readTextFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    return khz > 0 ? uint32_t(std::min<int64_t>(khz / 1000, UINT32_MAX)) : 0;
}

int CollectHWProfile(HWProfileInfo& profile)
{
    const std::string cpuinfo = readTextFile("/proc/cpuinfo");
    FillProcessorFields(profile, cpuinfo, ::sysconf(_SC_NPROCESSORS_ONLN));
    // Asks the text and not processorClock, which is also 0 for a known clock above 750 MHz.
    if (!CpuMhzFromCpuInfo(cpuinfo)) {
        const uint32_t mhz = GetCpuMhz();
        profile.processorClock = mhz > kMaxClockMhz ? 0 : uint16_t(mhz);
    }

    // The standard-time offset, in minutes west of UTC.
    ::tzset();
    const std::time_t now = std::time(nullptr);
    struct tm local;
    // local itself is not read; the call only tells whether local time can be worked out.
    if (!::localtime_r(&now, &local))
        return 0;
    // timezone holds seconds west of UTC without daylight saving. For UTC+5:30 it is -19800, which
    // gives a bias of -330 and, cut toward zero, -5 hours.
    profile.timeZoneBias = int32_t(::timezone / 60);
    localTimeZoneHours = profile.timeZoneBias / 60;

    // Display adapters and modems are not described by this system.
    SetProfileText(profile.szVideoCardDescrip1, "");
    SetProfileText(profile.szVideoCardDescrip2, "");
    SetProfileText(profile.szModemManufacturer, "");
    SetProfileText(profile.szModemDescrip, "");

    struct sysinfo info;
    if (::sysinfo(&info) == 0) {
        // totalram counts in units of mem_unit bytes. When sysinfo fails the field keeps its
        // value.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        const uint64_t total = info.totalram;
        profile.totalRAMInMB = MiBField(total > UINT64_MAX / unit ? UINT64_MAX : total * unit);
    }
    profile.largestPartitionInMB = largestPartition();
    return 1;
}

int ReadHWProfile(HWProfileInfo& profile)
{
    os::SettingsStore store;
    if (!store.Load())
        return 0;
    // An earlier version stored the numbers as raw bytes and each text as its
    // whole 32-byte field: a text value of 32 bytes with a 0 in it marks that form.
    const std::optional<std::string> firstText = store.Get(kNames[3]);
    // textForStore gives at most 31 bytes, so a text in the present form can't be mistaken for the
    // raw one.
    const bool raw = firstText && firstText->size() == 32 && firstText->find('\0') != std::string::npos;
    HWProfileInfo p = profile;
    int i = 0;
    // Each call takes the next name. The && chain below runs left to right and stops at the first
    // failure, so its order must match kNames.
    auto get = [&]() { return store.Get(kNames[i++]); };
    const bool whole = numberFromStore(get(), raw, p.processorType) && numberFromStore(get(), raw, p.processorClock) &&
                       numberFromStore(get(), raw, p.nProcessors) && textFromStore(get(), p.szVideoCardDescrip1) &&
                       textFromStore(get(), p.szVideoCardDescrip2) && textFromStore(get(), p.szModemManufacturer) &&
                       textFromStore(get(), p.szModemDescrip) && numberFromStore(get(), raw, p.totalRAMInMB) &&
                       numberFromStore(get(), raw, p.largestPartitionInMB) &&
                       numberFromStore(get(), raw, p.timeZoneBias);
    // Copied even when the chain stopped early: fields read before the failure change, the rest
    // keep what the caller passed in.
    profile = p;
    return whole ? 1 : 0;
}

int WriteHWProfile(const HWProfileInfo& p)
{
    os::SettingsStore store;
    if (!store.Load()) {
        KSReport::warning("WriteHWProfile: cannot read the settings store '%s'.\n", store.path().c_str());
        return 0;
    }
    const std::string values[] = {numberText(p.processorType),        numberText(p.processorClock),
                                  numberText(p.nProcessors),          textForStore(p.szVideoCardDescrip1),
                                  textForStore(p.szVideoCardDescrip2), textForStore(p.szModemManufacturer),
                                  textForStore(p.szModemDescrip),      numberText(p.totalRAMInMB),
                                  numberText(p.largestPartitionInMB), numberText(p.timeZoneBias)};
    bool whole = true;
    // Stops at the first value refused; the save below still runs, and the result is 0.
    for (size_t i = 0; i < std::size(kNames) && whole; ++i)
        whole = store.Set(kNames[i], values[i]);
    if (!store.Save()) {
        files::ReportFailedSave(store.path(), store.lastFailure());
        return 0;
    }
    files::NoteSaved(store.path());
    return whole ? 1 : 0;
}

bool IsGodClient() { return false; }

void CVersionManager::startup() { KSReport::message("CVersionManager::startup: begin.\n"); }

void CVersionManager::shutdown() {}
