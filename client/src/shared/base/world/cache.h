#pragma once
// The data cache: the only road to the records of the seventeen indexed data
// files. In a full install every file is mapped whole and a record is a
// pointer into its mapping; in a partial install files found on the CD path
// are read through a fixed-size cache file of blocks with least-recently-used
// replacement. The version file "verdata.mul" overrides single entries and
// replaces groups of tile data, animated art, hues and fonts.
//
// Pointers handed out stay valid only until the next cache call.
#include <cstddef>
#include <cstdint>
#include <string>

struct DataFileEntry {
    int32_t fileId;      // equals the row number
    int32_t granularity; // records per cache block for fixed-size files
    int32_t recordSize;  // bytes, -1 for variable-size data behind an index
    char name[40];
};

// One 12-byte entry of an index file, little-endian.
struct IndexEntry {
    int32_t offset; // in the paired data file; negative: no data
    int32_t length;
    int32_t extra;  // handed to the caller unchanged
};

// One glyph of a font patch: width x height 16-bit pixels, little-endian.
struct FontPatchGlyph {
    uint8_t width;
    uint8_t height;
    uint8_t descent;
    const uint8_t* pixels;
};

namespace CDHDCache {

constexpr int kNumFiles = 17;
constexpr int MaxHD = 1; // hdConfig of a full hard-disk install
constexpr int kMaxCacheSize = 2147; // CacheSize units whose bytes fit in 32 bits
constexpr int kFontGlyphs = 224;    // characters 32 to 255

extern const DataFileEntry dataFiles[kNumFiles];

// The cache reads CApp::hdConfig (HdUsage; MaxHD: everything on the hard
// disk) and the configuration's CacheSize (units of 1,000,000 bytes) and
// UseVerData. Its own setting:
struct Settings {
    std::string supportAddress = "support@kestrava.example"; // named when data files are missing
};
Settings& settings();

// Clears the tables and takes the install and CD directories from the file
// manager; the cache file is "cache0.ks" (first client) or "cache1.ks" there.
void startup();
// Opens and maps the data files and, for a partial install, makes the cache
// file. A second call does nothing. A data file that cannot be found is fatal.
void Init();
void shutdown();

// The bytes of an entry of an index/data pair, or NULL with *size 0 when the
// entry is missing, damaged or hidden by a patch, or during shutdown.
const uint8_t* GetCacheItem(int indexFile, int dataFile, int entry, int* size, int* extra);
// One fixed-size record (a 196-byte map block, a 12-byte index entry), or NULL.
const uint8_t* GetCacheRecord(int file, int record);

// The cache file in use (or to be used) by this client.
const std::string& CachePath();

// Font patches go to the font manager through this handler, once the cache
// has checked that all 224 glyphs lie inside the patch. (Tile data and
// animated art go to their tables.)
using FontPatchFn = void (*)(int slot, const FontPatchGlyph* glyphs, int count);
void SetFontPatchHandler(FontPatchFn fn);

// Hue patches go to the hue table through this handler, which the program
// sets at start-up, once the cache has checked the group and its length: a
// group of the hue table is a 4-byte header and 8 entries of 88 bytes.
constexpr int kHueGroupCount = 375;
constexpr int kHueGroupBytes = 4 + 8 * 88;
using HuePatchFn = void (*)(int group, const uint8_t* bytes, size_t length);
void SetHuePatchHandler(HuePatchFn fn);
HuePatchFn HuePatchHandler();

// Memory entry points: the same cache over bytes the caller owns and keeps
// alive until shutdown. A file whose view is not on the HD goes through the
// cache area of cacheSize x 1,000,000 bytes.
struct FileView {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    bool onHD = false;
};
bool InitFromViews(const FileView (&views)[kNumFiles], uint8_t* cacheArea, int cacheSize);
// Installs the patches of a version file's bytes (kept alive by the caller).
bool LoadVersionBytes(const uint8_t* bytes, int64_t size);

struct Stats {
    int64_t copies = 0;      // groups and entries copied into the cache
    int64_t bytesCopied = 0;
    int64_t evictions = 0;
    int64_t patches = 0;     // version records installed
};
Stats GetStats();

// Walks the cache's lists and lookup table and checks that every block
// header is on exactly one list, free space is sorted and merged, and the
// blocks tile the data area. Logs the first fault found.
bool CheckIntegrity();

} // namespace CDHDCache

// Installs the patches of "verdata.mul", found through the file manager.
void LoadVersionFile();
