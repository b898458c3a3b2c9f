/*
 * Sends datagrams back to their senders from a thread of its own. The constructor binds the socket
 * and starts the thread, which queues each reply with the time it is due and sends it from the
 * same loop. The destructor sets the stop flag, joins the thread and only then closes the sockets
 * the thread uses. The flag and the counter are atomic because both threads touch them.
 */
#include "udp_echo.h"

#include "os/socket.h"

#include <chrono>
#include <deque>

namespace kstest {

namespace {

struct Pending {
    std::chrono::steady_clock::time_point due;
    uint8_t bytes[64];
    long length;
    uint32_t address;
    uint16_t port;
};

} // namespace

UdpEcho::UdpEcho(uint32_t address, uint16_t port, Mode mode, int delayMs) : m_mode(mode), m_delayMs(delayMs)
{
    m_socket = os::OpenUdpSocket();
    if (m_socket < 0 || !os::BindSocket(m_socket, address, port, &m_port)) {
        if (m_socket >= 0)
            os::CloseSocket(m_socket);
        m_socket = -1;
        return;
    }
    if (mode == Mode::WrongPort) {
        m_other = os::OpenUdpSocket();
        if (m_other >= 0)
            os::BindSocket(m_other, address, 0, nullptr);
    }
    // Started last, since run() reads the sockets without a lock. After a failed bind there is no
    // thread, hence the joinable() test in the destructor.
    m_thread = std::thread([this] { run(); });
}

UdpEcho::~UdpEcho()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        os::CloseSocket(m_socket);
    if (m_other >= 0)
        os::CloseSocket(m_other);
}

void UdpEcho::run()
{
    std::deque<Pending> queue;
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        // Every reply has the same delay, so the queue is in order of due time and looking at its
        // front is enough.
        while (!queue.empty() && queue.front().due <= now) {
            const Pending& p = queue.front();
            os::SendToSocket(m_mode == Mode::WrongPort ? m_other : m_socket, p.bytes, static_cast<size_t>(p.length),
                             p.address, p.port);
            queue.pop_front();
        }
        os::SocketReadiness ready;
        // The short wait bounds how late a due reply or the stop flag is noticed.
        if (os::PollSocket(m_socket, false, 2, &ready) <= 0 || !ready.readable)
            continue;
        Pending p;
        p.length = os::RecvFromSocket(m_socket, p.bytes, sizeof p.bytes, &p.address, &p.port);
        if (p.length < 0)
            continue;
        // Counted before the mode is looked at, so a silent responder still shows what reached it.
        ++m_received;
        if (m_mode == Mode::Silent)
            continue;
        // A datagram of one or two bytes has no third byte to change and goes back as it came.
        if (m_mode == Mode::BadIndex && p.length > 2)
            p.bytes[2] = 100;
        p.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_mode == Mode::Late ? m_delayMs : 0);
        queue.push_back(p);
    }
}

} // namespace kstest
