/*
 * Clears each array and number of a region record, so both texts start out as empty, terminated
 * strings.
 */
#include "world/region.h"

#include <algorithm>
#include <iterator>

RegionRecord::RegionRecord()
{
    std::fill(std::begin(name), std::end(name), '\0');
    std::fill(std::begin(coordinates), std::end(coordinates), uint16_t{0});
    std::fill(std::begin(description), std::end(description), '\0');
    std::fill(std::begin(values), std::end(values), uint16_t{0});
    flag = 0;
    last = 0;
}
