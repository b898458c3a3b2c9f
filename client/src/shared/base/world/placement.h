#pragma once
// World placement helpers: the death table that pairs a dying mobile with
// the corpse the server sends for it.
#include <cstdint>

struct DeathRow {
    uint32_t corpseSerial;
    uint32_t mobileSerial;
    uint8_t direction;
    int32_t fallFlag;
};

namespace DeathTable {
void Add(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag);
// The row of a corpse, or null.
const DeathRow* FindCorpse(uint32_t corpseSerial);
// Removes every row naming the mobile.
void RemoveMobile(uint32_t mobileSerial);
void Clear();
int Count();
} // namespace DeathTable
