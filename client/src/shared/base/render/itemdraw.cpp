#include "render/itemdraw.h"

#include "render/drawmgr.h"
#include "render/land.h"
#include "render/rle.h"
#include "world/objects.h"
#include "world/tiledata.h"

namespace {
constexpr uint32_t kTranslucent = 0x8;
constexpr uint32_t kNeverDrawn = 0x10000;
} // namespace

void CObj::ComputeBounds()
{
    SkipArtImage image = GetArt(kFirstItemArt + artId);
    if (image) {
        box.bottom = depthKey * 22 - z * 4 + 43;
        box.top = box.bottom - image.height;
        box.left = columnKey * 22 - image.width / 2;
        box.right = box.left + image.width;
    } else {
        box.top = depthKey * 22 - z * 4;
        box.bottom = box.top + 44;
        box.left = columnKey * 22;
        box.right = box.left + 44;
    }
}

void CObj::DrawClip(const Rect* clip)
{
    if (!clip || artId == 1 || (artId >= 8600 && artId <= 8610))
        return;
    const uint32_t flags = TileData::Item(artId + artOffset).flags;
    if (flags & kNeverDrawn)
        return;
    const int x = box.left - DrawManager::viewOffsetX, y = box.top - DrawManager::viewOffsetY;
    SkipArtImage image = GetArt(kFirstItemArt + artId);
    if (!image) {
        DrawLandTile(0, x, y, *clip);
        return;
    }
    if (hue > 60000)
        return;
    RowCopyFn fn = SpanCopyTransparent;
    if (hue != 0) {
        spanHue = hue - 1;
        fn = (flags & kTranslucent) ? SpanHueBlend75Transparent : SpanHueTransparent;
    } else if (flags & kTranslucent) {
        fn = SpanBlend75Transparent;
    }
    SkipBlitClipped(fn, &image, *clip, x, y);
}
