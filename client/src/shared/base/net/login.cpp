/*
 * Dials a login server from the configured list and keeps several shard connections side by side,
 * one of them current. Connect walks the list, with ChooseServer turning the current index into an
 * address and port, and the request senders then write to CApp::pClientSock. Further shards get
 * records of their own in connectionList, which the shard menu shows by socket. Changing shard
 * takes two steps in a fixed order: ReleaseWorld empties the old world, then SwitchServer loads
 * the state kept in the target's record.
 */
#include "net/login.h"
#include "os/ascii.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "os/clock.h"
#include "os/popup_menu.h"
#include "core/config.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "world/season.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/speech.h"
#include "world/walk.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Set to 1 by the relay handler once the game login has been passed on; from then on the login
// window title also names the shard.
int32_t CApp::gameLoginSent = 0;

namespace {

bool sameNameNoCase(const std::string& a, const char* b) { return b && os::EqualsNoCase(a, b); }

bool hasSocket(const CClientSock* c) { return c && c->m_sock != os::kNoSocket; }

// Logged in on a game connection: the login confirm gave the player serial.
bool loggedInGame(const ConnectionRecord* r)
{
    // ConnectToShard puts 0xFFFFFFFF into a new record, so that value means no character has
    // entered on this connection yet.
    return r->connection && r->connection->m_gameConnection && r->playerSerial != 0xFFFFFFFFu;
}

} // namespace

// ---- choosing and dialling a login server ----

void ChooseServer(int backup)
{
    (void)backup; // the backup list is not consulted
    KSReport::trace("File:%s, Function:ChooseServer: begin.\n", "login.cpp");
    CApp::loggedIn = 0;
    if (CApp::pClientSock) {
        CApp::pClientSock->m_gameConnection = 0;
        CApp::pClientSock->m_noLoginStream = 0;
    }
    const std::vector<LoginServerEntry>& servers = configSettings().loginServers.entries;
    const int index = CApp::loginServerIndex;
    if (index == 0)
        KSReport::trace("ChooseServer: does login.cfg exist and hold a LoginServer line? %s\n",
                        servers.empty() ? "no" : "yes");
    // A negative index asks the client to quit. Here, as with an index past the end, the address
    // and port keep their earlier values.
    if (index < 0) {
        CApp::quitting = 1;
        return;
    }
    if (static_cast<size_t>(index) >= servers.size()) {
        KSReport::error("ChooseServer: login server %d is not in the list of %d.\n", index,
                        static_cast<int>(servers.size()));
        return;
    }
    const LoginServerEntry& e = servers[static_cast<size_t>(index)];
    if (e.host) {
        int a, b, c, d, port;
        ResolveServerAddress(e.host->c_str(), a, b, c, d, port);
        CApp::serverAddress = static_cast<uint32_t>((a & 0xFF) << 24 | (b & 0xFF) << 16 | (c & 0xFF) << 8 | (d & 0xFF));
        CApp::serverPort = static_cast<uint16_t>(port);
    } else {
        CApp::serverAddress = e.address;
        CApp::serverPort = e.port;
    }
}

int CApp::Connect()
{
    // Set before the early returns, so it is 1 even when a socket is already open or the server
    // list is empty.
    connectPending = 1;
    if (hasSocket(pClientSock))
        return 1;
    const int n = static_cast<int>(configSettings().loginServers.entries.size());
    if (n == 0)
        return 0;
    std::srand(os::GetTickCount());
    // The random start spreads clients over the listed servers; the retries below then go round
    // from there.
    loginServerIndex = std::rand() % n;

    CClientSock* fresh = new CClientSock();
    ChooseServer(0);
    bool connected = fresh->Connect(serverAddress, serverPort);
    // Makes up to n tries after the first, wrapping at the end. With n = 3 and a start at 2 the
    // order is 2, 0, 1, 2, so the starting server gets a second chance; a single server is dialled
    // twice.
    for (int retry = 0; !connected && retry < n; ++retry) {
        loginServerIndex = (loginServerIndex + 1) % n;
        ChooseServer(0);
        connected = fresh->Connect(serverAddress, serverPort);
    }
    if (!connected) {
        delete fresh;
        return 0;
    }
    fresh->m_extraShard = 0;
    fresh->m_noLoginStream = 0;
    fresh->m_gameConnection = 0;
    // An unconnected connection that nothing else holds would be lost.
    CClientSock* previous = pClientSock;
    // A record or pRetiredClientSock pointing at the old connection would be left dangling by a
    // delete, so either one prevents it.
    if (previous && !hasSocket(previous) && previous != pRetiredClientSock && !FindConnectionRecord(previous))
        delete previous;
    ConnectionRecord* record = NewConnectionRecord(nullptr, fresh);
    AppendConnectionRecord(record);
    currentConnection = record;
    pClientSock = fresh;
    return 1;
}

// ---- request senders ----

void CApp::LoginAccount(const char* account, const char* password, uint8_t loginKey)
{
    OpenWaitingBox("Verifying Account... ");
    // The size is the id byte, two 30-byte text fields and the key byte: 1 + 30 + 30 + 1 = 62.
    PacketBuf<62> packet;
    BuildAccountLoginPacket(packet, account, password, loginKey);
    CClientSock::Send(CApp::pClientSock, packet);
}

void CApp::PlayCharacter(const char* name, const char* password, int slot)
{
    OpenWaitingBox("Entering Ostmarch...");
    PacketBuf<73> packet;
    BuildPlayCharacterPacket(packet, name, password, slot);
    CClientSock::Send(CApp::pClientSock, packet);
    CWinApp::allowWindowResize = 1;
}

// The name and password come from CApp and not from the choices, so both must be set before this
// call.
void CApp::CreateCharacter(const CharacterCreation& choices)
{
    OpenWaitingBox("Creating character... ");
    PacketBuf<104> packet;
    BuildCreateCharacterPacket(packet, CApp::playerName, CApp::playerPassword, choices);
    CClientSock::Send(CApp::pClientSock, packet);
}

// ---- further shard connections ----

void CApp::ConnectToShardByName(const char* name) { ConnectToShard(name, -1); }

// Returns the first record whose connection has this socket. The early return matters because a
// connection without a socket holds kNoSocket itself and would otherwise match.
ConnectionRecord* CApp::FindConnectionBySocket(int handle)
{
    if (handle == os::kNoSocket)
        return nullptr;
    for (ConnectionRecord* r = connectionList; r; r = r->next)
        if (r->connection && r->connection->m_sock == handle)
            return r;
    return nullptr;
}

// A shard already in the list, compared without regard to case, is not dialled again. With index
// -1 the player is only told so; with a real index the client switches to that record, or, when
// its socket is gone, to the one picked from the menu. An unlisted shard gets its own connection
// and account login.
void CApp::ConnectToShard(const char* name, int index)
{
    if (!name || !name[0])
        return;
    for (ConnectionRecord* r = connectionList; r; r = r->next) {
        if (!sameNameNoCase(r->shardName, name))
            continue;
        ShowSystemMessage(0, 3, "You are already connected to that shard!");
        if (index == -1)
            return;
        r->shardIndex = index;
        ConnectionRecord* target = hasSocket(r->connection) ? r : FindConnectionBySocket(ShardMenu(1));
        if (!target || target->connection == pClientSock)
            return;
        ReleaseWorld();
        SwitchServer(target);
        return;
    }

    CClientSock* connection = new CClientSock();
    // This flag makes the server list and relay handlers treat the connection as an added shard,
    // picking its server by name and leaving the login screens alone.
    connection->m_extraShard = 1;
    connection->m_noLoginStream = 0;
    connection->m_gameConnection = 0;
    ConnectionRecord* record = NewConnectionRecord(name, connection);
    record->playerSerial = 0xFFFFFFFFu;
    record->shardIndex = index;
    if (!connection->Connect(serverAddress, serverPort))
        KSReport::warning("CApp::ConnectToShard: the login server cannot be reached for %s.\n", name);
    AppendConnectionRecord(record);
    PacketBuf<62> packet;
    BuildAccountLoginPacket(packet, acctID, acctPassword, nextLoginKey);
    CClientSock::Send(connection, packet);
}

// Shows one entry per connection record and returns what the popup menu gives back; the callers
// look that up as a socket.
int CApp::ShardMenu(int markCurrent)
{
    SaveShardPosition();
    std::vector<os::PopupMenuItem> items;
    for (ConnectionRecord* r = connectionList; r; r = r->next) {
        os::PopupMenuItem item;
        item.text = r->shardName;
        const bool connecting = !loggedInGame(r) || !hasSocket(r->connection);
        if (connecting)
            item.text += " (connecting)";
        // The connection's socket names it, wherever its record stands by the time it is chosen.
        item.command = hasSocket(r->connection) ? r->connection->m_sock : os::kNoSocket;
        // An entry still connecting cannot be chosen. A nonzero markCurrent also disables the
        // current shard, which makes sense for switching; the close command passes 0 so that the
        // current one can be picked too.
        item.enabled = !connecting && !(markCurrent && r->connection == pClientSock);
        items.push_back(std::move(item));
    }
    int x = 0, y = 0;
    MouseManager::GetCursorPos(&x, &y);
    return os::ShowPopupMenu(x, y, items);
}

// Only marks the chosen record. Nothing is closed or freed here.
void CApp::CloseShardConnection()
{
    if (ConnectionRecord* r = FindConnectionBySocket(ShardMenu(0)))
        r->closeFlag = 1;
}

// A handle of -1 lets the player pick from the menu. Choosing the current connection does nothing,
// since going on would throw away the world the player is standing in.
void CApp::SwitchServerBySocket(int handle)
{
    ConnectionRecord* target = FindConnectionBySocket(handle == -1 ? ShardMenu(1) : handle);
    if (!target || target->connection == pClientSock)
        return;
    ReleaseWorld();
    SwitchServer(target);
}

void CApp::ReleaseWorld()
{
    KSReport::trace("CApp::ReleaseWorld: begin.\n");
    // The player's equipment and every other world object; the player object
    // itself stays and waits for the next shard's position.
    CObjectManager::ReleaseAllObjects();
    // These resets must come before SwitchServer, which writes the record's season and map into
    // the same variables; run afterwards, they would wipe the new shard's values.
    MapManager::Reset();
    Walker::ClearState();
    Season::current = 1;
    mapNumber = 0;
}

void CApp::SwitchServer(ConnectionRecord* record)
{
    if (!record)
        return;
    ShowSystemMessage(0, 3, "Switching server!");
    KSReport::trace("Switching Server!\n");
    pClientSock = record->connection;
    playerSerial = record->playerSerial;
    // There may be no player object yet; playerSerial is set either way. The walk keys belong to
    // one connection, so the player object takes over those saved in the record.
    if (CPlayerMobile* player = pPlayer) {
        player->SetSerial(record->playerSerial);
        std::copy(std::begin(record->fastWalkKeys), std::end(record->fastWalkKeys), std::begin(player->walkKeys));
    }
    Season::current = record->season;
    mapNumber = record->map;
    MapManager::SetCenter(-1, -1, -1, record->map);

    // Asks for the position kept in the record: 1400, 1600, 10 is sent as "=tp (1400 1600 10)".
    // The current connection and serial have already been changed at this point.
    char request[64];
    std::snprintf(request, sizeof request, "=tp (%d %d %d)", record->x, record->y, record->z);
    SendSpeech(request, 0);

    std::string title = std::string(acctID) + " (" + record->shardName + ")";
    // Longer titles are cut to 63 characters and lose their tail, the closing bracket first.
    if (title.size() > 63)
        title.resize(63);
    SetMainWindowTitle(title.c_str());
}
