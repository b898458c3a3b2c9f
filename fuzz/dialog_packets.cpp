// Feeds arbitrary packets to the handlers of the server's dialogs and
// windows (menus, prompts, tips, string queries, server gumps, help texts,
// signs, course maps and their pins, opened windows, paperdolls, the hue
// picker, help-queue pages, the quest arrow and web addresses) around a
// player in the fixture world, with the object packets that make the items
// and mobiles they name. Each input is a run of {id selector, length byte
// (variable ids), body bytes}, where one more selector value stands for the
// player's hand instead: {kind, x, y}, a click, right-click, drag, typed
// character or drawn frame, through the window procedure and the mouse
// manager as the client gets them. The world and every window are emptied
// after each input.
#include "gumps/gumpmgr.h"
#include "gumps/huegump.h"
#include "net/dialogpackets.h"
#include "net/envpackets.h"
#include "net/extended.h"
#include "net/gumppackets.h"
#include "net/objpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "services/helpqueue.h"
#include "core/app.h"

#include "support/fuzz_hands.h"
#include "support/fuzz_packets.h"
#include "support/fuzz_world.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kIds[] = {0x7C, 0x9A, 0xC2, 0xA6, 0xAB, 0xB0, 0xB7, 0xB9, 0xBB, 0x8B, 0x90, 0x56,
                            0x24, 0x88, 0x95, 0xC3, 0xBA, 0xA5, 0x1A, 0x25, 0x2E, 0x3C, 0x78, 0x1D};

bool RegisterHandlers()
{
    ksfuzz::ReadyTheHand();
    RegisterObjectPacketHandlers();
    RegisterEnvironmentPacketHandlers();
    RegisterDialogPacketHandlers();
    RegisterGumpPacketHandlers();
    RegisterHuePickerPacketHandler();
    RegisterHelpQueuePacketHandler();
    RegisterExtendedPacketHandler();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::EnterFuzzWorld("dialog-packets");
    static const bool ready = RegisterHandlers();
    (void)ready;

    ksfuzz::PlayPacketsAndHand(data, size, kIds, sizeof kIds);

    CGumpManager::CloseAllGumps();
    CApp::promptActive = 0;
    ksfuzz::ResetFuzzWorld();
    return 0;
}
