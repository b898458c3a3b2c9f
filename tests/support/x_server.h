#pragma once
// An X server of the caller's own: Xvfb on a free display with one
// 1024 x 768 screen of the depth (24 bits unless asked) and no network
// listener, stopped on destruction.
#include <sys/types.h>

#include <string>

namespace kstest {

class XServer {
public:
    explicit XServer(int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N" once the server is up, "" when it could not be started.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace kstest
