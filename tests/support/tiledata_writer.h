#pragma once
// Writer of "tiledata.mul": 512 land groups of {uint32 header, 32 x 26-byte
// records} then item groups of {uint32 header, 32 x 37-byte records}.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kstest {

struct LandTileSpec {
    uint32_t flags = 0;
    uint16_t textureId = 0;
    std::string name; // at most 20 bytes are written
};

struct ItemTileSpec {
    uint32_t flags = 0;
    uint8_t weight = 0;
    uint8_t quality = 0;
    uint32_t miscData = 0; // file bytes 6 to 9
    uint16_t animation = 0;
    uint16_t hue = 0;
    uint16_t lightId = 0;
    uint8_t height = 0;
    std::string name;
};

class TileDataWriter {
public:
    static constexpr uint32_t kGroupHeader = 0xDEADF00D; // never read as data

    TileDataWriter& land(int id, const LandTileSpec& spec);
    TileDataWriter& item(int id, const ItemTileSpec& spec);

    // The whole land part, then item groups up to the last one that holds a
    // record (all 512 when full is set).
    std::vector<uint8_t> bytes(bool full = false) const;
    // One group as a version patch carries it: a land group below 512, an
    // item group 512 and up.
    std::vector<uint8_t> group(int group) const;

private:
    void putLand(std::vector<uint8_t>& out, int id) const;
    void putItem(std::vector<uint8_t>& out, int id) const;
    std::map<int, LandTileSpec> m_land;
    std::map<int, ItemTileSpec> m_item;
};

} // namespace kstest
