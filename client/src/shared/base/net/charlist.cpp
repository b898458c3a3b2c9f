#include "net/charlist.h"

#include "frontend/shardmap.h"
#include "gumps/areaedge.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "os/exit_list.h"
#include "os/message_box.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/hwprofile.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/roof.h"
#include "render/seethrough.h"
#include "windows/skills.h"
#include "core/app.h"
#include "core/framedemand.h"
#include "world/journal.h"
#include "net/login.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/walk.h"

#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kUnusedSerial = 0xEDEDEDEDu;
constexpr int kServerChoiceEntrySize = 17;
constexpr int kServerChoiceNameField = 16;

const char kListRefused[] = "The character list from the server could not be read. Please try again.";

CharacterSelection& g_selection = characterSelection();
MapDimensions g_mapDimensions;
// A login confirmation on the current connection came since the world was
// last entered: the next 0x55 enters it.
bool g_entryPending = false;

uint32_t localAddress() { return CApp::pClientSock ? CApp::pClientSock->m_localAddress : 0; }

UnavailableFeature g_noFullScreenRemake("The full screen made anew on entering the world");

void reenterFullScreen(void (*between)())
{
    if (WorldEntryLinks& links = worldEntryLinks(); links.reenterFullScreen)
        return links.reenterFullScreen(between);
    g_noFullScreenRemake.report();
    between();
}

// ---- stand-ins for the screens that are not built yet ----

enum MissingScreen {
    kAccountLogin, kSelection, kCreation, kServerChoice, kCloseCreation, kCloseSelection, kRefillSelection, kDesktop,
    kRemoveCharacter
};
const char* const kMissingScreenNames[] = {
    "the account login panel", "the character selection screen", "character creation", "the server choice list",
    "closing the creation screens", "closing the character selection screen",
    "refilling the character selection screen", "the saved desktop",
    "removing a character from the selection screen",
};

// Each missing screen is reported once, at warning level.
void reportMissing(MissingScreen screen)
{
    static bool reported[std::size(kMissingScreenNames)] = {};
    if (reported[screen])
        return;
    reported[screen] = true;
    KSReport::warning("Character screens: %s is not available yet.\n", kMissingScreenNames[screen]);
}

void AccountLoginPanelNotBuilt(int) { reportMissing(kAccountLogin); }
void CharacterSelectionNotBuilt() { reportMissing(kSelection); }
void CharacterCreationNotBuilt() { reportMissing(kCreation); }
void ServerChoiceNotBuilt() { reportMissing(kServerChoice); }
void CreationScreensNotBuilt() { reportMissing(kCloseCreation); }
void CharacterSelectionCloseNotBuilt() { reportMissing(kCloseSelection); }
void CharacterSelectionRefillNotBuilt() { reportMissing(kRefillSelection); }
void DesktopNotBuilt() { reportMissing(kDesktop); }
void CharacterRemovalNotBuilt(int) { reportMissing(kRemoveCharacter); }

CharacterScreenLinks standInLinks()
{
    CharacterScreenLinks links;
    links.showAccountLogin = AccountLoginPanelNotBuilt;
    links.showCharacterSelection = CharacterSelectionNotBuilt;
    links.showCharacterCreation = CharacterCreationNotBuilt;
    links.showServerChoice = ServerChoiceNotBuilt;
    links.closeCreationScreens = CreationScreensNotBuilt;
    links.closeCharacterSelection = CharacterSelectionCloseNotBuilt;
    links.refillCharacterSelection = CharacterSelectionRefillNotBuilt;
    links.loadDesktop = DesktopNotBuilt;
    links.removeCharacter = CharacterRemovalNotBuilt;
    return links;
}

// ---- reading the lists ----

struct Slots {
    char names[kCharacterSlots][kCharacterFieldLength] = {};
    char passwords[kCharacterSlots][kCharacterFieldLength] = {};
};

struct StartLocation {
    uint8_t index = 0;
    std::string town, area;
};

// A list that cannot be taken: logged, and the player is told.
void refuseList(const char* who, const char* why)
{
    KSReport::error("%s: %s; the character list is refused.\n", who, why);
    ShowLoginMessage(kListRefused, 0);
}

void readSlots(ReceivedPacket& packet, int* off, Slots* out, const char* who)
{
    for (int k = 0; k < kCharacterSlots; ++k) {
        PacketGetName(packet, off, kCharacterFieldLength, out->names[k], kCharacterNameLength + 1, who);
        PacketGetText(packet, off, kCharacterFieldLength, out->passwords[k], kCharacterNameLength + 1);
    }
}

// The count byte and its entries; false (refused, logged) when the entries
// run past the packet.
bool readStartLocations(ReceivedPacket& packet, int* off, std::vector<StartLocation>* out, const char* who)
{
    uint8_t count = 0;
    if (!PacketGetByte(packet, off, &count)) {
        refuseList(who, "the packet ends before the start locations");
        return false;
    }
    if (PacketRemaining(packet, *off) < count * kStartLocationEntrySize) {
        char why[96];
        std::snprintf(why, sizeof why, "%d start locations run past the packet", count);
        refuseList(who, why);
        return false;
    }
    out->resize(count);
    for (StartLocation& e : *out) {
        char town[kStartLocationNameField], area[kStartLocationNameField];
        PacketGetByte(packet, off, &e.index);
        PacketGetName(packet, off, kStartLocationNameField, town, sizeof town, who);
        PacketGetName(packet, off, kStartLocationNameField, area, sizeof area, who);
        e.town = town;
        e.area = area;
    }
    return true;
}

char* copyText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Stores the five slots (names and passwords) and counts the filled ones.
void storeSlots(const Slots& slots)
{
    std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
    std::memset(CApp::characterPasswords, 0, sizeof CApp::characterPasswords);
    g_selection.filled = 0;
    for (int k = 0; k < kCharacterSlots; ++k) {
        std::memcpy(CApp::characterNames[k], slots.names[k], kCharacterFieldLength);
        std::memcpy(CApp::characterPasswords[k], slots.passwords[k], kCharacterFieldLength);
        if (slots.names[k][0])
            ++g_selection.filled;
    }
}

// Replaces the start locations; each text is "town: area".
void storeStartLocations(const std::vector<StartLocation>& entries)
{
    for (int i = 0; i < CApp::startLocationCount && CApp::startLocationNames; ++i)
        std::free(CApp::startLocationNames[i]);
    std::free(CApp::startLocationNames);
    std::free(CApp::startLocationIds);
    CApp::startLocationNames = nullptr;
    CApp::startLocationIds = nullptr;
    CApp::startLocationCount = 0;
    if (entries.empty())
        return;
    CApp::startLocationNames = static_cast<char**>(std::calloc(entries.size(), sizeof(char*)));
    CApp::startLocationIds = static_cast<int*>(std::calloc(entries.size(), sizeof(int)));
    if (!CApp::startLocationNames || !CApp::startLocationIds) {
        KSReport::error("Character list: out of memory for %zu start locations.\n", entries.size());
        std::free(CApp::startLocationNames);
        std::free(CApp::startLocationIds);
        CApp::startLocationNames = nullptr;
        CApp::startLocationIds = nullptr;
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        CApp::startLocationNames[i] = copyText(entries[i].town + ": " + entries[i].area);
        CApp::startLocationIds[i] = entries[i].index;
    }
    CApp::startLocationCount = static_cast<int>(entries.size());
}

// 0x81 keeps each start location under its own index byte, then orders the
// towns at random: runs of one town stay together and in order.
bool orderStartLocationsByIndex(std::vector<StartLocation>* entries, const char* who)
{
    const size_t n = entries->size();
    std::vector<StartLocation> byIndex(n);
    std::vector<bool> taken(n, false);
    for (const StartLocation& e : *entries) {
        if (e.index >= n || taken[e.index]) {
            char why[96];
            std::snprintf(why, sizeof why, "start location index %d is out of range or repeated (%zu entries)",
                          e.index, n);
            refuseList(who, why);
            return false;
        }
        taken[e.index] = true;
        byIndex[e.index] = e;
    }
    std::vector<std::vector<StartLocation>> groups;
    for (const StartLocation& e : byIndex) {
        if (groups.empty() || groups.back().front().town != e.town)
            groups.emplace_back();
        groups.back().push_back(e);
    }
    entries->clear();
    while (!groups.empty()) {
        const size_t pick = static_cast<size_t>(GetRandom(static_cast<int>(groups.size())));
        entries->insert(entries->end(), groups[pick].begin(), groups[pick].end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return true;
}

// Step 5 of the character list: the selection screen, or creation when no
// slot holds a character.
void showSelection()
{
    CloseWaitingBox();
    CharacterScreenLinks& links = characterScreenLinks();
    links.showAccountLogin(0);
    g_selection.open = true;
    if (g_selection.filled == 0)
        links.showCharacterCreation();
    else
        links.showCharacterSelection();
}

void sendOn(CClientSock* connection, PacketOut& packet)
{
    if (!CClientSock::Send(connection, packet))
        KSReport::warning("Character list: packet 0x%02X could not be sent.\n", packet.id());
}

// The slot takes over as the selected character: name and speech hues.
void selectSlot(int slot)
{
    CApp::defaultChar = slot;
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", CApp::characterNames[slot]);
    CApp::speechHue = CApp::charSpeechHues[slot];
    CApp::emoteHue = CApp::charEmoteHues[slot];
}

// 0xA9 on a further shard: the first character plays there, without a window.
void playOnFurtherShard(ConnectionRecord* record, const Slots& slots)
{
    storeSlots(slots);
    int slot = -1;
    for (int k = 0; k < kCharacterSlots && slot < 0; ++k)
        if (slots.names[k][0])
            slot = k;
    char text[160];
    if (slot < 0) {
        std::snprintf(text, sizeof text, "You have no characters on %s!", record->shardName.c_str());
        ShowSystemMessage(0, 3, text);
        record->closeFlag = 1;
        return;
    }
    selectSlot(slot);
    PacketBuf<73> play;
    BuildPlayCharacterPacket(play, CApp::acctID, nullptr, slot);
    sendOn(record->connection, play);
    if (!CApp::pClientSock || CApp::pClientSock->m_sock == os::kNoSocket)
        CApp::pClientSock = record->connection;
    std::snprintf(text, sizeof text, "Connected to %s with %s", record->shardName.c_str(), CApp::playerName);
    ShowSystemMessage(0, 3, text);
}

// The record of the connection whose packet is handled.
ConnectionRecord* handledRecord()
{
    return CApp::currentConnection ? CApp::currentConnection : FindConnectionRecord(CApp::pClientSock);
}

// A server name of 0x81 that ends in a digit carries its time zone after
// its last blank.
void splitTimeZones()
{
    const char* first = CApp::serverCount > 0 && CApp::serverNames ? CApp::serverNames[0] : nullptr;
    const size_t firstLength = first ? std::strlen(first) : 0;
    if (!firstLength || !std::isdigit(static_cast<unsigned char>(first[firstLength - 1])))
        return;
    for (int k = 0; k < CApp::serverCount; ++k) {
        char* name = CApp::serverNames[k];
        if (!name)
            continue;
        char* blank = std::strrchr(name, ' ');
        if (!blank) {
            // Nothing to split: the server keeps its name and is not moved forward.
            CApp::serverTimeZones[k] = kNoTimeZone;
            continue;
        }
        CApp::serverTimeZones[k] = static_cast<uint8_t>(std::atoi(blank + 1));
        *blank = 0;
    }
    SortServersByTimeZone(localTimeZoneHours);
}

void sendVersion(uint32_t* check)
{
    PacketBuf<64> packet;
    PacketStart(packet, check ? 0xBE : 0xBD);
    if (check)
        PacketPutLong(packet, *check);
    PacketPutBytes(packet, CApp::clientVersion, static_cast<int>(std::strlen(CApp::clientVersion)) + 1);
    sendOn(CApp::pClientSock, packet);
}

// The tip of the day after the last one seen, when the settings ask for it.
void sendTipRequest()
{
    if (!CApp::showTips)
        return;
    PacketBuf<4> tip;
    PacketStart(tip, 0xA7);
    PacketPutShort(tip, static_cast<uint16_t>(CApp::lastTip));
    PacketPutByte(tip, 1);
    sendOn(CApp::pClientSock, tip);
}

// What the client reports after the login confirm. The tip of the day waits
// for the entry, which reads the character's own settings first.
void sendLoginReports(uint32_t serial)
{
    CClientSock* c = CApp::pClientSock;
    if (CApp::enableMessenger) {
        PacketBuf<9> messenger;
        BuildMessengerIdPacket(messenger, serial);
        sendOn(c, messenger);
    }
    PacketBuf<10> skills;
    BuildMobileQueryPacket(skills, 5, serial);
    sendOn(c, skills);
    SetSkillGumpRequested(false);
    sendVersion(nullptr);

    int width = 0, height = 0;
    if (std::sscanf(configSettings().gamePlayWindowSize.c_str(), "%dx%d", &width, &height) != 2) {
        width = GraphicManager::getGameplayWindowPixelWidth();
        height = GraphicManager::getGameplayWindowPixelHeight();
    }
    PacketBuf<13> size;
    PacketStart(size, 0xBF);
    PacketPutShort(size, 5);
    PacketPutLong(size, static_cast<uint32_t>(width));
    PacketPutLong(size, static_cast<uint32_t>(height));
    sendOn(c, size);

    PacketBuf<8> language;
    PacketStart(language, 0xBF);
    PacketPutShort(language, 11);
    PacketPutBytes(language, CApp::languageCode, 3);
    sendOn(c, language);
}

} // namespace

const MapDimensions& serverMapDimensions() { return g_mapDimensions; }

CharacterScreenLinks& characterScreenLinks()
{
    static CharacterScreenLinks links = standInLinks();
    return links;
}

void ResetCharacterScreenLinks() { characterScreenLinks() = standInLinks(); }

WorldEntryLinks& worldEntryLinks()
{
    static WorldEntryLinks links;
    return links;
}

// ---- builders ----

void BuildPlayCharacterPacket(PacketOut& packet, const char* name, const char* password, int slot)
{
    (void)password; // the field always goes out empty
    PacketStart(packet, 0x5D);
    PacketPutLong(packet, kUnusedSerial);
    PacketPutField(packet, name, kCharacterFieldLength);
    PacketPutField(packet, nullptr, kCharacterFieldLength);
    PacketPutLong(packet, static_cast<uint32_t>(slot));
    PacketPutLong(packet, localAddress());
}

// A colour of the creation screens (a hue-table entry) as the request's hue
// number, entry + 1; a colour never chosen (0, which the preview draws
// without a hue) stays without one. The grids hold no entry 0, so 0 only
// ever means none, for every colour alike.
static uint16_t creationHue(uint16_t colour) { return colour ? static_cast<uint16_t>(colour + 1) : 0; }

void BuildCreateCharacterPacket(PacketOut& packet, const char* name, const char* password,
                                const CharacterCreation& c)
{
    PacketStart(packet, 0x00);
    PacketPutLong(packet, kUnusedSerial);
    PacketPutShort(packet, 0xFFFF);
    PacketPutShort(packet, 0xFFFF);
    PacketPutByte(packet, 0);
    PacketPutField(packet, name, kCharacterFieldLength);
    PacketPutField(packet, password, kCharacterFieldLength);
    PacketPutByte(packet, c.female);
    PacketPutByte(packet, c.strength);
    PacketPutByte(packet, c.dexterity);
    PacketPutByte(packet, c.intelligence);
    for (int i = 0; i < 3; ++i) {
        PacketPutByte(packet, c.skill[i]);
        PacketPutByte(packet, c.skillValue[i]);
    }
    PacketPutShort(packet, creationHue(c.skinHue));
    PacketPutShort(packet, c.hairStyle);
    PacketPutShort(packet, creationHue(c.hairHue));
    PacketPutShort(packet, c.female ? 0 : c.facialHairStyle);
    PacketPutShort(packet, creationHue(c.facialHairHue));
    PacketPutByte(packet, c.shardIndex);
    PacketPutByte(packet, c.startLocationIndex);
    PacketPutLong(packet, static_cast<uint32_t>(CApp::defaultChar));
    PacketPutLong(packet, localAddress());
    // Bytes 100 and 102: the shirt and the trousers hue, each plus 1. The
    // creation screens choose no start city beside the start location
    // (byte 91), and these two hues are the request's only choices without
    // another place in the packet, so they take the last two words.
    PacketPutShort(packet, creationHue(c.shirtHue));
    PacketPutShort(packet, creationHue(c.pantsHue));
}

void BuildDeleteCharacterPacket(PacketOut& packet, int slot, const char* password)
{
    PacketStart(packet, 0x83);
    PacketPutField(packet, password, kCharacterFieldLength);
    PacketPutLong(packet, static_cast<uint32_t>(slot));
    PacketPutLong(packet, localAddress());
}

// ---- the screens' requests ----

static bool usableSlot(int slot, const char* who)
{
    if (slot < 0 || slot >= kCharacterSlots) {
        KSReport::error("%s: slot %d is out of range.\n", who, slot);
        return false;
    }
    if (!CApp::characterNames[slot][0]) {
        KSReport::warning("%s: slot %d holds no character.\n", who, slot);
        return false;
    }
    return true;
}

bool PlayCharacterSlot(int slot)
{
    if (!usableSlot(slot, "PlayCharacterSlot"))
        return false;
    selectSlot(slot);
    CApp::PlayCharacter(CApp::characterNames[slot], CApp::characterPasswords[slot], slot);
    return true;
}

bool DeleteCharacterSlot(int slot)
{
    if (!usableSlot(slot, "DeleteCharacterSlot"))
        return false;
    // The password field goes out empty, as the character screen has it.
    PacketBuf<39> packet;
    BuildDeleteCharacterPacket(packet, slot, nullptr);
    sendOn(CApp::pClientSock, packet);
    return true;
}

// ---- texts ----

const char* DeleteCharacterRejectText(int reason)
{
    switch (reason) {
    case 0: return "That character password is invalid.";
    case 1: return "That character does not exist.";
    case 2: return "That character is being played right now.";
    case 3: return "That character is not old enough to delete. The character must be 7 days old before it can be "
                   "deleted.";
    case 4: return "That character is currently queued for backup and cannot be deleted.";
    default: return "Couldn't carry out your request.";
    }
}

const char* GameErrorText(int code, bool selectionOpen, int* tall)
{
    int flag = 0;
    const char* text = kCannotAttachText;
    switch (code) {
    case 0:
        text = selectionOpen ? "Incorrect password." : "You entered an incorrect password.  Closing...";
        flag = selectionOpen ? 0 : 1;
        break;
    case 1: text = "This character does not exist anymore.  You will have to recreate it."; break;
    case 2: text = "This character already exists.\nPlaying..."; break;
    case 5:
        text = "Another character from this account is currently online in this world.  You must either log in as "
               "that character or wait for it to time out.";
        break;
    case 6:
        text = "An error has occurred in the synchronization between the login servers and this world.  Please "
               "close your client and try again.";
        break;
    case 7:
        text = "You have been idle for too long.  If you do not do anything in the next minute, you will be logged "
               "out.";
        break;
    default: break;
    }
    if (tall)
        *tall = flag;
    return text;
}

// ---- handlers ----

// 0xA9: count byte (checked, not used), five slots {name 30, password 30},
// start location count and its entries {index, town 31, area 31}.
void HandleCharacterListPacket(ReceivedPacket& packet)
{
    static const char* const who = "HandleCharacterListPacket";
    int off = 0;
    uint8_t unusedCount = 0; // the five slots are always there
    Slots slots;
    std::vector<StartLocation> locations;
    PacketGetByte(packet, &off, &unusedCount);
    readSlots(packet, &off, &slots, who);
    if (PacketIsBad(packet)) {
        refuseList(who, "the packet ends inside the slots");
        return;
    }
    if (!readStartLocations(packet, &off, &locations, who))
        return;

    SetLoginWindowTitle();
    ConnectionRecord* record = handledRecord();
    if (record && record->connection && record->connection->m_extraShard) {
        playOnFurtherShard(record, slots);
        return;
    }
    storeSlots(slots);
    storeStartLocations(locations);
    showSelection();
}

// 0x81: count byte, login key byte, five slots, server count and entries
// {index, name 16}, start location count and entries.
void HandleCharacterAndServerListPacket(ReceivedPacket& packet)
{
    static const char* const who = "HandleCharacterAndServerListPacket";
    struct Server {
        uint8_t index;
        char name[kServerNameLength + 1];
    };
    int off = 0;
    uint8_t unusedCount = 0, key = 0, serverCount = 0;
    Slots slots;
    std::vector<Server> servers;
    std::vector<StartLocation> locations;
    PacketGetByte(packet, &off, &unusedCount); // the five slots are always there
    PacketGetByte(packet, &off, &key);
    readSlots(packet, &off, &slots, who);
    PacketGetByte(packet, &off, &serverCount);
    if (PacketIsBad(packet)) {
        refuseList(who, "the packet ends inside the slots");
        return;
    }
    if (PacketRemaining(packet, off) < serverCount * kServerChoiceEntrySize) {
        refuseList(who, "the servers run past the packet");
        return;
    }
    servers.resize(serverCount);
    for (Server& s : servers) {
        PacketGetByte(packet, &off, &s.index);
        PacketGetName(packet, &off, kServerChoiceNameField, s.name, sizeof s.name, who);
    }
    if (!readStartLocations(packet, &off, &locations, who))
        return;
    const bool gameLogin = CApp::gameLoginSent != 0;
    if (!gameLogin && !orderStartLocationsByIndex(&locations, who))
        return;

    if (!gameLogin)
        ReportHardwareProfile();
    SetLoginWindowTitle();
    if (gameLogin) {
        storeSlots(slots);
    } else {
        StoreNextLoginKey(key);
        if (servers.empty()) {
            ShowServersDown();
            return;
        }
        if (!ReplaceServerList(static_cast<int>(servers.size()))) {
            KSReport::error("%s: out of memory for %zu servers.\n", who, servers.size());
            return;
        }
        for (size_t k = 0; k < servers.size(); ++k)
            SetServerListEntry(static_cast<int>(k), servers[k].index, servers[k].name, 0, 0, 0);
        storeStartLocations(locations);
    }
    CloseWaitingBox();
    CharacterScreenLinks& links = characterScreenLinks();
    links.closeCharacterSelection();
    links.showAccountLogin(0);
    if (gameLogin) {
        showSelection();
        if (configSettings().autoLogIn && g_selection.filled > 0)
            PlayCharacterSlot(CApp::CharSlot());
        return;
    }
    splitTimeZones();
    links.showServerChoice();
}

// 0x86: count byte (not used) and five slots.
void HandleCharacterListUpdatePacket(ReceivedPacket& packet)
{
    static const char* const who = "HandleCharacterListUpdatePacket";
    int off = 0;
    uint8_t unusedCount = 0; // the five slots are always there
    Slots slots;
    PacketGetByte(packet, &off, &unusedCount);
    readSlots(packet, &off, &slots, who);
    if (PacketIsBad(packet) || !g_selection.open)
        return;
    storeSlots(slots);
    CloseWaitingBox();
    characterScreenLinks().refillCharacterSelection();
}

// 0x85: reason byte.
void HandleDeleteCharacterRejectPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t reason = 0;
    PacketGetByte(packet, &off, &reason);
    if (PacketIsBad(packet) || !g_selection.open)
        return;
    ShowLoginMessage(DeleteCharacterRejectText(reason), 0);
}

// 0x53: code byte.
void HandleGameErrorPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t code = 0;
    PacketGetByte(packet, &off, &code);
    if (PacketIsBad(packet))
        return;
    KSReport::message("HandleGameErrorPacket: code %d.\n", code);
    characterScreenLinks().closeCreationScreens(); // the waiting box is left to the message below
    CloseShardMap();
    const bool selection = g_selection.open;
    if (code == 1 && !selection) {
        os::ShowMessageBox("Character does not exist.\n Closing...", "Access Denied!", os::BoxButtons::Ok,
                           os::BoxIcon::Error);
        // A quit signal closed the box: the client ends through its close,
        // which saves what a quit saves, as a signal does at any other time.
        if (os::QuitSignalPending())
            return;
        os::Exit(0);
    }
    if (code == 1) {
        const int slot = CApp::CharSlot();
        CApp::characterNames[slot][0] = 0;
        CApp::characterPasswords[slot][0] = 0;
        if (g_selection.filled > 0)
            --g_selection.filled;
        characterScreenLinks().removeCharacter(slot);
        if (CApp::defaultChar > 0)
            --CApp::defaultChar;
    }
    int tall = 0;
    ShowLoginMessage(GameErrorText(code, selection, &tall), tall);
}

// 0x1B: serial, 4 unused, body, x, y, z, direction, map area, 4 unused,
// four map bounds, 6 unused.
void HandleLoginConfirmPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0, unused = 0;
    uint16_t body = 0, x = 0, y = 0, z = 0;
    uint8_t direction = 0, area = 0;
    uint16_t bounds[4] = {};
    const uint8_t* rest = nullptr;
    PacketGetLong(packet, &off, &serial);
    PacketGetLong(packet, &off, &unused);
    PacketGetShort(packet, &off, &body);
    PacketGetShort(packet, &off, &x);
    PacketGetShort(packet, &off, &y);
    PacketGetShort(packet, &off, &z);
    PacketGetByte(packet, &off, &direction);
    PacketGetByte(packet, &off, &area);
    PacketGetLong(packet, &off, &unused);
    for (uint16_t& b : bounds)
        PacketGetShort(packet, &off, &b);
    PacketGetPointer(packet, &off, &rest, 6);
    if (PacketIsBad(packet))
        return;
    if (!MapManager::IsOnMap(x, y)) {
        KSReport::error("HandleLoginConfirmPacket: position (%u, %u) outside the map; dropped.\n", x, y);
        return;
    }
    const int height = static_cast<int16_t>(z);

    CClientSock* retired = CApp::pRetiredClientSock;
    ConnectionRecord* record = handledRecord();
    CClientSock* handled = record ? record->connection : CApp::pClientSock;
    if (retired && retired != handled && retired != CApp::pClientSock && !FindConnectionRecord(retired))
        delete retired; // clears CApp::pRetiredClientSock
    CApp::pRetiredClientSock = nullptr;

    const std::string title = std::string(CApp::playerName) + " (" + CApp::shardName + ")";
    SetMainWindowTitle(title.c_str());
    char text[160];
    std::snprintf(text, sizeof text, "Login confirm on %s", record ? record->shardName.c_str() : CApp::shardName);
    ShowSystemMessage(55, 3, text);
    if (record) {
        record->playerSerial = serial;
        record->x = static_cast<int16_t>(x);
        record->y = static_cast<int16_t>(y);
        record->z = static_cast<int16_t>(height);
        record->direction = direction;
        record->map = area;
        if (record->shardIndex != -1 && record->connection)
            CApp::SwitchServerBySocket(record->connection->m_sock);
        if (record->connection != CApp::pClientSock)
            return;
    }

    CApp::playerSerial = serial;
    g_entryPending = true;
    for (int i = 0; i < 4; ++i)
        g_mapDimensions.bound[i] = bounds[i];
    g_mapDimensions.area = area;
    if (!CApp::pPlayer)
        CApp::LoadPlayerFile();
    CPlayerMobile* player = CApp::pPlayer;
    player->SetSerial(serial);
    player->artId = body & 0x3FFF;
    player->following = 0;
    player->followSerial = 0;
    CApp::ResetWorld();
    player->direction = direction & 0x07;
    player->running = 0;
    player->AddToWorld(x, y, height);
    MapManager::SetCenterAtFrame(x, y, height, area);

    CGumpManager::frontEndActive = 0;
    CloseWaitingBox();
    characterScreenLinks().closeCharacterSelection();
    characterScreenLinks().closeCreationScreens();
    g_selection.open = false;

    ShowSystemMessage(0, 3, "Welcome to Kestrava!");
    CApp::ClearBackBuffer();
    CApp::loggedIn = 1;
    UpdateRoofCut();
    sendLoginReports(serial);
}

// 0x76: three unused words, map area, four map bounds.
void HandleMapDimensionsPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint16_t unused = 0, bounds[4] = {};
    uint8_t area = 0;
    for (int i = 0; i < 3; ++i)
        PacketGetShort(packet, &off, &unused);
    PacketGetByte(packet, &off, &area);
    for (uint16_t& b : bounds)
        PacketGetShort(packet, &off, &b);
    if (PacketIsBad(packet))
        return;
    for (int i = 0; i < 4; ++i)
        g_mapDimensions.bound[i] = bounds[i];
    g_mapDimensions.area = area;
    MapManager::SetCenter(-1, -1, -1, area);
    CApp::loggedIn = 1;
}

namespace {

bool g_entryFilesDue = false; // a login complete's files wait for the frame

// The part of a world entry that stands at once: the player is in the game
// with the world view alone.
void StartEntry()
{
    if (GraphicManager::pMapGump)
        GraphicManager::pMapGump->visible = 1;
    CApp::inGame = 1;
    CGumpManager::CloseAllButGameView();
}

// The rest: the character's files and settings, the desktop and the window's size.
void LoadEntryFiles()
{
    g_entryFilesDue = false;
    CApp::LoadCharacterConfig();
    sendTipRequest(); // as the character's own ShowTips says
    CApp::LoadMacros();
    LoadSkillGroups();
    CApp::RedrawInputLine();
    CGumpManager::desktopRequests = DesktopRequests{};
    characterScreenLinks().loadDesktop();
    const DesktopRequests asked = CGumpManager::desktopRequests;
    if (asked.recreateEdges)
        RecreateGameAreaEdgeGumps();
    CWinApp::allowWindowResize = 1;
    if (CPlayerMobile* player = CApp::pPlayer)
        UpdateStepPosition(player);
    const int gameW = GraphicManager::getGameplayWindowPixelWidth();
    const int gameH = GraphicManager::getGameplayWindowPixelHeight();
    CircleTrans::SetCenter(gameW / 2, gameH / 2 - 5);
    // The character's own settings may name another game-area size.
    RefitGameAreaEdgeGumps();
    if (!CWinApp::fullScreen) {
        FitClientToGameArea(gameW, gameH);
        CGumpManager::RecreateMemoryDC();
        if (asked.placeWindow && CWinApp::hWnd)
            SetMainWindowPlacement(0, 0, gameW, gameH);
        DrawManager::InvalidateScreen();
    } else if (CWinApp::fullScreenOption) {
        // The character's own settings (its full-screen size among them)
        // take effect in a full screen made anew.
        reenterFullScreen([] { CApp::LoadCharacterConfig(); });
        DrawManager::InvalidateScreen();
        RecreateGameAreaEdgeGumps();
    } else {
        DrawManager::InvalidateScreen();
    }
    // A window the window system maximised covers the work area already.
    if (asked.maximizedLayout && !CWinApp::fullScreenOption && !IsMainWindowMaximized())
        PlaceMainWindowOverWorkArea(30);
}

} // namespace

void EnterWorld()
{
    StartEntry();
    LoadEntryFiles();
}

void EnterWorldIfDue()
{
    if (!g_entryFilesDue)
        return;
    if (CApp::inGame)
        LoadEntryFiles();
    g_entryFilesDue = false; // left the world before the frame: nothing to read
}

// 0x55: the id alone. Every one closes the windows but the game view; the
// character's files, the desktop and the window's size are taken only at the
// first entry after a login confirmation, and at the frame, so that a stream
// of repeats reads no file and sizes nothing for each packet, and a burst of
// entries reads them once.
void HandleLoginCompletePacket(ReceivedPacket&)
{
    if (CApp::inGame && !g_entryPending) {
        CGumpManager::CloseAllButGameView();
        DrawManager::InvalidateScreen();
        return;
    }
    g_entryPending = false;
    StartEntry();
    g_entryFilesDue = true;
    FrameDemand::AskFrame();
}

// 0xBD: any body.
void HandleClientVersionPacket(ReceivedPacket&) { sendVersion(nullptr); }

// 0xBE: a uint32 that the answer carries back.
void HandleVersionCheckPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t value = 0;
    PacketGetLong(packet, &off, &value);
    if (PacketIsBad(packet))
        return;
    sendVersion(&value);
}

// 0xC6: the id alone.
void HandleMapCheckEnablePacket(ReceivedPacket&) { MapManager::mapCheckEnabled = true; }

void RegisterCharacterPacketHandlers()
{
    RegisterPacketHandler(0xA9, HandleCharacterListPacket);
    RegisterPacketHandler(0x81, HandleCharacterAndServerListPacket);
    RegisterPacketHandler(0x86, HandleCharacterListUpdatePacket);
    RegisterPacketHandler(0x85, HandleDeleteCharacterRejectPacket);
    RegisterPacketHandler(0x53, HandleGameErrorPacket);
    RegisterPacketHandler(0x1B, HandleLoginConfirmPacket);
    RegisterPacketHandler(0x76, HandleMapDimensionsPacket);
    RegisterPacketHandler(0x55, HandleLoginCompletePacket);
    RegisterPacketHandler(0xBD, HandleClientVersionPacket);
    RegisterPacketHandler(0xBE, HandleVersionCheckPacket);
    RegisterPacketHandler(0xC6, HandleMapCheckEnablePacket);
}

void ResetCharacterListForTesting()
{
    g_selection = CharacterSelection{};
    g_mapDimensions = MapDimensions{};
    g_entryPending = false;
    g_entryFilesDue = false;
}
