#pragma once
// The game connection up to the world: the character list (0xA9, the older
// combined list 0x81 and its update 0x86), the character requests and their
// refusals, the game errors, the login confirm (0x1B), the map dimensions,
// the login complete (0x55, EnterWorld), the version questions and the
// switch of the map-block check.
//
// What the character screens show is kept here for them to read: the five
// slots in CApp::characterNames, the start locations in
// CApp::startLocationNames / startLocationIds, and the selection state below.
// The screens themselves are reached through CharacterScreenLinks.
#include <cstdint>

class PacketOut;
struct ReceivedPacket;

inline constexpr int kCharacterSlots = 5;
inline constexpr int kCharacterFieldLength = 30;
// A slot's name or password keeps at most this many characters.
inline constexpr int kCharacterNameLength = 29;
inline constexpr int kStartLocationEntrySize = 63;
inline constexpr int kStartLocationNameField = 31;
// The sort label of the 0x81 server choice.
inline constexpr const char* kServerChoiceSortLabel =
    "Sorted by time zone.  Best service likely with first selection.";

// The choices of the character creation screens.
struct CharacterCreation {
    uint8_t female = 0;
    uint8_t strength = 10, dexterity = 10, intelligence = 10;
    uint8_t skill[3] = {};
    uint8_t skillValue[3] = {};
    uint16_t skinHue = 0; // hues as chosen; the packet carries each plus 1
    uint16_t hairStyle = 0, hairHue = 0;
    uint16_t facialHairStyle = 0, facialHairHue = 0; // style 0 for a female character
    uint8_t shardIndex = 0;
    uint8_t startLocationIndex = 255; // 255: no start location list
    uint16_t shirtHue = 0, pantsHue = 0; // plus 1 in the packet's last two words
};

// The choices of the character creation screens, read when the request is sent.
CharacterCreation& charCreateRequest();

// The character selection as the packets left it.
struct CharacterSelection {
    bool open = false; // the selection screen is up (a list arrived, no world yet)
    int filled = 0;    // slots with a name
};
CharacterSelection& characterSelection();

// The map bounds of the login confirm and of 0x76, and the map area.
struct MapDimensions {
    uint16_t bound[4] = {};
    int area = 0;
};
const MapDimensions& serverMapDimensions();

// Calls into the front-end screens. Each starts as a named stand-in that
// reports once that its screen is not available yet; the screens replace them.
struct CharacterScreenLinks {
    void (*showAccountLogin)(int visible) = nullptr; // the account login panel
    void (*showCharacterSelection)() = nullptr;      // CLoginGump from the slots, on top
    void (*showCharacterCreation)() = nullptr;       // no character yet: OnNewCharacter
    void (*showServerChoice)() = nullptr;            // 0x81: the stored server list, kServerChoiceSortLabel
    void (*closeCreationScreens)() = nullptr;        // profession, creation and city choice gumps
    void (*closeCharacterSelection)() = nullptr;     // CLoginGump
    void (*refillCharacterSelection)() = nullptr;    // the open CLoginGump's entries from the slots, shown
    void (*loadDesktop)() = nullptr;                 // CGumpManager::LoadDesktop
};
CharacterScreenLinks& characterScreenLinks();
// Puts the stand-ins back (an unwired program).
void ResetCharacterScreenLinks();

// 0x5D: the character name, an empty password field, the slot and the local
// address of CApp::pClientSock. The password is not sent.
void BuildPlayCharacterPacket(PacketOut& packet, const char* name, const char* password, int slot);
// 0x00: name, password and the choices; the slot is CApp::defaultChar.
void BuildCreateCharacterPacket(PacketOut& packet, const char* name, const char* password,
                                const CharacterCreation& choices);
// 0x83: the character's password (30 bytes), the slot and the local address.
void BuildDeleteCharacterPacket(PacketOut& packet, int slot, const char* password);

// The play button of the character selection: slot 0-4 with a name becomes
// CApp::defaultChar and CApp::playerName, takes its speech and emote hues,
// and CApp::PlayCharacter sends 0x5D. False (logged) for an empty or
// out-of-range slot.
bool PlayCharacterSlot(int slot);
// The delete prompt's OK: 0x83 for slot 0-4 with a name, its password field
// empty. False (logged) for an empty or out-of-range slot.
bool DeleteCharacterSlot(int slot);

// The refusal text of a 0x85 reason and of a 0x53 code (selectionOpen: the
// character selection is up); *tall gets the second style flag.
const char* DeleteCharacterRejectText(int reason);
const char* GameErrorText(int code, bool selectionOpen, int* tall);

// Receive handlers.
void HandleCharacterListPacket(ReceivedPacket& packet);          // 0xA9
void HandleCharacterAndServerListPacket(ReceivedPacket& packet); // 0x81
void HandleCharacterListUpdatePacket(ReceivedPacket& packet);    // 0x86
void HandleDeleteCharacterRejectPacket(ReceivedPacket& packet);  // 0x85
void HandleGameErrorPacket(ReceivedPacket& packet);              // 0x53
void HandleLoginConfirmPacket(ReceivedPacket& packet);           // 0x1B
void HandleMapDimensionsPacket(ReceivedPacket& packet);          // 0x76
void HandleLoginCompletePacket(ReceivedPacket& packet);          // 0x55
void HandleClientVersionPacket(ReceivedPacket& packet);          // 0xBD
void HandleVersionCheckPacket(ReceivedPacket& packet);           // 0xBE
void HandleMapCheckEnablePacket(ReceivedPacket& packet);         // 0xC6

// The login complete: the per-character configuration and macros, the world
// view, the desktop; the player is in the game.
void EnterWorld();

// Installs the handlers above in the dispatch table.
void RegisterCharacterPacketHandlers();

// Clears the selection state and the map dimensions (tests only).
void ResetCharacterListForTesting();
