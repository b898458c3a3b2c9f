#pragma once
// What a frame shows of the gumps: the frame's input-line step, then every
// gump drawn into the cleared back buffer through the program's frame hooks,
// taken as the buffer is when the frame is presented. The gumps' saved
// backgrounds are put back afterwards. Empty without a back buffer.
#include <cstdint>
#include <vector>

namespace kstest {

std::vector<uint16_t> GumpFramePicture();

} // namespace kstest
