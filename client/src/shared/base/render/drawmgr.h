#pragma once
// Dirty rectangles and the ring back buffer of the world view.

class DrawManager {
public:
    static void startup();
};
