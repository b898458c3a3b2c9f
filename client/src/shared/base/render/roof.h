#pragma once
// Roof cutting, the visibility rules of the drawables and picking.
//
// While the player stands under a roof, everything at or above the roof cut
// level is hidden; foliage in front of the player shows translucent. Picking
// finds the topmost drawable under a point of the view.
#include <cstdint>

class CObj;

// Objects at or above the cut are hidden; 127: no cut.
extern int32_t roofCutLevel;
// The level of the last computation before the player-height floor.
extern int32_t roofLevel;
// Set while UpdateRoofCut re-evaluates the foliage objects.
extern bool foliageRecompute;

// Tile flags of the roof rules.
namespace RoofFlag {
constexpr uint32_t Bridge = 0x4;
constexpr uint32_t Surface = 0x200;
constexpr uint32_t NeverDrawn = 0x10000;
constexpr uint32_t Foliage = 0x20000;
constexpr uint32_t Roof = 0x10000000;
} // namespace RoofFlag

// Recomputes the cut level around the player and the foliage answers; a
// change of the cut or the roof level requests a full redraw.
void UpdateRoofCut();

// The pixel test of a mobile or corpse under a world-pixel point (its
// animation frame, seated figure and worn items; the program installs
// HitTestMobile). Unset: the box decides, reported once.
using MobilePickTest = bool (*)(const CObj* mobileOrCorpse, int worldX, int worldY);
void SetMobilePickTest(MobilePickTest test);

// Whether a world point at (dx, dy) from a land box's corner is on the
// 44 x 44 diamond.
bool LandDiamondHit(int dx, int dy);

// Cut 127, roof level 127, no pick test (tests).
void ResetRoofCutForTesting();
