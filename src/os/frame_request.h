#pragma once
// A picture of the next frame asked for from outside the program: SIGUSR1
// sets a request that the presentation takes (the real-window tests compare
// the window with the back buffer this way).
#include <cstdint>
#include <string>

namespace os {

// Installs the signal's handler; until then SIGUSR1 keeps its default.
void InstallFrameRequestSignal();
// True once after each signal.
bool TakeFrameRequest();
// Whether a request waits (it stays waiting).
bool FrameRequestPending();
// Writes a 5-5-5 picture as a BMP file: beside the path first, then renamed
// into place, so a reader never sees half a file.
bool WritePicture555(const std::string& path, const uint16_t* pixels, int width, int height);

} // namespace os
