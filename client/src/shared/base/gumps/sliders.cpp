/*
 * Turns a thumb drag into a value and keeps a group of such values at a common total. The thumb
 * moves itself and passes its new x to its slider, which derives the value and reports its id to
 * the group. The group then shifts the other sliders through SetValue, which reports nothing, so
 * balancing does not call back into the group. Last, the group tells its own listener.
 */
#include "gumps/sliders.h"

#include "gumps/mouse.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>
#include <cstring>

// ---- thumb ----

CSliderThumbGump::CSliderThumbGump(CSliderGump* slider_)
    : CGump(0, 0, nullptr, nullptr, 1, GumpArtWidth(kArt), GumpArtHeight(kArt)), slider(slider_)
{
    name = "slidergump";
    artId = kArt;
    stride = width;
    Render();
}

void CSliderThumbGump::Render()
{
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "frame0"))
        DrawGump(SpanCopy, kArt, 0, 0, WindowBitmapSurface(bmp));
}

void CSliderThumbGump::OnLButtonDown(int px, int)
{
    dragging = 1;
    grabX = px;
    MouseManager::SetCapture(this);
}

void CSliderThumbGump::HandleMouseMoveCaptured(int px, int)
{
    if (!dragging || !slider)
        return;
    // px counts from the thumb's left edge, so x + px is the pointer within the slider, and taking
    // off grabX keeps the grabbed point under it: x 40, grabbed at 4, px now 10 gives 46.
    const int nx = std::clamp(x - grabX + px, 0, std::max(slider->width - 5, 0));
    y = std::clamp(y, 0, slider->height);
    if (nx != x) {
        x = nx;
        slider->OnNotify(nx);
    }
}

void CSliderThumbGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    Render();
}

// ---- slider ----

CSliderGump::CSliderGump(int x_, int y_, int id_, CSliderListener* group_)
    : CGump(x_, y_, nullptr, nullptr, 1, GumpArtWidth(213) + 3 * GumpArtWidth(214) + GumpArtWidth(215), GumpArtHeight(214)), id(id_), group(group_)
{
    name = "slidergump";
    stride = width;
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "frame0")) {
        const Surface dest = WindowBitmapSurface(bmp);
        int px = 0;
        DrawGump(SpanCopy, 213, px, 0, dest);
        px += GumpArtWidth(213);
        for (int i = 0; i < 3; ++i, px += GumpArtWidth(214))
            DrawGump(SpanCopy, 214, px, 0, dest);
        DrawGump(SpanCopy, 215, px, 0, dest);
    }
    thumb = new CSliderThumbGump(this);
    thumb->AddGump(this);
}

int CSliderGump::ThumbXFor(int v) const
{
    // A slider whose range is empty keeps its thumb at the start.
    if (maximum <= minimum)
        return 0;
    // The product is made in 64 bits so that a wide range cannot overflow it. With a range of 10
    // to 50, value 20 gives 10 * 96 / 40 = 24. The division truncates: in 0 to 100, value 1 leaves
    // the thumb at 0.
    return static_cast<int>(static_cast<int64_t>(v - minimum) * kTravel / (maximum - minimum));
}

void CSliderGump::SetRange(int minimum_, int maximum_)
{
    minimum = minimum_;
    // A maximum below the minimum is raised to it, since the clamp in SetValue needs ordered
    // limits.
    maximum = std::max(minimum_, maximum_);
    SetValue(value);
}

void CSliderGump::SetValue(int v)
{
    value = std::clamp(v, minimum, maximum);
    if (thumb)
        thumb->x = ThumbXFor(value);
}

void CSliderGump::OnNotify(int thumbX)
{
    // The thumb stays where the drag put it. Its limit comes from the slider's width, not from
    // kTravel, so the clamp catches an x past 96.
    value = std::clamp(minimum + static_cast<int>(static_cast<int64_t>(thumbX) * (maximum - minimum) / kTravel),
                       minimum, maximum);
    if (group)
        group->OnNotify(id);
}

bool CSliderGump::HitTest(int px, int py)
{
    if (!visible || px < 0 || py < 0 || px >= width || py >= height)
        return false;
    return CGump::HitTest(px, py);
}

// ---- group ----

CSliderGroup::CSliderGroup(int total_, int minimumTotal_, int notifyCode_, CSliderListener* listener_)
    : total(total_), minimumTotal(minimumTotal_), notifyCode(notifyCode_), listener(listener_)
{
}

int CSliderGroup::Sum() const
{
    int sum = 0;
    for (const CSliderGump* s : sliders)
        sum += s->value;
    return sum;
}

void CSliderGroup::OnNotify(int id)
{
    CSliderGump* moved = nullptr;
    std::vector<CSliderGump*> others;
    for (CSliderGump* s : sliders) {
        // The first slider with the id is the moved one; a later one with the same id is treated
        // as another member.
        if (!moved && s->id == id)
            moved = s;
        else
            others.push_back(s);
    }
    // The group balances two other members; with fewer the missing one takes no share.
    if (moved && !others.empty()) {
        CSliderGump* a = others[0];
        CSliderGump* b = others.size() > 1 ? others[1] : nullptr;
        // These limits serve for b too, so the balancing relies on both having the same range.
        const int lo = a->minimum, hi = a->maximum;
        for (int pass = 0; pass < 2; ++pass) {
            const int excess = Sum() - total;
            if (excess == 0)
                continue;
            // A positive excess is taken off the others, a negative one added. What one cannot
            // take goes to the other: with limits 10 to 50, a 12, b 33 and excess 10, the shares
            // start at 5 and 5; a would fall to 7, so 3 pass to b and the shares become 2 and 8,
            // giving 10 and 25.
            int aShare = b ? excess / 2 : excess;
            int bShare = excess - aShare;
            auto below = [&](CSliderGump* s, int share) { return s ? std::max(lo - (s->value - share), 0) : 0; };
            auto above = [&](CSliderGump* s, int share) { return s ? std::max((s->value - share) - hi, 0) : 0; };
            if (int d = below(a, aShare)) {
                aShare -= d;
                bShare += d;
            }
            if (int d = below(b, bShare)) {
                bShare -= d;
                aShare += d;
            }
            if (int d = above(a, aShare)) {
                aShare += d;
                bShare -= d;
            }
            if (int d = above(b, bShare)) {
                bShare += d;
                aShare -= d;
            }
            a->SetValue(std::clamp(a->value - aShare, lo, hi));
            if (b)
                b->SetValue(std::clamp(b->value - bShare, lo, hi));
        }
        // A total the others cannot reach stays short; the top-up goes only
        // to a member with room for the whole shortfall.
        const int shortfall = minimumTotal - Sum();
        if (shortfall > 0)
            for (CSliderGump* s : others)
                if (s->maximum - s->value >= shortfall) {
                    s->SetValue(s->value + shortfall);
                    break;
                }
    }
    // Reached for an unknown id as well: no value changes then, but the listener is still told.
    lastId = id;
    if (listener)
        listener->OnNotify(notifyCode);
}
