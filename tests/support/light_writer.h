#pragma once
// Writer of the light shape files: "lightidx.mul" (12-byte entries {int32
// offset, int32 length, uint16 width, uint16 height}) and "light.mul"
// (width x height signed bytes per shape, row by row).
#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

class LightWriter {
public:
    // A shape of width x height values, row by row.
    LightWriter& shape(int id, int width, int height, const std::vector<int8_t>& values);
    // A shape of one value everywhere.
    LightWriter& flat(int id, int width, int height, int8_t value);
    // An entry that names bytes past the end of the shape file.
    LightWriter& broken(int id, int width, int height);

    // Entries 0 .. highest id; ids never set have offset -1 and size 0.
    std::vector<uint8_t> indexBytes() const;
    std::vector<uint8_t> shapeBytes() const;

private:
    struct Entry {
        int width, height;
        std::vector<int8_t> values;
        bool broken;
    };
    std::map<int, Entry> m_entries;
};

} // namespace kstest
