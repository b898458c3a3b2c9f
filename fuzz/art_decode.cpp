// Feeds arbitrary bytes to the item-art and gump-art decoders: blits into
// plain and ring targets through several span routines, and pixel probes.
#include "fuzz_input.h"
#include "report/report.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 48, kH = 32;

using ksfuzz::take;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::SilenceListener();
    const uint8_t* p = data;
    size_t n = size;
    // Bit 0 shifts the record by a byte; bit 1 picks decoder and target together: 0 and 1 draw
    // skip art to the plain surface, 2 and 3 gump art to the ring.
    const int mode = take(p, n) & 3;
    const int x = take(p, n), y = take(p, n);
    Rect clip{take(p, n), take(p, n), 0, 0};
    // The masks keep each side at 0 to 63, so the clip can be empty or overhang the 48 by 32
    // target, but not inverted.
    clip.right = clip.left + (take(p, n) & 63);
    clip.bottom = clip.top + (take(p, n) & 63);
    const int ringStart = take(p, n) * 37;
    int32_t extra = 0;
    // High byte first: 00 30 00 20 gives 0x00300020. Shifting as unsigned avoids signed overflow.
    for (int i = 0; i < 4; ++i)
        extra = static_cast<int32_t>(static_cast<uint32_t>(extra) << 8 | static_cast<uint8_t>(take(p, n)));

    // The record in its own allocation, so reads past it are caught; odd
    // modes place it at an odd address.
    std::vector<uint8_t> buf(n + 1);
    if (n)
        std::memcpy(buf.data() + (mode & 1), p, n);
    const uint8_t* rec = buf.data() + (mode & 1);
    const int len = static_cast<int>(n);

    std::vector<uint16_t> pixels(kW * kH, 0x1234);
    Surface plain = Surface::Plain(pixels.data(), kW, kH);
    Surface ring = Surface::Ring(pixels.data(), kW, kH, ringStart);
    const Surface& target = (mode & 2) ? ring : plain;

    if (mode < 2) {
        SkipArtImage img = SkipArtImage::FromBytes(rec, len);
        SetDrawTarget(target);
        SkipBlit(SpanCopyTransparent, &img, x, y);
        SkipBlitClipped(SpanBlend75, &img, clip, x, y);
        spanHue = x * 100;
        SkipBlitClipped(SpanHuePartial, &img, clip, -x, -y);
        // Probes start one pixel outside the image and may reach its width and height; the cap of
        // 70 bounds the time whatever size the record claims.
        for (int py = -1; py <= img.height && py < 70; ++py)
            for (int px = -1; px <= img.width && px < 70; px += 3)
                (void)GetSkipPixel(&img, px, py);
        // The draw target is kept beyond this call, but pixels is freed on return; DrawGump takes
        // its target as an argument instead.
        SetDrawTarget(Surface{});
    } else {
        GumpArtImage img = GumpArtImage::FromRecord(rec, len, extra);
        DrawGump(SpanCopy, img, x, y, target);
        DrawGumpClipped(SpanCopyTransparent, img, clip, x, y, target);
        for (int py = -1; py <= img.height && py < 70; ++py)
            for (int px = -1; px <= img.width && px < 70; px += 3)
                (void)GetGumpPixel(img, px, py);
    }
    ResetArtFaultReports();
    return 0;
}
