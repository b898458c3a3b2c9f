// Feeds arbitrary bytes to a connection's receive path (plain or Huffman
// coded, in chunks of varying size) with a handler on every id that reads
// every kind of field.
#include "fuzz_input.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/app.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

void ReadEverything(ReceivedPacket& p)
{
    int off = 0;
    uint8_t b = 0;
    uint16_t s = 0;
    uint32_t l = 0;
    PacketGetByte(p, &off, &b);
    PacketGetShort(p, &off, &s);
    const int count = PacketClampCount(p, off, s, 1 + (b & 7));
    for (int i = 0; i < count; ++i)
        PacketGetLong(p, &off, &l);
    char text[32];
    PacketGetText(p, &off, b & 1 ? kTextToNul : 30, text, sizeof text);
    uint16_t wide[16];
    PacketGetUnicodeText(p, &off, kTextToNul, wide, 16, b & 2);
    const uint8_t* rest = nullptr;
    const int n = PacketGetPointer(p, &off, &rest, PacketRemaining(p, off) + (b & 8 ? 1 : 0));
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += rest[i];
    (void)sum;
}

bool Setup()
{
    ksfuzz::SilenceListener();
    for (int id = 0; id < 256; ++id)
        RegisterPacketHandler(static_cast<uint8_t>(id), ReadEverything);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    if (size < 2)
        return 0;
    // A connection is 200 KB: a fresh allocation an input costs the
    // sanitizer's allocator more than the input does. Each input builds
    // its connection anew in the same memory, as fresh as a new one.
    static void* const memory = ::operator new(sizeof(CClientSock));
    CClientSock* sock = new (memory) CClientSock();
    CApp::pClientSock = sock;
    sock->m_gameConnection = data[0] & 1;
    const size_t chunk = 1 + (static_cast<size_t>(data[1]) * 61);
    size_t at = 2;
    for (int rounds = 0; at < size && rounds < 1000; ++rounds) {
        const size_t n = size - at < chunk ? size - at : chunk;
        at += static_cast<size_t>(sock->TakeReceived(data + at, static_cast<int>(n)));
        sock->ProcessInput();
    }
    sock->~CClientSock();
    CApp::pClientSock = nullptr;
    CApp::currentConnection = nullptr;
    return 0;
}
