#pragma once
// The conversation with a login server.
#include <cstdint>

class PacketOut;

// 0x80: account name and password (30 bytes each, zero-padded) and the
// login-key byte.
void BuildAccountLoginPacket(PacketOut& packet, const char* account, const char* password, uint8_t loginKey);
