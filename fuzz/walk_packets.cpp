// Feeds arbitrary packets to the walk handlers (step acknowledgements,
// refused steps, forced steps, path walks) mixed with player updates and
// mobile packets, around a player in the fixture world. Each input is a run
// of {id selector, length byte (variable ids), body bytes}, where one more
// selector value stands for the player's hand {kind, x, y} (see
// fuzz_hands.h); positions the player is moved to are folded into the home
// span, so the view is never remade far away. The walk state and the world
// are emptied after each input.
#include "net/objpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "world/walk.h"

#include "support/fuzz_hands.h"
#include "support/fuzz_packets.h"
#include "support/fuzz_world.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kIds[] = {0x22, 0x21, 0x97, 0x38, 0x20, 0x77, 0x78, 0x1A};

bool RegisterHandlers()
{
    ksfuzz::ReadyTheHand();
    RegisterObjectPacketHandlers();
    RegisterWalkPacketHandlers();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("walk-packets");
    static const bool ready = RegisterHandlers();
    (void)ready;

    ksfuzz::PlayPacketsAndHand(data, size, kIds, sizeof kIds, [](uint8_t id, std::vector<uint8_t>& packet) {
        if (id == 0x20)
            ksfuzz::KeepOnTheHomeSpan(packet, 11);
        else if (id == 0x21)
            ksfuzz::KeepOnTheHomeSpan(packet, 2);
    });

    Walker::resetForTesting();
    ksfuzz::ResetFuzzWorld();
    return 0;
}
