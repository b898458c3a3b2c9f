#pragma once
// Outgoing request packets. Only the builders the application object sends
// so far; the rest join as their senders land.
#include <cstdint>

class PacketOut;

// 0x12: command type, then the text and its NUL (length characters of text,
// or up to its NUL when length is negative).
void BuildTextCommandPacket(PacketOut& packet, int type, const char* text, int length);
// 0x2C: the death-screen action.
void BuildDeathScreenPacket(PacketOut& packet, int action);
// 0x72: the war flag and the three fighting-style bytes.
void BuildWarModePacket(PacketOut& packet, int warFlag, int style1, int style2, int style3);
// 0x73: the keep-alive.
void BuildPingPacket(PacketOut& packet, int value);
