#pragma once
// The world overview "mruvuvap.rle" of the course map: a picture of the
// 5120 x 4096 cell part of the world, {int32 width, int32 height} and then
// run bytes (bit 7 set: (byte & 0x7F) land pixels, clear: that many empty
// ones) that fill rows from the top left and run on into the next row.
#include <cstddef>
#include <cstdint>
#include <vector>

struct CourseOverviewArea {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // the world rectangle shown, in cells
    int width = 0, height = 0;          // the picture it is scaled into, in pixels
};

// Counts the land pixels of the file that fall into each pixel of the
// width x height picture (at most 255 each). False, with the error logged,
// when the bytes are not a whole picture; counts is then left empty.
bool CountCourseOverview(const uint8_t* bytes, size_t size, const CourseOverviewArea& area,
                         std::vector<uint8_t>* counts);

// The ramp colour (0 to 31) of a count, levels being the highest count + 1:
// cells that gather more land take lower ramp colours.
int CourseOverviewShade(int count, int levels);
