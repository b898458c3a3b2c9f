#pragma once
// The quest arrow: a small picture the server switches on to point the
// player toward a map cell. It sits over the cell's place on the screen,
// kept inside the game area, turns by the direction to the cell and blinks
// one update in eleven. A click tells the server which button was used.
#include "gumps/gump.h"

class CQuestArrowGump : public CGump {
public:
    static constexpr int kArtSets = 3;
    static constexpr int kBlinkHue = 34;

    CQuestArrowGump(int targetX, int targetY, int artSet);

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int, int) override {}
    void OnRButtonDown(int, int) override {}
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int, int) override {}
    void HandleMouseTick() override {}
    void Update() override;
    int IsGameAreaRelative() override { return 0; }
    int ClosesWithAll() override { return 0; }
    int IsQuestArrowGump() override { return 1; }

    // The art base of the arrow's set.
    int ArtBase() const;
    // The picture for the direction from the player to the target.
    int CurrentArt() const;

    int targetX = 0, targetY = 0;
    int artSet = 0;
    int blinkCounter = 0;

private:
    // What the picture was last painted as.
    int paintedArt = -1;
    bool paintedBlink = false;
};

// The direction from one cell to another on a scale of 256 to the turn: 0
// toward decreasing y, growing clockwise; -64 to 192.
int DirectionToPoint(int fromX, int fromY, int toX, int toY);
