#pragma once
// Draw manager: the values of it that other parts read today. The cell
// order, dirty rectangles and ring scrolling are not built yet.
class DrawManager {
public:
    // Screen offset of the isometric projection.
    static int viewOffsetX;
    static int viewOffsetY;
    // 0 when no death fade runs; the death-screen handler sets 1 to start it.
    static int deathFadeCounter;
};
