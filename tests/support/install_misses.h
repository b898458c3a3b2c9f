#pragma once
// The report's warnings that name a file of the install the program could
// not open or read, or a song it could not find: a complete install (the
// demo's) gives none from the start-up on. Files the player's own play
// makes (the per-character folder, the skill groups, the ignore lists) are
// not the install's and are left out.
#include <string>
#include <vector>

namespace kstest {

// The warnings among `warnings` that are such faults, in their order.
std::vector<std::string> InstallFileFaults(const std::vector<std::string>& warnings);

// The texts of a report file at a level ("warning", "error"), one a line,
// without their level prefix.
std::vector<std::string> ReportFileLines(const std::string& path, const std::string& level);
inline std::vector<std::string> ReportFileWarnings(const std::string& path) { return ReportFileLines(path, "warning"); }

} // namespace kstest
