#pragma once
// The server end of a test's connection on 127.0.0.1: listens on a port the
// system picks and holds one accepted client at a time. The protocol peers
// (translation server, GM services) build on it.
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

class LoopbackPeer {
public:
    LoopbackPeer();
    virtual ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t port() const { return m_port; }
    bool listening() const { return m_listener >= 0; }
    // Accepts the next client (closing the one before) and forgets what the
    // old one sent.
    bool Accept(int timeoutMs = 5000);
    bool connected() const { return m_client >= 0; }
    void CloseClient();

    // Appends the UTF-16 units of text (little-endian) and a 0 unit.
    static void AppendText(std::vector<uint8_t>& out, const std::u16string& text);

protected:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    bool m_clientClosed = false; // a read found the end of the client's stream
    std::vector<uint8_t> m_in;   // received, not yet taken
};

} // namespace kstest
