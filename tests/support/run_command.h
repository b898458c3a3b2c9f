#pragma once
// Runs a shell command and keeps what it printed (stdout; add 2>&1 for stderr).
#include <string>

namespace kstest {

struct CommandRun {
    int status = -1; // the exit code; -1 when it could not run or did not exit
    std::string output;
};

CommandRun RunCommand(const std::string& command);

} // namespace kstest
