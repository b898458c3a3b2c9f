// Feeds arbitrary 0xBF bodies to the extended-command handler in the fixture
// world with the player and two other mobiles present, the first input byte
// choosing the sub-command (1-8, or the byte itself) and, for the party
// sub-command, the action. A background connection is current on odd
// inputs.
#include "fuzz_input.h"
#include "support/fuzz_world.h"

#include "gumps/gump.h"
#include "wire/clientsock.h"
#include "net/extended.h"
#include "wire/packet.h"
#include "windows/party.h"
#include "core/app.h"
#include "world/objects.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("extended-commands");
    ksfuzz::SilenceListener();
    if (size < 2) {
        ksfuzz::ResetFuzzWorld();
        return 0;
    }
    CMobile* a = new CMobile(0x2222, ksfuzz::kAnimalBody);
    a->AddToWorld(21, 21, 0);
    CMobile* b = new CMobile(0x2223, ksfuzz::kHumanBody);
    b->AddToWorld(22, 21, 0);

    CClientSock background;
    ConnectionRecord record;
    record.connection = &background;
    ConnectionRecord* current = CApp::currentConnection;
    if (data[0] & 0x80)
        CApp::currentConnection = &record;

    // id, length, sub-command, then the rest of the input.
    std::vector<uint8_t> bytes{0xBF, 0, 0, 0, static_cast<uint8_t>((data[0] & 0x0F) < 9 ? data[0] & 0x0F : data[0])};
    bytes.insert(bytes.end(), data + 1, data + size);
    bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
    bytes[2] = static_cast<uint8_t>(bytes.size());
    ReceivedPacket packet = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    HandleExtendedCommandPacket(packet);

    CApp::currentConnection = current;
    ksfuzz::CloseAllWindows();
    partyList = CPartyList();
    a->Release();
    b->Release();
    ksfuzz::ResetFuzzWorld();
    return 0;
}
