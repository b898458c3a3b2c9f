#pragma once
// The four strips along the game area's sides; dragging one moves the game
// area (the world view's place on the screen), kept inside the screen.
#include "gumps/gump.h"

class GameAreaEdgeGump : public CGump {
public:
    enum Side { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
    static constexpr int kHorizontalArt = 2700, kVerticalArt = 2701;

    explicit GameAreaEdgeGump(int which);
    ~GameAreaEdgeGump() override;

    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    int IsGameAreaRelative() override { return 1; }
    int IsGameAreaEdgeGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    int dragging = 0;
    int grabX = 0, grabY = 0;
    // The game-area size the strip was made for.
    int gameWidth = 0, gameHeight = 0;

    // The four strips, or none.
    static GameAreaEdgeGump* edges[4];
};

// Deletes the four strips, redraws the screen, makes them again for the
// current gameplay window and redraws once more.
void RecreateGameAreaEdgeGumps();
// Makes the strips again when one was made for a game-area size other than
// the current one; nothing without strips.
void RefitGameAreaEdgeGumps();
// Deletes the four strips.
void DeleteGameAreaEdgeGumps();
