/*
 * Decodes the packed records of the tile data file into one land and one item table, and answers
 * lookups and display names from them. LoadFromBytes clears both tables before filling them, so
 * patches through PatchGroup must come after a load or they are lost. Land and Item return
 * references into the tables, which shutdown or another startup makes invalid.
 */
#include "world/tiledata.h"

#include "os/byte_order.h"
#include "files/filemgr.h"
#include "report/report.h"

#include <cstring>
#include <memory>
#include <vector>

LandTileData* TileData::landTileData = nullptr;
ItemTileData* TileData::itemTileData = nullptr;
uint32_t TileData::changes = 0;

namespace {

// These own the memory; the public landTileData and itemTileData are plain pointers to it and must
// be set and cleared along with them.
std::unique_ptr<LandTileData[]> g_land;
std::unique_ptr<ItemTileData[]> g_item;
const LandTileData kNoLand{};
const ItemTileData kNoItem{};
char g_nameBuffer[64];


// Fields are read one by one at their file offsets (4 + 2 + 20 = 26 bytes), since the struct is
// laid out differently. The name may fill all 20 bytes, so the zero is added here.
void readLand(LandTileData& r, const uint8_t* p)
{
    r.flags = os::ReadLE32(p);
    r.textureId = os::ReadLE16(p + 4);
    std::memcpy(r.name, p + 6, 20);
    r.name[20] = 0;
}

void readItem(ItemTileData& r, const uint8_t* p)
{
    r.flags = os::ReadLE32(p);
    r.weight = p[4];
    r.quality = p[5];
    r.miscData = os::ReadLE32(p + 6);
    r.animation = os::ReadLE16(p + 10);
    r.hue = os::ReadLE16(p + 12);
    r.lightId = os::ReadLE16(p + 14);
    r.height = p[16];
    std::memcpy(r.name, p + 17, 20);
    r.name[20] = 0;
}

bool tablesReady()
{
    return TileData::landTileData && TileData::itemTileData;
}

} // namespace

void TileData::startup()
{
    g_land = std::make_unique<LandTileData[]>(kCount);
    g_item = std::make_unique<ItemTileData[]>(kCount);
    landTileData = g_land.get();
    itemTileData = g_item.get();
    ++changes;
}

void TileData::shutdown()
{
    // With the pointers null, Land and Item answer with the empty records instead of reading freed
    // memory.
    landTileData = nullptr;
    itemTileData = nullptr;
    g_land.reset();
    g_item.reset();
    ++changes;
}

bool TileData::LoadTileData()
{
    const char* name = "tiledata.mul";
    std::FILE* f = FileManager::open(name, "rb");
    if (!f) {
        // Lookups need tables even without a file. Tables that already exist keep their contents
        // here.
        if (!tablesReady())
            startup();
        KSReport::error("CObjectManager::SetItemTileData: cannot open '%s'.\n", name);
        return false;
    }
    std::vector<uint8_t> bytes(kFileSize);
    // A short read is fine: LoadFromBytes gets the real count and stops at the last complete
    // record.
    size_t got = FileManager::read(bytes.data(), 1, bytes.size(), f);
    FileManager::close(f);
    LoadFromBytes(bytes.data(), got);
    return true;
}

void TileData::LoadFromBytes(const uint8_t* bytes, size_t size)
{
    if (!tablesReady())
        startup();
    ++changes;
    // Clearing first keeps records of an earlier load from surviving behind the end of a shorter
    // file.
    std::memset(static_cast<void*>(landTileData), 0, sizeof(LandTileData) * kCount);
    std::memset(static_cast<void*>(itemTileData), 0, sizeof(ItemTileData) * kCount);
    if (!bytes)
        size = 0;
    if (size < static_cast<size_t>(kFileSize))
        KSReport::warning("TileData::LoadFromBytes: file holds %zu of %d bytes; the records after its end stay zero.\n",
                          size, kFileSize);

    // A record is taken only when all of its bytes lie inside the file.
    for (int n = 0; n < kCount; ++n) {
        // Each group of 32 starts with a 4-byte header. Land record 33 is the second of group 1,
        // so it lies at 836 + 4 + 26 = 866.
        size_t at = static_cast<size_t>(n / kGroupRecords) * kLandGroupSize + kGroupHeader +
                    static_cast<size_t>(n % kGroupRecords) * kLandRecordSize;
        // Offsets only grow with n, so the first record that does not fit ends the loop.
        if (at + kLandRecordSize > size)
            break;
        readLand(landTileData[n], bytes + at);
    }
    for (int n = 0; n < kCount; ++n) {
        size_t at = kItemPartStart + static_cast<size_t>(n / kGroupRecords) * kItemGroupSize + kGroupHeader +
                    static_cast<size_t>(n % kGroupRecords) * kItemRecordSize;
        if (at + kItemRecordSize > size)
            break;
        readItem(itemTileData[n], bytes + at);
    }
}

// Group numbers run through both tables: 513 is the second item group and replaces item records 32
// to 63.
bool TileData::PatchGroup(int group, const uint8_t* bytes, int length)
{
    if (!tablesReady()) {
        KSReport::warning("TileData::PatchGroup: tables not allocated; patch of group %d ignored.\n", group);
        return false;
    }
    if (group < 0 || group >= 2 * kGroups) {
        KSReport::warning("TileData::PatchGroup: group %d outside the table; ignored.\n", group);
        return false;
    }
    const bool land = group < kGroups;
    const int need = land ? kLandGroupSize : kItemGroupSize;
    if (!bytes || length < need) {
        KSReport::error("TileData::PatchGroup: group %d has %d bytes, needs %d; ignored.\n", group, length, need);
        return false;
    }
    const uint8_t* p = bytes + kGroupHeader;
    // Counted only once the patch is accepted, so a refused one does not make derived results
    // stale.
    ++changes;
    if (land) {
        for (int i = 0; i < kGroupRecords; ++i)
            readLand(landTileData[group * kGroupRecords + i], p + i * kLandRecordSize);
    } else {
        for (int i = 0; i < kGroupRecords; ++i)
            readItem(itemTileData[(group - kGroups) * kGroupRecords + i], p + i * kItemRecordSize);
    }
    return true;
}

const LandTileData& TileData::Land(int id)
{
    if (id < 0 || id >= kCount || !landTileData)
        return kNoLand;
    return landTileData[id];
}

const ItemTileData& TileData::Item(int art)
{
    if (art < 0 || art >= kCount || !itemTileData)
        return kNoItem;
    return itemTileData[art];
}

// A name "loa%ves/f%" with ArticleA gives "a loaf", or "loaves" as plural. Without a slash,
// "apple%s%" gives "apple" and "apples". An art outside the table is logged and gives an empty
// string.
const char* TileData::GetArtName(int art, bool plural)
{
    char* out = g_nameBuffer;
    // One byte is held back for the closing zero; characters past the 63rd are dropped by put.
    const char* const end = g_nameBuffer + sizeof g_nameBuffer - 1;
    if (art < 0 || art >= kCount)
        KSReport::warning("TileData::GetArtName: art %d outside the table.\n", art);
    const ItemTileData& rec = Item(art);

    auto put = [&](char c) {
        if (out < end)
            *out++ = c;
    };
    auto puts = [&](const char* s) {
        while (*s)
            put(*s++);
    };

    if (!plural) {
        switch (rec.flags & (TileFlag::ArticleA | TileFlag::ArticleAn)) {
        case TileFlag::ArticleA: puts("a "); break;
        case TileFlag::ArticleAn: puts("an "); break;
        case TileFlag::ArticleA | TileFlag::ArticleAn: puts("the "); break;
        default: break;
        }
    }

    // A '%' opens a variant "%plural/singular%"; the name's end also ends it.
    const char* s = rec.name;
    while (*s) {
        if (*s != '%') {
            put(*s++);
            continue;
        }
        ++s;
        while (*s && *s != '/' && *s != '%') {
            if (plural)
                put(*s);
            ++s;
        }
        if (*s == '/') {
            ++s;
            while (*s && *s != '%') {
                if (!plural)
                    put(*s);
                ++s;
            }
        }
        if (*s == '%')
            ++s;
    }
    *out = 0;
    return g_nameBuffer;
}
