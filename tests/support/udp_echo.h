#pragma once
// A UDP responder on a loopback address for tests: a thread that sends each
// datagram it gets back to where it came from, at once, after a delay, from
// another port, with its index byte changed, or not at all.
#include <atomic>
#include <cstdint>
#include <thread>

namespace kstest {

class UdpEcho {
public:
    enum class Mode { Echo, Late, Silent, WrongPort, BadIndex };

    // Binds address:port (host order; port 0 lets the system choose).
    UdpEcho(uint32_t address, uint16_t port, Mode mode, int delayMs = 0);
    ~UdpEcho();
    UdpEcho(const UdpEcho&) = delete;
    UdpEcho& operator=(const UdpEcho&) = delete;

    bool ok() const { return m_socket >= 0; }
    uint16_t port() const { return m_port; }
    int received() const { return m_received.load(); }

private:
    void run();

    int m_socket = -1;
    int m_other = -1; // the wrong port's socket
    uint16_t m_port = 0;
    Mode m_mode;
    int m_delayMs;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_received{0};
    std::thread m_thread;
};

} // namespace kstest
