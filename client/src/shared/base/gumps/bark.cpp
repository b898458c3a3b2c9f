/*
 * Shows speech and system lines as bubbles that stand over their speaker, or near the bottom of
 * the game area when there is none. A constructor measures its text and calls Place, which links
 * the bubble into its stack, pushes the older ones up and sets its lifetime; the text is painted
 * into the frame later, at the first Draw or HitTest. Stacks run newest first, and the placing,
 * trimming and fitting code depends on that order. Deleting a bubble unlinks it and lays out the
 * rest again unless g_trimming is set. CUnicodeBarkGump replaces the measuring and drawing, and
 * clicks lead to targeting, object use or translation.
 */
#include "gumps/bark.h"

#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "core/translate.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/display.h"
#include "core/language.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/seated.h"
#include "render/unifont.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Set while a stack is trimmed or deleted whole: a bubble deleted then does
// not re-lay out the rest of its stack.
bool g_trimming = false;

// Restores the earlier value rather than false, so an inner scope does not switch the new layout
// back on while an outer one still deletes.
struct TrimScope {
    bool saved = g_trimming;
    TrimScope() { g_trimming = true; }
    ~TrimScope() { g_trimming = saved; }
};

int GameWidth() { return GraphicManager::getGameplayWindowPixelWidth(); }
int GameHeight() { return GraphicManager::getGameplayWindowPixelHeight(); }

// The item lies inside a container (not worn): its bubble goes over the
// container's window.
CContainerObj* HoldingContainer(CObj* obj)
{
    if (!obj || !obj->IsDynamic() || obj->IsMobile())
        return nullptr;
    auto* d = static_cast<CDynamicObj*>(obj);
    if (!d->owner || d->IsEquipped())
        return nullptr;
    return d->owner;
}

template <class Char> bool IsControl(Char c)
{
    // Made unsigned first: a signed char such as 0xE9 would otherwise be negative and count as
    // below 0x20. The range 0x80 to 0x9F is dropped for wide characters only; in one-byte text
    // those values are kept.
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return u < 0x20 || u == 0x7F || (sizeof(Char) > 1 && u >= 0x80 && u < 0xA0);
}

template <class Char> std::basic_string<Char> Clean(const Char* text)
{
    std::basic_string<Char> out;
    if (!text)
        return out;
    // The limit counts characters kept, not characters read. Tabs and line breaks become spaces
    // and other control characters vanish, so "a", tab, "b", 0x01, "c" gives "a bc".
    for (const Char* p = text; *p && out.size() < static_cast<size_t>(CBarkGump::kMaxTextLength); ++p) {
        if (*p == '\t' || *p == '\n' || *p == '\r')
            out.push_back(' ');
        else if (!IsControl(*p))
            out.push_back(*p);
    }
    return out;
}

// A mobile's bubbles stand over its figure as drawn: a seated one sits
// lower than its box says.
int HeightOffset(CObj* speaker)
{
    return speaker && speaker->IsMobile() ? SeatedHeightOffset(static_cast<CMobile*>(speaker)) : 0;
}

uint16_t RampColour(uint16_t hue)
{
    // A hue without a ramp falls back to 0x7FFF, white in 15-bit colour.
    const uint16_t* ramp = HueManager::RampIfHued(hue);
    return ramp ? ramp[30] : 0x7FFF;
}

} // namespace

std::string BubbleText(const char* text) { return Clean(text); }
std::u16string BubbleText(const char16_t* text) { return Clean(text); }

// ---------------------------------------------------------------- stacks

namespace {
// The speakers with a bubble, kept as their stacks fill and empty.
std::vector<CObj*> g_speakers;
} // namespace

const std::vector<CObj*>& CBarkGump::Speakers() { return g_speakers; }

// A null speaker stands for system lines, which share CGumpManager::barkList as their stack.
std::vector<CBarkGump*>& CBarkGump::StackOf(CObj* speaker)
{
    return speaker ? speaker->BubbleStack() : CGumpManager::barkList;
}

void CBarkGump::DeleteStack(CObj* speaker)
{
    TrimScope trim;
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    while (!stack.empty())
        delete stack.back(); // unlinks itself
}

void CBarkGump::DeleteUnkept(CObj* speaker)
{
    TrimScope trim;
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    // Walks from the oldest down so that an erased entry does not shift those still to visit; the
    // size test covers a delete that removes more than one.
    for (size_t i = stack.size(); i-- > 0;)
        if (i < stack.size() && !stack[i]->GetKeepFlag())
            delete stack[i];
}

// Brings the stack down to two bubbles by deleting the oldest one without the keep flag each time.
// With three bubbles of which the oldest is kept, the middle one goes. If all that remain are
// kept, the stack stays longer.
void CBarkGump::TrimStack(CObj* speaker)
{
    TrimScope trim;
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    while (stack.size() >= 3) {
        auto it = std::find_if(stack.rbegin(), stack.rend(), [](CBarkGump* b) { return !b->GetKeepFlag(); });
        if (it == stack.rend())
            return;
        delete *it; // unlinks itself
    }
}

void CBarkGump::FollowStack(CObj* speaker)
{
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    for (CBarkGump* b : stack)
        b->FollowOwner();
    // Fitting comes after all bubbles have followed, because it compares the desiredY values that
    // FollowOwner has just moved.
    FitStack(speaker);
}

void CBarkGump::FitStack(CObj* speaker)
{
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    auto it = std::find_if(stack.begin(), stack.end(), [](CBarkGump* b) { return !b->centred; });
    if (it != stack.end())
        FitStack(*it);
}

// ---------------------------------------------------------------- construction

CBarkGump::CBarkGump(CObj* speaker_, uint16_t hue_, int font_, CGump* attached)
    : CGump(0, 0, nullptr, nullptr, 1, 0, 0), speaker(speaker_), hue(hue_), font(font_)
{
    // Nothing is measured or placed here: Place needs the text's size, which ShowText and the
    // Unicode constructor each work out in their own way.
    name = "bark gump";
    attachedGump = attached;
    nameLabel = TextManager::lineKind == TextManager::kNameLabelLine;
}

CBarkGump::CBarkGump(CObj* speaker_, const char* text_, uint16_t hue_, int font_, CGump* attached, int keep_)
    : CBarkGump(speaker_, hue_, font_, attached)
{
    keep = keep_;
    ShowText(text_);
}

CBarkGump::CBarkGump(const char* text_, uint16_t hue_, int font_, int centreX, int centreY)
    : CBarkGump(nullptr, hue_, font_, nullptr)
{
    // The centre and its flag must be set before ShowText, since Place reads them to choose the
    // position and to leave the bubble out of the column.
    centred = true;
    anchorX = centreX;
    anchorY = centreY;
    ShowText(text_);
}

void CBarkGump::ShowText(const char* text_)
{
    text = BubbleText(text_);
    // Kept with the bubble because SingleClick passes it on as the language of the text to
    // translate.
    std::memcpy(language, CApp::languageCode, 3);
    TextManager::AddBubbleText(text.c_str(), hue);

    int w = 0, h = 0, base = 0;
    FontManager::CalcInfoWrap(font, text.empty() ? " " : text.c_str(),
                              speaker ? kSpeakerWidthLimit : kSystemWidthLimit, &w, &h, &base, 0);
    // The line count assumes 15 pixels a line, so a text 45 high counts 3 lines; 45 is also how
    // far a system line's lower edge stays above the bottom.
    Place(w, h, h / 15, 45);
    textPending = true;
}

// Finds the point the bubble stands on and stores it in anchorX and anchorY as well. Needs a
// speaker. False means that the speaker lies in a container whose window is not live.
bool CBarkGump::Anchor(int* px, int* py)
{
    if (CContainerObj* box = HoldingContainer(speaker)) {
        CGump* window = box->containerWindow;
        if (!CGumpManager::IsLive(window))
            return false;
        int sx = 0, sy = 0;
        window->GumpToScreenCoords(&sx, &sy);
        // From here on the position is in screen coordinates, and Place takes its limits from the
        // screen instead of the game area.
        inContainer = true;
        anchorX = *px = sx + window->dragAnchorX;
        anchorY = *py = sy + window->dragAnchorY;
        return true;
    }
    const Rect& b = speaker->box;
    anchorX = *px = (b.left + b.right) / 2 - DrawManager::viewOffsetX;
    anchorY = *py = b.top - DrawManager::viewOffsetY + 4 + HeightOffset(speaker);
    // An item's name label starts at the view's drag anchor, but anchorX and anchorY keep the
    // point from the item's box. FollowOwner adds differences from those, so the label still moves
    // along with the item.
    if (nameLabel && !speaker->IsMobile() && !speaker->IsCorpse() && GraphicManager::pMapGump &&
        CGumpManager::IsLive(GraphicManager::pMapGump)) {
        *px = GraphicManager::pMapGump->dragAnchorX;
        *py = GraphicManager::pMapGump->dragAnchorY;
    }
    return true;
}

// Links the bubble into its stack, positions it and those above it, sets its lifetime and adds it
// to the gump list. The text itself is not drawn here.
void CBarkGump::Place(int textWidth, int textHeight, int lines, int systemDrop)
{
    int px = 0, py = 0;
    if (speaker) {
        if (!Anchor(&px, &py)) {
            // The container is closed: the line is in the journal, no bubble
            // shows. Outside the speaker's stack the bubble keeps no speaker
            // (the speaker's release deletes only its stack).
            speaker = nullptr;
            visible = 0;
            startTick = os::GetTickCount();
            AddGump(nullptr);
            return;
        }
    } else {
        // With a screen 600 high, a game area of 480 and a drop of 45, the line's lower edge is at
        // 435. px stays 0, so system lines start at the left side.
        py = std::min(CApp::screenHeight, GameHeight()) - systemDrop;
    }
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    // Tested before the insertion, so a speaker enters g_speakers once, with its first bubble; the
    // destructor takes it out with the last.
    if (speaker && stack.empty())
        g_speakers.push_back(speaker);
    stack.insert(stack.begin(), this);

    width = stride = std::max(textWidth, 1);
    height = std::max(textHeight, 1);
    const int right = inContainer ? CApp::screenWidth - 1 : GameWidth() - 1;
    const int bottom = inContainer ? CApp::screenHeight - 1 : GameHeight() - 1;
    if (centred) {
        x = desiredX = anchorX - width / 2;
        y = desiredY = anchorY - height / 2;
    } else {
        if (speaker)
            px -= width / 2;
        // desiredX and desiredY keep the place before clamping, x and y the place shown. Keeping
        // both lets a bubble held at the edge return when its speaker moves back. The outer max
        // wins, so a bubble wider than the area starts at 0.
        desiredX = px;
        x = std::max(0, std::min(px, right - width));
        desiredY = py - height;
        y = anchorY > bottom && speaker ? bottom - height : desiredY;
        y = std::max(0, y);
    }
    AllocFrame(0, width, height, "framedata for CBarkGump");

    if (!centred) {
        // Index 0 is this bubble. Each older one rises by the new height: 200 becomes 185 for a
        // bubble 15 high. desiredY may fall below 0 while y stops there, and FitStack uses that to
        // see that the column has hit the top.
        for (size_t i = 1; i < stack.size(); ++i) {
            CBarkGump* o = stack[i];
            if (o->centred)
                continue;
            o->desiredY -= height;
            o->y = std::min(std::max(o->desiredY, 0), bottom + 1 - o->height);
        }
        FitStack(this);
    }

    startTick = os::GetTickCount();
    // A bubble too small for a 15-pixel line still counts one line.
    const uint64_t base = 40ull * static_cast<uint64_t>(std::max(configSettings().barkTimeModifier, 0));
    // With a modifier of 100 the base is 4000; three lines give 12000 when scaleBarkTimes is set,
    // else 4000. The product is formed in 64 bits and capped, so a large setting cannot wrap to a
    // short life.
    const uint64_t total = configSettings().scaleBarkTimes ? base * static_cast<uint64_t>(std::max(lines, 1)) : base;
    lifetime = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    AddGump(nullptr);
    // The older bubbles may have moved, so the whole stack is marked for drawing.
    for (CBarkGump* b : stack) {
        Rect r = b->ScreenBox();
        r = {r.left - CApp::gameAreaX, r.top - CApp::gameAreaY, r.right - CApp::gameAreaX, r.bottom - CApp::gameAreaY};
        DirtyRect(&r);
    }
}

CBarkGump::~CBarkGump()
{
    Rect r = ScreenBox();
    r = {r.left - CApp::gameAreaX, r.top - CApp::gameAreaY, r.right - CApp::gameAreaX, r.bottom - CApp::gameAreaY};
    if (visible)
        DirtyRect(&r);
    std::vector<CBarkGump*>& stack = StackOf(speaker);
    auto it = std::find(stack.begin(), stack.end(), this);
    // A bubble whose container was closed was not linked into a stack, so there is nothing to
    // unlink or lay out.
    if (it == stack.end())
        return;
    stack.erase(it);
    if (speaker && stack.empty()) {
        auto s = std::find(g_speakers.begin(), g_speakers.end(), speaker);
        // Filled from the back instead of erased, so the order of g_speakers is not kept.
        if (s != g_speakers.end()) {
            *s = g_speakers.back();
            g_speakers.pop_back();
        }
    }
    // Closes the gap left in the column. DeleteStack, DeleteUnkept, TrimStack and FitStack set
    // g_trimming to hold this back while they delete.
    if (!CApp::quitting && !g_trimming && !stack.empty())
        FollowStack(speaker);
}

// ---------------------------------------------------------------- placing

void CBarkGump::FollowOwner()
{
    if (!speaker || speaker == CApp::pPlayer || inContainer || !visible)
        return;
    const Rect& b = speaker->box;
    const int ax = (b.left + b.right) / 2 - DrawManager::viewOffsetX;
    const int ay = b.top + 4 - DrawManager::viewOffsetY + HeightOffset(speaker);
    // Adds the anchor's shift instead of placing the bubble anew, which keeps the height it gained
    // from newer bubbles. An anchor going from 300 to 310 takes desiredX from 260 to 270.
    desiredX += ax - anchorX;
    desiredY += ay - anchorY;
    anchorX = ax;
    anchorY = ay;
    const int right = IsGameAreaRelative() ? GameWidth() - 1 : CApp::screenWidth - 1;
    const int bottom = IsGameAreaRelative() ? GameHeight() - 1 : CApp::screenHeight - 1;
    const int nx = std::max(0, std::min(desiredX, right - width));
    const int ny = std::max(0, std::min(desiredY, bottom - height));
    if (nx == x && ny == y)
        return;
    // Both the old and the new rectangle are marked, or the bubble would leave its image behind at
    // the old place.
    const Rect old{x, y, x + width, y + height};
    DirtyRect(&old);
    x = nx;
    y = ny;
    const Rect now{x, y, x + width, y + height};
    DirtyRect(&now);
}

// Makes the column fit its area: the oldest bubbles are deleted while it is too tall, then the
// rest is shifted if it passes the top or the bottom. Centred bubbles take no part.
void CBarkGump::FitStack(CBarkGump* b)
{
    if (!b || !CGumpManager::IsLive(b) || b->centred)
        return;
    // The column, newest first; deleting one of it leaves the others linked.
    std::vector<CBarkGump*> column;
    for (CBarkGump* s : StackOf(b->speaker))
        if (!s->centred)
            column.push_back(s);
    if (column.empty())
        return;
    int total = 0;
    for (CBarkGump* s : column)
        total += s->height;
    const int bottom = (b->IsGameAreaRelative() ? GameHeight() : CApp::screenHeight) - 1;
    {
        TrimScope trim;
        // Stops at b, which therefore survives even if it alone is too tall, and the column cannot
        // become empty. Three bubbles of 200 against a bottom of 479 lose one: 600 becomes 400.
        while (total > bottom && column.back() != b) {
            total -= column.back()->height;
            delete column.back(); // unlinks itself
            column.pop_back();
        }
    }
    CBarkGump* oldest = column.back();
    CBarkGump* newest = column.front();
    // Past the top, the oldest is pinned at 0 and the newer ones are stacked below it: an oldest
    // bubble 30 high puts the next at 30.
    if (oldest->desiredY < 0) {
        oldest->y = 0;
        for (size_t i = column.size() - 1; i-- > 0;)
            column[i]->y = column[i + 1]->y + column[i + 1]->height;
    } else if (newest->desiredY + newest->height > bottom + 1) {
        // Past the bottom, the newest is pinned and the older ones go above it. With bottom 479
        // and a height of 15 it lands at 465, and an older one 30 high at 435.
        newest->y = bottom - newest->height + 1;
        for (size_t i = 1; i < column.size(); ++i)
            column[i]->y = column[i - 1]->y - column[i]->height;
    }
}

// ---------------------------------------------------------------- drawing

void CBarkGump::DrawText(uint16_t textHue, const Rect& clip)
{
    // Draws into the bubble's own frame; Draw copies that to the screen.
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    FontManager::DrawstringBuf(0, 0, font, textHue, text.c_str(), speaker ? kSpeakerWidthLimit : kSystemWidthLimit, s, Intersect(clip, s.bounds()), 0, 0,
                               false);
}

bool IsCovered(CBarkGump* bubble)
{
    if (!bubble)
        return false;
    const Rect box = bubble->ScreenBox();
    // The list starts with the front gump, so stopping at the bubble checks only those in front of
    // it. Other kinds of gump do not count as cover.
    for (CGump* g = CGumpManager::gumpList; g && g != bubble; g = g->next) {
        if (!g->visible || !g->IsBarkGump() || !CGumpManager::IsLive(g))
            continue;
        if (!Intersect(box, g->ScreenBox()).empty())
            return true;
    }
    return false;
}

void CBarkGump::PaintPendingText()
{
    if (!textPending || !CurrentBitmap())
        return;
    textPending = false;
    DrawText(hue, Rect{0, 0, width, height});
}

bool CBarkGump::HitTest(int px, int py)
{
    // Painted first so that the base test finds the text in the frame even before the first Draw.
    PaintPendingText();
    return CGump::HitTest(px, py);
}

void CBarkGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    PaintPendingText();
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Rect box = ScreenBox();
    Surface target = CGumpManager::BackBufferSurface();
    if (!target.valid())
        return;
    const Rect r = Intersect(Intersect(box, clip), target.bounds());
    if (r.empty())
        return;
    const bool blend = IsCovered(this);
    // Clears the top bit of each colour channel after the halving shift, where the lowest bit of
    // the neighbouring channel would otherwise land. The layout differs between 565 and 555
    // pixels, hence two masks.
    const uint16_t mask = GraphicManager::use565 ? 0x7BEF : 0x3DEF;
    const uint16_t* src = WindowBitmapPixels(bmp);
    for (int sy = r.top; sy < r.bottom; ++sy) {
        const int by = sy - box.top;
        if (by >= bmp->height)
            break;
        for (int sx = r.left; sx < r.right; ++sx) {
            const int bx = sx - box.left;
            if (bx >= bmp->width)
                break;
            const uint16_t p = src[static_cast<size_t>(by) * bmp->width + bx];
            // Zero marks an empty frame pixel, through which the background stays visible.
            if (p == 0)
                continue;
            uint16_t& d = target.pixels[target.indexOf(sx, sy)];
            // Averages the two colours when covered: 0x7FFF under 0x001F gives 0x3DEF + 0x000F =
            // 0x3DFE, and the last bit makes it 0x3DFF. That bit keeps the result from being 0.
            d = blend ? static_cast<uint16_t>((((d >> 1) & mask) + ((p >> 1) & mask)) | 1) : p;
        }
    }
}

// ---------------------------------------------------------------- pointer

bool CBarkGump::OverMobileOrCorpse() const { return speaker && (speaker->IsMobile() || speaker->IsCorpse()); }

void CBarkGump::HandleMouseMove(int, int)
{
    if (CGumpManager::gumpList != this)
        BringToFront(1);
    if (OverMobileOrCorpse()) {
        // Cleared because this drawing replaces the pending one; left set, the next Draw would
        // paint the normal hue over the hover hue.
        textPending = false;
        DrawText(kHoverHue, Rect{0, 0, width, height});
        const Rect r{x, y, x + width, y + height};
        DirtyRect(&r);
    }
}

void CBarkGump::HandleMouseMoveAway()
{
    if (OverMobileOrCorpse()) {
        textPending = false;
        DrawText(hue, Rect{0, 0, width, height});
        const Rect r{x, y, x + width, y + height};
        DirtyRect(&r);
    }
}

void CBarkGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
}

void CBarkGump::HandleMouseTick()
{
    // A single click shows as the click state falling from 1 to 0 during Tick with the button up,
    // so the state must be read before the call.
    const bool pending = click.clickState == 1;
    click.Tick();
    if (pending && click.clickState == 0 && !click.held)
        SingleClick();
}

void CBarkGump::OnLButtonUp(int, int)
{
    if (click.Release()) {
        if (OverMobileOrCorpse()) {
            // Capture is released before the action, since no member may be touched once
            // DoubleClick has deleted the bubble; the return below follows for the same reason.
            MouseManager::SetCapture(nullptr);
            // As a double click on the speaker in the world view: in war mode
            // it attacks, asking first about an innocent.
            if (CGumpManager::IsLive(GraphicManager::pMapGump))
                GraphicManager::pMapGump->DoubleClick(speaker); // may delete this bubble
            else
                CObjectManager::UseObject(speaker);
            return;
        }
    }
    MouseManager::SetCapture(nullptr);
}

void CBarkGump::OnRButtonUp(int, int)
{
    MouseManager::SetCapture(nullptr);
    delete this;
}

void CBarkGump::SingleClick()
{
    // What a translation asks for, taken before a target answer can change the world.
    const bool translate = CApp::translateOnClick != 0;
    const std::u16string said = translate ? BubbleSaid() : std::u16string();
    const std::string saidIn = language;
    const uint32_t serial = speaker && speaker->IsDynamic() ? static_cast<CDynamicObj*>(speaker)->serial : 0;
    // After this call only the local copies are used, not the bubble's members.
    AnswerTargetCursor();
    if (translate)
        RequestBarkTranslation(serial, saidIn.c_str(), said.c_str());
}

void CBarkGump::AnswerTargetCursor()
{
    // Only a mobile's or corpse's bubble can answer, and only while a target cursor is up, has a
    // callback and is not suspended.
    if (!OverMobileOrCorpse() || !CApp::targetCursorUp || !CApp::targetCallback || CApp::targetSuspended)
        return;
    if (CApp::notorietyQuery && speaker->IsMobile()) {
        const auto* m = static_cast<const CMobile*>(speaker);
        // Kind 1 asks before harming, kind 2 before helping, when the mobile is not safe for it.
        // The callback is then skipped; corpses go straight to it.
        if ((CApp::targetKind == 1 && !m->IsSafeToHarm()) || (CApp::targetKind == 2 && !m->IsSafeToHelp())) {
            // The cursor ends; the question answers the server's target
            // request with the mobile or with a cancel.
            CApp::ClearTargetCursor();
            CApp::targetKind = 0;
            ConfirmCriminalTarget(m->serial);
            return;
        }
    }
    CApp::targetCallback(speaker);
}

std::u16string CBarkGump::BubbleSaid() const
{
    std::u16string out;
    // The cast keeps bytes above 0x7F in range: where char is signed, 0xE9 would otherwise widen
    // to 0xFFE9.
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// ---------------------------------------------------------------- outline

void OutlineGlyphPixels(uint16_t* pixels, int w, int h, uint16_t key)
{
    // The loops leave out the outermost pixels, so the eight neighbours need no bounds test; below
    // 3 by 3 there is no inner pixel.
    if (!pixels || w < 3 || h < 3)
        return;
    static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const uint16_t p = pixels[static_cast<size_t>(y) * w + x];
            // Pixels already holding the key are skipped. Without this the outline would grow from
            // itself during the scan, and thicken whenever the hover code draws again.
            if (p == 0 || p == key)
                continue;
            for (int i = 0; i < 8; ++i) {
                uint16_t& n = pixels[static_cast<size_t>(y + kDy[i]) * w + x + kDx[i]];
                if (n == 0)
                    n = key;
            }
        }
}

// ---------------------------------------------------------------- Unicode bubbles

CUnicodeBarkGump::CUnicodeBarkGump(CObj* speaker_, const char16_t* text_, uint16_t hue_, int font_,
                                   const char* language_, CGump* attached)
    : CBarkGump(speaker_, hue_, font_, attached)
{
    name = "unicode bark gump";
    utext = BubbleText(text_);
    CopyLanguageCode(language, language_ && language_[0] ? language_ : "enu");
    // The one-byte copy holds a question mark for each character outside ASCII.
    for (char16_t c : utext)
        text.push_back(c < 128 ? static_cast<char>(c) : '?');
    TextManager::AddBubbleUnicodeText(utext.c_str(), hue);

    // The Unicode font is a shared setting, so it is put back after measuring, and likewise in
    // DrawText.
    const int saved = UnicodeGetFont();
    UnicodeSetFont(configSettings().barkFontNumber);
    int w = 0, h = 0, third = 0;
    UnicodeCalcInfoWrapped(utext.empty() ? u" " : utext.c_str(), speaker ? kSpeakerWidthLimit : kSystemWidthLimit,
                           &w, &h, &third);
    UnicodeSetFont(saved);
    // Two pixels more each way leave room for the outline around the text, which DrawText starts
    // at 1, 1. A text 28 high becomes 30 and counts 2 lines.
    Place(w + 2, h + 2, (h + 2) / 15, 48);
    textPending = true;
}

void CUnicodeBarkGump::DrawText(uint16_t textHue, const Rect& clip)
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    const int saved = UnicodeGetFont();
    UnicodeSetFont(configSettings().barkFontNumber);
    UnicodeDrawText(s, speaker ? kSpeakerWidthLimit : kSystemWidthLimit, utext.c_str(), 1, 1, RampColour(textHue),
                    Intersect(clip, s.bounds()), false);
    UnicodeSetFont(saved);
    // The key 1 is almost black but not 0, so Draw copies the outline instead of treating it as
    // empty.
    OutlineGlyphPixels(WindowBitmapPixels(bmp), bmp->width, bmp->height, 1);
}

// The callback RequestBarkTranslation hands over. It looks the speaker up again by serial, because
// the object may be gone by the time the answer comes; then no bubble appears.
void ShowTranslatedBark(intptr_t, uint32_t serial, const char16_t*, const char16_t* text)
{
    if (serial == 0)
        return;
    if (CObj* obj = CObjectManager::FindObject(serial))
        new CUnicodeBarkGump(obj, text, CBarkGump::kHoverHue, configSettings().barkFontNumber,
                             LanguageTranslationServer::getUserLanguageCode(), nullptr);
}

bool RequestBarkTranslation(uint32_t serial, const char* language, const char16_t* text)
{
    // The request is made only if the language was accepted; a result of -1 counts as failure.
    return LanguageTranslationServer::setTargetLanguageCode(language) &&
           LanguageTranslationServer::requestTranslation(nullptr, text, ShowTranslatedBark, 0, serial) != -1;
}
