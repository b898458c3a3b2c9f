#pragma once
// The paperdoll window of a mobile. Stand-in until the window is drawn: it
// keeps its mobile and the flag that asks for a rebuild from the layers.
#include "gumps/gump.h"

class CMobile;

class CPaperdollGump : public CGump {
public:
    CPaperdollGump(int x, int y, CMobile* mobile, const char* title, int flags);
    int IsPaperdollGump() override { return 1; }
    int IsDropTarget() override { return 1; }
    // The next draw rebuilds the window from the mobile's layers.
    void MarkForReDraw() { rebuildPending = 1; }
    // The war/peace button shows the stance: arts 2024-2026 at war, 2021-2023
    // at peace (normal, pressed, lit).
    void ShowWarMode(bool war)
    {
        warButtonArt = war ? kWarButtonArt : kPeaceButtonArt;
        MarkForReDraw();
    }
    static constexpr int kPeaceButtonArt = 2021, kWarButtonArt = 2024;

    int rebuildPending = 0;
    // The empty layer slot lit for a dragged wearable, -1 for none.
    int highlightedLayer = -1;
    int warButtonArt = kPeaceButtonArt;
};
