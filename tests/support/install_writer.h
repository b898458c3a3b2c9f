#pragma once
// Writes a small complete install for starting the real client: the
// seventeen indexed data files (a few records each), "tiledata.mul",
// "animdata.mul", "hues.mul", "palette.mul", "animinfo.mul", the fonts, "keys.cfg",
// "ks.cfg" and "login.cfg", all made by the format writers.
#include "support/temp_dir.h"

#include <string>

namespace kstest {

struct InstallWriter {
    // `ClientFirstLaunch` in "ks.cfg" (off: the intro is not asked for).
    bool firstLaunch = false;
    // Extra "ks.cfg" lines (name=value, CR LF ended).
    std::string extraConfig;

    // Writes the install below dir/sub and returns its path with a final "/".
    std::string writeTo(const TempDir& dir, const std::string& sub) const;
};

} // namespace kstest
