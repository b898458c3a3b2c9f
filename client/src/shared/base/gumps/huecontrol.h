#pragma once
// CHueControlGump: the grid of colour swatches the appearance screen embeds
// for the skin, hair and clothing colours. Hovering previews a hue, a click
// chooses it and hides the grid; the notify window hears every change.
#include "gumps/gump.h"

#include <cstdint>

class CHueControlGump : public CGump {
public:
    static constexpr int kMaxRows = 100;
    static constexpr int kMaxColumns = 100;

    // kind 0 skin, 1-2 hair, 3-5 every hue (any other value counts as 0).
    CHueControlGump(int x, int y, int width, int height, int kind, CGump* notify, int backgroundArt,
                    bool randomChoice);
    ~CHueControlGump() override;

    // Repaints the background and the swatches, marking the selected cell.
    void FillSwatches();
    // Selects the cell under a point (clamped into the grid).
    void SelectAt(int x, int y);
    // The hue number of a cell, 0 outside the grid.
    int HueAt(int row, int column) const;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    int IsHueGump() override { return 1; }

    int kind = 0;
    int rows = 8, columns = 8, firstHue = 1001, lastHue = 1057;
    int cellWidth = 1, cellHeight = 1, gridWidth = 0, gridHeight = 0, leftMargin = 0, topMargin = 0;
    int selectedRow = 0, selectedColumn = 0;
    uint16_t selectedHue = 0;
    CGump* notify = nullptr;
    int backgroundArt = 0;
    int hues[kMaxRows][kMaxColumns] = {};

private:
    void FillTable();
    void Tell();
};

// The swatch colour of a hue-table entry (counted from 0; the grid's values
// are entries, sent to the server plus one): colour 16 of its ramp, in the
// display's pixel format. Entries outside the table give 0.
uint16_t HueSwatchColour(int entry);
