// Feeds arbitrary bodies to the mobile, speech and target packet handlers,
// in the fixture world with the player, one other mobile beside it and a few
// windows present.
#include "fuzz_input.h"
#include "support/fuzz_world.h"

#include "gumps/gump.h"
#include "gumps/inputcontrol.h"
#include "net/mobpackets.h"
#include "wire/packet.h"
#include "net/speechpackets.h"
#include "net/target.h"
#include "render/drawmgr.h"
#include "render/preview.h"
#include "windows/status.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/placement.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Handler = void (*)(ReceivedPacket&);

struct Entry {
    uint8_t id;
    Handler handler;
};

// The first input byte, modulo the table's 19 entries, picks the handler, so adding or moving an
// entry changes what a saved input reaches. A first byte of 20 gives 20 % 19 = 1, the 0x2D entry.
const Entry kHandlers[] = {
    {0x11, HandleMobileStatusPacket},   {0x2D, HandleStatBarsPacket},        {0xA1, HandleStatBar1Packet},
    {0xA2, HandleStatBar2Packet},       {0xA3, HandleStatBar3Packet},        {0x3A, HandleSkillsPacket},
    {0x98, HandleMobileNamePacket},     {0x15, HandleFollowPacket},          {0x39, HandleGroupNoticePacket},
    {0x2C, HandleDeathScreenPacket},    {0xAF, HandleDeathAnimationPacket},  {0x6E, HandleMobileAnimationPacket},
    {0x72, HandleWarModePacket},        {0xAA, HandleTargetBarPacket},       {0x1C, HandleSpeechMessagePacket},
    {0xC1, HandleLocalizedMessagePacket}, {0x6C, HandleTargetCursorPacket},  {0x99, HandleMultiTargetPacket},
    {0xB4, HandleObjectListTargetPacket},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("mobile-packets");
    ksfuzz::SilenceListener();
    // An empty input has no byte to pick a handler with, but the world has already been entered
    // and still needs its reset.
    if (size < 1) {
        ksfuzz::ResetFuzzWorld();
        return 0;
    }
    const Entry& e = kHandlers[data[0] % (sizeof kHandlers / sizeof kHandlers[0])];

    CPlayerMobile* player = CApp::pPlayer;
    CMobile* other = new CMobile(0x2222, ksfuzz::kAnimalBody);
    other->AddToWorld(21, 21, 0);
    (new CStatusGump(player, 0))->AddGump(nullptr);
    (new CTargetGump(other, 1))->AddGump(nullptr);
    CGump* window = new CGump();
    window->AddGump(nullptr);
    auto* field = new CInputControlGump(window, 0, 0, 10);
    field->AddGump(window);
    pendingNameControl = field;
    // It lives on this stack frame, so pMultiTarget must be cleared before the return or it would
    // dangle into the next input.
    CMultiTarget preview;
    pMultiTarget = &preview;

    std::vector<uint8_t> bytes(data, data + size);
    bytes[0] = e.id;
    // A variable id carries the whole packet's length, high byte first, after the id: 300 bytes
    // are written as 0x01 0x2C. A shorter body has no room for it and goes in as it is.
    if (PacketIdVariable(e.id) && bytes.size() >= 3) {
        bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
        bytes[2] = static_cast<uint8_t>(bytes.size());
    }
    ReceivedPacket packet = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    e.handler(packet);
    // The choice reads data, whose first byte is still the input's own: 1 and 20 both pick 0x2D,
    // but 1 answers with the mobile and 20 with null.
    if (CApp::targetCallback)
        CApp::targetCallback(data[0] & 1 ? static_cast<CObj*>(other) : nullptr);

    ksfuzz::CloseAllWindows();
    pMultiTarget = nullptr;
    // Left set, it would be called after the next input's handler.
    CApp::targetCallback = nullptr;
    other->Release();
    DeathTable::Clear();
    ksfuzz::ResetFuzzWorld();
    ResetMobilePacketsForTesting();
    ResetTargetStateForTesting();
    DrawManager::deathFadeCounter = 0;
    return 0;
}
