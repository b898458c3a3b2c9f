#pragma once
// Season art: the land tiles and static item arts swapped per season when
// the world objects are made.
#include <cstdint>

class Season {
public:
    // 0 to 4; 1 at program start and after a world reset.
    static int32_t current;
    // A change of season asks the frame to reload the view with the new art,
    // once however many changes came first; a reset of the map drops it.
    static bool reloadDue;

    // The land id shown in the current season (ids outside 0..16383 and
    // seasons without a table unchanged).
    static int RemapArt(int landId);
    // The static art shown in the current season (unchanged when the season's
    // list has no entry for it).
    static unsigned RemapStatic(unsigned artId);
};
