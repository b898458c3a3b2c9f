#pragma once
// Whether the program has begun to shut down.
#include <cstdint>

// 0 until the exit list starts to run; no song starts once it is set.
extern uint8_t shutdownSequenceStarted;
void SetShutdownSequenceStarted();
