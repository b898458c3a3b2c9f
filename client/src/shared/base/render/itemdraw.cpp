/*
 * Works out the screen box of items and draws their art. ComputeBounds sizes the box from the
 * image ItemArtImage picks, and drawItem subtracts the view offset from that box, so the bounds
 * must be current before DrawClip runs. drawItem turns tiledata flags, hue, ghost state and
 * highlighting into mode bits, gets a span routine from ChooseItemSpan and passes it to the
 * circle, clipped or plain blitter. spanHue and spanCensorColor are globals that have to be set
 * before the blit.
 */
#include "render/itemdraw.h"

#include "render/drawmgr.h"
#include "core/huenumber.h"
#include "render/land.h"
#include "core/app.h"
#include "core/config.h"
#include "world/objects.h"
#include "world/tiledata.h"

const CDrawItem* (*DrawSeams::highlighted)() = nullptr;
bool (*DrawSeams::circleCovers)(const CDrawItem*) = nullptr;
void (*DrawSeams::circleBlit)(RowCopyFn, const SkipArtImage*, const Rect&, int, int) = nullptr;

void DrawSeams::reset()
{
    highlighted = nullptr;
    circleCovers = nullptr;
    circleBlit = nullptr;
}

namespace {

using namespace ItemDrawFlag;

bool isHighlighted(const CDrawItem* item) { return DrawSeams::highlighted && DrawSeams::highlighted() == item; }

// Draws an object's item art; extraFlags are or-ed into its tiledata flags.
void drawItem(CObj& o, const Rect* clip, uint32_t extraFlags)
{
    if (!clip || o.artId == 1 || (o.artId >= 8600 && o.artId <= 8610))
        return;
    const bool hiddenItem = o.IsDynamic() && (static_cast<const CDynamicObj&>(o).statusFlags & 0x80);
    const bool grey = hiddenItem || PlayerIsGhost();
    const uint32_t flags = TileData::Item(o.artId + o.artOffset).flags | extraFlags;
    if (flags & NeverDrawn)
        return;
    const int x = o.box.left - DrawManager::viewOffsetX, y = o.box.top - DrawManager::viewOffsetY;
    const SkipArtImage image = ItemArtImage(o);
    // An object without an image is shown as land tile 0, whatever its hue.
    if (!image) {
        if (grey)
            DrawLandTileGrey(0, x, y, *clip);
        else
            DrawLandTile(0, x, y, *clip);
        return;
    }
    if (o.hue > 60000)
        return;
    const bool pile = o.IsDrawnAsPile();
    const Rect view = o.ViewBox();
    // A pile counts as clipped even when wholly in view, because the plain branch draws one copy
    // and a pile needs a second, 5 pixels right and down.
    const bool clipped = clip->left > view.left || clip->right < view.right || clip->top > view.top ||
                         clip->bottom < view.bottom || pile;
    const uint16_t hue = grey ? kGreyHue : o.hue;
    const bool lit = o.IsDynamic() && isHighlighted(&o);
    spanHue = lit ? kHighlightSpanHue : hues::EntryOf(hue);
    // Grey drops the translucent, foliage and partial-hue bits; as kGreyHue is not 0, the mode is
    // then Hued alone, which selects SpanHue.
    uint32_t mode = grey ? 0 : (flags & (Translucent | Foliage | PartialHue));
    if (hue != 0 || lit)
        mode |= Hued;
    const bool blood = CApp::censorBlood && o.IsBloodArt();
    // A highlighted blood item of hue 0 still gets the censor routine, since that test looks at
    // hue and not at the Hued bit.
    const RowCopyFn fn = ChooseItemSpan(mode, hue, blood);
    if (blood && hue == 0)
        spanCensorColor = static_cast<uint16_t>(configSettings().censoredBloodColor);
    if (configSettings().useCircleTrans && fn != SpanBlend25 && DrawSeams::circleCovers && DrawSeams::circleBlit &&
        DrawSeams::circleCovers(&o)) {
        DrawSeams::circleBlit(fn, &image, *clip, x, y);
        if (pile)
            DrawSeams::circleBlit(fn, &image, *clip, x + 5, y + 5);
    } else if (clipped) {
        SkipBlitClipped(fn, &image, *clip, x, y);
        if (pile)
            SkipBlitClipped(fn, &image, *clip, x + 5, y + 5);
    } else {
        SkipBlit(fn, &image, x, y);
    }
}

} // namespace

bool PlayerIsGhost() { return CApp::pPlayer && CApp::pPlayer->IsGhost(); }

SkipArtImage ItemArtImage(const CObj& o)
{
    if (CApp::censorFlesh && o.IsFleshArt())
        return GetArt(kFirstItemArt + kCensoredFleshArt);
    const int id = o.GetArtImageId();
    return id < 0 ? SkipArtImage() : SkipArtImage(GetArt(id));
}

RowCopyFn ChooseItemSpan(uint32_t mode, uint16_t hue, bool bloodArt)
{
    if (hue == 0 && bloodArt)
        return SpanCensorBlood;
    const bool t = mode & Translucent, h = mode & Hued, f = mode & Foliage, p = mode & PartialHue;
    // Foliage matters only together with Translucent: 0x20008 gives SpanBlend25, while 0x20000
    // alone gives SpanCopy.
    if (!t) {
        if (!h)
            return SpanCopy;
        return p ? SpanHuePartial : SpanHue;
    }
    if (!h)
        return f ? SpanBlend25 : SpanBlend75;
    if (f)
        return SpanCopy;
    return p ? SpanHuePartialBlend75 : SpanHueBlend75;
}

void CObj::ComputeBounds()
{
    const SkipArtImage image = ItemArtImage(*this);
    if (image) {
        const int p = IsDrawnAsPile() ? 1 : 0;
        // With depthKey 10, z 5 and an image 30 high, bottom is 220 - 20 + 43 = 243 and top is
        // 213. A pile adds 5 to both sizes for its second copy, so its top is 208.
        box.bottom = depthKey * 22 - z * 4 + 43;
        box.top = box.bottom - image.height - 5 * p;
        const int w = image.width + 5 * p;
        box.left = columnKey * 22 - w / 2;
        box.right = box.left + w;
    } else {
        box.top = depthKey * 22 - z * 4;
        box.bottom = box.top + 44;
        box.left = columnKey * 22;
        box.right = box.left + 44;
    }
}

void CObj::DrawClip(const Rect* clip) { drawItem(*this, clip, 0); }

void CPreviewObj::DrawClip(const Rect* clip) { drawItem(*this, clip, Translucent); }
