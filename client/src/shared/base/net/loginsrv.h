#pragma once
// The conversation with a login server: the account login, its refusal, the
// hardware profile report, the server list with its time-zone sort, the
// server choice, and the relay that hands the client over to a game server,
// where it logs in again.
#include "frontend/loginstate.h"

#include <cstdint>
#include <string>

class PacketOut;
struct HWProfileInfo;
struct ReceivedPacket;

// Connect attempts of the relay to a game server before it gives up.
inline constexpr int kRelayConnectTries = 3;
// Characters of a server name that the list keeps.
inline constexpr int kServerNameLength = 15;
// Time-zone byte of a server that the sort never moves forward.
inline constexpr uint8_t kNoTimeZone = 50;

// 0x80: account name and password (30 bytes each, zero-padded) and the
// login-key byte.
void BuildAccountLoginPacket(PacketOut& packet, const char* account, const char* password, uint8_t loginKey);
// 0xA0: the server index as the list gave it.
void BuildSelectServerPacket(PacketOut& packet, uint16_t serverIndex);
// 0xA4 from the current hardware profile, or from the given one.
void BuildSystemInfoPacket(PacketOut& packet);
void BuildSystemInfoPacket(PacketOut& packet, const HWProfileInfo& profile);
// 0x91: the relay key, then account name and password (30 bytes each).
void BuildGameLoginPacket(PacketOut& packet, uint32_t key, const char* account, const char* password);

// True when the hardware counts as unchanged: same processor type, clock
// (in 256 MHz steps) within a quarter of the smaller, same memory, partition,
// time-zone bias and description texts.
bool SystemInfoEqual(const HWProfileInfo& stored, const HWProfileInfo& current);

// Sends 0xA4 on the connection whose packet is handled (or the current one)
// when no profile is stored or it differs, and stores the current profile.
// Nothing while hwProfileSent (frontend/loginstate.h) is set; sets it.
void ReportHardwareProfile();

// Hours between a server's time zone and the local one, the shorter way
// round the clock, as a byte.
uint8_t TimeZoneDistance(int serverZone, int localZone);
// Orders the stored server list by distance from the local zone (nearest
// first, stable on ties); a server with time-zone byte 50 is never moved
// forward.
void SortServersByTimeZone(int localZone);

// Address and time-zone distance of server k of the stored list (0 outside).
uint32_t ServerListAddress(int k);
uint8_t ServerListDistance(int k);

// The shard choice list's entry of server k.
ShardListItem ServerListItem(int k);

// The refusal text of a 0x82 reason and its style flag; nullptr (no text)
// for reason 254.
const char* AccountLoginRejectText(int reason, int* styleFlag);

// A name from a fixed field of fieldLength bytes: up to its NUL, at most
// outSize - 1 characters; the offset moves past the whole field. A name with
// a control character is refused: logged (what names it), *out is empty and
// false is returned. A field past the packet's end marks the packet bad.
bool PacketGetName(ReceivedPacket& packet, int* offset, int fieldLength, char* out, int outSize, const char* what);

// Replaces the stored server list by count empty servers (false when memory
// ran out), and fills server k of it (a null or empty name leaves the slot
// without one).
bool ReplaceServerList(int count);
void SetServerListEntry(int k, uint16_t index, const char* name, uint8_t fullness, uint8_t timeZone, uint32_t address);

// The main window's title during the login: the account name, a blank and
// CApp::acctLastName, then " (" shard ")" once the game login went out.
void SetLoginWindowTitle();

// The login key byte of a server list: CApp::nextLoginKey and the
// `NextLoginKey` directive.
void StoreNextLoginKey(uint8_t key);

// An empty server list: the account login panel is hidden, the "servers are
// down" box opens, the login ends and its connection is closed.
void ShowServersDown();

// The box text of a game server that cannot be reached.
extern const char kCannotAttachText[];

// Receive handlers.
void HandleAccountLoginRejectPacket(ReceivedPacket& packet); // 0x82
void HandleServerListPacket(ReceivedPacket& packet);         // 0xA8
void HandleServerRelayPacket(ReceivedPacket& packet);        // 0x8C
// The relay's game server answered none of the connect's tries: the current
// connection is retired for a fresh unconnected one, the login ends and the
// "could not attach" box opens.
void GameServerUnreachable();

// Installs the three handlers above in the dispatch table.
void RegisterLoginPacketHandlers();

// Clears the stored list's extra values and hwProfileSent (tests only).
void ResetLoginServerForTesting();
