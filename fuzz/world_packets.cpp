// Feeds arbitrary packets to the world object, environment and ignored
// data-update handlers around a player in the fixture world (containers,
// multis, bodies, lights). Each input is a run of {id selector, length byte
// (variable ids), body bytes}; the world is emptied after every input.
// Ids are chosen by the selector byte modulo the id count.
#include "net/envpackets.h"
#include "net/ignored.h"
#include "net/objpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "world/season.h"

#include "support/fuzz_packets.h"
#include "support/fuzz_world.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kIds[] = {0x1A, 0x1D, 0x20, 0x25, 0x27, 0x28, 0x29, 0x2E, 0x2F, 0x30, 0x31, 0x3C, 0x77, 0x78,
                            0x89, 0xBC, 0xC4, 0x4F, 0x4E, 0x5B, 0x54, 0x6D, 0x65, 0x70, 0xC0, 0x23, 0x7B, 0x40};

bool RegisterHandlers()
{
    RegisterObjectPacketHandlers();
    RegisterEnvironmentPacketHandlers();
    RegisterIgnoredPacketHandlers();
    return true;
}

// Two packets remake the whole view: a player sent far away and a change of
// season. Only the first of them in an input whose selector byte is 0xE0 or
// more keeps what it says; the others move the player within the home span
// or name the season there is.
void KeepTheView(std::vector<uint8_t>& p, uint8_t selector, bool& remadeOnce)
{
    const bool player = p[0] == 0x20, season = p[0] == 0xBC && p.size() >= 2;
    if (!player && !season)
        return;
    if (selector >= 0xE0 && !remadeOnce) {
        remadeOnce = true;
        return;
    }
    if (player)
        ksfuzz::KeepOnTheHomeSpan(p, 11);
    else
        p[1] = static_cast<uint8_t>(Season::current);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("world-packets");
    static const bool ready = RegisterHandlers();
    (void)ready;

    std::vector<uint8_t> packet;
    bool remadeOnce = false;
    size_t at = 0;
    for (int rounds = 0; at < size && rounds < 64; ++rounds) {
        const uint8_t selector = data[at++];
        const uint8_t id = kIds[selector % sizeof kIds];
        if (!ksfuzz::CutPacket(id, data, size, at, packet))
            break;
        KeepTheView(packet, selector, remadeOnce);
        ksfuzz::DispatchPacket(packet);
    }

    ksfuzz::ResetFuzzWorld();
    return 0;
}
