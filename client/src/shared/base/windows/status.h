#pragma once
// A status bar of a mobile. Stand-in until the bar is drawn: it keeps the
// status record the server fills and counts its repaints.
#include "gumps/gump.h"

#include <cstdint>

class CMobile;

// The part of a status window that the mobile status packet fills (68 bytes).
struct StatusRecord {
    uint32_t draggedMobile; // the mobile of the last bar dragged off the world view
    uint32_t draggedGump;   // the status gump that drag made
    char name[30];
    uint8_t sex; // 0 "M", else "F"
    uint8_t pad0;
    uint16_t strength, dexterity, intelligence;
    uint16_t bar1Current, bar1Maximum;
    uint16_t bar3Current, bar3Maximum;
    uint16_t bar2Current, bar2Maximum;
    uint16_t pad1;
    uint32_t valueA;
    uint16_t valueB, valueC;
};
static_assert(sizeof(StatusRecord) == 68, "status record layout");

class CStatusGump : public CGump {
public:
    CStatusGump(CMobile* mobile, int flag);
    int IsStatusGump() override { return 1; }
    void OpenNameField() { nameFieldOpen = 1; }
    // Rebuilds the window's picture; counted until the bar is drawn.
    void Redraw() { ++redrawCount; }

    StatusRecord record = {};
    int nameFieldOpen = 0;
    int redrawCount = 0;
};
