/*
 * Packs rows of colour runs into one record: a table with an offset for each row, then the runs,
 * each with its count in the high 16 bits and its colour in the low. GumpArtFromPixels finds the
 * runs of a picture and passes them to GumpArtRecord.
 */
#include "support/gumpart_writer.h"

#include "support/art_writer.h"

#include <stdexcept>

namespace kstest {

std::vector<uint8_t> GumpArtRecord(const std::vector<std::vector<GumpRun>>& rows)
{
    std::vector<uint8_t> runs;
    std::vector<uint32_t> offsets;
    const uint32_t table = static_cast<uint32_t>(rows.size());
    for (const auto& row : rows) {
        // Offsets count 4-byte units from the record's start, table included: with 2 rows and 3
        // runs in the first, they are 2 and 5.
        offsets.push_back(table + static_cast<uint32_t>(runs.size() / 4));
        for (const GumpRun& r : row)
            PutU32(runs, static_cast<uint32_t>(r.count) << 16 | r.colour);
    }
    std::vector<uint8_t> out;
    for (uint32_t o : offsets)
        PutU32(out, o);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

std::vector<uint8_t> GumpArtFromPixels(int width, int height, const std::vector<uint16_t>& pixels)
{
    if (pixels.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("GumpArtFromPixels: width x height pixels");
    std::vector<std::vector<GumpRun>> rows(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            uint16_t c = pixels[y * width + x];
            int n = 0;
            // The cap keeps n within the 16-bit count; a longer stretch goes on as another run.
            while (x < width && pixels[y * width + x] == c && n < 0xFFFF) {
                ++x;
                ++n;
            }
            rows[y].push_back({c, static_cast<uint16_t>(n)});
        }
    }
    return GumpArtRecord(rows);
}

} // namespace kstest
