#pragma once
// The land map: world geometry, the centre kept alive around the player,
// the statics of the 6 x 6 blocks around it, the land draw items within 18
// cells, height queries, line of sight and the map-block check.
//
// Map-block check: the first height query that touches a block (while the
// check is enabled) digests its 196 bytes with MD5 and compares the high
// four bits of the digest's first byte with the block's entry of the block
// digest table, a data file of 196,608 bytes (two blocks per byte, the
// even block in the high four bits). Without a table the check is off.
#include <cstddef>
#include <cstdint>
#include <set>

struct MapPoint {
    int16_t x;
    int16_t y;
    int16_t z;
};

// Calls the map makes into the drawing and the radar above it; the program
// wires them at start-up. Unset, each reports once that it is not available
// and does nothing (the player is not under the terrain).
struct MapLinks {
    bool (*underTerrain)(int* level) = nullptr; // and the cut's level
    void (*setUnderTerrain)(bool under, int level) = nullptr;
    void (*invalidateScreen)() = nullptr;
    void (*updateRadar)() = nullptr; // the open radar window's image
    void (*deleteAllEffects)() = nullptr;
    void (*clearGameArea)() = nullptr; // the game area of the back buffer to black
};

class MapManager {
public:
    static constexpr int kMapWidth = 6144;
    static constexpr int kMapHeight = 4096;
    static constexpr int kWrapWidth = 5120; // x below this wraps round
    static constexpr int kBlocksAcross = 768;
    static constexpr int kBlocksDown = 512;
    static constexpr int kBlockBytes = 196;
    static constexpr int kStaticRecordBytes = 7;
    static constexpr int kDigestTableBytes = kBlocksAcross * kBlocksDown / 2;
    static constexpr int kWindowBlocks = 36;
    static constexpr int kLandRadius = 18;
    static constexpr int kOutsideTile = 0x8001;
    static constexpr int kBeyondSurfaceTile = 580;
    // A cell of the largest map; a position a packet gives outside it is refused.
    static constexpr bool IsOnMap(int x, int y) { return x >= 0 && x < kMapWidth && y >= 0 && y < kMapHeight; }

    static void startup();
    static void Reset();
    static void SetCenter(int x, int y, int z, int mapArea);
    // The same jump for a packet: the centre, the draw table's window and the
    // effects change at once; the statics, the land items and the radar of
    // the new square wait for the frame (CatchUpLandTiles), so that a burst
    // of jumps loads one square, the last.
    static void SetCenterAtFrame(int x, int y, int z, int mapArea);
    // Loads the square a jump left waiting; true when it did. The frame and
    // every reader of the land items (the step check) call it first.
    static bool CatchUpLandTiles();
    // True once after the square was loaded by a catch-up: the roof cut
    // follows it at the frame.
    static bool TakeSquareLoaded();
    static void MoveCenter(int dx, int dy, int z);
    static void UpdateLandTiles();
    static void MakeLandTile(int x, int y);
    static void LoadStatics();
    static void ShiftDrawItems(int dx, int dy);

    static int8_t GetCellZ(int x, int y);
    // Four corner heights in one static array that the next call overwrites.
    static const int8_t* GetCornerZ(int x, int y);
    static uint16_t GetLandTileId(int x, int y);

    static bool LineOfSight(MapPoint from, MapPoint to, uint32_t flagMask);
    static int Distance(MapPoint a, MapPoint b);
    static int DistanceTo(MapPoint a, int x, int y);

    // The block digest table: bytes of exactly kDigestTableBytes, or a file
    // of them. Anything else leaves the check off (logged).
    static bool LoadBlockDigestBytes(const uint8_t* bytes, size_t length);
    static bool LoadBlockDigestFile(const char* path);
    // Where a mismatching block's 0xC5 report goes (the current connection's
    // send); unset, the report is logged and dropped.
    using PacketSendFn = void (*)(const uint8_t* packet, int length);
    static void SetBlockReportSender(PacketSendFn fn);
    // Whether the player is out of the world (no land update then); unset: in.
    static void SetOutOfWorldTest(bool (*test)());

    static void SetLinks(const MapLinks& links);
    static const MapLinks& CurrentLinks();

    static int centerX, centerY, centerZ;
    static int mapArea;
    static int windowBlockX, windowBlockY; // -9999 with no window
    // The window's blocks whose statics are in the world, each as the block
    // of cells they were placed in (past the seam on the surface); -1: empty.
    static int loadedBlocks[kWindowBlocks];
    static std::set<int> checkedBlocks;
    static bool mapCheckEnabled; // set by the 0xC6 handler
    static int blockReports;     // reports made (tests, diagnostics)
    static int squareLoads;      // UpdateLandTiles runs (tests, diagnostics)

    static void resetForTesting();
};
