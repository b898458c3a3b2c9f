#pragma once
// The step terrain check's data: direction offsets and the vertical
// surfaces a cell's draw list turns into. The checks themselves are members
// of Walker (world/walk.h), defined in terrain.cpp.
#include <cstdint>

class CDrawItem;

// Cell offsets of directions 0 to 7 clockwise from north; entries 8 and 9
// repeat 0 and 1 so that direction + 1 needs no wrap.
extern const int kStepDx[10];
extern const int kStepDy[10];
extern const int kStepOpposite[10];

namespace SurfaceKind {
constexpr uint16_t Solid = 1;     // occupies its interval
constexpr uint16_t Standable = 2; // one can stand on its top
constexpr uint16_t Bridge = 4;    // stairs, slopes, sloped land: standable from its bottom
} // namespace SurfaceKind

struct StepSurface {
    uint16_t kind;
    int16_t bottom;
    int16_t top;
    int16_t height;
    CDrawItem* object; // none for mobiles
};

constexpr int kMaxStepSurfaces = 256;
// Free room a standable top needs above it.
constexpr int kStepHeadroom = 16;
