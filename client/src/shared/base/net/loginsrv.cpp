/*
 * Takes the login from the account server's answer to the game server. The server list handler
 * stores the list and then either shows it sorted by time zone or, for a further shard, picks the
 * server by name; the relay handler connects to the address it is given and sends the game login
 * with the relay's key. The list lives in parallel arrays, partly in CApp and partly here, which
 * must be replaced and reordered together. CApp::currentConnection tells the handlers whose packet
 * they have, and m_extraShard whether the outcome goes to the login screens or to system messages.
 */
#include "net/loginsrv.h"
#include "os/ascii.h"

#include "frontend/shardmap.h"
#include "gumps/gumpmgr.h"
#include "gumps/msgbox.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "os/socket.h"
#include "core/config.h"
#include "core/hwprofile.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/app.h"
#include "world/journal.h"
#include "net/login.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char kCannotAttachText[] = "The client could not attach to the game server. It must have been taken down, please "
                                 "wait a few minutes and try again.";

namespace {

// Index 2, name 32, fullness 1, time zone 1 and address 4 bytes make 40; it must match the reads
// in HandleServerListPacket.
constexpr int kServerEntrySize = 40;
constexpr uint16_t kGreyedHue = 995;

// Per-server values of the stored list that only this file reads, kept in
// the list's order.
std::vector<uint32_t> g_serverAddresses;
// Zero until SortServersByTimeZone fills it; the server does not send these values.
std::vector<uint8_t> g_serverDistances;

const char kRejectBadPassword[] =
    "Either the Account Name or Password you provided were incorrect.  If this is a new account your account may "
    "not be active yet.  Please try again shortly.";
const char kRejectInUse[] = "Someone is already using this account.";
const char kRejectBlocked[] = "Your account has been blocked. Please visit https://accounts.kestrava.example for "
                              "information on reactivating your account.";
const char kRejectCredentials[] =
    "Your account credentials are invalid. Check your user ID and password and try again.";
const char kRejectOther[] = "There is some problem communicating with Halvane. Please restart Kestrava and try again.";
const char kServersDown[] = "The Kestrava servers are currently down.  Please try again in a few moments.";

bool sameText(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; }

bool equalNoCase(const std::string& a, const char* b) { return b && os::EqualsNoCase(a, b); }

// The connection the packet being handled came from (the current one when
// it has no record).
CClientSock* handledConnection()
{
    if (CApp::currentConnection && CApp::currentConnection->connection)
        return CApp::currentConnection->connection;
    return CApp::pClientSock;
}

void setTitle(const std::string& title) { SetMainWindowTitle(title.c_str()); }

// Every parallel array has to move here. One left out would pair a server's name with another
// server's index or address.
void swapServers(int a, int b)
{
    std::swap(CApp::serverIndexes[a], CApp::serverIndexes[b]);
    std::swap(CApp::serverNames[a], CApp::serverNames[b]);
    std::swap(CApp::serverFullness[a], CApp::serverFullness[b]);
    std::swap(CApp::serverTimeZones[a], CApp::serverTimeZones[b]);
    std::swap(CApp::serverPing[a], CApp::serverPing[b]);
    std::swap(g_serverAddresses[a], g_serverAddresses[b]);
    std::swap(g_serverDistances[a], g_serverDistances[b]);
}

// A failed send is only logged; the caller gets no result and carries on.
void sendOn(CClientSock* connection, PacketOut& packet)
{
    if (!CClientSock::Send(connection, packet))
        KSReport::warning("Login: packet 0x%02X could not be sent.\n", packet.id());
}

void sendGameLogin(CClientSock* connection)
{
    // Id byte, 4-byte key and two 30-byte fields: 1 + 4 + 30 + 30 = 65.
    PacketBuf<65> login;
    BuildGameLoginPacket(login, CApp::connectionKey, CApp::acctID, CApp::acctPassword);
    sendOn(connection, login);
}

// A connection keeps its peer when the relay names the server it is talking to.
bool relayNamesPeer(CClientSock* connection, uint32_t address, uint16_t port)
{
    uint32_t peerAddress = 0;
    uint16_t peerPort = 0;
    // Both address and port must match. A null connection, or a socket whose peer cannot be read,
    // gives false, and the relay handler then dials anew.
    return connection && os::SocketPeer(connection->m_sock, &peerAddress, &peerPort) && peerAddress == address &&
           peerPort == port;
}

} // namespace

// ---- the stored server list ----

bool ReplaceServerList(int count)
{
    // The old list goes first, so it is lost even when the call then fails.
    CApp::FreeServerList();
    if (count < 0)
        return false;
    // The spare zeroed slot keeps the allocations from being of size zero when count is 0, where
    // calloc may return null and look like a failure. It also leaves a null name after the last
    // entry.
    const size_t n = static_cast<size_t>(count) + 1;
    g_serverAddresses.assign(n, 0);
    g_serverDistances.assign(n, 0);
    CApp::serverNames = static_cast<char**>(std::calloc(n, sizeof(char*)));
    CApp::serverIndexes = static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t)));
    CApp::serverFullness = static_cast<uint8_t*>(std::calloc(n, 1));
    CApp::serverTimeZones = static_cast<uint8_t*>(std::calloc(n, 1));
    CApp::serverPing = static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t)));
    if (!CApp::serverNames || !CApp::serverIndexes || !CApp::serverFullness || !CApp::serverTimeZones ||
        !CApp::serverPing) {
        // Gives back whichever arrays were obtained. serverCount is set only once all of them
        // exist, so code that checks it does not index a missing array.
        CApp::FreeServerList();
        return false;
    }
    CApp::serverCount = count;
    return true;
}

void SetServerListEntry(int k, uint16_t index, const char* name, uint8_t fullness, uint8_t timeZone, uint32_t address)
{
    // An empty name skips the whole entry, not just the name. After ReplaceServerList such an
    // entry keeps index 0 and a null name, which ServerListItem shows as "Unknown Server".
    if (k < 0 || k >= CApp::serverCount || !CApp::serverNames || !name || !name[0])
        return;
    CApp::serverIndexes[k] = index;
    CApp::serverFullness[k] = fullness;
    CApp::serverTimeZones[k] = timeZone;
    g_serverAddresses[static_cast<size_t>(k)] = address;
    // The list owns its names, so a refilled entry frees the old one; free accepts null for a
    // first fill. If malloc fails the name stays null, but the index and other values are already
    // stored.
    std::free(CApp::serverNames[k]);
    const size_t length = std::strlen(name);
    CApp::serverNames[k] = static_cast<char*>(std::malloc(length + 1));
    if (CApp::serverNames[k])
        std::memcpy(CApp::serverNames[k], name, length + 1);
}

void SetLoginWindowTitle()
{
    std::string title = std::string(CApp::acctID) + " " + CApp::acctLastName;
    // The shard is added only after the game login went out; before that the title is just the
    // account name and acctLastName.
    if (CApp::gameLoginSent)
        title += std::string(" (") + CApp::shardName + ")";
    setTitle(title);
}

// The key is kept in memory for the next account login of this run and in the configuration for
// later runs. The largest value, 255, needs four of the eight characters with its terminator.
void StoreNextLoginKey(uint8_t key)
{
    CApp::nextLoginKey = key;
    char keyText[8];
    std::snprintf(keyText, sizeof keyText, "%u", key);
    saveConfigDirective(ConfigDirectiveId::NextLoginKey, keyText);
}

void ShowServersDown()
{
    CloseWaitingBox();
    characterScreenLinks().showAccountLogin(0);
    ShowLoginMessage(kServersDown, 0); // owned by the panel, which its OK shows again
    CApp::connectPending = 0;
    // Closed but not deleted, as the server list packet being handled may have come in on this
    // very connection.
    if (CApp::pClientSock)
        CApp::pClientSock->Close();
}

// Reads a fixed-width name and refuses it whole if it holds a control character, leaving out
// empty. A caller that ignores the result, as the server list does, therefore sees an empty name
// and never a partly checked one.
bool PacketGetName(ReceivedPacket& packet, int* offset, int fieldLength, char* out, int outSize, const char* what)
{
    const int n = PacketGetText(packet, offset, fieldLength, out, outSize);
    for (int i = 0; i < n; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and fail the test below
        // 0x20; 0xE9 counts as 233 here and is accepted.
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x20 || c == 0x7F) {
            KSReport::error("%s: a name holds the control character 0x%02X; the name is refused.\n", what, c);
            out[0] = 0;
            return false;
        }
    }
    return true;
}

// ---- builders ----

void BuildAccountLoginPacket(PacketOut& packet, const char* account, const char* password, uint8_t loginKey)
{
    PacketStart(packet, 0x80);
    PacketPutField(packet, account, 30);
    PacketPutField(packet, password, 30);
    PacketPutByte(packet, loginKey);
}

// serverIndex is the number the server gave the entry, not its place in the list, which sorting
// changes.
void BuildSelectServerPacket(PacketOut& packet, uint16_t serverIndex)
{
    PacketStart(packet, 0xA0);
    PacketPutShort(packet, serverIndex);
}

void BuildSystemInfoPacket(PacketOut& packet)
{
    HWProfileInfo profile;
    CollectHWProfile(profile);
    BuildSystemInfoPacket(packet, profile);
}

// The fields add up to the 149 bytes ReportHardwareProfile reserves: 5 up to the processor count,
// 128 for four texts, 4 for the two sizes, 4 for the bias and 8 reserved. A change here must
// change that buffer too.
void BuildSystemInfoPacket(PacketOut& packet, const HWProfileInfo& p)
{
    PacketStart(packet, 0xA4);
    PacketPutByte(packet, p.processorType);
    PacketPutShort(packet, p.processorClock);
    PacketPutByte(packet, p.nProcessors);
    PacketPutField(packet, p.szVideoCardDescrip1, 32);
    PacketPutField(packet, p.szVideoCardDescrip2, 32);
    PacketPutField(packet, p.szModemManufacturer, 32);
    PacketPutField(packet, p.szModemDescrip, 32);
    PacketPutShort(packet, p.totalRAMInMB);
    PacketPutShort(packet, p.largestPartitionInMB);
    // The signed bias travels as its two's complement bits: -60 is sent as 0xFFFFFFC4.
    PacketPutLong(packet, static_cast<uint32_t>(p.timeZoneBias));
    PacketPutLong(packet, 0); // reserved
    PacketPutLong(packet, 0); // reserved
}

void BuildGameLoginPacket(PacketOut& packet, uint32_t key, const char* account, const char* password)
{
    PacketStart(packet, 0x91);
    PacketPutLong(packet, key);
    PacketPutField(packet, account, 30);
    PacketPutField(packet, password, 30);
}

// ---- hardware profile ----

bool SystemInfoEqual(const HWProfileInfo& a, const HWProfileInfo& b)
{
    if (a.processorType != b.processorType)
        return false;
    // The clock may drift between measurements, so only its high byte is compared, with a quarter
    // of the smaller one allowed. Clocks 2048 and 2560 give 8 and 10, a gap of 2 against a limit
    // of 2, and count as equal; 2816 gives 11 and does not. Below a high byte of 4 the limit is
    // cut to 0 and any gap counts.
    const int h1 = a.processorClock >> 8;
    const int h2 = b.processorClock >> 8;
    if (std::abs(h1 - h2) > static_cast<int>(std::min(h1, h2) * 0.25))
        return false;
    if (a.totalRAMInMB != b.totalRAMInMB || a.largestPartitionInMB != b.largestPartitionInMB ||
        a.timeZoneBias != b.timeZoneBias)
        return false;
    // Comparing at most the field's size keeps a text that fills its field from being read past
    // the end; bytes after a terminator are ignored.
    return sameText(a.szVideoCardDescrip1, b.szVideoCardDescrip1, sizeof a.szVideoCardDescrip1) &&
           sameText(a.szVideoCardDescrip2, b.szVideoCardDescrip2, sizeof a.szVideoCardDescrip2) &&
           sameText(a.szModemManufacturer, b.szModemManufacturer, sizeof a.szModemManufacturer) &&
           sameText(a.szModemDescrip, b.szModemDescrip, sizeof a.szModemDescrip);
}

void ReportHardwareProfile()
{
    if (hwProfileSent)
        return;
    // Marked at the start, so a later server list in the same run neither collects nor sends the
    // profile again.
    hwProfileSent = 1;
    HWProfileInfo current;
    CollectHWProfile(current);
    PacketBuf<149> packet;
    BuildSystemInfoPacket(packet, current);
    HWProfileInfo stored;
    // An unchanged profile is not sent. With no stored profile, or a differing one, the packet
    // goes out and the new profile is stored for the next comparison.
    if (ReadHWProfile(stored) && SystemInfoEqual(stored, current))
        return;
    sendOn(handledConnection(), packet);
    WriteHWProfile(current);
}

// ---- the server list ----

uint8_t TimeZoneDistance(int t, int local)
{
    // The distance in hours one way round the clock; the next value goes the other way, and the
    // smaller wins. For t = 9 and local = -8 they are 17 and 7, so the result is 7.
    const uint8_t d1 = static_cast<uint8_t>(std::abs(t - local));
    const int d2raw = t > 0 ? local - t + 24 : t - local + 24;
    // Zones more than 24 hours apart make the second way negative, and the wrap to a large value
    // keeps it from winning: t = 14 and local = -12 give 26 and -2, which becomes 254, so 26 is
    // returned.
    const uint8_t d2 = static_cast<uint8_t>(d2raw); // a negative value counts as 256 + value
    return d1 < d2 ? d1 : d2;
}

void SortServersByTimeZone(int localZone)
{
    const int n = CApp::serverCount;
    // The distance array is filled apart from CApp's arrays, so its size is checked before it is
    // indexed.
    if (n <= 0 || !CApp::serverTimeZones || g_serverDistances.size() < static_cast<size_t>(n))
        return;
    // The zone byte is signed: 0xF8 stands for -8.
    for (int k = 0; k < n; ++k)
        g_serverDistances[k] = TimeZoneDistance(static_cast<int8_t>(CApp::serverTimeZones[k]), localZone);
    // Selection sort, nearest server first. Servers without a time zone are never picked as best,
    // so they drift to the end: distances 5, none, 2 become 2, none, 5 and then 2, 5, none.
    for (int p = 0; p + 1 < n; ++p) {
        int best = -1;
        for (int k = p; k < n; ++k) {
            if (CApp::serverTimeZones[k] == kNoTimeZone)
                continue;
            if (best < 0 || g_serverDistances[k] < g_serverDistances[best])
                best = k;
        }
        // best stays -1 once only servers without a zone remain, and they are left where they are.
        if (best >= 0 && best != p)
            swapServers(p, best);
    }
}

// k is the place in the list as it now stands, after any sorting. Out of range gives 0, which is
// also the value of an entry never filled.
uint32_t ServerListAddress(int k)
{
    return k >= 0 && k < CApp::serverCount && static_cast<size_t>(k) < g_serverAddresses.size() ? g_serverAddresses[k]
                                                                                                 : 0;
}

uint8_t ServerListDistance(int k)
{
    return k >= 0 && k < CApp::serverCount && static_cast<size_t>(k) < g_serverDistances.size() ? g_serverDistances[k]
                                                                                                 : 0;
}

ShardListItem ServerListItem(int k)
{
    // A k outside the list gives the item as its default constructor leaves it.
    ShardListItem item;
    if (k < 0 || k >= CApp::serverCount || !CApp::serverIndexes || !CApp::serverNames)
        return item;
    const uint16_t index = CApp::serverIndexes[k];
    const char* name = CApp::serverNames[k];
    if (!name) {
        item.value = index;
        item.text = "Unknown Server";
        return item;
    }
    item.text = name;
    // The low byte of the index, read as signed, carries a mark in its top bit. Index 0x00FB gives
    // -5, so the item gets value 5 and the grey hue; 0x0105 gives 5, so the whole index, 261, is
    // the value.
    const int8_t low = static_cast<int8_t>(index & 0xFF);
    if (low < 0) {
        item.value = -low;
        item.hue = kGreyedHue;
    } else {
        item.value = index;
    }
    return item;
}

// ---- handlers ----

const char* AccountLoginRejectText(int reason, int* styleFlag)
{
    // The flag stays 1 for reason 0, for 254 and for reasons not listed. Only 1, 2 and 3 clear it.
    int flag = 1;
    const char* text = kRejectOther;
    switch (reason) {
    case 0: text = kRejectBadPassword; break;
    case 1: text = kRejectInUse; flag = 0; break;
    case 2: text = kRejectBlocked; flag = 0; break;
    case 3: text = kRejectCredentials; flag = 0; break;
    // A null text means there is nothing to tell the player; the handler then just closes the
    // waiting box and the shard map.
    case 254: text = nullptr; break;
    default: break;
    }
    if (styleFlag)
        *styleFlag = flag;
    return text;
}

void HandleAccountLoginRejectPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t reason = 0;
    PacketGetByte(packet, &off, &reason);
    if (PacketIsBad(packet))
        return;
    int flag = 0;
    const char* text = AccountLoginRejectText(reason, &flag);
    KSReport::message("HandleAccountLoginRejectPacket: reason %d.\n", reason);
    if (text) {
        ShowLoginMessage(text, flag);
    } else {
        CloseWaitingBox();
        CloseShardMap();
    }
    // Whatever the reason, the player ends up at the account login.
    characterScreenLinks().showAccountLogin(1);
}

namespace {

// A further shard's login connection whose list does not name its shard:
// its record and connection go.
void DropFurtherShard(ConnectionRecord* record)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s is not in the server list!", record->shardName.c_str());
    ShowSystemMessage(33, 3, text);
    // Taken out of the record because the record is freed before this function is done. The
    // connection is retired instead of deleted, since its own packet is still being handled.
    CClientSock* connection = record->connection;
    connection->Close();
    RemoveConnectionRecord(record);
    RetireClientSock(connection);
    FreeConnectionRecord(record);
    // It pointed at the record just freed. With null here, handledConnection falls back to
    // pClientSock.
    CApp::currentConnection = nullptr;
}

} // namespace

void HandleServerListPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t newKey = 0;
    uint16_t countField = 0;
    PacketGetByte(packet, &off, &newKey);
    PacketGetShort(packet, &off, &countField);
    if (PacketIsBad(packet))
        return;

    // Done before the list is looked at, so the profile is reported even when the list turns out
    // to be empty.
    ReportHardwareProfile();

    SetLoginWindowTitle();

    // Stored ahead of the early returns below, because the next account login needs the new key
    // however this list is used.
    StoreNextLoginKey(newKey);

    // Only the low 8 bits count, as a signed number; never more servers than
    // the packet holds.
    int count = static_cast<int8_t>(countField & 0xFF);
    // A field of 0x0103 counts as 3, while 0x00FF counts as -1 and is taken as 0.
    if (count < 0) {
        KSReport::error("HandleServerListPacket: server count %d is negative; the list is taken as empty.\n", count);
        count = 0;
    }
    count = PacketClampCount(packet, off, count, kServerEntrySize);

    ConnectionRecord* record = CApp::currentConnection;
    const bool furtherShard = record && record->connection && record->connection->m_extraShard;
    if (count == 0 && furtherShard) {
        // Only that shard's connection goes; the one the player is on stays.
        DropFurtherShard(record);
        return;
    }
    if (count == 0) {
        ShowServersDown();
        return;
    }

    // From here on the stored list is the new one, for a further shard's login as well.
    if (!ReplaceServerList(count)) {
        KSReport::error("HandleServerListPacket: out of memory for %d servers.\n", count);
        return;
    }
    for (int k = 0; k < count; ++k) {
        uint16_t index = 0;
        uint8_t fullness = 0, zone = 0;
        uint32_t address = 0;
        char name[kServerNameLength + 1];
        // The reads follow the packet's order and must use up one entry each, name refused or not,
        // or the next entry would start at the wrong byte.
        PacketGetShort(packet, &off, &index);
        PacketGetName(packet, &off, 32, name, sizeof name, "HandleServerListPacket");
        PacketGetByte(packet, &off, &fullness);
        PacketGetByte(packet, &off, &zone);
        PacketGetLong(packet, &off, &address);
        SetServerListEntry(k, index, name, fullness, zone, address);
    }

    // A further shard already knows its name, so the first entry with that name is chosen without
    // asking the player, and neither the sorting nor the shard map is needed.
    if (furtherShard) {
        for (int k = 0; k < count; ++k) {
            if (CApp::serverNames[k] && equalNoCase(record->shardName, CApp::serverNames[k])) {
                PacketBuf<3> choice;
                BuildSelectServerPacket(choice, CApp::serverIndexes[k]);
                sendOn(record->connection, choice);
                return;
            }
        }
        DropFurtherShard(record);
        return;
    }

    CloseWaitingBox();
    characterScreenLinks().closeCharacterSelection();
    characterScreenLinks().showAccountLogin(0);
    // Must come before the items are built, which copy the entries in list order.
    SortServersByTimeZone(localTimeZoneHours);
    std::vector<ShardListItem> items;
    items.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        items.push_back(ServerListItem(k));
    OpenShardMap(items);
}

void GameServerUnreachable()
{
    ShowLoginMessage(kCannotAttachText, 1);
    // The connection may be on the stack (the packet being cut, the poll
    // finishing its connect): it is retired, never deleted here.
    if (CClientSock* lost = CApp::pClientSock) {
        // The record leaves the list before its connection is retired, so nothing that walks the
        // list meets a connection on its way out.
        if (ConnectionRecord* r = FindConnectionRecord(lost)) {
            RemoveConnectionRecord(r);
            FreeConnectionRecord(r);
        }
        lost->Close();
        RetireClientSock(lost);
    }
    // A new, unconnected object keeps pClientSock usable. A later successful CApp::Connect
    // replaces it, and deletes it if nothing else holds it.
    CApp::pClientSock = new CClientSock();
    CApp::connectPending = 0;
    CApp::gameLoginSent = 0;
    CGumpManager::frontEndActive = 1;
}

void HandleServerRelayPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t address = 0, key = 0;
    uint16_t port = 0;
    PacketGetLong(packet, &off, &address);
    PacketGetShort(packet, &off, &port);
    PacketGetLong(packet, &off, &key);
    if (PacketIsBad(packet))
        return;
    // Has to be stored before any game login, because sendGameLogin reads the key from CApp.
    CApp::connectionKey = key;

    ConnectionRecord* record = CApp::currentConnection;
    const char* shard = record && !record->shardName.empty() ? record->shardName.c_str() : CApp::shardName;
    // An address of 0 is the answer for a full shard: the connection is closed and no game login
    // follows.
    if (address == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s is full.", shard);
        ShowSystemMessage(0, 3, text);
        // Only a first login, with no game running and no further shard involved, is told through
        // the front end's box; otherwise the system message is enough.
        const bool frontEnd = !CApp::inGame && !(record && record->connection && record->connection->m_extraShard);
        if (CClientSock* c = handledConnection())
            c->Close();
        if (frontEnd) {
            // The journal is not on the screen yet: the front end's box says
            // it, and its OK logs in again for the shard list.
            CApp::connectPending = 0;
            CloseWaitingBox();
            CGumpManager::waitingGump = CGumpManager::ShowMessageGump(text, nullptr, 1, kBoxBackToShardList, 0);
        }
        return;
    }

    // The record stays in its place in the list and only its connection is exchanged, so the shard
    // keeps its name and index. pClientSock is not touched, and the player goes on playing on the
    // current shard.
    if (record && record->connection && record->connection->m_extraShard) {
        CClientSock* old = record->connection;
        old->Close();
        RetireClientSock(old);
        CClientSock* fresh = new CClientSock();
        record->connection = fresh;
        // The polls finish the connect; a failed one is this shard's loss.
        if (!fresh->BeginConnect(address, port, 1))
            KSReport::warning("HandleServerRelayPacket: the game server of %s cannot be reached.\n", shard);
        fresh->m_noLoginStream = 1;
        fresh->m_extraShard = 1;
        fresh->m_gameConnection = 1;
        // Handed over at once, though the connect may still be under way.
        sendGameLogin(fresh);
        char text[160];
        std::snprintf(text, sizeof text, "Logging into %s.", shard);
        ShowSystemMessage(0, 3, text);
        return;
    }

    setTitle("Connecting...");
    CClientSock* old = CApp::pClientSock;
    // If the relay names the server already on the line, the connection is kept and goes straight
    // on to the game login below.
    if (!relayNamesPeer(old, address, port)) {
        // The handler never waits for the game server: the polls finish the
        // connect, and tries that all fail end in GameServerUnreachable.
        CClientSock* fresh = new CClientSock();
        if (!fresh->BeginConnect(address, port, kRelayConnectTries)) {
            // Nothing else has seen this object yet, so it can be deleted directly, unlike the old
            // connection, which GameServerUnreachable retires.
            delete fresh;
            GameServerUnreachable();
            return;
        }
        // Looked up while old is still the record's connection. The same record then takes the new
        // one, so no second record appears for this login.
        ConnectionRecord* r = old ? FindConnectionRecord(old) : nullptr;
        if (old) {
            old->Close();
            RetireClientSock(old);
        }
        CApp::pClientSock = fresh;
        if (r)
            r->connection = fresh;
        else
            AppendConnectionRecord(NewConnectionRecord(nullptr, fresh)); // polled, so the connect ends
        fresh->m_noLoginStream = 1;
        fresh->m_gameConnection = 1;
    }
    // Either the kept connection or the new one; both paths meet here. For a kept connection the
    // two flags are first set below, m_noLoginStream ahead of the send.
    CClientSock* game = CApp::pClientSock;
    if (!game)
        return;
    game->m_noLoginStream = 1;
    sendGameLogin(game);
    CApp::gameLoginSent = 1;
    game->m_gameConnection = 1;
}

void RegisterLoginPacketHandlers()
{
    // The three ids are the account server's possible answers: a refusal, the list of servers, and
    // the address of the chosen one.
    RegisterPacketHandler(0x82, HandleAccountLoginRejectPacket);
    RegisterPacketHandler(0xA8, HandleServerListPacket);
    RegisterPacketHandler(0x8C, HandleServerRelayPacket);
}

// Clears only the state held beside CApp's arrays, which stay as they are. With hwProfileSent back
// at 0 the next server list reports the hardware again.
void ResetLoginServerForTesting()
{
    g_serverAddresses.clear();
    g_serverDistances.clear();
    hwProfileSent = 0;
}
