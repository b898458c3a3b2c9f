#pragma once
// Starting and ending helper programs: the program is run from its full
// path with an argument vector (never through a shell).
#include <string>
#include <sys/types.h>
#include <vector>

namespace os {

// Starts the program at path with the arguments (argv[0] is the path);
// -1 when it cannot be started.
pid_t StartProgram(const std::string& path, const std::vector<std::string>& arguments);
// Ends a program this process started and waits for it to go.
void EndProgram(pid_t pid);
// The processes whose parent is the given one, as the system lists them now.
std::vector<pid_t> ChildProcesses(pid_t parent);

} // namespace os
