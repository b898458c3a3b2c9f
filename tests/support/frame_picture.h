#pragma once
// What a frame shows of the gumps: every gump drawn into the cleared back
// buffer through the program's frame hooks, taken as the buffer is when the
// frame is presented; then, as the frame goes on, the gumps' saved
// backgrounds are put back and the input line's step runs (what it changes
// shows in the next frame). Empty without a back buffer.
#include <cstdint>
#include <vector>

namespace kstest {

std::vector<uint16_t> GumpFramePicture();

} // namespace kstest
