/*
 * Draws a sign once, in its constructor: the gump art first, then up to two texts clipped to the
 * art's text area. A map shared by the signs leads from an object to the first sign made for it;
 * the constructor fills it, OpenFor reads it and the destructor removes the entry.
 */
#include "gumps/sign.h"

#include "gumps/gumpmgr.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The sign each object shows, by the object it was opened for (a key only).
std::unordered_map<const CObj*, GumpRef<CSignGump>>& SignsByOwner()
{
    static std::unordered_map<const CObj*, GumpRef<CSignGump>> signs;
    return signs;
}

} // namespace

CSignGump* CSignGump::OpenFor(const CObj* signOwner)
{
    if (!signOwner)
        return nullptr;
    const auto at = SignsByOwner().find(signOwner);
    CSignGump* sign = at == SignsByOwner().end() ? nullptr : at->second.Get();
    // The key is just an address, which a new object may reuse, so the sign's own owner must still
    // match.
    return sign && sign->owner == signOwner ? sign : nullptr;
}

CSignGump::CSignGump(int x_, int y_, int gumpArt, const char* text, CObj* signOwner, const char* secondText)
    : CGump(x_, y_, nullptr, signOwner, 1, 0, 0)
{
    name = "sign gump";
    if (signOwner && !OpenFor(signOwner)) {
        // A sign whose owner went (its memory now another object's) gives way.
        SignsByOwner()[signOwner] = GumpRef<CSignGump>(this);
        indexedAs = signOwner;
    }
    GetGumpSize(gumpArt, &width, &height);
    stride = width;
    WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "sign frame0 pBMP");
    if (!bmp)
        return;
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopy, gumpArt, 0, 0, dest);
    Rect area;
    CGumpManager::ContainerItemArea(gumpArt, &area);
    area.right = std::min(area.right, width);
    area.bottom = std::min(area.bottom, height);
    if (text && !area.empty())
        FontManager::DrawstringBuf(area.left, area.top, 1, 902, text, area.right - area.left + 1, dest, area, 0, 0,
                                   false);
    if (secondText && *secondText && !area.empty()) {
        int w = 0, h = 0, b = 0;
        // Measured at the width it was drawn with, the first text's height is where the second
        // starts; without a first text h stays 0.
        if (text && *text)
            FontManager::CalcInfoWrap(1, text, area.right - area.left + 1, &w, &h, &b, 0);
        FontManager::DrawstringBuf(area.left, area.top + h, 1, 902, secondText, area.right - area.left + 1, dest, area,
                                   0, 0, false);
    }
}

CSignGump::~CSignGump()
{
    // Another sign may have taken over the entry, so it goes only while it still leads here. An
    // unindexed sign looks up null, which is never a key.
    if (const auto at = SignsByOwner().find(indexedAs); at != SignsByOwner().end() && at->second.Get() == this)
        SignsByOwner().erase(at);
}
