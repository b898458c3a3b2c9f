// Feeds arbitrary bodies to the character list, world entry and login server
// handlers (a relay only ever to no address: nothing is dialled), on
// the main connection or a further shard's, before or after the game login,
// over the fixture install (the login confirm places its player there).
#include "fuzz_input.h"
#include "support/fuzz_login.h"
#include "support/fuzz_world.h"

#include "gumps/gump.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "core/app.h"
#include "net/login.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using Handler = void (*)(ReceivedPacket&);

struct Entry {
    uint8_t id;
    Handler handler;
};

const Entry kHandlers[] = {
    {0xA9, HandleCharacterListPacket},       {0x81, HandleCharacterAndServerListPacket},
    {0x86, HandleCharacterListUpdatePacket}, {0x85, HandleDeleteCharacterRejectPacket},
    {0x53, HandleGameErrorPacket},           {0x1B, HandleLoginConfirmPacket},
    {0x76, HandleMapDimensionsPacket},       {0x55, HandleLoginCompletePacket},
    {0xBD, HandleClientVersionPacket},       {0xBE, HandleVersionCheckPacket},
    {0xC6, HandleMapCheckEnablePacket},      {0x82, HandleAccountLoginRejectPacket},
    {0xA8, HandleServerListPacket},          {0x8C, HandleServerRelayPacket},
};

// A connection is 200 KB: a fresh allocation an input costs the sanitizer's
// allocator more than the input does. Each input builds its connections
// (the main one and a further shard's) anew in memory kept for the run.
class ConnectionMemory {
public:
    CClientSock* Make(int slot)
    {
        Slot& s = slots_[slot];
        if (!s.memory)
            s.memory = ::operator new(sizeof(CClientSock));
        s.live = new (s.memory) CClientSock();
        return s.live;
    }

    // Ends a connection the input left: one of the slots in place, any
    // other as the program would.
    void End(CClientSock* c)
    {
        for (Slot& s : slots_)
            if (c && s.live == c) {
                c->~CClientSock();
                s.live = nullptr;
                return;
            }
        delete c;
    }

    // After the input's connections were ended: a slot still live was
    // deleted by the program (its memory went with it) or lost, which the
    // leak check is left to find.
    void Settle()
    {
        for (Slot& s : slots_) {
            if (s.live)
                s.memory = nullptr;
            s.live = nullptr;
        }
    }

private:
    struct Slot {
        void* memory = nullptr;
        CClientSock* live = nullptr;
    };
    Slot slots_[2];
};

// What stays for the whole run, made at the first input.
struct Run {
    ConnectionMemory connections;
    const ksfuzz::LoginState fresh;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::InstallFuzzWorld("charlist-packets");
    ksfuzz::SilenceListener();
    static Run run;
    ConnectionMemory& connections = run.connections;
    if (size < 2)
        return 0;
    const Entry& e = kHandlers[data[0] % (sizeof kHandlers / sizeof kHandlers[0])];
    const uint8_t mode = data[1];

    CClientSock* main = connections.Make(0);
    CApp::pClientSock = main;
    AppendConnectionRecord(NewConnectionRecord("Shard", main));
    CClientSock* extra = nullptr;
    if (mode & 1) {
        extra = connections.Make(1);
        extra->m_extraShard = 1;
        ConnectionRecord* r = NewConnectionRecord("Further", extra);
        r->shardIndex = (mode & 8) ? 1 : -1;
        AppendConnectionRecord(r);
        CApp::currentConnection = r;
    }
    CApp::gameLoginSent = (mode & 2) ? 1 : 0;
    // Game error 1 without the selection screen ends the process.
    characterSelection().open = (mode & 4) || e.id == 0x53;

    std::vector<uint8_t> bytes(data + 1, data + size);
    // The lists hold 300 bytes of slots before anything else: short inputs
    // are repeated to reach the servers and start locations behind them.
    const bool list = e.id == 0xA9 || e.id == 0x81 || e.id == 0x86;
    for (size_t i = bytes.size(); list && i < 420 && (data[1] & 0x10); ++i)
        bytes.push_back(bytes[i % (size - 1)]);
    bytes[0] = e.id;
    // Most logins place the player where the fixture map has land (see
    // KeepOnTheHomeSpan), on map 0; a mode with the top three bits set keeps
    // what was sent.
    if (e.id == 0x1B && (mode & 0xE0) != 0xE0) {
        ksfuzz::KeepOnTheHomeSpan(bytes, 11);
        if (bytes.size() > 18)
            bytes[18] = 0;
    }
    // A relay names the game server to connect to: only the "full" answer
    // (address 0) is taken, so the run never dials out.
    for (size_t i = 1; e.id == 0x8C && i < 5 && i < bytes.size(); ++i)
        bytes[i] = 0;
    if (PacketIdVariable(e.id) && bytes.size() >= 3) {
        bytes[1] = static_cast<uint8_t>(bytes.size() >> 8);
        bytes[2] = static_cast<uint8_t>(bytes.size());
    }
    ReceivedPacket packet = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    e.handler(packet);

    CloseWaitingBox();
    ksfuzz::CloseAllWindows();
    while (ConnectionRecord* r = CApp::connectionList) {
        RemoveConnectionRecord(r);
        CClientSock* c = r->connection;
        FreeConnectionRecord(r);
        if (c != CApp::pRetiredClientSock)
            connections.End(c);
    }
    connections.End(CApp::pRetiredClientSock);
    connections.Settle();
    CApp::pClientSock = nullptr;
    CApp::currentConnection = nullptr;
    CObjectManager::ReleaseAllObjects();
    delete CApp::pPlayer;
    CApp::pPlayer = nullptr;
    CApp::FreeCharacterList();
    CApp::FreeServerList();
    ResetCharacterListForTesting();
    CApp::inGame = 0;
    CApp::loggedIn = 0;
    run.fresh.Restore();
    // The next input's login confirm places the view again, after its reset.
    ksfuzz::ResetFuzzWorld(ksfuzz::Home::AsLeft);
    return 0;
}
