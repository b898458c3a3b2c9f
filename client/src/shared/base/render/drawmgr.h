#pragma once
// The draw manager: dirty rectangles of the world view, their back-to-front
// redraw from the cell draw table, and the ring-shaped back buffer.
//
// The back buffer (core/display.h, CApp::screenWidth x screenHeight) is
// a ring: the view's top-left pixel is at ringStart, always kept in
// 0 .. width * height - 1, and drawing goes through Surface::Ring so no
// index leaves the buffer.
#include "render/surface.h"

#include <cstdint>

struct FrameHooks;

class DrawManager {
public:
    static void startup();

    // Back-to-front cell offsets (y * 64 + x, relative to the window corner).
    static constexpr int kCellCount = 1977;
    static const int32_t* CellOrder();

    // World-pixel position of the view's top-left corner.
    static int viewOffsetX;
    static int viewOffsetY;
    // 0 when no death fade runs; the death-screen handler sets 1 to start it.
    static int deathFadeCounter;

    static int32_t ringStart;
    static int32_t scrollX; // ring column
    static int32_t scrollY; // ring row

    static constexpr int kMaxDirty = 1024;
    static constexpr int kNormalDirty = 256;
    static Rect dirtyList[kMaxDirty];
    static int dirtyCount;
    static uint8_t largeListLimit;
    static int32_t fullRedrawPending;

    // Set by the map manager while the player stands below the land surface.
    static int32_t underTerrain;
    static int32_t underTerrainLevel;

    static void InvalidateScreen();
    static void ForceInvalidateScreen();
    static void ScrollView(int dx, int dy);
    static void RedrawDirtyRects();
    static void DrawRect(const Rect& r);
    // Empties the dirty list (a new back buffer).
    static void EmptyDirtyList();

    // The back buffer as a ring surface at the current ring start (invalid
    // when there is no buffer).
    static Surface RingSurface();
    // The current view rectangle {0, 0, view width, view height}.
    static Rect FullViewRect();

    // Points the frame hooks' redraw and full-redraw entries at this manager.
    static void FillFrameHooks(FrameHooks& hooks);

    static void resetForTesting();
};

void DirtyRect(const Rect* r);
void DirtyRect_Internal(const Rect* r);
