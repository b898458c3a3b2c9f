// Feeds arbitrary bytes to the reader of the course map's world overview
// ("mruvuvap.rle"): the first 12 bytes choose the world rectangle and the
// picture's size (up to 255 x 255), the rest is the file. Refusals are
// logged; the sanitizers catch any read or count outside the buffers.
#include "quiet_report.h"
#include "windows/courseoverview.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ksfuzz::QuietReport("course-overview");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    auto word = [&](size_t at) { return static_cast<int16_t>(data[at] | data[at + 1] << 8); };
    const CourseOverviewArea area{word(0), word(2), word(4), word(6), data[8], data[9]};
    std::vector<uint8_t> counts;
    if (CountCourseOverview(data + 12, size - 12, area, &counts)) {
        int highest = 0;
        for (uint8_t c : counts)
            highest = c > highest ? c : highest;
        for (uint8_t c : counts)
            (void)CourseOverviewShade(c, highest + 1);
    }
    return 0;
}
