#pragma once
// The skill name table: names from the data files (data cache pair 15/16,
// entry n = skill n) and their alphabetical order.
#include <cstdint>

inline constexpr int kSkillNameCount = 49;
inline constexpr int kSkillNameLength = 80;

extern int skillCount;
extern uint8_t skillUsable[kSkillNameCount];
extern char skillNames[kSkillNameCount][kSkillNameLength];
extern uint8_t skillAlphaOrder[kSkillNameCount + 1];

// Fills the tables: present records in order without gaps, then the order by
// name (byte-wise, so upper case sorts first).
void LoadSkillNames();
// Reads the names again from where they last came from (the data files
// before any load); when that gives none, the names held stay (those the
// server sent), put in order.
void ReloadSkillNames();
// Whether the names were loaded at all.
bool SkillNamesLoaded();
// The number of a fixed skill keyword ("Magery"), in any case; -1 otherwise.
int SkillIndexByName(const char* text);
// The name of table entry n, "" outside the filled entries.
const char* SkillName(int n);

// Fills the tables from records (usable byte, then the name), one per entry
// number; a null or empty record is missing. LoadSkillNames reads them.
using SkillRecordSource = const uint8_t* (*)(int entry, uint32_t* size);
void LoadSkillNamesFrom(SkillRecordSource source);
