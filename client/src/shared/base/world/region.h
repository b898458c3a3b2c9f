#pragma once
// A region record as the region update packet (0x57) carries it: a name,
// six coordinates, a description, three values, a byte and a last value.
// The client keeps no regions; the record is read and dropped.
#include <cstdint>

struct RegionRecord {
    static constexpr int kTextLength = 40;

    // Every field zero; it cannot fail.
    RegionRecord();

    char name[kTextLength];
    uint16_t coordinates[6];
    char description[kTextLength];
    uint16_t values[3];
    uint8_t flag;
    uint16_t last;
};
