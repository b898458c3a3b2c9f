#pragma once
// A window's record in the saved desktop; the windows that come back by
// themselves (skills, the paperdoll) take their place from it.
#include <cstdint>

namespace Desktop {

// A window waiting for the server: kinds 0, 3, 4 and 5.
struct SavedGump {
    uint8_t kind = 0;
    uint32_t serial = 0;
    int32_t minimized = 0;
    uint8_t page = 0;
    uint16_t width = 0, height = 0;
    int32_t x = 0, y = 0;
};

} // namespace Desktop
