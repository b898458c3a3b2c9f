#pragma once
// Writer of the course map's world overview "mruvuvap.rle": {int32 width,
// int32 height} and run bytes (bit 7 set: that many land pixels, clear: that
// many empty ones, at most 127 a byte) that run on from row to row.
#include <cstdint>
#include <functional>
#include <vector>

namespace kstest {

// land is asked only within landWidth x landHeight from the top left (the
// whole picture when those are 0); every pixel beyond is empty.
std::vector<uint8_t> CourseOverviewBytes(int width, int height, const std::function<bool(int x, int y)>& land,
                                         int landWidth = 0, int landHeight = 0);

} // namespace kstest
