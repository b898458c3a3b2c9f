/*
 * Hands out pointers to records and items of the game's data files. Files on the HD are read in
 * place through their mappings, while data from the CD is copied into one cache area whose least
 * recently used blocks make room for new ones. A hashed lookup table finds a cached block by file
 * and key, and version patches, when on, are asked before the file itself. One shared State holds
 * it: startup sets the paths, Init or InitFromViews attaches the files, and shutdown lets go of
 * them. A pointer into the cache holds only until a later request evicts its block.
 */
#include "world/cache.h"

#include "os/byte_order.h"
#include "os/exit_list.h"
#include "os/runtime_dir.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/mmf.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/tiledata.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// GetCacheItem also copies index entries byte for byte into a struct, which needs the file's byte
// order to match the machine's.
static_assert(std::endian::native == std::endian::little, "the cache file's headers are used in place");

// Rows are picked by file number, so their order must match the first column. The second column is
// how many records are cached together, the third the record size. For staidx0.mul a cached group
// is 4096 * 12 = 49152 bytes. A record size of -1 marks a data file whose items vary in length and
// are found through an index.
const DataFileEntry CDHDCache::dataFiles[CDHDCache::kNumFiles] = {
    {0, 1, 196, "map0.mul"},         {1, 4096, 12, "staidx0.mul"},  {2, 1, -1, "statics0.mul"},
    {3, 4096, 12, "artidx.mul"},     {4, 1, -1, "art.mul"},         {5, 4096, 12, "anim.idx"},
    {6, 1, -1, "anim.mul"},          {7, 4096, 12, "soundidx.mul"}, {8, 1, -1, "sound.mul"},
    {9, 4096, 12, "texidx.mul"},     {10, 1, -1, "texmaps.mul"},    {11, 4096, 12, "gumpidx.mul"},
    {12, 1, -1, "gumpart.mul"},      {13, 4096, 12, "multi.idx"},   {14, 1, -1, "multi.mul"},
    {15, 256, 12, "skills.idx"},     {16, 1, -1, "skills.mul"},
};

namespace CDHDCache {
namespace {

// Both bucket counts must stay powers of two, because a bucket is chosen by masking the key with
// the count minus one: key 5000 of 4096 buckets falls in 5000 & 4095 = 904.
constexpr int kPatchBuckets = 1024;
constexpr int kLookupBuckets = 4096;
constexpr int kHeadersPerUnit = 4000;
constexpr int64_t kUnitBytes = 1000000;
constexpr int kFillPiece = 65536;
// Five 32-bit values: file, key, offset, length and extra.
constexpr int kVersionRecordSize = 20;
constexpr int kFontSlots = 25;
constexpr int kInstanceNames = 16; // cache0.ks .. cache15.ks

// Lies at the very start of the cache area. The members are block numbers, not byte offsets, and
// -1 stands for an empty list. Between operations a block header is on exactly one of the three
// lists.
struct CacheHeader {
    int32_t recentHead, recentTail; // most and least recently used block
    int32_t freeHead, freeTail;     // free space in ascending data offset
    int32_t spareHead, spareTail;   // headers describing no space
};
// dataOffset counts from the start of the whole cache area, not from the data part. fileId and key
// mean something only while the block is cached.
struct CacheBlockHeader {
    int32_t size, fileId, dataOffset, next, prev, key;
};
static_assert(sizeof(CacheHeader) == 24 && sizeof(CacheBlockHeader) == 24);

// Links a file and key to the block that holds them. Used nodes are chained both ways within a
// bucket, unused ones through next alone.
struct CacheLookupNode {
    int32_t fileId, key, block, next, prev;
};
// offset counts from the start of the version file. A length of 0 means the record is treated as
// absent, and the getters then return null.
struct VersionPatchNode {
    int32_t key, offset, length, extra, next;
};

// mmf stays null when the view was supplied by InitFromViews; the memory then belongs to the
// caller. A null view goes with a size of 0, which makes the range checks refuse its records.
struct DataFile {
    std::unique_ptr<CMMF> mmf;
    const uint8_t* view = nullptr;
    int64_t size = 0;
    bool onHD = false;
    // A record past the end was reported: a view over a short map asks for
    // hundreds of them with every move.
    bool pastEndReported = false;
};

struct State {
    Settings settings;
    DataFile files[kNumFiles];

    // Version patches of files 0 to 16, and the bytes they point into.
    std::vector<VersionPatchNode> patches;
    // One row of buckets per file, holding positions in patches. Positions rather than pointers
    // survive a reallocation of the vector.
    int32_t patchHead[kNumFiles * kPatchBuckets];
    // Owns the mapping made by LoadVersionFile. verView may instead point at bytes that a caller
    // passed to LoadVersionBytes.
    std::unique_ptr<CMMF> verdata;
    const uint8_t* verView = nullptr;
    int64_t verSize = 0;
    bool patchesLoaded = false;

    // The cache area: header, block headers, data.
    std::unique_ptr<CMMF_Wr> cacheMap;
    // Null means there is no cache area, and the getters test it for that.
    uint8_t* base = nullptr;
    CacheHeader* hdr = nullptr;
    CacheBlockHeader* blocks = nullptr;
    int32_t numBlocks = 0;
    int32_t dataStart = 0;
    int32_t dataSize = 0;

    // Lookup table over the cached blocks.
    std::vector<CacheLookupNode> nodes;
    int32_t freeNode = -1;
    int32_t lookupHead[kNumFiles * kLookupBuckets];

    std::string hdDir, cdDir;
    std::string cachePath;
    // Set once this client has created the file, so that shutdown deletes no file it did not make.
    bool cacheFileMade = false;
    os::LockFile cacheLock;
    bool initDone = false;
    Stats stats;
    FontPatchFn fontPatch = nullptr;
    HuePatchFn huePatch = nullptr;
};

// The state is built on the first call, so it does not depend on the order in which static objects
// of other files are set up.
State& S()
{
    static State s;
    return s;
}

// ---------------------------------------------------------------- helpers

int32_t rd32(const uint8_t* p) { return static_cast<int32_t>(os::ReadLE32(p)); }

bool validFile(int file) { return file >= 0 && file < kNumFiles; }
// The setting is read anew on each call, so switching it off hides the patches without unloading
// them.
bool patchesOn() { return configSettings().useVerData && S().patchesLoaded; }

// New patches go to the head of their bucket, so when a key was patched twice the later one is
// found first and wins. The file number must already be validated.
const VersionPatchNode* findPatch(int file, int key)
{
    State& s = S();
    for (int32_t i = s.patchHead[file * kPatchBuckets + (key & (kPatchBuckets - 1))]; i >= 0; i = s.patches[i].next)
        if (s.patches[i].key == key)
            return &s.patches[i];
    return nullptr;
}

// Forgets the patches but does not free the bytes they point into; those belong to verdata or to
// the caller of LoadVersionBytes.
void clearPatches()
{
    State& s = S();
    s.patches.clear();
    s.patches.shrink_to_fit();
    std::memset(s.patchHead, 0xff, sizeof s.patchHead); // every bucket -1
    s.patchesLoaded = false;
    s.verView = nullptr;
    s.verSize = 0;
}

// Returns a reference so that adding and removing nodes can change the bucket's head in place.
int32_t& bucketOf(int file, int key)
{
    return S().lookupHead[file * kLookupBuckets + (key & (kLookupBuckets - 1))];
}

// Returns a node number, not a block number, or -1 when nothing is cached under the key. It leaves
// the recency order alone, so a caller that uses the block must mark it.
int32_t findLookup(int file, int key)
{
    State& s = S();
    for (int32_t i = bucketOf(file, key); i >= 0; i = s.nodes[i].next)
        if (s.nodes[i].fileId == file && s.nodes[i].key == key)
            return i;
    return -1;
}

// Takes file and key from the block's header, which GetCacheSpace must have filled in before. The
// new node goes to the head of its bucket.
void addLookup(int block)
{
    State& s = S();
    int32_t n = s.freeNode;
    if (n < 0) {
        // One node per block header: this cannot happen while the lists are sound.
        KSReport::error("CDHDCache::addLookup: node pool exhausted.\n");
        return;
    }
    s.freeNode = s.nodes[n].next;
    CacheLookupNode& node = s.nodes[n];
    node.fileId = s.blocks[block].fileId;
    node.key = s.blocks[block].key;
    node.block = block;
    int32_t& head = bucketOf(node.fileId, node.key);
    node.prev = -1;
    node.next = head;
    if (head >= 0)
        s.nodes[head].prev = n;
    head = n;
}

// Must run while the header still holds the file and key the block was cached under, since they
// select the bucket. FreeCacheSpace wipes them, so it has to come later.
void removeLookup(int block)
{
    State& s = S();
    const CacheBlockHeader& b = s.blocks[block];
    int32_t& head = bucketOf(b.fileId, b.key);
    for (int32_t i = head; i >= 0; i = s.nodes[i].next) {
        if (s.nodes[i].block != block)
            continue;
        CacheLookupNode& node = s.nodes[i];
        // A node without a predecessor is the bucket's head, so the head moves on instead.
        if (node.prev >= 0)
            s.nodes[node.prev].next = node.next;
        else
            head = node.next;
        if (node.next >= 0)
            s.nodes[node.next].prev = node.prev;
        // The node goes back to the pool, where only next matters.
        node.next = s.freeNode;
        node.prev = -1;
        s.freeNode = i;
        return;
    }
}

// Doubly linked block lists (recency and free) share next/prev.
void unlinkBlock(int32_t& head, int32_t& tail, int32_t b)
{
    // head and tail must be the ends of the list that b is on. Where b has no neighbour on one
    // side it was that end, so the end itself is moved to b's other neighbour.
    CacheBlockHeader* bl = S().blocks;
    if (bl[b].prev >= 0)
        bl[bl[b].prev].next = bl[b].next;
    else
        head = bl[b].next;
    if (bl[b].next >= 0)
        bl[bl[b].next].prev = bl[b].prev;
    else
        tail = bl[b].prev;
    bl[b].next = bl[b].prev = -1;
}

// The block must be on no list when it comes here. On an empty list it becomes head and tail at
// once.
void pushRecent(int32_t b)
{
    State& s = S();
    s.blocks[b].prev = -1;
    s.blocks[b].next = s.hdr->recentHead;
    if (s.hdr->recentHead >= 0)
        s.blocks[s.hdr->recentHead].prev = b;
    else
        s.hdr->recentTail = b;
    s.hdr->recentHead = b;
}

// Overwrites the whole header, so its size must have been handed to another block and its old
// links undone beforehand. This list is used from the head only, so prev stays -1 throughout.
void pushSpare(int32_t b)
{
    State& s = S();
    s.blocks[b] = CacheBlockHeader{0, 0, 0, s.hdr->spareHead, -1, 0};
    s.hdr->spareHead = b;
    if (s.hdr->spareTail < 0)
        s.hdr->spareTail = b;
}

// The caller must have checked that the list is not empty; with spareHead at -1 this would read in
// front of the headers.
int32_t popSpare()
{
    State& s = S();
    int32_t b = s.hdr->spareHead;
    s.hdr->spareHead = s.blocks[b].next;
    if (s.hdr->spareHead < 0)
        s.hdr->spareTail = -1;
    s.blocks[b].next = s.blocks[b].prev = -1;
    return b;
}

// The free list is in ascending offset order, so this picks the lowest block that is large enough,
// not the tightest one.
int32_t firstFit(int32_t size)
{
    State& s = S();
    for (int32_t b = s.hdr->freeHead; b >= 0; b = s.blocks[b].next)
        if (s.blocks[b].size >= size)
            return b;
    return -1;
}

// One past the block's last byte. Offset 1000 and size 200 give 1200, which equals the dataOffset
// of a block that directly follows.
int32_t blockEnd(int32_t b) { return S().blocks[b].dataOffset + S().blocks[b].size; }

// Must not return: GetCacheSpace would go on to use -1 as a block number.
[[noreturn]] void cachingError()
{
    const char* text = "Cache is entirely filled with versioned data.  Please increase your cache size, or buy an updated cd.";
    KSReport::error("%s\n", text);
    KSReport::showBox(text, "Caching Error");
    os::Exit(1);
}

// ------------------------------------------------------ block allocator

void MarkRecentlyUsed(int32_t b)
{
    State& s = S();
    // The newest block is already in place, which spares the relinking when the same block is read
    // many times in a row.
    if (s.hdr->recentHead == b)
        return;
    unlinkBlock(s.hdr->recentHead, s.hdr->recentTail, b);
    pushRecent(b);
}

// Returns the freed space to the free list, merged with the neighbours it
// touches; the result is the free block now holding it.
int32_t FreeCacheSpace(int32_t b)
{
    // The block must already be off the recency list, as its links are about to be reused.
    State& s = S();
    CacheBlockHeader* bl = s.blocks;
    // Finds the place in offset order: pred ends up as the last free block before b and succ as
    // the first one after it, either being -1 if there is none.
    int32_t pred = -1, succ = s.hdr->freeHead;
    while (succ >= 0 && bl[succ].dataOffset <= bl[b].dataOffset) {
        pred = succ;
        succ = bl[succ].next;
    }
    // With pred at 1000 to 1200, b at 1200 to 1500 and succ at 1500 to 1600, pred grows from 200
    // to 500 and then to 600 bytes, and the other two headers become spare.
    if (pred >= 0 && blockEnd(pred) == bl[b].dataOffset) {
        // The size is taken over before pushSpare clears it.
        bl[pred].size += bl[b].size;
        pushSpare(b);
        if (succ >= 0 && blockEnd(pred) == bl[succ].dataOffset) {
            bl[pred].size += bl[succ].size;
            // succ is still on the free list and must leave it before pushSpare overwrites its
            // links.
            unlinkBlock(s.hdr->freeHead, s.hdr->freeTail, succ);
            pushSpare(succ);
        }
        return pred;
    }
    if (succ >= 0 && blockEnd(b) == bl[succ].dataOffset) {
        // succ now starts where b did. No free block lies between them, so its place in the sorted
        // list stays right.
        bl[succ].dataOffset = bl[b].dataOffset;
        bl[succ].size += bl[b].size;
        pushSpare(b);
        return succ;
    }
    // Neither neighbour touches b, so it joins the list between them under its own header.
    bl[b].prev = pred;
    bl[b].next = succ;
    if (pred >= 0)
        bl[pred].next = b;
    else
        s.hdr->freeHead = b;
    if (succ >= 0)
        bl[succ].prev = b;
    else
        s.hdr->freeTail = b;
    bl[b].fileId = bl[b].key = 0;
    return b;
}

// Evicts the least recently used block; -1 when nothing is cached.
int32_t evictOldest()
{
    State& s = S();
    int32_t t = s.hdr->recentTail;
    if (t < 0)
        return -1;
    // The lookup node goes first, because finding it needs the file and key that FreeCacheSpace
    // may clear.
    removeLookup(t);
    unlinkBlock(s.hdr->recentHead, s.hdr->recentTail, t);
    ++s.stats.evictions;
    // The returned block can be larger than the evicted one and can carry another number, since it
    // may have merged with its neighbours.
    return FreeCacheSpace(t);
}

// Allocates size bytes as the most recently used block; -1 on failure.
int32_t GetCacheSpace(int file, int key, int32_t size)
{
    State& s = S();
    if (!s.base) {
        KSReport::warning("CDHDCache::GetCacheSpace: code would have crashed. returning 0 instead.\n");
        return -1;
    }
    // A request larger than the whole data area is refused up front; otherwise it would evict
    // everything cached and still not fit.
    if (size <= 0 || size > s.dataSize) {
        KSReport::error("CDHDCache::GetCacheSpace: %d bytes for file %d key %d do not fit a data area of %d bytes.\n",
                        size, file, key, s.dataSize);
        return -1;
    }
    CacheBlockHeader* bl = s.blocks;
    int32_t fit = firstFit(size);
    int32_t b;
    for (;;) {
        if (fit >= 0) {
            // An exact fit reuses the free block's own header. Splitting it would leave a free
            // block of size 0.
            if (bl[fit].size == size) {
                unlinkBlock(s.hdr->freeHead, s.hdr->freeTail, fit);
                b = fit;
                break;
            }
            if (s.hdr->spareHead >= 0) {
                b = popSpare();
                bl[b].size = size;
                // The new block is cut from the end of the free one, so the remainder keeps its
                // offset and its place in the sorted list. Taking 300 bytes from a block at 1000
                // to 2000 gives offset 1700. This must come before the next line shrinks the block
                // and moves its end.
                bl[b].dataOffset = blockEnd(fit) - size;
                bl[fit].size -= size;
                break;
            }
        }
        // Nothing fits, or a split lacks a spare header: evict and look again.
        int32_t freed = evictOldest();
        if (freed < 0)
            cachingError();
        // No free block was large enough before the eviction, so only the one that just grew needs
        // a look, and the list is not searched again.
        if (fit < 0)
            fit = bl[freed].size >= size ? freed : -1;
        else
            fit = firstFit(size); // the fitting block may have merged
    }
    // The caller must still fill the block and call addLookup before asking for more space, or the
    // block stays on the recency list with no node leading to it.
    bl[b].fileId = file;
    bl[b].key = key;
    pushRecent(b);
    return b;
}

// Copies a record's group from its CD file into the cache.
const uint8_t* CacheIn(int file, int record)
{
    State& s = S();
    if (!s.base) {
        KSReport::warning("CDHDCache::CacheIn: code would have crashed. returning 0 instead.\n");
        return nullptr;
    }
    const DataFileEntry& d = dataFiles[file];
    const DataFile& f = s.files[file];
    // Computed in 64 bits, because a large record number times its size can exceed 32 bits:
    // 200000000 * 12 is 2400000000.
    const int64_t at = static_cast<int64_t>(record) * d.recordSize;
    if (!f.view || at + d.recordSize > f.size) {
        KSReport::warning("CDHDCache::CacheIn: record %d lies beyond '%s' (%lld bytes).\n", record, d.name,
                          static_cast<long long>(f.size));
        return nullptr;
    }
    // The key is the first record of the group. Record 5000 in groups of 4096 gives key 4096, and
    // the returned pointer is (5000 - 4096) * 12 = 10848 bytes into the block.
    const int key = record - record % d.granularity;
    const int32_t size = d.granularity * d.recordSize;
    int32_t b = GetCacheSpace(file, key, size);
    if (b < 0)
        return nullptr;
    uint8_t* dst = s.base + s.blocks[b].dataOffset;
    // The last group of a file may be partial: copy what the file holds.
    const int64_t from = static_cast<int64_t>(key) * d.recordSize;
    // Never less than one record, because the requested record was found to lie within the file
    // and belongs to this group.
    const int64_t avail = std::min<int64_t>(size, f.size - from);
    std::memcpy(dst, f.view + from, static_cast<size_t>(avail));
    // Clears the remainder, which could otherwise still show bytes of an evicted block.
    std::memset(dst + avail, 0, static_cast<size_t>(size - avail));
    ++s.stats.copies;
    s.stats.bytesCopied += avail;
    // Entered only once the bytes are in place, so a lookup cannot find an unfilled block.
    addLookup(b);
    return dst + static_cast<int64_t>(record - key) * d.recordSize;
}

// Lays out a fresh cache area: one free block over the whole data area and
// every other header on the spare list.
bool setupCacheArea(uint8_t* base, int cacheSize)
{
    State& s = S();
    const int32_t n = cacheSize * kHeadersPerUnit;
    const int64_t total = cacheSize * kUnitBytes;
    s.base = base;
    s.numBlocks = n;
    s.hdr = reinterpret_cast<CacheHeader*>(base);
    s.blocks = reinterpret_cast<CacheBlockHeader*>(base + sizeof(CacheHeader));
    // One unit gives 4000 headers of 24 bytes, so the data starts at 24 + 96000 = 96024 and 903976
    // of the 1000000 bytes are left for it.
    s.dataStart = static_cast<int32_t>(sizeof(CacheHeader) + static_cast<int64_t>(n) * sizeof(CacheBlockHeader));
    s.dataSize = static_cast<int32_t>(total - s.dataStart);

    // A cached block needs one node, so as many nodes as headers are enough. They are chained in
    // order to form the pool.
    s.nodes.assign(static_cast<size_t>(n), CacheLookupNode{0, 0, -1, -1, -1});
    for (int32_t i = 0; i < n; ++i)
        s.nodes[i].next = i + 1 < n ? i + 1 : -1;
    s.freeNode = 0;
    std::memset(s.lookupHead, 0xff, sizeof s.lookupHead); // every bucket -1

    *s.hdr = CacheHeader{-1, -1, 0, 0, 1, n - 1};
    // Block 0 covers the whole data area; the loop below chains 1 to n - 1 as spares, matching the
    // ends set in the header.
    s.blocks[0] = CacheBlockHeader{s.dataSize, 0, s.dataStart, -1, -1, 0};
    for (int32_t i = 1; i < n; ++i)
        s.blocks[i] = CacheBlockHeader{0, 0, 0, i + 1 < n ? i + 1 : -1, -1, 0};
    KSReport::trace("12. numBlockHeaders=%d\n", n);
    return true;
}

// Only forgets the area. The memory is released by cacheMap, or belongs to the caller of
// InitFromViews.
void dropCacheArea()
{
    State& s = S();
    s.base = nullptr;
    s.hdr = nullptr;
    s.blocks = nullptr;
    s.numBlocks = s.dataStart = s.dataSize = 0;
    s.nodes.clear();
    s.nodes.shrink_to_fit();
    s.freeNode = -1;
    std::memset(s.lookupHead, 0xff, sizeof s.lookupHead); // every bucket -1
}

bool canOpen(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// If mapping fails, view is null and size 0, so later requests for this file are refused by the
// range checks.
void mapFile(int i, const std::string& path, bool onHD)
{
    DataFile& f = S().files[i];
    f.mmf = std::make_unique<CMMF>(path.c_str());
    f.view = f.mmf->Open();
    f.size = f.view ? f.mmf->getSize() : 0;
    f.onHD = onHD;
    f.pastEndReported = false;
}

// Pointers handed out into the mapped files stop being valid here.
void unmapFiles()
{
    for (DataFile& f : S().files) {
        f.mmf.reset();
        f.view = nullptr;
        f.size = 0;
        f.onHD = false;
        f.pastEndReported = false;
    }
}

// Picks the first cache file name, from this client's instance number on,
// whose lock no other running client holds.
bool lockCacheFile()
{
    State& s = S();
    const int first = KSReport::getInstanceNumber();
    // Sixteen names are tried in turn; instance 3 would go from cache3.ks to cache18.ks.
    for (int n = first; n < first + kInstanceNames; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "cache%d.ks", n);
        std::string path = FileManager::joinPath(s.hdDir, name);
        // The lock is taken on a file of its own beside the cache file, so it can be held before
        // the cache file is created.
        if (s.cacheLock.TryExclusive(path + ".lock") == os::LockFile::Result::Acquired) {
            if (path != s.cachePath)
                KSReport::message("CDHDCache::Init(): '%s' is in use by another client; using '%s'.\n",
                                  s.cachePath.c_str(), path.c_str());
            // The name that was really locked is kept, as makeCacheFile writes to this path and
            // shutdown deletes it.
            s.cachePath = path;
            return true;
        }
        s.cacheLock.Release();
    }
    return false;
}

bool makeCacheFile(int cacheSize)
{
    State& s = S();
    const int64_t total = cacheSize * kUnitBytes;
    KSReport::message("CDHDCache::Init(): making a cache of size %lld bytes.\n", static_cast<long long>(total));
    // The lock must come before the open below, since mode wb empties the file and another client
    // might be using it.
    if (!lockCacheFile()) {
        KSReport::error("CDHDCache::Init(): every cache file name is in use by another client.\n");
        return false;
    }
    std::FILE* f = std::fopen(s.cachePath.c_str(), "wb");
    if (!f) {
        KSReport::error("CDHDCache::Init(): cannot create cache file '%s'.\n", s.cachePath.c_str());
        return false;
    }
    // Set before the filling starts, so that shutdown also removes a file that was only partly
    // written.
    s.cacheFileMade = true;
    static const uint8_t zeros[kFillPiece] = {};
    bool ok = true;
    for (int64_t left = total; left > 0 && ok;) {
        // The last piece is shorter: 1000000 bytes are 15 pieces of 65536 and one of 16960.
        size_t piece = static_cast<size_t>(std::min<int64_t>(left, kFillPiece));
        ok = std::fwrite(zeros, 1, piece, f) == piece;
        left -= static_cast<int64_t>(piece);
    }
    // Closing writes out what is still buffered and can fail too. It stands first in the condition
    // so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        KSReport::error("CDHDCache::Init(): cannot fill cache file '%s'.\n", s.cachePath.c_str());
        return false;
    }
    s.cacheMap = std::make_unique<CMMF_Wr>(s.cachePath.c_str(), static_cast<int32_t>(total));
    uint8_t* base = s.cacheMap->Open();
    if (!base)
        return false;
    return setupCacheArea(base, cacheSize);
}

// ------------------------------------------------------ version patches

bool applyFontPatch(int slot, const uint8_t* p, int length)
{
    State& s = S();
    if (slot < 0 || slot >= kFontSlots) {
        KSReport::warning("LoadVersionFile(): font slot %d outside the table; ignored.\n", slot);
        return false;
    }
    FontPatchGlyph glyphs[kFontGlyphs];
    int64_t at = 0;
    // A glyph is three header bytes followed by two bytes per pixel: one of 10 by 12 has 240 pixel
    // bytes, so the next header begins 243 bytes after its own. The handler is called only after
    // the whole set has parsed, so a short patch changes nothing.
    for (FontPatchGlyph& g : glyphs) {
        if (at + 3 > length) {
            KSReport::error("LoadVersionFile(): font patch %d ends inside a glyph header; ignored.\n", slot);
            return false;
        }
        g.width = p[at];
        g.height = p[at + 1];
        g.descent = p[at + 2];
        at += 3;
        int64_t pixels = 2LL * g.width * g.height;
        if (at + pixels > length) {
            KSReport::error("LoadVersionFile(): font patch %d: a %dx%d glyph runs past its %d bytes; ignored.\n", slot,
                            g.width, g.height, length);
            return false;
        }
        // Points into the version file's bytes; nothing is copied here.
        g.pixels = p + at;
        at += pixels;
    }
    if (!s.fontPatch) {
        KSReport::warning("LoadVersionFile(): no font manager for the patch of font %d.\n", slot);
        return false;
    }
    s.fontPatch(slot, glyphs, kFontGlyphs);
    return true;
}

// Group and length are checked before the handler is called, so it receives a group within the
// table and at least kHueGroupBytes bytes. A longer patch is passed on at its full length.
bool applyHuePatch(int group, const uint8_t* p, int length)
{
    if (group < 0 || group >= kHueGroupCount) {
        KSReport::warning("LoadVersionFile(): hue group %d outside the table; ignored.\n", group);
        return false;
    }
    if (length < kHueGroupBytes) {
        KSReport::error("LoadVersionFile(): hue group %d has %d bytes, needs %d; ignored.\n", group, length,
                        kHueGroupBytes);
        return false;
    }
    const HuePatchFn patch = S().huePatch;
    if (!patch) {
        static UnavailableFeature unavailable("hue patches");
        unavailable.report();
        return false;
    }
    patch(group, p, static_cast<size_t>(length));
    return true;
}

} // namespace

// ------------------------------------------------------------ interface

Settings& settings() { return S().settings; }

// Init can change this path when the first name is taken by another client.
const std::string& CachePath() { return S().cachePath; }

// Must be set before the version file is loaded. Font patches are applied while loading and not
// kept, so a handler set later misses them. The same holds for hue patches.
void SetFontPatchHandler(FontPatchFn fn) { S().fontPatch = fn; }

void SetHuePatchHandler(HuePatchFn fn) { S().huePatch = fn; }

HuePatchFn HuePatchHandler() { return S().huePatch; }

Stats GetStats() { return S().stats; }

// Returns the cache to its state before Init, so that Init can run again. The settings and the
// patch handlers are kept.
void startup()
{
    State& s = S();
    KSReport::message("CDHDCache::startup(): begin.\n");
    std::memset(s.lookupHead, 0xff, sizeof s.lookupHead); // every bucket -1
    for (DataFile& f : s.files)
        f.onHD = false;
    s.cacheMap.reset();
    dropCacheArea();
    // The patches point into verdata's mapping, so they are dropped before it is released.
    clearPatches();
    s.verdata.reset();
    s.initDone = false;
    s.cacheFileMade = false;
    s.stats = Stats{};
    s.hdDir = FileManager::getHDPath();
    s.cdDir = FileManager::getCDPath();
    char name[32];
    // Only a first guess: instance 0 gets cache0.ks and any other cache1.ks. lockCacheFile settles
    // the name.
    std::snprintf(name, sizeof name, "cache%d.ks", KSReport::getInstanceNumber() == 0 ? 0 : 1);
    s.cachePath = FileManager::joinPath(s.hdDir, name);
}

void Init()
{
    State& s = S();
    if (s.initDone)
        return;
    // Set before the work, so a second call does nothing even if this one runs into errors.
    s.initDone = true;

    if (CApp::hdConfig == MaxHD) {
        KSReport::message("CDHDCache::Init(): CApp::hdConfig == MaxHD.\n");
        // The whole set is checked before the first file is mapped, so a missing file is reported
        // by name.
        for (const DataFileEntry& d : dataFiles) {
            std::string path = FileManager::joinPath(s.hdDir, d.name);
            if (!canOpen(path)) {
                KSReport::error("CDHDCache::Init(): cannot open file '%s'.\n", path.c_str());
                KSReport::fatal("Failed to open '%s' from HD using a maximum install. Either this file is not readable, "
                                "your system needs to be rebooted, or the file does not exist and you either need to "
                                "reinstall or switch to a non-maximum install.",
                                d.name);
            }
        }
        // With every file marked as on the HD, reads go straight to the mappings and no cache area
        // is made.
        for (int i = 0; i < kNumFiles; ++i)
            mapFile(i, FileManager::joinPath(s.hdDir, dataFiles[i].name), true);
        return;
    }

    const int cacheSize = configSettings().cacheSize;
    if (cacheSize < 1 || cacheSize > kMaxCacheSize)
        KSReport::fatal("CDHDCache::Init(): CacheSize=%d cannot hold a data cache. Set CacheSize in ks.cfg to a value "
                        "from 1 to %d, or use HdUsage=max for a full install.",
                        cacheSize, kMaxCacheSize);
    // Going on is deliberate: files found on the HD need no cache area, and requests for CD data
    // return null.
    if (!makeCacheFile(cacheSize))
        KSReport::error("CDHDCache::Init(): no cache file; data on the CD cannot be read.\n");

    for (int i = 0; i < kNumFiles; ++i) {
        const char* name = dataFiles[i].name;
        std::string hd = FileManager::joinPath(s.hdDir, name);
        KSReport::message("CDHDCache::Init(): trying to open '%s', with mode 'rb'\n", hd.c_str());
        // A copy on the HD is preferred to the one on the CD, as it is read in place without the
        // cache.
        if (canOpen(hd)) {
            mapFile(i, hd, true);
            continue;
        }
        if (!s.cdDir.empty()) {
            std::string cd = FileManager::joinPath(s.cdDir, name);
            KSReport::message("CDHDCache::Init(): trying to open '%s', with mode 'rb'\n", cd.c_str());
            if (canOpen(cd)) {
                mapFile(i, cd, false);
                continue;
            }
        }
        unmapFiles();
        KSReport::fatal("CDHDCache::Init(): cannot open file '%s' from either HD or CD. Please insert the Kestrava CD "
                        "and try again. If the problems persist, try a re-installation of the game. For further help, "
                        "write to %s.",
                        name, s.settings.supportAddress.c_str());
    }
}

// Does the work of Init over memory the caller supplies. The views and the cache area are not
// copied, so they must stay in place until shutdown. Returns false, changing nothing, if files are
// already attached or a needed cache area is missing.
bool InitFromViews(const FileView (&views)[kNumFiles], uint8_t* cacheArea, int cacheSize)
{
    State& s = S();
    if (s.initDone)
        return false;
    bool needCache = false;
    // A single file off the HD is enough to need the cache area.
    for (const FileView& v : views)
        needCache |= !v.onHD;
    if (needCache && (!cacheArea || cacheSize < 1 || cacheSize > kMaxCacheSize)) {
        KSReport::error("CDHDCache::InitFromViews: files off the HD need a cache area of 1 to %d units.\n",
                        kMaxCacheSize);
        return false;
    }
    s.initDone = true;
    for (int i = 0; i < kNumFiles; ++i) {
        s.files[i].mmf.reset();
        // An empty view counts as no view, so that null and size 0 go together here as they do in
        // mapFile.
        s.files[i].view = views[i].size > 0 ? views[i].data : nullptr;
        s.files[i].size = s.files[i].view ? views[i].size : 0;
        s.files[i].onHD = views[i].onHD;
        s.files[i].pastEndReported = false;
    }
    // The area must hold cacheSize * 1000000 bytes and be aligned for 32-bit values, because its
    // headers are used in place.
    if (needCache)
        setupCacheArea(cacheArea, cacheSize);
    return true;
}

void shutdown()
{
    State& s = S();
    // The pointers into the area are cleared before the mapping under them goes away.
    dropCacheArea();
    s.cacheMap.reset();
    unmapFiles();
    clearPatches();
    s.verdata.reset();
    if (s.cacheFileMade) {
        KSReport::message("CDHDCache::shutdown: removing cache file '%s'\n", s.cachePath.c_str());
        // Comes after the mapping is released, since Windows does not delete a file that is still
        // mapped, and before the lock is released, so that the next client to take the name cannot
        // lose its new file.
        std::remove(s.cachePath.c_str());
        s.cacheFileMade = false;
    }
    s.cacheLock.Release();
    s.initDone = false;
    KSReport::message("CDHDCache::shutdown: shut down\n");
}

// Returns a pointer to one fixed-size record, or null if it is refused. The order is patch, mapped
// HD file, cached group, and last a copy from the CD file.
const uint8_t* GetCacheRecord(int file, int record)
{
    State& s = S();
    if (!validFile(file) || dataFiles[file].recordSize <= 0) {
        KSReport::error("CDHDCache::GetCacheRecord: file %d has no fixed-size records.\n", file);
        return nullptr;
    }
    const DataFileEntry& d = dataFiles[file];
    if (record < 0) {
        KSReport::warning("CDHDCache::GetCacheRecord: record %d of '%s' refused.\n", record, d.name);
        return nullptr;
    }
    if (patchesOn()) {
        // A patch replaces the file's record, even one past the file's end. One of length 0 hides
        // the record.
        if (const VersionPatchNode* p = findPatch(file, record))
            return p->length == 0 ? nullptr : s.verView + p->offset;
    }
    DataFile& f = s.files[file];
    const int64_t at = static_cast<int64_t>(record) * d.recordSize;
    // With neither an HD file nor a cache area this check is skipped, and CacheIn below gives its
    // own warning and returns null.
    if (f.onHD || s.base) {
        // A record past the file's end is refused even when its group is
        // cached; the first one a file is reported.
        if (!f.view || at + d.recordSize > f.size) {
            if (!f.pastEndReported)
                KSReport::warning("CDHDCache::GetCacheRecord: record %d lies beyond '%s' (%lld bytes); later records "
                                  "past its end are refused without a report.\n",
                                  record, d.name, static_cast<long long>(f.size));
            f.pastEndReported = true;
            return nullptr;
        }
    }
    if (f.onHD)
        return f.view + at;
    if (s.base) {
        // The same rounding as in CacheIn, so a request for any record of a cached group finds it.
        const int key = record - record % d.granularity;
        int32_t n = findLookup(file, key);
        if (n >= 0) {
            int32_t b = s.nodes[n].block;
            // Moves the block away from the end where evictOldest takes its victims.
            MarkRecentlyUsed(b);
            return s.base + s.blocks[b].dataOffset + static_cast<int64_t>(record - key) * d.recordSize;
        }
    }
    return CacheIn(file, record);
}

// Finds an item of varying length through its index entry and returns its bytes, with length and
// extra value in the optional outputs. On any failure it returns null and both outputs stay 0.
const uint8_t* GetCacheItem(int indexFile, int dataFile, int entry, int* size, int* extra)
{
    State& s = S();
    int dummySize, dummyExtra;
    // A caller may pass null for an output it does not want; the local stands in, so the code
    // below can write without testing.
    if (!size)
        size = &dummySize;
    if (!extra)
        extra = &dummyExtra;
    *size = 0;
    *extra = 0;
    if (os::ExitListRunning()) {
        KSReport::error("CDHDCache::GetCacheItem: 'shutdownSequenceStarted'. program would probably crash if we did "
                        "not set '*size = 0' and 'return NULL'!\n");
        return nullptr;
    }
    // The first file must have records the size of an IndexEntry and the second must be one of the
    // -1 rows, such as 3 and 4 for artidx.mul and art.mul.
    if (!validFile(indexFile) || !validFile(dataFile) || dataFiles[indexFile].recordSize != sizeof(IndexEntry) ||
        dataFiles[dataFile].recordSize != -1) {
        KSReport::error("CDHDCache::GetCacheItem: files %d and %d are not an index and data pair.\n", indexFile,
                        dataFile);
        return nullptr;
    }
    const char* dataName = dataFiles[dataFile].name;
    if (entry < 0) {
        KSReport::warning("CDHDCache::GetCacheItem: entry %d of '%s' refused.\n", entry, dataName);
        return nullptr;
    }
    if (patchesOn()) {
        // Patches are filed under the data file, with the entry number as key, and carry their own
        // length and extra, so the index is not read at all.
        if (const VersionPatchNode* p = findPatch(dataFile, entry)) {
            if (p->length == 0)
                return nullptr;
            *size = p->length;
            *extra = p->extra;
            return s.verView + p->offset;
        }
    }

    const DataFile& idx = s.files[indexFile];
    const DataFile& dat = s.files[dataFile];
    IndexEntry ie;
    // When both files are on the HD the index entry is read straight from the mapping. Otherwise
    // GetCacheRecord fetches it, with its patches and caching.
    if (idx.onHD && dat.onHD) {
        if (!idx.view) {
            KSReport::warning("CDHDCache::GetCacheItem(1): code would have crashed. returning 0 instead.\n");
            return nullptr;
        }
        const int64_t at = static_cast<int64_t>(entry) * sizeof(IndexEntry);
        if (at + static_cast<int64_t>(sizeof(IndexEntry)) > idx.size) {
            KSReport::warning("CDHDCache::GetCacheItem: entry %d lies beyond '%s'.\n", entry,
                              dataFiles[indexFile].name);
            return nullptr;
        }
        std::memcpy(&ie, idx.view + at, sizeof ie);
    } else {
        const uint8_t* rec = GetCacheRecord(indexFile, entry);
        if (!rec) {
            KSReport::warning("CDHDCache::GetCacheItem(2): code would have crashed. returning 0 instead.\n");
            return nullptr;
        }
        // Copied out because making room for the item further down may evict the block that rec
        // points into.
        std::memcpy(&ie, rec, sizeof ie);
    }
    // A negative offset marks an entry without data, which is normal and not reported.
    if (ie.offset < 0)
        return nullptr;
    // The sum is taken in 64 bits so that a large offset plus length cannot wrap round and pass
    // the test.
    if (ie.length <= 0 || static_cast<int64_t>(ie.offset) + ie.length > dat.size) {
        KSReport::warning("CDHDCache::GetCacheItem: entry %d (offset %d, length %d) does not lie within '%s' (%lld "
                          "bytes).\n",
                          entry, ie.offset, ie.length, dataName, static_cast<long long>(dat.size));
        return nullptr;
    }
    const uint8_t* result;
    if (dat.onHD) {
        result = dat.view + ie.offset;
    } else {
        // Items are cached singly under their entry number, without the grouping used for
        // fixed-size records.
        int32_t n = s.base ? findLookup(dataFile, entry) : -1;
        if (n >= 0) {
            int32_t b = s.nodes[n].block;
            MarkRecentlyUsed(b);
            result = s.base + s.blocks[b].dataOffset;
        } else {
            int32_t b = GetCacheSpace(dataFile, entry, ie.length);
            if (b < 0)
                return nullptr;
            uint8_t* dst = s.base + s.blocks[b].dataOffset;
            std::memcpy(dst, dat.view + ie.offset, static_cast<size_t>(ie.length));
            ++s.stats.copies;
            s.stats.bytesCopied += ie.length;
            addLookup(b);
            result = dst;
        }
    }
    *size = ie.length;
    *extra = ie.extra;
    return result;
}

// Reads a 32-bit record count followed by records of 20 bytes. The bytes are not copied, so they
// must stay in place for as long as the patches are used. Returns false, with no patches loaded,
// if there is nothing to read.
bool LoadVersionBytes(const uint8_t* bytes, int64_t size)
{
    State& s = S();
    clearPatches();
    if (!bytes || size < 4)
        return false;
    int32_t count = rd32(bytes);
    if (count <= 0)
        return false;
    // How many whole records the size allows: 104 bytes leave 100 after the count, room for 5.
    const int64_t room = (size - 4) / kVersionRecordSize;
    if (count > room) {
        KSReport::error("LoadVersionFile(): %d records announced, %lld fit in the file; reading those.\n", count,
                        static_cast<long long>(room));
        count = static_cast<int32_t>(room);
    }
    s.verView = bytes;
    s.verSize = size;
    s.patches.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = bytes + 4 + static_cast<int64_t>(i) * kVersionRecordSize;
        const int32_t file = rd32(r), key = rd32(r + 4), offset = rd32(r + 8), length = rd32(r + 12),
                      extra = rd32(r + 16);
        // Checked once here, so the getters can add offset to verView without testing it again.
        if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > size) {
            KSReport::error("LoadVersionFile(): record %d (file %d, key %d) points outside the file; dropped.\n", i,
                            file, key);
            continue;
        }
        // The getters refuse negative numbers, so such a patch could never be asked for.
        if (key < 0) {
            KSReport::warning("LoadVersionFile(): record %d (file %d) has key %d; ignored.\n", i, file, key);
            continue;
        }
        const uint8_t* p = bytes + offset;
        if (validFile(file)) {
            const int32_t recordSize = dataFiles[file].recordSize;
            // Callers read a whole record through the returned pointer, so a shorter patch would
            // let them run past it. Length 0 is let through because it hides the record.
            if (recordSize > 0 && length > 0 && length < recordSize) {
                KSReport::error("LoadVersionFile(): record %d patches a %d-byte record of '%s' with %d bytes; "
                                "dropped.\n",
                                i, recordSize, dataFiles[file].name, length);
                continue;
            }
            // The old head becomes the new node's next, which puts later records in front of
            // earlier ones with the same key.
            int32_t& head = s.patchHead[file * kPatchBuckets + (key & (kPatchBuckets - 1))];
            s.patches.push_back(VersionPatchNode{key, offset, length, extra, head});
            head = static_cast<int32_t>(s.patches.size() - 1);
            ++s.stats.patches;
            continue;
        }
        bool applied = false;
        // These ids are not among the cached files. Their patches are applied at once to tables
        // held elsewhere, and only those that were accepted are counted.
        switch (file) {
        case 30: applied = TileData::PatchGroup(key, p, length); break;
        case 31: applied = animCrap::PatchGroup(key, p, length); break;
        case 32: applied = applyHuePatch(key, p, length); break;
        case 33: applied = applyFontPatch(key, p, length); break;
        default: break; // other ids are not ours
        }
        if (applied)
            ++s.stats.patches;
    }
    s.patchesLoaded = true;
    return true;
}

// Checks that the three lists, the lookup table and the data area agree, and reports the first
// fault it meets. It changes nothing in the cache, and without a cache area there is nothing to
// check.
bool CheckIntegrity()
{
    State& s = S();
    if (!s.base)
        return true;
    const int32_t n = s.numBlocks;
    // Notes which list a header was met on; 0 at the end means it was on none.
    std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
    auto fail = [](const char* what, int32_t b) {
        KSReport::error("CDHDCache::CheckIntegrity: %s (block %d).\n", what, b);
        return false;
    };
    struct Span {
        int32_t off, size;
    };
    std::vector<Span> spans;
    int64_t held = 0;

    // Walks a list from its head, marking each header; false on a fault.
    auto walk = [&](int32_t head, int32_t tail, uint8_t mark, bool doubly, auto&& visit) {
        int32_t prev = -1, steps = 0;
        for (int32_t b = head; b >= 0; prev = b, b = s.blocks[b].next) {
            // A sound list has at most n headers, so counting steps ends the walk even if the
            // links form a ring.
            if (b >= n || ++steps > n)
                return fail("list runs outside the headers or loops", b);
            if (seen[b])
                return fail("header on two lists", b);
            seen[b] = mark;
            if (doubly && s.blocks[b].prev != prev)
                return fail("broken back link", b);
            if (!visit(b, prev))
                return false;
        }
        // prev is now the last header visited, or -1 for an empty list, which is what the tail
        // should hold.
        if (prev != tail)
            return fail("list tail does not match", tail);
        return true;
    };
    // Used for cached and free blocks alike: notes the block's extent and adds up the sizes for
    // the coverage checks below.
    auto space = [&](int32_t b) {
        const CacheBlockHeader& h = s.blocks[b];
        if (h.size <= 0 || h.dataOffset < s.dataStart || int64_t(h.dataOffset) + h.size > s.dataStart + int64_t(s.dataSize))
            return fail("block outside the data area", b);
        spans.push_back({h.dataOffset, h.size});
        held += h.size;
        return true;
    };
    int32_t recent = 0;
    if (!walk(s.hdr->recentHead, s.hdr->recentTail, 1, true, [&](int32_t b, int32_t) {
            ++recent;
            // Looks the block up as a reader would, which also catches two blocks cached under the
            // same key.
            int32_t node = findLookup(s.blocks[b].fileId, s.blocks[b].key);
            if (node < 0 || s.nodes[node].block != b)
                return fail("cached block without its lookup node", b);
            return space(b);
        }))
        return false;
    if (!walk(s.hdr->freeHead, s.hdr->freeTail, 2, true, [&](int32_t b, int32_t prev) {
            // Equality fails too: a free block ending at 1200 and another starting there should
            // have been merged by FreeCacheSpace.
            if (prev >= 0 && blockEnd(prev) >= s.blocks[b].dataOffset)
                return fail("free list unsorted or unmerged", b);
            return space(b);
        }))
        return false;
    // Spare headers hold no space and have no back links, so only the chain and its tail are
    // checked.
    if (!walk(s.hdr->spareHead, s.hdr->spareTail, 3, false, [&](int32_t, int32_t) { return true; }))
        return false;
    for (int32_t b = 0; b < n; ++b)
        if (!seen[b])
            return fail("header on no list", b);
    if (held != s.dataSize)
        return fail("blocks do not cover the data area", -1);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.off < b.off; });
    // In offset order a block must begin exactly where the one before it ends. Together with the
    // bounds and the total size, this shows that the blocks tile the data area.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].off + spans[i - 1].size != spans[i].off)
            return fail("blocks overlap or leave a gap", -1);
    int32_t freeNodes = 0;
    // The count is bounded so that a ring in the pool cannot keep the loop running.
    for (int32_t i = s.freeNode; i >= 0 && freeNodes <= n; i = s.nodes[i].next)
        ++freeNodes;
    // A node is either in the pool or serves one cached block, so the two counts must add up to
    // the number of headers.
    if (freeNodes + recent != n)
        return fail("lookup nodes lost", -1);
    return true;
}

} // namespace CDHDCache

// Finds and maps verdata.mul and hands its bytes to LoadVersionBytes. It does nothing if the
// setting is off or the file is not found. The patch handlers should be set by then.
void LoadVersionFile()
{
    using namespace CDHDCache;
    State& s = S();
    KSReport::message("LoadVersionFile(): begin.\n");
    if (!configSettings().useVerData)
        return;
    // Opened only to learn which file FileManager picks; the handle is closed again and the file
    // is mapped by its path.
    std::FILE* found = FileManager::open("verdata.mul", "rb");
    if (!found)
        return;
    const char* actual = FileManager::actualName(found);
    std::string path = actual ? actual : FileManager::joinPath(s.hdDir, "verdata.mul");
    FileManager::close(found);
    std::replace(path.begin(), path.end(), '\\', '/');
    KSReport::message("LoadVersionFile(): mapping file '%s'.\n", path.c_str());
    s.verdata = std::make_unique<CMMF>(path.c_str());
    const uint8_t* view = s.verdata->Open();
    if (!view) {
        s.verdata.reset();
        return;
    }
    // verdata is kept after this call, because the stored patches point into its mapping.
    LoadVersionBytes(view, s.verdata->getSize());
}
