#pragma once
// The window of a container. Stand-in until the window is drawn: repaints
// are counted and the last one kept.
#include "gumps/gump.h"

class CContainerObj;
class CDynamicObj;

class CContainerGump : public CGump {
public:
    CContainerGump(int x, int y, int gumpArt, CContainerObj* container);
    int IsContainerGump() override { return 1; }
    int IsDropTarget() override { return 1; }
    // Repaints the window within clip (window coordinates).
    virtual void Redraw(const Rect& clip);
    // Repaints the part one item covers; nothing while a fill is in progress.
    virtual void RedrawItem(CDynamicObj* shown);
    // The dragged item, a w x h picture, released at window point (x, y):
    // sends the drop request into the container; 1 when sent.
    int DropItem(int x, int y, int w, int h);

    // The item the pointer acts on (pressed or hovered), or none.
    CDynamicObj* item = nullptr;
    int redrawCount = 0;
    Rect lastRedraw{};
    int itemRedrawCount = 0;
    CDynamicObj* lastRedrawnItem = nullptr;

    // Set while a container's contents are being filled from a packet.
    static int containerFillInProgress;
};
