/*
 * Builds animation entries in memory for tests. A picture of palette indices is cut into runs by
 * AnimFrameFromPixels, AnimEntry puts such frames behind a palette and an offset table, and
 * SetBlockBody stores one finished entry under many indices of an IndexedFiles. Numbers are
 * written low byte first.
 */
#include "support/anim_writer.h"

#include "render/mobdraw.h"

namespace kstest {

std::vector<uint8_t> AnimEntry(const std::vector<uint16_t>& palette,
                               const std::vector<std::optional<AnimFrameSpec>>& frames)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 256; ++i)
        PutU16(out, i < static_cast<int>(palette.size()) ? palette[i] : 0);
    PutU32(out, static_cast<uint32_t>(frames.size()));
    const size_t table = out.size();
    out.resize(out.size() + 4 * frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        uint32_t offset = 0;
        if (frames[k]) {
            // Offsets count from the end of the 512-byte palette. With two frames the count and
            // table take 4 + 8 bytes, so the first frame is at 12.
            offset = static_cast<uint32_t>(out.size() - 512);
            const AnimFrameSpec& f = *frames[k];
            PutU16(out, f.centreX);
            PutU16(out, static_cast<uint16_t>(f.centreY));
            PutU16(out, static_cast<uint16_t>(f.width));
            PutU16(out, static_cast<uint16_t>(f.height));
            for (const AnimRun& r : f.runs) {
                // Packs dx and dy into 10 bits each and the length into 12. The masks keep the low
                // bits of negative offsets: -2 becomes 0x3FE.
                const uint32_t h = ((static_cast<uint32_t>(r.dx) & 0x3FF) << 22) |
                                   ((static_cast<uint32_t>(r.dy) & 0x3FF) << 12) |
                                   (static_cast<uint32_t>(r.indices.size()) & 0xFFF);
                PutU32(out, h);
                out.insert(out.end(), r.indices.begin(), r.indices.end());
            }
            // Stands where the next run header would be and ends the frame.
            PutU32(out, 0x7fff7fff);
        }
        for (int b = 0; b < 4; ++b)
            out[table + 4 * k + b] = static_cast<uint8_t>(offset >> (8 * b));
    }
    return out;
}

AnimFrameSpec AnimFrameFromPixels(int width, int height, int centreX, const std::vector<uint8_t>& pixels)
{
    AnimFrameSpec f;
    f.centreX = static_cast<uint16_t>(centreX);
    f.centreY = 0;
    f.width = static_cast<int16_t>(width);
    f.height = static_cast<int16_t>(height);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            if (!pixels[y * width + x]) {
                ++x;
                continue;
            }
            // Rows count up from the bottom edge: a picture 20 high with centreX 2 starts at dx
            // -2, dy -20, and its last row has dy -1.
            AnimRun r{x - centreX, y - height, {}};
            while (x < width && pixels[y * width + x])
                r.indices.push_back(pixels[y * width + x++]);
            f.runs.push_back(std::move(r));
        }
    }
    return f;
}

std::vector<uint16_t> IdentityPalette()
{
    std::vector<uint16_t> p(256);
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<uint16_t>(i);
    return p;
}

void SetBlockBody(IndexedFiles& anim, int body)
{
    std::vector<uint16_t> palette(256, 0);
    palette[1] = 0x7C00;
    const AnimFrameSpec block = AnimFrameFromPixels(4, 20, 2, std::vector<uint8_t>(80, 1));
    const std::vector<uint8_t> entry = AnimEntry(palette, std::vector<std::optional<AnimFrameSpec>>(10, block));
    for (int action = 0; action < 35; ++action)
        for (int facing = 0; facing < 5; ++facing)
            anim.set(AnimIndex(body, action, facing, nullptr), entry);
}

} // namespace kstest
