/*
 * Collects land and item records by id in two ordered maps and writes them out in groups of 32. A
 * record's id is given by its position alone, so ids that were not set are written as default
 * records to keep the later ones in place. The whole file and the single patch group go through
 * the same two record writers, which keeps their layouts equal.
 */
#include "support/tiledata_writer.h"

#include "support/mul_writer.h"

namespace kstest {

namespace {
// Writes exactly 20 bytes, padded with zeros or cut, so that records keep their fixed size. A name
// of 20 bytes or more gets no closing zero.
void putName(std::vector<uint8_t>& out, const std::string& name)
{
    for (size_t i = 0; i < 20; ++i)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}
} // namespace

TileDataWriter& TileDataWriter::land(int id, const LandTileSpec& spec)
{
    m_land[id] = spec;
    return *this;
}

TileDataWriter& TileDataWriter::item(int id, const ItemTileSpec& spec)
{
    m_item[id] = spec;
    return *this;
}

void TileDataWriter::putLand(std::vector<uint8_t>& out, int id) const
{
    auto it = m_land.find(id);
    LandTileSpec s = it == m_land.end() ? LandTileSpec{} : it->second;
    PutLE32(out, s.flags);
    PutLE16(out, s.textureId);
    putName(out, s.name);
}

void TileDataWriter::putItem(std::vector<uint8_t>& out, int id) const
{
    auto it = m_item.find(id);
    ItemTileSpec s = it == m_item.end() ? ItemTileSpec{} : it->second;
    PutLE32(out, s.flags);
    out.push_back(s.weight);
    out.push_back(s.quality);
    PutLE32(out, s.miscData);
    PutLE16(out, s.animation);
    PutLE16(out, s.hue);
    PutLE16(out, s.lightId);
    out.push_back(s.height);
    putName(out, s.name);
}

std::vector<uint8_t> TileDataWriter::bytes(bool full) const
{
    std::vector<uint8_t> out;
    for (int g = 0; g < 512; ++g) {
        PutLE32(out, kGroupHeader);
        for (int i = 0; i < 32; ++i)
            putLand(out, g * 32 + i);
    }
    // The map is ordered, so rbegin() holds the highest item id: id 70 gives 70 / 32 + 1 = 3
    // groups.
    int groups = full ? 512 : (m_item.empty() ? 0 : m_item.rbegin()->first / 32 + 1);
    for (int g = 0; g < groups; ++g) {
        PutLE32(out, kGroupHeader);
        for (int i = 0; i < 32; ++i)
            putItem(out, g * 32 + i);
    }
    return out;
}

std::vector<uint8_t> TileDataWriter::group(int group) const
{
    std::vector<uint8_t> out;
    PutLE32(out, kGroupHeader);
    for (int i = 0; i < 32; ++i) {
        // Item groups are numbered on from the 512 land groups: group 513 holds items 32 to 63.
        if (group < 512)
            putLand(out, group * 32 + i);
        else
            putItem(out, (group - 512) * 32 + i);
    }
    return out;
}

} // namespace kstest
