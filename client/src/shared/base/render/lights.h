#pragma once
// Lighting: the light shape files ("lightidx.mul", "light.mul"), the shade
// and radar tables, the light rectangle of a light source and the two
// passes that darken repainted parts of the world view.
#include "render/surface.h"

#include <cstddef>
#include <cstdint>

class CObj;

// The outdoor light level (0 daylight .. 31 darkest) and the player's
// personal light, which is subtracted from it.
extern int lightLevelGlobal;
extern int lightLevelPersonal;

class thelightthingie {
public:
    // Maps "lightidx.mul" and "light.mul" from the install directory.
    static void startup();
    // Unmaps both files.
    static void shutdown();

    // The mapped views (null while a file is not mapped) and their sizes.
    static const uint8_t* indexView;
    static const uint8_t* shapeView;
    static size_t indexSize;
    static size_t shapeSize;

    // Points the views at bytes the caller keeps (tests); null unmaps.
    static void setViewsForTesting(const uint8_t* index, size_t indexBytes, const uint8_t* shapes, size_t shapeBytes);
};

constexpr int kLightIds = 100;     // ids of 100 and up give no light
constexpr int kLightIndexEntry = 12;

// radar[c][level], and the same values shifted to the red and green bits.
extern int32_t radarDarken[32][32];
extern int32_t radarDarkenRed[32][32];
extern int32_t radarDarkenGreen[32][32];
void BuildLightTables();

// The light of a light-list object: its id, its shape and its rectangle in
// view pixels. False when it gives none (id 100 and up, no shape file, a
// shape entry that does not fit the files).
struct LightShape {
    int id = 0;
    int width = 0;
    int height = 0;
    const int8_t* values = nullptr; // width * height, row by row
    Rect rect;
};
bool GetObjectLight(const CObj* obj, bool colored, LightShape* out);

// Marks the screen rectangle of the object's light dirty.
void DirtyLightRect(const CObj* obj);

// The darkness level of the view (0..31) from the light levels, DarkNights
// and the player's ghost state.
int LightDarknessLevel();

// The colour kind of a lit art in the coloured pass (0: white).
int LightColorKind(int art);

// The passes over a rectangle of the view (already clipped to it), on the
// back buffer at the ring start. They change only pixels inside it.
void ApplyLighting(const Rect& r);
void ApplyColoredLighting(const Rect& r);
// The pass the ColoredLighting setting chooses.
void ApplyLightingPass(const Rect& r);

// The player's step pixel offset while it walks; unset: none.
void SetPlayerStepOffsetSource(void (*source)(int* dx, int* dy));
