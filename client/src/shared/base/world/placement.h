#pragma once
// World placement helpers: the death table that pairs a dying mobile with
// the corpse the server sends for it, and the window side of placing.
#include <cstdint>
#include <vector>

class CObj;
class CDynamicObj;

// The player entering the world adds its personal light to lightLevelPersonal.
void AddPersonalLightOnEntry(const CObj* o);
// Container windows (and their children) whose item is this one forget it.
void ClearContainerWindowItem(const CDynamicObj* item);

struct DeathRow {
    uint32_t corpseSerial;
    uint32_t mobileSerial;
    uint8_t direction;
    int32_t fallFlag;
};

namespace DeathTable {
// The index of the corpse's row when it has one, else the new count.
int Add(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag);
// The row of a corpse, or null.
const DeathRow* FindCorpse(uint32_t corpseSerial);
// The row naming a dying mobile (with or without bit 0x80000000), or null.
const DeathRow* FindMobile(uint32_t mobileSerial);
// Whether any row names the corpse or the mobile.
bool Names(uint32_t corpseSerial, uint32_t mobileSerial);
// Removes and returns every row naming the corpse or the mobile.
std::vector<DeathRow> Take(uint32_t corpseSerial, uint32_t mobileSerial);
// Removes every row naming the mobile.
void RemoveMobile(uint32_t mobileSerial);
void Clear();
int Count();
} // namespace DeathTable
