#pragma once
// The report writes its log in the working directory: fuzz targets move to a
// private directory whose report files lead to /dev/null, so a long run does
// not fill the disk, and close the file once started, so that no text costs
// a write. The directory goes at exit.
#include "report/report.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ksfuzz {

inline std::filesystem::path& QuietDir()
{
    static std::filesystem::path dir;
    return dir;
}

// Once a run: later calls keep the first directory.
inline void QuietReport(const char* tag)
{
    if (!QuietDir().empty())
        return;
    std::string templ = (std::filesystem::temp_directory_path() / ("ksfuzz-" + std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(templ.data())) {
        QuietDir() = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(QuietDir(), ec);
        });
        for (const char* name : {"KSReport0.log", "KSReport1.log", "KSErrata0.log", "KSErrata1.log"}) {
            std::error_code ec;
            std::filesystem::create_symlink("/dev/null", QuietDir() / name, ec);
        }
        std::filesystem::current_path(QuietDir());
        ::setenv("XDG_RUNTIME_DIR", QuietDir().c_str(), 1);
    }
    KSReport::start();
    // The listener still formats every text; nothing is written a line.
    KSReport::closeFileForTesting();
}

} // namespace ksfuzz
