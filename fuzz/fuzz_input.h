#pragma once
// Helpers the fuzz targets share.
#include "quiet_report.h"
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

// Drops every report text for the whole run (set once); the report's file
// goes to the quiet directory, closed, so no text is written anywhere.
inline void SilenceListener()
{
    static bool quiet = [] {
        QuietReport("fuzz");
        KSReport::setListener([](KSReport::Level, const char*, const char*) {});
        return true;
    }();
    (void)quiet;
}

} // namespace ksfuzz
