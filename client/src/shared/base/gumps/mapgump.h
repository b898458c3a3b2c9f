#pragma once
// The world view gump: stands for the isometric view in the gump list and
// turns mouse input over the game area into world actions: look, target and
// follow (single click), use and attack (double click), picking up items and
// pulling status bars off mobiles (press and hold or drag), walking towards
// the pointer (right button) and path walking (double right click). It draws
// nothing itself: the world is drawn into the back buffer before the gumps.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "world/objects.h"

#include <cstdint>

class CDrawItem;

class CMapGump : public CGump {
public:
    // Links itself at the top of the list (the front end opens its screens
    // above it); makes the game-area edges when window resizing is allowed.
    CMapGump();
    ~CMapGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void GetItemAt(int x, int y) override;
    int IsDropTarget() override { return 1; }
    int IsGameAreaRelative() override { return 1; }
    int IsMapGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // Look, target or follow at a view point.
    void SingleClick(int x, int y);
    // Use or attack the object.
    void DoubleClick(CObj* obj);
    // Picks up the item or pulls the status bar off the mobile at a view point.
    void BeginDrag(int x, int y);
    // Plans a path to the drawable at a view point and starts walking it.
    void PathWalkTo(int x, int y);

    // The mobile and the liftable item under the pointer (for the highlight),
    // or none; none either once the object went.
    const CDrawItem* HighlightedMobile() const { return highlightedMobile.Get(); }
    const CDrawItem* HighlightedObject() const { return highlightedObject.Get(); }
    // Drops the mobile lit in war mode or under a target cursor and marks
    // where it stands dirty, so it is drawn unlit at once.
    void ClearMobileHighlight();

    uint32_t pressedSerial = 0;
    // The left press; its drag lifts what lies at the grab point.
    ClickTracker click;
    int consumed = 0;
    int rightHeld = 0;
    int rightWalkPending = 0;
    uint32_t firstRightPressTime = 0;
    int rightClicks = 0;
    int rightPressX = 0, rightPressY = 0;
    int lastX = 0, lastY = 0;

    // Set: the attack prompt warns "This may flag you criminal!"; cleared
    // when a notoriety of 100 or more is read.
    static uint8_t criminalWarning;

private:
    // Checked handles: drawn lit until the pointer moves, so an object that
    // takes a released one's memory in between is not taken for it.
    ObjRef<CMobile> highlightedMobile;
    ObjRef<CDynamicObj> highlightedObject;
};

// The target answers, the party and the status bars, above the world view;
// the program wires them. Unset, a call reports once that it is not
// available and does nothing.
struct MapGumpLinks {
    // The default target answer (it takes any drawable), and its form for a
    // drawable that is not an object.
    void (*defaultTargetAnswer)(CObj* target) = nullptr;
    void (*answerTargetDrawable)(CDrawItem* target) = nullptr;
    void (*sendTargetCancel)() = nullptr;
    bool (*isPartyMember)(uint32_t serial) = nullptr;
    // Pulls the mobile's status bar off it (opened when it is not), the
    // pointer holding it; true when a bar was pulled.
    bool (*pullStatusBar)(CMobile* mobile) = nullptr;
};
MapGumpLinks& mapGumpLinks();

// Creates the world view and the main menu once the gump framework exists.
void CreateStartupGumps();

// One step of a path the player chose on the map; per game tick.
void FollowWalkPath();

// The yes/no prompts of the world view: a harmful or beneficial target on a
// mobile that may flag the player, and an attack on an innocent.
void ConfirmCriminalTarget(uint32_t serial);
void AcceptCriminalTarget(CGump* prompt);
void CancelCriminalTarget(CGump* prompt);
void ConfirmAttack(CGump* prompt);
