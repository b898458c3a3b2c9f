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

// The warning texts of a report file, one a line, without their level prefix.
std::vector<std::string> ReportFileWarnings(const std::string& path);

} // namespace kstest
