/*
 * Starts a program with this process's environment, kills and reaps one, and lists a process's
 * direct children by scanning /proc. A started program that ends remains a zombie until the end
 * call waits for it.
 */
#include "os/process.h"

#include <dirent.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace os {

pid_t StartProgram(const std::string& path, const std::vector<std::string>& arguments)
{
    if (path.empty())
        return -1;
    std::vector<char*> argv;
    // The pointers borrow from path and arguments, which outlive the call; posix_spawn does not
    // change the strings.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

void EndProgram(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Only an interrupting signal repeats the wait; another error, such as ECHILD for a pid that
    // is no child, ends it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::vector<pid_t> ChildProcesses(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // A process may exit between the listing and this read, so it is passed over.
        if (!std::getline(stat, line))
            continue;
        // Searching from the right handles "7 (a) b) S 1": what remains is " S 1".
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::atol(e->d_name)));
    }
    ::closedir(proc);
    return children;
}

} // namespace os
