#pragma once
// World placement helpers: the death table that pairs a dying mobile with
// the corpse the server sends for it, and the links through which placing
// objects reaches their windows, bubbles and lights.
#include <cstdint>
#include <vector>

class CBarkGump;
class CContainerObj;
class CDynamicObj;
class CGump;
class CObj;

// The player entering the world adds its personal light to lightLevelPersonal.
void AddPersonalLightOnEntry(const CObj* o);

struct DeathRow {
    uint32_t corpseSerial;
    uint32_t mobileSerial;
    uint8_t direction;
    int32_t fallFlag;
};

// A row is found, added and taken through indexes of the table; only the
// index Add gives for a corpse that has its row counts the rows before it. A
// row found stays where it is until it is taken.
namespace DeathTable {
// The index of the corpse's row when it has one, else the new count; -1
// when the table holds bounds::kDeathRows rows (the new one is refused).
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

// Calls placing objects makes into the bubbles, windows and drawing above
// the world; the program wires them at start-up. Unset, each reports once
// that it is not available and does nothing: no bubble is made, no window
// is found, redrawn or closed, no light is repainted.
struct PlacementLinks {
    // Bubbles over a speaker (never null): a new one linked into its stack
    // and drawn on over (the world view when null); keep 1 lets it outlive
    // the trims. The trim makes room for a new bubble, keeping at most two
    // unkept ones.
    CBarkGump* (*addBubble)(CObj* speaker, const char* text, uint16_t hue, int font, CGump* over,
                            int keep) = nullptr;
    void (*trimBubbles)(CObj* speaker) = nullptr;
    void (*deleteUnkeptBubbles)(CObj* speaker) = nullptr;
    void (*deleteBubbles)(CObj* speaker) = nullptr;

    // The light rectangle of a light source needs repainting.
    void (*dirtyLight)(const CObj* source) = nullptr;
    // Adds delta to the player's personal light and repaints what shows it.
    void (*changePersonalLight)(int delta) = nullptr;

    // Closes every open window the object owns.
    void (*closeWindowsOwnedBy)(const CObj* owner) = nullptr;
    // The window an item is shown in (see FindGumpShowingObject), or null.
    CGump* (*windowShowing)(CObj* obj) = nullptr;
    // An item went into a container: the vendor's shop windows and the
    // container's own window follow.
    void (*itemEntered)(CDynamicObj* item, CContainerObj* container) = nullptr;
    // An item left a container: the container's windows repaint its area.
    void (*itemLeftContainer)(const CDynamicObj* item, const CContainerObj* container) = nullptr;
    // A vendor's stock item is gone: its shop window drops the row.
    void (*vendorItemRemoved)(const CObj* vendor, uint32_t serial) = nullptr;
    // What a mobile wears changed: its paperdolls redraw.
    void (*wornItemsChanged)(const CObj* mobile) = nullptr;
    // Closes the two windows attached to an item leaving the world; false
    // when a status bar of a party member or of the player stays open, and
    // with it everything else the item holds.
    bool (*closeAttachedWindows)(CDynamicObj* item) = nullptr;
};
void SetPlacementLinks(const PlacementLinks& links);
const PlacementLinks& CurrentPlacementLinks();
