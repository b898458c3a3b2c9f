/*
 * Fills a square of texels, row by row, with the values a callback returns, and stores the bytes
 * under an id with the size flag as the extra value.
 */
#include "support/texmap_writer.h"

namespace kstest {

std::vector<uint8_t> TextureRecord(int sizeFlag, const std::function<uint16_t(int u, int v)>& fn)
{
    const int side = 64 << sizeFlag;
    std::vector<uint8_t> out;
    // Two bytes per texel: flag 1 gives 128 x 128 x 2 = 32768 bytes.
    out.reserve(static_cast<size_t>(side) * side * 2);
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u)
            PutU16(out, fn(u, v));
    return out;
}

void AddTexture(IndexedFiles& files, int id, int sizeFlag, const std::function<uint16_t(int u, int v)>& fn)
{
    files.set(id, TextureRecord(sizeFlag, fn), sizeFlag);
}

} // namespace kstest
