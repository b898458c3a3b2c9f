/*
 * Starts an Xvfb child with fork and exec and learns its display number through a pipe. If any
 * step fails the display name stays empty, and the caller has to test for that. The pid is kept so
 * that the destructor can stop the child and reap it.
 */
#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>

namespace kstest {

XServer::XServer(int depth)
{
    const std::string screen = "1024x768x" + std::to_string(depth);
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    // Each byte has its own wait of 10000 ms; a timeout, end of file or newline ends the loop, so
    // "7" and a newline give ":7".
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])))
        m_display = ":" + number;
}

XServer::~XServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

} // namespace kstest
