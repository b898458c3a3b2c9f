/*
 * Fills the shared hue table from the bytes of a hues file or from a group patch, and hands out
 * entry names. Startup goes through LoadFile, which reads at most one table's worth of bytes and
 * passes them to LoadFromBytes; readEntry decodes an entry and fixRamp then applies the ramp rule
 * to its colours. Both load functions overwrite the whole table, so a PatchGroup call has to come
 * after the load or its hues are lost.
 */
#include "render/hue.h"

#include "os/byte_order.h"
#include "report/report.h"

#include <cstdio>
#include <cstring>
#include <vector>

HueEntry HueManager::table[HueManager::kEntryCount];

namespace {

const char* sourceName()
{
    const char* f = __FILE__;
    const char* slash = std::strrchr(f, '/');
    return slash ? slash + 1 : f;
}

// No hued pixel may equal the transparent key 0, nor carry bit 15.
void fixRamp(HueEntry& e)
{
    // A colour with bit 15 set is replaced, not masked: 0x8123 becomes 1, not 0x0123.
    for (uint16_t& c : e.colours)
        if (c == 0 || (c & 0x8000))
            c = 1;
}

void fixAll()
{
    for (HueEntry& e : HueManager::table)
        fixRamp(e);
}

// Copies up to 88 bytes into an entry, little-endian fields in order.
void readEntry(HueEntry& e, const uint8_t* p, size_t n)
{
    // n must not exceed 88. The zeroed buffer makes fields that a shorter n does not reach read as
    // 0.
    uint8_t raw[sizeof(HueEntry)] = {};
    std::memcpy(raw, p, n);
    for (int i = 0; i < 32; ++i)
        e.colours[i] = os::ReadLE16(raw + 2 * i);
    e.tableStart = os::ReadLE16(raw + 64);
    e.tableEnd = os::ReadLE16(raw + 66);
    std::memcpy(e.name, raw + 68, sizeof e.name);
}

} // namespace

void HueManager::startup(const char* path)
{
    KSReport::message("HueManager::startup: begin.\n");
    LoadFile(path);
}

bool HueManager::LoadFromBytes(const uint8_t* bytes, size_t length)
{
    std::memset(table, 0, sizeof table);
    if (!bytes)
        length = 0;
    size_t pos = 0;
    for (int k = 0; k < kEntryCount && pos < length; ++k) {
        // A header precedes each group of eight: entry 7 ends at byte 4 + 8 * 88 = 708, so entry 8
        // starts at 712.
        if (k % 8 == 0)
            pos += kGroupHeaderBytes;
        // The header may have carried pos past the end, and length - pos below would then wrap
        // round to a huge size.
        if (pos >= length)
            break;
        size_t n = length - pos < sizeof(HueEntry) ? length - pos : sizeof(HueEntry);
        readEntry(table[k], bytes + pos, n);
        pos += sizeof(HueEntry);
    }
    fixAll();
    const size_t whole = static_cast<size_t>(kGroupCount) * kGroupBytes;
    if (length < whole) {
        KSReport::error("HueManager::LoadFromBytes: hues.mul holds %zu bytes of %zu; the missing hues draw near-black.\n",
                        length, whole);
        return false;
    }
    return true;
}

bool HueManager::LoadFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        std::memset(table, 0, sizeof table);
        fixAll();
        KSReport::error("File:%s, Function:HueManager::CHueManager(): cannot open file ''. in-game colours may no be "
                        "correct.\n",
                        sourceName());
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kGroupCount) * kGroupBytes);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return LoadFromBytes(bytes.data(), got);
}

void HueManager::PatchGroup(int group, const uint8_t* bytes, size_t length)
{
    if (group < 0 || group >= kGroupCount) {
        KSReport::error("HueManager::PatchGroup: hue group %d outside 0..%d, patch ignored.\n", group, kGroupCount - 1);
        return;
    }
    if (!bytes || length < static_cast<size_t>(kGroupBytes)) {
        KSReport::error("HueManager::PatchGroup: patch of hue group %d holds %zu bytes, needs %d; ignored.\n", group,
                        bytes ? length : 0, kGroupBytes);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        HueEntry& e = table[group * 8 + i];
        readEntry(e, bytes + kGroupHeaderBytes + i * sizeof(HueEntry), sizeof(HueEntry));
        e.name[sizeof e.name - 1] = 0;
        fixRamp(e);
    }
}

void HueManager::CopyName(int index, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    out[0] = 0;
    if (index < 0 || index >= kEntryCount)
        return;
    const char* name = table[index].name;
    size_t n = 0;
    // A name may fill its 20 bytes without a zero, so the field size ends the scan too. With
    // outSize 5 at most 4 characters are copied.
    while (n < sizeof table[index].name && n + 1 < outSize && name[n])
        ++n;
    std::memcpy(out, name, n);
    out[n] = 0;
}

void HueManager::resetForTesting()
{
    // The ramp rule is not applied here, so the colours stay 0 until the next load.
    std::memset(table, 0, sizeof table);
}

