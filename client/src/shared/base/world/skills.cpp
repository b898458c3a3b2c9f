/*
 * Fills the skill name table from a source of records and keeps an order of its indexes sorted by
 * name. Loads go through LoadSkillNamesFrom, which rebuilds count, names, usable bytes and order
 * together and remembers the source. A reload asks that source again and falls back to a copy of
 * the names held. Keyword lookup uses its own fixed list and needs no load.
 */
#include "world/skills.h"
#include "world/skilltable.h"

#include "world/cache.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

int skillCount = 0;
uint16_t skillValues[kSkillTableSize] = {};
uint16_t skillRealValues[kSkillTableSize] = {};
uint8_t skillLocks[kSkillTableSize] = {};
uint8_t skillUsable[kSkillNameCount] = {};
char skillNames[kSkillNameCount][kSkillNameLength] = {};
uint8_t skillAlphaOrder[kSkillNameCount + 1] = {};

namespace {

// The position of a keyword is the number SkillIndexByName returns, so the order must not change.
const char* const kKeywords[kSkillNameCount] = {
    "Alchemy", "Anatomy", "AnimalLore", "ItemID", "ArmsLore", "Parrying", "Begging", "Blacksmith", "Bowcraft",
    "Peacemaking", "Camping", "Carpentry", "Cartography", "Cooking", "DetectHidden", "Enticement",
    "EvaluateIntelligence", "Healing", "Fishing", "ForensicEvaluation", "Herding", "Hiding", "Provocation",
    "Inscription", "Lockpicking", "Magery", "ResistingSpells", "Tactics", "Snooping", "Musicianship", "Poisoning",
    "Archery", "SpiritSpeak", "Stealing", "Tailoring", "AnimalTaming", "TasteIdentification", "Tinkering",
    "Tracking", "Veterinary", "Swordsmanship", "MaceFighting", "Fencing", "Wrestling", "Lumberjacking", "Mining",
    "Meditation", "Stealth", "Disarm"};

// Data-cache pair 15/16 ("skills.idx", "skills.mul").
const uint8_t* CacheRecords(int entry, uint32_t* size)
{
    int length = 0, extra = 0;
    const uint8_t* record = CDHDCache::GetCacheItem(15, 16, entry, &length, &extra);
    *size = record && length > 0 ? static_cast<uint32_t>(length) : 0;
    return record;
}

// Where the names last came from; none before the first load.
SkillRecordSource g_loadedFrom = nullptr;

} // namespace

void LoadSkillNamesFrom(SkillRecordSource source)
{
    g_loadedFrom = source;
    skillCount = 0;
    for (int n = 0; n < kSkillNameCount; ++n) {
        uint32_t size = 0;
        const uint8_t* record = source ? source(n, &size) : nullptr;
        if (!record || size == 0) {
            // A missing record clears the next free slot without counting it, and the next present
            // record takes that slot: with entry 1 missing, entry 2 lands in slot 1.
            skillUsable[skillCount] = 0;
            skillNames[skillCount][0] = 0;
            continue;
        }
        skillUsable[skillCount] = record[0];
        // The first byte is the usable flag, so the name has size - 1 bytes, cut to 79 to leave
        // room for the terminator. A record of one byte gives an empty name.
        const size_t length = std::min<size_t>(size - 1, kSkillNameLength - 1);
        std::memcpy(skillNames[skillCount], record + 1, length);
        skillNames[skillCount][length] = 0;
        ++skillCount;
    }
    std::fill(std::begin(skillAlphaOrder), std::end(skillAlphaOrder), uint8_t{0});
    for (int i = 0; i < skillCount; ++i)
        skillAlphaOrder[i] = static_cast<uint8_t>(i);
    // Exchange sort, byte-wise unsigned compare (strcmp compares unsigned).
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < skillCount; ++i) {
            // Only a strictly greater name is swapped; swapping equal names would keep the outer
            // loop running forever.
            if (std::strcmp(skillNames[skillAlphaOrder[i]], skillNames[skillAlphaOrder[i + 1]]) > 0) {
                std::swap(skillAlphaOrder[i], skillAlphaOrder[i + 1]);
                swapped = true;
            }
        }
    }
}

void LoadSkillNames()
{
    LoadSkillNamesFrom(CacheRecords);
}

bool SkillNamesLoaded() { return g_loadedFrom != nullptr; }

namespace {
// The names held before a reload that found none.
std::vector<std::vector<uint8_t>> g_heldRecords;
// The pointer returned stays valid only until g_heldRecords changes, which is enough because the
// loader copies each record before asking for the next.
const uint8_t* HeldRecords(int entry, uint32_t* size)
{
    if (entry < 0 || entry >= static_cast<int>(g_heldRecords.size()))
        return nullptr;
    *size = static_cast<uint32_t>(g_heldRecords[static_cast<size_t>(entry)].size());
    return g_heldRecords[static_cast<size_t>(entry)].data();
}
} // namespace

void ReloadSkillNames()
{
    // The copy is taken before loading, since the load overwrites the tables. Each record gets the
    // layout the loader expects: usable byte, then the name without its terminator.
    g_heldRecords.clear();
    for (int n = 0; n < skillCount && n < kSkillNameCount; ++n) {
        std::vector<uint8_t> r{skillUsable[n]};
        r.insert(r.end(), skillNames[n], skillNames[n] + std::strlen(skillNames[n]));
        g_heldRecords.push_back(std::move(r));
    }
    const SkillRecordSource source = g_loadedFrom ? g_loadedFrom : CacheRecords;
    LoadSkillNamesFrom(source);
    if (skillCount == 0 && !g_heldRecords.empty()) {
        LoadSkillNamesFrom(HeldRecords);
        g_loadedFrom = source; // the next reload asks the source again
    }
    g_heldRecords.clear();
}

int SkillIndexByName(const char* text)
{
    if (!text)
        return -1;
    for (int i = 0; i < kSkillNameCount; ++i)
        if (::strcasecmp(text, kKeywords[i]) == 0)
            return i;
    return -1;
}

const char* SkillName(int n)
{
    if (n < 0 || n >= skillCount || n >= kSkillNameCount)
        return "";
    return skillNames[n];
}
