#pragma once
// Bytes of a packet as a server sends it (big-endian fields), for feeding
// packet handlers directly:
//   kstest::ServerPacket p(0x1D);  p.u32(serial);
//   ReceivedPacket r = p.received();
#include "wire/packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

class ServerPacket {
public:
    // A variable-length id gets its 16-bit length field, kept up to date.
    explicit ServerPacket(uint8_t id);

    ServerPacket& u8(uint32_t v);
    ServerPacket& u16(uint32_t v);
    ServerPacket& u32(uint32_t v);
    // The text's bytes, then a NUL.
    ServerPacket& text(const std::string& s);
    // The text cut or zero-padded to width bytes.
    ServerPacket& field(const std::string& s, size_t width);
    // 16-bit units, big-endian, then a 0 unit.
    ServerPacket& unicode(const std::u16string& s);
    ServerPacket& raw(const std::vector<uint8_t>& bytes);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Wraps the bytes (valid while this object lives and is not changed).
    ReceivedPacket received() const;

private:
    void fixLength();
    std::vector<uint8_t> m_bytes;
    bool m_variable;
};

} // namespace kstest
