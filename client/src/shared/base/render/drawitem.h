#pragma once
// The cell draw table of the world view.

class DrawMapThingie {
public:
    static void Clear();
};
