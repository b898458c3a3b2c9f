// Feeds arbitrary bytes to the animation frame decoder as an animation entry,
// then draws, shadows and hit-tests what it accepts in plain and ring targets.
#include "fuzz_input.h"
#include "report/report.h"
#include "render/animframes.h"
#include "render/drawmgr.h"
#include "render/rle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 48, kH = 40;

using ksfuzz::take;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::SilenceListener();
    const uint8_t* p = data;
    size_t n = size;
    const int mode = take(p, n) & 7;
    const int frame = take(p, n) & 15;
    const int x = take(p, n), y = take(p, n);
    const uint16_t hue = static_cast<uint16_t>((take(p, n) << 8) | (take(p, n) & 0xFF));
    Rect clip{take(p, n), take(p, n), 0, 0};
    clip.right = clip.left + (take(p, n) & 63);
    clip.bottom = clip.top + (take(p, n) & 63);
    const int ringStart = take(p, n) * 37;

    // The entry in its own allocation, so reads past it are caught; odd
    // modes place it at an odd address.
    std::vector<uint8_t> buf(n + 1);
    if (n)
        std::memcpy(buf.data() + (mode & 1), p, n);
    const uint8_t* entry = buf.data() + (mode & 1);
    const int len = static_cast<int>(n);

    std::vector<uint16_t> pixels(kW * kH, 0x1234);
    const Surface target = (mode & 2) ? Surface::Ring(pixels.data(), kW, kH, ringStart)
                                      : Surface::Plain(pixels.data(), kW, kH);
    SetDrawTarget(target);
    DrawManager::viewOffsetX = 0;
    DrawManager::viewOffsetY = 0;
    (void)AnimFrameCount(entry, len);
    const AnimFrame f = DecodeAnimFrame(entry, len, frame);
    const bool mirror = (mode & 4) != 0;
    DrawAnimFrame(mirror, hue, x, y, clip, f);
    DrawAnimFrame(!mirror, hue, x, y, target.bounds(), f);
    DrawAnimFrameShadow(mirror, x, y, target.bounds(), f);
    const Rect box = AnimFrameBox(f, mirror, x, y);
    for (int py = box.top - 1; py <= box.bottom && py < box.top + 70; ++py)
        for (int px = box.left - 1; px <= box.right && px < box.left + 70; px += 3)
            (void)HitTestAnimFrame(px, py, mirror, x, y, f);
    SetDrawTarget(Surface{});
    ResetAnimFaultReports();
    return 0;
}
