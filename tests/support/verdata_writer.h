#pragma once
// Writer of "verdata.mul": int32 count, count records of {file id, key,
// offset, length, extra}, then the patch bytes.
#include <cstdint>
#include <optional>
#include <vector>

namespace kstest {

class VerdataWriter {
public:
    // A patch whose bytes follow the records; offset and length are filled in.
    VerdataWriter& add(int32_t fileId, int32_t key, const std::vector<uint8_t>& bytes, int32_t extra = 0);
    // A record written as given (offsets into nowhere, negative lengths, ...).
    VerdataWriter& raw(int32_t fileId, int32_t key, int32_t offset, int32_t length, int32_t extra = 0);
    // Writes this count instead of the number of records.
    VerdataWriter& count(int32_t n);

    std::vector<uint8_t> bytes() const;

private:
    struct Record {
        int32_t fileId, key, offset, length, extra;
        bool placed; // offset taken from the payload position
        std::vector<uint8_t> payload;
    };
    std::vector<Record> m_records;
    std::optional<int32_t> m_count;
};

// A font patch: 224 glyphs {width, height, descent, width x height LE16 pixels}.
struct FontPatchGlyphSpec {
    uint8_t width, height, descent;
    uint16_t pixel; // every pixel of the glyph
};
std::vector<uint8_t> FontPatchBytes(const std::vector<FontPatchGlyphSpec>& glyphs);

} // namespace kstest
