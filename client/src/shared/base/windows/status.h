#pragma once
// The status window of a mobile, in two views: the full view (the player's
// own: name, stats, bars, sex and further values) and the small bar view
// (the name and up to three bars). Party members' bars are hued and carry two
// spell buttons. A bar answers a pending target cursor with its mobile, moves
// by dragging, and a double click on another mobile's bar acts on it as in
// the world. The server may allow renaming a pet through the bar's name field.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>

class CButtonGump;
class CInputControlGump;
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
    static constexpr int kFullArt = 2050, kOwnBarArt = 2051, kBarArt = 2052, kWarBarArt = 2055;
    static constexpr int kSlots = 20, kPartySlots = 10;

    // asBar: 0 the full view (the player's own), 1 the small bar.
    CStatusGump(CMobile* mobile, int asBar);
    ~CStatusGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnEnter() override;
    void HandleButtonPress(CGump* button) override;
    int IsStatusGump() override { return 1; }
    bool GetDockedGroupEdges(DockedGroupEdges* edges) const override;

    // Rebuilds the three pictures from the record when what they are painted
    // from (the mobile, its record, flags and notoriety, the party, the view,
    // the pictures) changed since the last rebuild; true if it did.
    bool Redraw();
    // Opens the rename field (when none is open).
    void OpenNameField();
    // The two spell buttons of a party member's bar.
    void CreatePartyButtons();
    // The side of other this bar would dock on (1 right of it, 2 left, 4
    // below, 8 above), or 0.
    int GetDockSide(CStatusGump* other) const;
    // Takes the bar out of its docked group.
    void Undock();
    // Pulled off the world view: held and dragged from the middle of the
    // view shown, so that it follows the pointer until the button goes up.
    void Pull();

    StatusRecord record = {};
    CButtonGump* partyButtons[2] = {};
    ClickTracker click;
    // The docked group: its head (the first bar), the next member, and in the
    // head the members furthest left, right, up and down.
    CStatusGump* groupHead = nullptr;
    CStatusGump* groupNext = nullptr;
    GumpRef<CStatusGump> snapTarget; // the bar a drag lets go docks on
    CStatusGump* left = nullptr;
    CStatusGump* right = nullptr;
    CStatusGump* above = nullptr;
    CStatusGump* below = nullptr;
    CStatusGump* leftmost = nullptr;
    CStatusGump* rightmost = nullptr;
    CStatusGump* topmost = nullptr;
    CStatusGump* bottommost = nullptr;
    CInputControlGump* nameField = nullptr;
    uint8_t snapSide = 0;
    uint8_t partyCastPending = 0;
    int nameFieldOpen = 0;
    // Rebuilds made (the packets' refreshes).
    int redrawCount = 0;

    static CStatusGump* statusBarTable[kSlots];
    static int openBarCount;

private:
    // What the pictures were last painted from.
    struct PaintedFrom {
        uint32_t serial = 0;
        const void* bitmaps[3] = {};
        int sizes[3][2] = {};
        StatusRecord record = {};
        int flags = -1, hue = 0, notoriety = 0, baseline = 0;
        bool player = false, party = false, minimized = false, nameField = false;
        bool operator==(const PaintedFrom&) const;
    };

    CMobile* Mobile() const;
    bool IsPartyMember() const;
    // Paints the three pictures from the record and from's baseline and hue.
    void Paint(CMobile* m, const PaintedFrom& from);
    void DrawBar(WindowBitmap* bmp, int y, int current, int maximum, int fillArt, int hue, bool party);
    void DoubleClickAction();
    void Dock();
    void UpdateExtremes();
    int slot = -1;
    PaintedFrom painted;
};

// 0xBF sub-command 12 for a mobile whose last bar closed.
void SendStatusClosed(uint32_t serial);
