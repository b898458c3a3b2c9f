#pragma once
// The player's hand for the packet fuzz targets: clicks, right-clicks,
// drags, typed characters and drawn frames, sent through the window
// procedure and the mouse manager as the client gets them.
#include <cstddef>
#include <cstdint>

namespace ksfuzz {

// Starts the mouse manager once (the window procedure needs it).
void ReadyTheHand();

// One act of the hand from {kind, x, y} at data[at] (missing bytes count as
// 0); x and y are spread over the screen. at moves past what was taken.
void PlayerHand(const uint8_t* data, size_t size, size_t& at);

} // namespace ksfuzz
