#pragma once
// The desktop: the arrangement of the player's windows, written per
// character to "desktop.kss" and read back after the next login. Windows the
// client builds itself are made at once; containers and spellbooks are asked
// of the server one at a time from the restore queue (at most one request
// every 3 seconds), and take their saved place when the server opens them.
//
// File: uint32 player serial, then records, each a kind byte and its fields
// (little-endian), until the end of the file. An unknown kind byte is
// skipped alone.
#include "services/pageplaces.h"
#include "windows/savedgump.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CGump;

namespace Desktop {

constexpr int kMaxSavedGumps = 50;
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr int kRestoreIntervalSeconds = 3;

// The per-character path ("Desktop/<account>/<shard>/<character>/desktop.kss")
// below the install directory, or the slot's fallback when account or shard
// are unknown.
std::string DesktopPath();
// The fallback of the selected character slot ("desktop.ks1" to "desktop.ks5").
std::string SlotDesktopPath();

// Reads a desktop file's bytes: the windows the client makes are made, those
// the server opens are queued, the places of the rest kept. False when the file belongs to another player.
bool LoadFromBytes(const uint8_t* bytes, size_t length, bool defaultDesktop);
// The bytes SaveDesktop writes for the windows open now.
std::vector<uint8_t> SaveToBytes();

const std::vector<SavedGump>& SavedGumps();
const std::vector<uint32_t>& RestoreQueue();
// Forgets the queue, the saved-gump table and the saved page places (tests,
// logout).
void Reset();

} // namespace Desktop

// Set by the desktop load: the next paperdoll opens beside the game window.
extern int paperdollBesideGameWindow;

// One restore request at most every 3 seconds of the frame's wall clock.
void SendNextRestoreRequest();
// The open-container handler's call after it opened the window of serial:
// the window takes its saved place; false when serial was not queued.
bool ApplyRestoredPosition(uint32_t serial, CGump* containerWindow, CGump* spellbookWindow);
void ClearRestoreQueue();
// The skills window's saved record, taken out of the table (the window
// takes its place when it opens); false when there is none.
bool TakeSavedSkillsWindow(Desktop::SavedGump* out);
// The same for the player's paperdoll.
bool TakeSavedPaperdollWindow(Desktop::SavedGump* out);
