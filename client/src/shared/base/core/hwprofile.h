#pragma once
// The hardware profile reported to the login server once per change, its
// collection from the system and its storage as "HWProfile" values of the
// settings store; the processor clock; the version manager.
#include <cstdint>
#include <string_view>

struct HWProfileInfo {
    uint8_t processorType = 0;   // 1: 386, 2: 486, 3: 586, 4: any other
    uint16_t processorClock = 0; // MHz; 0 when unknown or above 750
    uint8_t nProcessors = 0;     // low byte of the processor count
    char szVideoCardDescrip1[32] = {};
    char szVideoCardDescrip2[32] = {};
    char szModemManufacturer[32] = {};
    char szModemDescrip[32] = {};
    uint16_t totalRAMInMB = 0;         // held at 65535
    uint16_t largestPartitionInMB = 0; // held at 65535
    int32_t timeZoneBias = 0;          // minutes to add to local time for UTC
};

// The time-zone bias divided by 60, toward zero; set by CollectHWProfile.
extern int32_t localTimeZoneHours;

// 1, or 0 when the time zone is not known (the fields after the processor
// count then stay as they were).
int CollectHWProfile(HWProfileInfo& profile);
// The "HWProfile.*" values are text a person reads: the numbers in decimal,
// the texts as they are. 1 when every value exists and reads, else 0
// (reading stops at the first missing or unreadable one); the raw bytes an
// earlier version stored are still read.
int ReadHWProfile(HWProfileInfo& profile);
// 1 when every value was written and the store saved, else 0 (a failed
// save is reported and told to the player).
int WriteHWProfile(const HWProfileInfo& profile);

// The processor clock in MHz, 0 when the system does not tell it.
uint32_t GetCpuMhz();
// The client has no privileged mode.
bool IsGodClient();

// The processor fields from the text of /proc/cpuinfo and the processor count.
void FillProcessorFields(HWProfileInfo& profile, std::string_view cpuinfo, long processorCount);
// The clock in /proc/cpuinfo text (the first processor's), 0 without one.
uint32_t CpuMhzFromCpuInfo(std::string_view cpuinfo);
// A byte count in MiB, held at 65535 so it fits the 16-bit fields.
uint16_t MiBField(uint64_t bytes);
// Copies at most 31 bytes of text and fills the rest of the field with 0.
void SetProfileText(char (&field)[32], std::string_view text);

class CVersionManager {
public:
    static void startup();
    static void shutdown();
};
