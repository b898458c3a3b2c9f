#pragma once
// Tile data: property flags, a few property bytes and the name of every land
// tile and item art. Loaded once from "tiledata.mul" at start-up, patched in
// groups of 32 by the data cache's version file, then only read.
#include <cstddef>
#include <cstdint>

struct LandTileData {
    uint32_t flags;
    uint16_t textureId; // 0: no texture, always drawn flat
    char name[21];      // 20 bytes from the file and a terminating zero
};

struct ItemTileData {
    uint32_t flags;
    uint8_t weight;     // 90 or less can be lifted
    uint8_t quality;    // light id of a static light source; layer of a wearable
    uint32_t miscData;  // file bytes 6 to 9; the low half is a new static's amount
    uint16_t animation; // art drawn when worn or sat on
    uint16_t hue;       // hue given to a new static object of this art
    uint16_t lightId;   // light used while carried or worn
    uint8_t height;     // vertical extent in z units
    char name[21];      // with article and "%plural/singular%" syntax
};

// Item flag bits the world model relies on.
namespace TileFlag {
constexpr uint32_t BlocksSight = 0x00000040;
constexpr uint32_t Stackable = 0x00000800;
constexpr uint32_t ArticleA = 0x00004000;
constexpr uint32_t ArticleAn = 0x00008000; // with ArticleA: "the "
constexpr uint32_t Foliage = 0x00020000;
constexpr uint32_t MapItem = 0x00100000;
constexpr uint32_t Container = 0x00200000;
constexpr uint32_t LightSource = 0x00800000;
constexpr uint32_t Animated = 0x01000000;
} // namespace TileFlag

class TileData {
public:
    static constexpr int kCount = 0x4000;
    static constexpr int kGroupRecords = 32;
    static constexpr int kGroupHeader = 4;
    static constexpr int kLandRecordSize = 26;
    static constexpr int kItemRecordSize = 37;
    static constexpr int kLandGroupSize = kGroupHeader + kGroupRecords * kLandRecordSize; // 836
    static constexpr int kItemGroupSize = kGroupHeader + kGroupRecords * kItemRecordSize; // 1188
    static constexpr int kGroups = kCount / kGroupRecords;                                // 512 each
    static constexpr int kItemPartStart = kGroups * kLandGroupSize;                       // 0x68800
    static constexpr int kFileSize = kItemPartStart + kGroups * kItemGroupSize;           // 1,036,288

    // Allocates both tables zero-filled; shutdown frees them.
    static void startup();
    static void shutdown();

    // Fills the tables from "tiledata.mul", opened through the file manager.
    // A file that cannot be opened leaves every record zero and returns false.
    static bool LoadTileData();
    // Fills the tables from the bytes of a whole file; a short file leaves the
    // records after its end zero.
    static void LoadFromBytes(const uint8_t* bytes, size_t size);

    // Replaces one group of 32 records with a version patch: a group below 512
    // is a land group, 512 and up an item group. The bytes hold the group
    // header and 32 records in the file layout. Returns false (logged) when
    // the group or length is bad or the tables are not allocated.
    static bool PatchGroup(int group, const uint8_t* bytes, int length);

    // The record of a tile id; an id outside 0..0x3fff (an art plus a bad
    // offset, say) gives an all-zero record.
    static const LandTileData& Land(int id);
    static const ItemTileData& Item(int art);

    // The display name of an item art, singular with its article or plural,
    // in a static buffer that the next call overwrites.
    static const char* GetArtName(int art, bool plural);

    // Counts every start, load and patch of the tables: what was worked out
    // from them (the pick under a still pointer) is stale once it moves.
    static uint32_t changes;

    // The tables themselves (null before startup), indexed by tile id.
    static LandTileData* landTileData;
    static ItemTileData* itemTileData;
};
