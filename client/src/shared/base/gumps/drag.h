#pragma once
// The picture that follows the pointer while the player carries an item,
// and the place where the drop is decided: on the world (the ground, a
// mobile, a container, a pile), on a paperdoll (wear it) or into a container
// window. CObjectManager::GetObject makes it after the pick-up request; the
// dragged item's facts are the object manager's dragged* record.
#include "gumps/gump.h"

// The paperdoll and container windows the drop reaches; the program wires
// them. Unset, a call reports once that it is not available and does
// nothing (no highlight, no layer, no drop).
struct DragLinks {
    // Lights layer slot `layer` of the paperdoll (-1: none) and redraws it.
    void (*highlightPaperdollLayer)(CGump* paperdoll, int layer) = nullptr;
    // The paperdoll's layer at a point of the window (21, the backpack, included).
    int (*paperdollLayerAt)(CGump* paperdoll, int x, int y) = nullptr;
    // Drops the dragged item into a container window at (x, y); w by h is the
    // dragged picture's size. True when it went in.
    bool (*dropIntoContainer)(CGump* window, int x, int y, int w, int h) = nullptr;
};
DragLinks& dragLinks();

class CDragGump : public CGump {
public:
    // The dragged world item's picture, centred on the pointer and linked on top.
    CDragGump();
    // A gump-art picture (the paperdoll's messenger drag).
    explicit CDragGump(int gumpArt);
    ~CDragGump() override;

    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseTick() override;
    void OnLButtonUp(int x, int y) override;
    // Gives the carried item back to where it was picked up from: into its
    // container at its place there, onto its wearer's layer, or onto the
    // ground where it lay; the drag ends. The gump-art form only ends.
    void GiveBack();

    int IsColorKeyed() override { return 1; }
    int IsDragGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // The paperdoll whose empty layer slot is lit for the item, or none.
    GumpRef<> highlightedPaperdoll;
    int messengerMode = 0;
    int rightHeld = 0;

private:
    void Place(int screenX, int screenY);
    void SetHighlightedPaperdoll(CGump* doll);
    // Ends the drag: the gump is deleted and the capture released.
    void End();
    // The drop on the world view at a view point; true when the drag ended.
    bool DropOnWorld(CGump* view, int vx, int vy);
    bool DropOnGround(int vx, int vy);
    // The drop on a mobile (the container is its serial) when it is within
    // reach; true when the drag ended.
    bool GiveTo(CObj* mobile);
};

// The war-mode packet with the player's war flag and a fighting style.
void SendFightingStyle(int style, int first, int second);
