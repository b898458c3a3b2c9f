#pragma once
// Dirty rectangles and the ring back buffer of the world view.

class DrawManager {
public:
    static void startup();

    // Screen offset of the isometric projection.
    static int viewOffsetX;
    static int viewOffsetY;
    // 0 when no death fade runs; the death-screen handler sets 1 to start it.
    static int deathFadeCounter;
};
