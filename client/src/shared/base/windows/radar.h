#pragma once
// The radar: the land, statics and world objects around the map centre, one
// pixel per cell, coloured from the radar colour file, darkened by the light
// and turned 45 degrees to line up with the world view. A blinking dot marks
// the centre.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/redrawmark.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRadarGump : public CGump {
public:
    static constexpr int kSmallArt = 5011, kLargeArt = 5010;
    static constexpr int kColourEntries = 0x10000;
    static constexpr uint32_t kRebuildMs = 500;
    // The colour (5-5-5) of the frame art's pixels that show the map.
    static constexpr uint16_t kKeyColour555 = 0x0421;

    CRadarGump(int x, int y, int art);
    ~CRadarGump() override;
    int IsRadarGump() override { return 1; }

    // Rebuilds the picture around the map centre now.
    void UpdateImage();
    // The world or the light changed: the next frame rebuilds the picture,
    // once however many changes come before it.
    void MarkImage() { imageMark.Mark(); }
    // Rebuilds when the last rebuild is kRebuildMs old.
    void UpdateImageIfDue();
    // One step of the centre dot's blinking.
    void BlinkPlayerDot();

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void Update() override;

    // The open radar window, or none.
    static CRadarGump* FindOpen();

    int art = kSmallArt;
    int artWidth = 0, artHeight = 0;
    int imageWidth = 0, imageHeight = 0; // frame 0: one pixel a cell
    std::unique_ptr<uint16_t[]> colours; // the radar colour table, kColourEntries long
    bool coloursRead = false;            // the colour file is read into it at the first image
    int16_t left = 0, top = 0;           // the cell of the image's top-left pixel
    std::vector<uint8_t> heights;        // z + 128 of what each image pixel shows
    std::vector<uint16_t> rotated;       // the frame art with the image set in
    uint16_t savedCentre = 0;
    int blinkCounter = 0;
    uint32_t lastRebuild = 0;
    int imageUpdates = 0; // rebuilds since opening
    RedrawMark imageMark;
    int large = 0; // the large form (type 5010)
    // The press: past 4 pixels, or held past the double-click time, a drag.
    ClickTracker click;

private:
    void ReadColours();
    void ComposeRotated();
    void Plot(int ix, int iy, int z, uint16_t colour, bool always);
};

// The colour of the map behind the frame art, and of cells without land.
extern uint16_t radarKeyColor;
