#pragma once
// Helpers the fuzz targets share.
#include "report/report.h"

#include <cstddef>
#include <cstdint>

namespace ksfuzz {

// The next input byte as a signed value, 0 once the input is used up.
inline int take(const uint8_t*& p, size_t& n)
{
    if (n == 0)
        return 0;
    --n;
    return static_cast<int8_t>(*p++);
}

// Drops every report text for the whole run (set once).
inline void SilenceListener()
{
    static bool quiet = [] {
        KSReport::setListener([](KSReport::Level, const char*, const char*) {});
        return true;
    }();
    (void)quiet;
}

} // namespace ksfuzz
