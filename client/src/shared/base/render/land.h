#pragma once
// Land tiles: flat diamonds copied from land art and textured cells mapped
// onto their four projected corners as two shaded triangles.
#include "render/drawitem.h"
#include "render/surface.h"

#include <cstdint>
#include <memory>

// Land span tables: 44 rows of the drawn diamond.
extern const int32_t landRowStart[44];
extern const int32_t landRowWidth[44];
extern const int32_t landRowEnd[44];
extern const int32_t landRowOffset[44];
constexpr int kLandArtPixels = 1012;
constexpr int kLandArtBytes = kLandArtPixels * 2;

// Texture data files ("texidx.mul", "texmaps.mul").
constexpr int kTexIndexFile = 9;
constexpr int kTexDataFile = 10;

class CMapTile : public CDrawItem {
public:
    void Init(int art, int16_t x, int16_t y, int16_t zz);
    // Leaves the draw list and goes back to its pool.
    void Release() override;
    void DrawClip(const Rect* clip) override;
    void ComputeBounds() override;
    void AddToDrawList() override; // key z - 1, rule A
    bool IsLandTile() const override { return true; }
    bool IsHidden() const override; // render/roof.cpp

    int32_t artId = 0;
};

// A textured cell as last drawn, kept with what it was drawn from
// (render/land.cpp).
struct LandTilePicture;

class CStretchedMapTile : public CDrawItem {
public:
    CStretchedMapTile();
    ~CStretchedMapTile() override;

    // Position z is the mean of the corners; computes the back-facing flag,
    // the shade levels and the triangle split from the map as it is now.
    void Init(int art, int16_t x, int16_t y, int16_t zz, const int8_t corners[4]);
    void Release() override;
    void DrawClip(const Rect* clip) override;
    void ComputeBounds() override;
    void AddToDrawList() override; // key GetTopZ - 1, rule A
    bool IsLandTile() const override { return true; }
    bool IsStretchedLandTile() const override { return true; }
    bool IsHidden() const override; // render/roof.cpp
    int GetTopZ() const override;
    int GetLowZ() const override;
    int GetEdgeZ(int borderPoint) const override;

    int32_t artId = 0;
    int32_t shade[4] = {};
    int32_t triangle1[3] = {};
    int32_t triangle2[3] = {};
    int32_t topCorner1 = 0;
    int32_t topCorner2 = 0;
    int8_t cornerZ[4] = {};
    int32_t backFacing = 0;

private:
    // The rasterised cell: drawn once, then copied while nothing it was drawn
    // from has changed.
    std::unique_ptr<LandTilePicture> picture;
};

// The land items of the map manager come from pools of 128 per block
// (world/obj_mem); Release returns them there.
CMapTile* NewMapTile();
CStretchedMapTile* NewStretchedMapTile();

// True when the 0-2 diagonal splits a cell with these corner heights.
bool ChooseLandSplitDiagonal(const int8_t corners[4]);

// Whether the player is a ghost (land then drawn grey); unset: never.
void SetLandGhostTest(bool (*isGhost)());
bool LandDrawnGrey();

// Blit land art artId (& 0x3FFF; entry 0 when missing or short) with its
// left top at (x, y) of the current draw target, clipped to clip.
void DrawLandTile(int artId, int x, int y, const Rect& clip);
void DrawLandTileGrey(int artId, int x, int y, const Rect& clip);

struct LandVertex {
    int32_t x;
    int32_t y;
    uint8_t corner; // corner number + 1: 1..4
};

// Texture-mapped, shaded triangle into target; texels hold
// (64 << sizeFlag)^2 5-5-5 pixels. Shade levels 0..15.
void DrawLandTriangle(const Surface& target, const uint16_t* texels, int sizeFlag, LandVertex a, LandVertex b,
                      LandVertex c, int shadeA, int shadeB, int shadeC, const Rect& clip);
void DrawLandTriangleGrey(const Surface& target, const uint16_t* texels, int sizeFlag, LandVertex a, LandVertex b,
                          LandVertex c, int shadeA, int shadeB, int shadeC, const Rect& clip);
