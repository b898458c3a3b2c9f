#pragma once
// The picture that follows the pointer while the player carries an item,
// and the place where the drop is decided: on the world (the ground, a
// mobile, a container, a pile), on a paperdoll (wear it) or into a container
// window. CObjectManager::GetObject makes it after the pick-up request; the
// dragged item's facts are the object manager's dragged* record.
#include "gumps/gump.h"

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
    int IsColorKeyed() override { return 1; }
    int IsDragGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // The paperdoll whose empty layer slot is lit for the item, or none.
    CGump* highlightedPaperdoll = nullptr;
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
};

// The war-mode packet with the player's war flag and a fighting style.
void SendFightingStyle(int style, int first, int second);
