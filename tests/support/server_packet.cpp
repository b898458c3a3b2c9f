/*
 * Appends fields to one byte buffer, each append returning the packet so that calls chain. Every
 * append ends in fixLength(), directly or through u8(), so the length field is right after each
 * call.
 */
#include "support/server_packet.h"

namespace kstest {

ServerPacket::ServerPacket(uint8_t id) : m_bytes{id}, m_variable(PacketIdVariable(id))
{
    // The id and the length field count too, so a packet without payload says 3.
    if (m_variable) {
        m_bytes.push_back(0);
        m_bytes.push_back(3);
    }
}

void ServerPacket::fixLength()
{
    // In a fixed-length packet bytes 1 and 2 are payload and must not be overwritten.
    if (!m_variable)
        return;
    const size_t n = m_bytes.size();
    m_bytes[1] = static_cast<uint8_t>(n >> 8);
    m_bytes[2] = static_cast<uint8_t>(n);
}

ServerPacket& ServerPacket::u8(uint32_t v)
{
    m_bytes.push_back(static_cast<uint8_t>(v));
    fixLength();
    return *this;
}

ServerPacket& ServerPacket::u16(uint32_t v)
{
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    return u8(v);
}

ServerPacket& ServerPacket::u32(uint32_t v)
{
    u16(v >> 16);
    return u16(v);
}

ServerPacket& ServerPacket::text(const std::string& s)
{
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    return u8(0);
}

ServerPacket& ServerPacket::field(const std::string& s, size_t width)
{
    // A text of width bytes or more fills the field and gets no terminating zero.
    for (size_t i = 0; i < width; ++i)
        m_bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    fixLength();
    return *this;
}

ServerPacket& ServerPacket::unicode(const std::u16string& s)
{
    for (char16_t c : s)
        u16(c);
    return u16(0);
}

ServerPacket& ServerPacket::raw(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    fixLength();
    return *this;
}

ReceivedPacket ServerPacket::received() const
{
    return MakeReceivedPacket(m_bytes.data(), static_cast<int>(m_bytes.size()));
}

} // namespace kstest
