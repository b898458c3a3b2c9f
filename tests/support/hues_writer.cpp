/*
 * Serialises hue records into the hue file layout. Both public writers emit a header and pass
 * their records through putEntry, so a whole file and a single group share one entry format.
 */
#include "support/hues_writer.h"

#include "support/art_writer.h"

namespace kstest {

namespace {
// An entry is 88 bytes: 64 of ramp, 2 + 2 of table bounds and 20 of name. A name of 20 characters
// or more fills its field and leaves no terminating zero.
void putEntry(std::vector<uint8_t>& out, const HueRecord& h)
{
    for (uint16_t c : h.ramp)
        PutU16(out, c);
    PutU16(out, h.tableStart);
    PutU16(out, h.tableEnd);
    for (size_t i = 0; i < 20; ++i)
        out.push_back(i < h.name.size() ? static_cast<uint8_t>(h.name[i]) : 0);
}
} // namespace

HueRecord HueWithRamp(uint16_t base, const std::string& name)
{
    HueRecord h;
    for (int i = 0; i < 32; ++i)
        h.ramp[i] = static_cast<uint16_t>(base + i);
    h.tableStart = base;
    h.tableEnd = static_cast<uint16_t>(base + 31);
    h.name = name;
    return h;
}

std::vector<uint8_t> HuesFileBytes(const std::map<int, HueRecord>& hues, int entryCount)
{
    std::vector<uint8_t> out;
    const HueRecord zero;
    for (int k = 0; k < entryCount; ++k) {
        // Entries 0, 8, 16 and so on start a group, so a header goes before them; the one before
        // entry 8 is 0xC0DE0001. Ten entries give 2 * 4 + 10 * 88 = 888 bytes.
        if (k % 8 == 0)
            PutU32(out, 0xC0DE0000u | static_cast<uint32_t>(k / 8));
        auto it = hues.find(k);
        putEntry(out, it == hues.end() ? zero : it->second);
    }
    return out;
}

std::vector<uint8_t> HueGroupBytes(const std::array<HueRecord, 8>& entries, uint32_t header)
{
    std::vector<uint8_t> out;
    PutU32(out, header);
    for (const HueRecord& h : entries)
        putEntry(out, h);
    return out;
}

} // namespace kstest
