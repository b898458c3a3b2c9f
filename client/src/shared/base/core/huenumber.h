#pragma once
// Hue numbers as objects, texts, effects and windows carry them: 0 is no
// hue, 1..3000 name the entries of the hue table (render/hue.h). Every
// hue-to-entry step goes through EntryOf, and every hue a packet gives is
// stored through FromPacket (objects through CObjectManager::NormalizeHue).
#include <cstdint>

namespace hues {

inline constexpr int kTableEntries = 3000;

// Whether hue number hue names an entry of the table (1..3000).
constexpr bool InTable(uint32_t hue) { return hue - 1u < static_cast<uint32_t>(kTableEntries); }

// The entry hue number hue draws with: hue - 1 for 1..3000, entry 0 for any
// other number (callers tell no hue, 0, apart first).
constexpr int EntryOf(uint32_t hue) { return InTable(hue) ? static_cast<int>(hue - 1u) : 0; }

// The entry an item's hue draws with in a container or shop window: a hue
// above 60000 takes entry 1, any other its entry.
constexpr int EntryOfWindowItem(uint32_t hue) { return hue > 60000 ? 1 : EntryOf(hue); }

// A hue as a packet gives it, as the hue number (0..3000) that draws as it
// does: a number past the table becomes 1, the hue of entry 0.
constexpr uint16_t FromPacket(uint32_t hue) { return hue ? static_cast<uint16_t>(EntryOf(hue) + 1) : 0; }

// The same for an item a shop window lists: above 60000 it becomes 2, the
// hue of entry 1.
constexpr uint16_t WindowItemFromPacket(uint32_t hue)
{
    return hue ? static_cast<uint16_t>(EntryOfWindowItem(hue) + 1) : 0;
}

} // namespace hues
