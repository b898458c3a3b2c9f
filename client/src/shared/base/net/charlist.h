#pragma once
// The game connection up to the world: the character list (0xA9, the older
// combined list 0x81 and its update 0x86), the character requests and their
// refusals, the game errors, the login confirm (0x1B), the map dimensions,
// the login complete (0x55, EnterWorld), the version questions and the
// switch of the map-block check.
//
// What the character screens show is kept here for them to read: the five
// slots in CApp::characterNames, the start locations in
// CApp::startLocationNames / startLocationIds, and the selection state of
// frontend/charchoices.h.
// The screens themselves are reached through CharacterScreenLinks.
#include "frontend/charchoices.h"

#include <cstdint>

class PacketOut;
struct ReceivedPacket;

// The sort label of the 0x81 server choice.
inline constexpr const char* kServerChoiceSortLabel =
    "Sorted by time zone.  Best service likely with first selection.";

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
    void (*removeCharacter)(int slot) = nullptr;      // CLoginGump::RemoveCharacter on the open selection
    void (*loadDesktop)() = nullptr;                 // CGumpManager::LoadDesktop
};
CharacterScreenLinks& characterScreenLinks();
// Puts the stand-ins back (an unwired program).
void ResetCharacterScreenLinks();

// The main window's part of entering the world: leaving full screen, running
// between() and entering it anew (ReenterFullScreen). Unset, between() runs
// alone and it reports once that the full screen is not made anew.
struct WorldEntryLinks {
    void (*reenterFullScreen)(void (*)()) = nullptr;
};
WorldEntryLinks& worldEntryLinks();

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
// The files and settings of the last login complete, read at the frame.
void EnterWorldIfDue();

// Installs the handlers above in the dispatch table.
void RegisterCharacterPacketHandlers();

// Clears the selection state and the map dimensions (tests only).
void ResetCharacterListForTesting();
