#pragma once
// The world the packet fuzz targets run in: a small install built once per
// process from the tests' fixture writers (tile data with containers, a map
// item, a corpse, a stackable, a light source and a foliage item; a map; two
// multis; two light shapes; frames for a human body and an animal body), a player at
// (20, 20) and a game connection, as the client has them in the world.
// The modules' links are the program's own (WireModules), but for the
// install's values, its art (the fixture's) and the password store (in the
// private directory). The files the client writes are kept in memory (see
// FileManager).
// ResetFuzzWorld() returns the world to that state cheaply after each input:
// the land and the map statics stay, or are remade before it returns if the
// input moved the view away (so that the input frees what it made).
#include <cstddef>
#include <cstdint>
#include <vector>

class CClientSock;
struct ConnectionRecord;

namespace ksfuzz {

// Arts of the fixture install.
constexpr int kCrateArt = 100;    // a plain item
constexpr int kBagArt = 301;      // a container
constexpr int kPackArt = 0x0E75;  // a container worn on the pack layer
constexpr int kLampArt = 0x0A15;  // a light source (light 1)
constexpr int kCoinArt = 0x0EED;  // stackable
constexpr int kTreeArt = 0x0CCA;  // foliage
constexpr int kCorpseArt = 0x2006;
constexpr int kMapItemArt = 0x14EB; // a map item (course maps)
constexpr int kMultiArt = 0x4001; // multi 1 (multi 2 also exists)
constexpr int kHumanBody = 400, kAnimalBody = 201;

constexpr uint32_t kFuzzPlayer = 0x0000AAAA;
// The map covers x and y below kMapCells (y up to 4096); the player starts
// at (20, 20). A player at kHomeFirst..kHomeLast in x and y sees only map cells.
constexpr int kMapCells = 64;
constexpr int kHomeFirst = 20, kHomeLast = 27;

struct FuzzWorld {
    CClientSock* sock = nullptr;         // the game connection, for the whole run
    ConnectionRecord* record = nullptr;  // its record, made anew for every input
};

// Builds the install on the first call (the report goes quiet; the
// working directory moves to a private one, which is also the install
// directory the file manager searches: it holds no files; PATH leads
// nowhere, so that no program starts).
FuzzWorld& InstallFuzzWorld(const char* tag);
// The install, then the view's frame state as every input starts it (a full
// redraw pending, whatever the last input left), a fresh player in the world
// and the connection made current. Call at the start of every input.
FuzzWorld& EnterFuzzWorld(const char* tag);
// Releases everything the input made (objects, windows, files, sequences, sent
// bytes, the record, map checks) and the player; the install and the land
// stay, and the view is made again around (20, 20) if the input moved it. A
// target whose every input places the view itself (the login confirm does)
// passes Home::AsLeft and leaves the view where the input put it. Windows'
// pictures are kept for the next input to make its windows in.
enum class Home { Remake, AsLeft };
void ResetFuzzWorld(Home home = Home::Remake);

// Moves the run's clock (every input starts at the same time) on by ms.
void AdvanceFuzzClock(uint32_t ms);

// Deletes every window, as the reset does, without what a player's close
// would start (a shard list closed here opens no main menu).
void CloseAllWindows();

// Serves the given statics files (index and data, which must live until
// RestoreStatics) in place of the install's; the next EnterFuzzWorld loads
// them. RestoreStatics serves the install's again; called before
// ResetFuzzWorld, the reset remakes the view around (20, 20) from them, so
// that the input that served its own frees what it loaded.
void ServeStatics(const uint8_t* index, size_t indexSize, const uint8_t* data, size_t dataSize);
void RestoreStatics();

// A player sent off the map remakes the whole view from missing map blocks,
// a report a cell. Folds the big-endian x and y at packet[xAt] and
// packet[xAt + 2] into kHomeFirst..last (values already there stay); a
// smaller last keeps the player nearer home, where a step makes less land.
void KeepOnTheHomeSpan(std::vector<uint8_t>& packet, size_t xAt, int last = kHomeLast);

} // namespace ksfuzz
