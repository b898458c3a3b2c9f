/*
 * Plays the server's end of a text connection. receive appends raw bytes to m_in and takeLine cuts
 * whole messages off its front; NextLine and Lines loop over both, ClientClosed over receive
 * alone. Each round runs the caller's poll first and then waits at most 2 ms for bytes, so a
 * client polled in the same thread keeps moving.
 */
#include "support/gms_peer.h"

#include "os/socket.h"

#include <chrono>

namespace kstest {

namespace {

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool GmsPeer::Say(const std::u16string& message)
{
    if (m_client < 0)
        return false;
    std::vector<uint8_t> bytes;
    AppendText(bytes, message);
    return os::SendSocket(m_client, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

bool GmsPeer::takeLine(std::u16string* out)
{
    // Steps by whole units, low byte first: in 41 00 00 00 the message 'A' ends at byte 2, not at
    // byte 1, where two zero bytes also meet.
    for (size_t at = 0; at + 1 < m_in.size(); at += 2) {
        if (m_in[at] != 0 || m_in[at + 1] != 0)
            continue;
        out->clear();
        for (size_t i = 0; i < at; i += 2)
            out->push_back(static_cast<char16_t>(m_in[i] | m_in[i + 1] << 8));
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at + 2));
        return true;
    }
    return false;
}

bool GmsPeer::receive(int timeoutMs)
{
    if (m_client < 0 || m_clientClosed)
        return false;
    os::SocketReadiness ready;
    // Having nothing to read yet is not the end of the stream, so a timeout returns true and the
    // caller's own deadline decides.
    if (os::PollSocket(m_client, false, timeoutMs, &ready) <= 0 || !ready.readable)
        return true;
    uint8_t buffer[4096];
    const long n = os::RecvSocket(m_client, buffer, sizeof buffer);
    if (n <= 0) {
        m_clientClosed = true;
        return false;
    }
    m_in.insert(m_in.end(), buffer, buffer + n);
    return true;
}

bool GmsPeer::NextLine(std::u16string* out, const std::function<void()>& poll, int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (!takeLine(out)) {
        if (NowMs() > end)
            return false;
        if (poll)
            poll();
        if (!receive(2))
            return takeLine(out);
    }
    return true;
}

std::vector<std::u16string> GmsPeer::Lines(const std::function<void()>& poll, int waitMs)
{
    std::vector<std::u16string> lines;
    const int64_t end = NowMs() + waitMs;
    std::u16string line;
    do {
        if (poll)
            poll();
        receive(2);
        while (takeLine(&line))
            lines.push_back(line);
    } while (NowMs() < end);
    return lines;
}

bool GmsPeer::ClientClosed(const std::function<void()>& poll, int timeoutMs)
{
    const int64_t end = NowMs() + timeoutMs;
    while (!m_clientClosed && NowMs() <= end) {
        if (poll)
            poll();
        // Bytes that arrive meanwhile stay in m_in, so NextLine can still return their messages
        // after the close.
        receive(2);
    }
    return m_clientClosed;
}

} // namespace kstest
