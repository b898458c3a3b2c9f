/*
 * Runs a command line through popen, reads its standard output to the end in pieces, and then
 * turns the wait status into an exit code.
 */
#include "support/run_command.h"

#include <cstdio>
#include <sys/wait.h>

namespace kstest {

CommandRun RunCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = ::pclose(pipe);
    // A command ended by a signal gives -1, but its output is kept.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace kstest
