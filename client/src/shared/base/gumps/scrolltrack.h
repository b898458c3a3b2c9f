#pragma once
// A press on a scroll bar's track: above the thumb it acts as holding the up
// arrow, below it the down arrow; the arrow fires at once and repeats on the
// bar's mouse ticks until the release, which goes to the same arrow.
#include <cstdint>

class CButtonGump;
class CGump;

struct ScrollBarTrack {
    CButtonGump* target = nullptr;
    uint8_t held = 0;

    // (x, y) in the bar's coordinates; nothing unless the three controls live.
    void Press(const CGump* thumb, CButtonGump* up, CButtonGump* down, int x, int y);
    void Tick();
    // Releases the capture and lets go of the arrow.
    void Release(int x, int y);
};
