/*
 * Turns glyphs drawn as rows of text into the bytes of a Unicode font file. The offset table is
 * laid down first, all zero, and each glyph's entry is set just before the glyph is appended, when
 * the size of the file is the glyph's offset. Characters without a glyph keep their zero.
 */
#include "support/unifont_writer.h"

#include <algorithm>

namespace kstest {

UniGlyph UniBlock(int width, int height, int xOffset, int yOffset)
{
    UniGlyph g;
    g.xOffset = static_cast<int8_t>(xOffset);
    g.yOffset = static_cast<int8_t>(yOffset);
    g.rows.assign(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '#'));
    return g;
}

std::vector<uint8_t> UnifontFileBytes(const std::map<char16_t, UniGlyph>& glyphs)
{
    std::vector<uint8_t> out(kUnifontTableBytes, 0);
    for (const auto& [code, g] : glyphs) {
        SetUnifontOffset(out, code, static_cast<uint32_t>(out.size()));
        size_t width = 0;
        for (const std::string& r : g.rows)
            width = std::max(width, r.size());
        out.push_back(static_cast<uint8_t>(g.xOffset));
        out.push_back(static_cast<uint8_t>(g.yOffset));
        // Width and height get one byte each, so neither may exceed 255.
        out.push_back(static_cast<uint8_t>(width));
        out.push_back(static_cast<uint8_t>(g.rows.size()));
        // Rounds up to whole bytes: a width of 9 takes 2 bytes per row.
        const size_t rowBytes = (width + 7) / 8;
        for (const std::string& r : g.rows) {
            // Starts blank, so a row shorter than the width is padded with clear bits. Ink in
            // column 10 sets 0x80 >> 2 = 0x20 in byte 1.
            std::vector<uint8_t> row(rowBytes, 0);
            for (size_t c = 0; c < r.size(); ++c)
                if (r[c] == '#')
                    row[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

void SetUnifontOffset(std::vector<uint8_t>& file, char16_t code, uint32_t offset)
{
    // The entry of 'A' (65) starts at byte 260. The file must hold the whole table; then any
    // char16_t is in range, the last entry ending at byte 262143.
    const size_t at = static_cast<size_t>(code) * 4;
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(offset >> (8 * i));
}

uint32_t GetUnifontOffset(const std::vector<uint8_t>& file, char16_t code)
{
    const size_t at = static_cast<size_t>(code) * 4;
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

} // namespace kstest
