/*
 * Opens a listening socket in the constructor and keeps at most one client in m_client, where -1
 * means none; Accept swaps in the next client and the destructor closes both sockets.
 */
#include "support/loopback_peer.h"

#include "os/socket.h"

namespace kstest {

namespace {
constexpr uint32_t kLoopback = 0x7F000001;
}

LoopbackPeer::LoopbackPeer() { m_listener = os::ListenTcp(kLoopback, 0, &m_port); }

LoopbackPeer::~LoopbackPeer()
{
    CloseClient();
    if (m_listener >= 0)
        os::CloseSocket(m_listener);
}

bool LoopbackPeer::Accept(int timeoutMs)
{
    if (m_listener < 0)
        return false;
    os::SocketReadiness ready;
    if (os::PollSocket(m_listener, false, timeoutMs, &ready) <= 0 || !ready.readable)
        return false;
    // The held client goes only once a new one is waiting, so a timeout leaves it and m_in as they
    // were.
    CloseClient();
    m_client = os::AcceptSocket(m_listener);
    m_clientClosed = false;
    m_in.clear();
    return m_client >= 0;
}

void LoopbackPeer::CloseClient()
{
    if (m_client >= 0)
        os::CloseSocket(m_client);
    m_client = -1;
}

void LoopbackPeer::AppendText(std::vector<uint8_t>& out, const std::u16string& text)
{
    // The terminator goes through the same split, so empty text still adds two bytes.
    for (char16_t c : text + u'\0') {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

} // namespace kstest
