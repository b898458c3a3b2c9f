#pragma once
// The paperdoll window of a mobile: its body and the paperdoll art of every
// worn item in layer order, the title under the figure and, on the player's
// own paperdoll, the column of command buttons. Worn items are clicked for
// their name, double-clicked to use, dragged off; a wearable dropped on it
// is worn (the drag gump sends the equip request).
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>

class CButtonGump;
class CMobile;

class CPaperdollGump : public CGump {
public:
    static constexpr int kArt = 2000, kOtherArt = 2001, kMinimizedArt = 2030;
    static constexpr int kPeaceButtonArt = 2021, kWarButtonArt = 2024;
    static constexpr int kMailbagLayer = 0xFFFF;

    CPaperdollGump(int x, int y, CMobile* mobile, const char* title, int flags);
    ~CPaperdollGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    int IsPaperdollGump() override { return 1; }
    int IsDropTarget() override { return 1; }
    int IsColorKeyed() override { return 1; }
    int ClosesWithAll() override { return 1; }

    // The next draw rebuilds the picture.
    void MarkForReDraw() { rebuildPending = 1; }
    // Rebuilds the picture from the owner's layers.
    void ReDraw();
    // The layer whose worn art has a pixel at window point (x, y), or -1.
    int GetLayerAt(int x, int y, bool includeLayer21);
    // The war/peace button shows the stance.
    void ShowWarMode(bool war);

    CButtonGump* warButton = nullptr;
    int pressedLayer = -1;
    int mailbagPressed = 0;
    int own = 0;
    char title[61] = {};
    // The press; its drag lifts the pressed layer's item or moves the window.
    ClickTracker click;
    int mailbagArt = 4001;
    int rebuildPending = 1;
    // The empty layer slot lit for a dragged wearable, -1 for none.
    int highlightedLayer = -1;
    int warButtonArt = kPeaceButtonArt;

private:
    CMobile* Mobile() const;
    void Lift();
    void SingleClick(int x, int y);
    void DoubleClick(int x, int y);
};

// The paperdoll's buttons (the window is the parent).
void OnWarModeButton(CGump* doll);
void OnStatusButton(CGump* doll);
void OnSkillsButton(CGump* doll);
void OnLogoutButton(CGump* doll);
void OnChatButton(CGump* doll);
void OnHelpButton(CGump* doll);
void OnOptionsButton(CGump* doll);
void OnJournalButton(CGump* doll);
