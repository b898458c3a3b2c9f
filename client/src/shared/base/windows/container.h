#pragma once
// The window of a container: the container's gump art with the art of every
// item inside at the item's own position. A click looks at an item, a double
// click uses it, a press held or moved picks it up, a dragged item released
// over the window goes into the container (or onto a container or a matching
// pile inside it), a right click closes the window.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"
#include "world/objects.h"

#include <cstdint>
#include <vector>

class CContainerObj;
class CDynamicObj;

class CContainerGump : public CGump {
public:
    static constexpr int kBoardArt = 2330, kSmallBoardArt = 2350, kAnimatedArt = 9;

    CContainerGump(int x, int y, int gumpArt, CContainerObj* container);
    ~CContainerGump() override;

    void Draw(const Rect& clip) override;
    bool PictureIsCurrent() override
    {
        RedrawMarked();
        return true;
    }
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void Update() override;
    int IsContainerGump() override { return 1; }
    int IsDropTarget() override { return 1; }

    // Rebuilds the picture within clip (window coordinates, right and bottom
    // inclusive); nothing while the whole picture waits (paintMark).
    virtual void Redraw(const Rect& clip);
    // Marks the part one item covers; nothing while a fill is in progress.
    virtual void RedrawItem(CDynamicObj* shown);
    // Marks the part one item covers (both pictures of a pile), also of an
    // item that has just left the container: the window rebuilds what was
    // marked once, when it is next updated, drawn or hit.
    void RedrawBox(const CDynamicObj* shown);
    // Makes the whole picture when it waits, else rebuilds what was marked,
    // if anything.
    void RedrawMarked();
    // The item shown at window point (x, y), or none.
    CDynamicObj* ItemAt(int x, int y);
    // The dragged item, a w x h picture, released at window point (x, y):
    // sends the drop request; 1 when sent, 0 when refused.
    int DropItem(int x, int y, int w, int h);

    // 20 for the large board, whose picture is that much taller than its art.
    int topMargin = 0;
    // The item under the pointer or under the last press, while it lives and
    // is still in this window's container; null otherwise.
    CDynamicObj* Item() const;
    // Kept as a checked reference: the item may leave or go between the
    // press and the tick.
    ObjRef<CDynamicObj> item;
    // The trade window this is one side of, or none.
    CGump* tradeWindow = nullptr;
    // The press: held, the pending click and the drag, measured on the screen.
    ClickTracker click;
    int animationCountdown = 0, animationCounter = 0, animationFrame = 0;
    // An opening paints nothing: the whole picture is made at the window's
    // first draw or hit test, so a window that goes before the next frame
    // never paints it.
    RedrawMark paintMark;
    // The times Redraw painted (all or part of) the picture.
    int paintCount = 0;

    // Set while a container's contents are being filled from a packet.
    static int containerFillInProgress;

private:
    // Items painted over the picture at once, past which it is rebuilt.
    static constexpr size_t kMostOnTop = 256;
    RedrawMark marked;
    bool boxMarked = false;
    Rect markedBox{}; // window coordinates, right and bottom inclusive
    std::vector<ObjRef<CDynamicObj>> onTop; // came in over all the others, in order
    void MarkBox(const Rect& box);
    bool ClampedBox(const CDynamicObj* shown, Rect* box) const;
    // One item over the picture within clip, in the hover hue when hovered.
    void PaintItem(const CDynamicObj* d, bool hovered, const Rect& clip, const Surface& frame);
    bool IsPartnerSide() const;
    void PickUp();
    void SingleClick();
    bool ItemBox(const CDynamicObj* shown, Rect* box) const;
};
