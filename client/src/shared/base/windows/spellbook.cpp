/*
 * Builds the spellbook window and the loose spell icons dragged out of it. A book reads its spells
 * from the items in its owning container and paints them into an off-screen frame, as index pages
 * 1 to 8 and then one page per spell from page 9. The field page holds the odd left page of the
 * open spread, and painting and hit testing both derive their positions from it. Clicks turn
 * pages, double clicks cast, and casting records the spell in CApp::lastSpell, which places the
 * bookmark. That value counts from 0, while spell numbers elsewhere count from 1.
 */
#include "windows/spellbook.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "media/sound.h"
#include "os/clock.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "unicode/unitext.h"
#include "windows/spells.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPageSound = 85;
// The eight circle buttons use consecutive art ids, so button k is kFirstCircleButton + k.
constexpr int kBackCorner = 2235, kForwardCorner = 2236, kFirstCircleButton = 2225;
constexpr int kRuleArt = 2101;
constexpr int kCircleButtonX[8] = {58, 93, 130, 164, 227, 260, 297, 332};

// The index spread showing circle 1-8: its left page, the odd page of the pair.
int IndexPageOf(int circle) { return circle % 2 == 0 ? circle - 1 : circle; }
constexpr int kCircleButtonY = 175;
constexpr int kTitleFont = 6, kListFont = 9, kWordsFont = 8;
constexpr int kInk = 0, kListHue = 648;
// The two page areas clip the text drawn on them and give its left edge; SpellAt also uses their
// left and right edges to tell which page was hit.
const Rect kLeftPage{62, 10, 182, 194};
const Rect kRightPage{225, 10, 348, 194};

// Text is placed by its baseline, so callers add this to the top of a line to get the y to draw
// at.
int BaseLine(int font)
{
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(font, "Aq", &w, &h, &b);
    return b;
}

// At least 1, because SpellAt divides by it.
int LineHeight(int font)
{
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(font, "Aq", &w, &h, &b);
    return std::max(h, 1);
}

// Takes a spell number counted from 1 and gives an empty string when the spell has no title.
std::string NameOf(int spell)
{
    const char* title = SpellTitle(spell);
    if (!title)
        return {};
    return NameBeforeParen(title);
}

void PlayPageSound() { SoundManager::PlaySound(kPageSound, 0, 0, false, 0, false); }

// The cast is unchecked, so g must be the book itself.
void MinimizeBook(CGump* g) { static_cast<CSpellbookGump*>(g)->ShowMinimized(true); }

// The right and bottom edges are outside: with left 50 and w 10, px 59 hits and px 60 misses.
bool Inside(int px, int py, int left, int top, int w, int h)
{
    return px >= left && px < left + w && py >= top && py < top + h;
}

} // namespace

int LastSpellCast() { return CApp::lastSpell; }

// Takes an index counted from 0 and returns null when it is out of range. Names are filled in on
// first use and kept in a static table, so the caller must not free the pointer. A spell without a
// title stays empty and is looked up again on each call.
const char* SpellNameOf(int spellIndex)
{
    static std::string names[kSpellCount];
    if (spellIndex < 0 || spellIndex >= kSpellCount)
        return nullptr;
    if (names[spellIndex].empty())
        names[spellIndex] = NameOf(spellIndex + 1);
    return names[spellIndex].c_str();
}

CSpellbookGump::CSpellbookGump(int x_, int y_, CContainerObj* book) : CBookGump(2)
{
    name = "spellbook gump";
    SetOwner(book);
    artId = kArt;
    // Rounds the width up to a multiple of 8, so art 401 wide gives 408. The frames are allocated
    // at these padded sizes.
    width = (GumpArtWidth(kArt) + 7) & ~7;
    height = GumpArtHeight(kArt) + 20;
    minimizedWidth = (GumpArtWidth(kMinimizedArt) + 7) & ~7;
    minimizedHeight = GumpArtHeight(kMinimizedArt);
    x = x_;
    y = y_;
    // An x of -1 asks for a centred window, and the y passed in is then ignored.
    if (x_ == -1) {
        x = GraphicManager::getGameplayWindowHalfWidth() - width / 2;
        y = GraphicManager::getGameplayWindowHalfHeight() - height / 2;
    }
    stride = width;
    restoreX = minimizedX = x;
    restoreY = minimizedY = y;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "spellbook frame0");
    if (WindowBitmap* mini = AllocFrame(1, std::max(minimizedWidth, 1), std::max(minimizedHeight, 1), "spellbook frame1"))
        DrawGump(SpanCopyTransparent, kMinimizedArt, 0, 0, WindowBitmapSurface(mini));
    indexPageCount = 8;
    page = 1;
    // CountPages also sets pageCount, so this must run even when no spell was cast before.
    const std::vector<int> held = CountPages();
    // Opens at the index spread of the last cast spell if this book holds it. A spell of circle 4,
    // for example, opens page 3.
    if (CApp::lastSpell >= 0 && std::find(held.begin(), held.end(), CApp::lastSpell + 1) != held.end())
        page = IndexPageOf(SpellCircle(CApp::lastSpell + 1));
    (new CButtonGump(3, 100, 21, 118, 0, CButtonGump::kPush, 0, MinimizeBook, 0))->AddGump(this);
    // The pages are painted by the first update, draw or hit test: a book
    // that goes before the next frame never paints them.
    MarkRedraw();
    PlayPageSound();
}

CSpellbookGump::~CSpellbookGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The container's link is cleared only while it still names this window, so a link to another
    // window survives.
    if (owner && owner->IsContainer() && static_cast<CContainerObj*>(owner)->containerWindow == this)
        static_cast<CContainerObj*>(owner)->containerWindow = nullptr;
    PlayPageSound();
}

// The amount of each contained item is its spell number, and items outside 1 to kSpellCount are
// skipped. The order of the contents is kept, and it decides both the index rows and the spell
// pages. A spell held twice appears twice.
std::vector<int> CSpellbookGump::Spells() const
{
    std::vector<int> out;
    if (!owner || !owner->IsContainer())
        return out;
    for (CObj* o = static_cast<CContainerObj*>(owner)->contents; o; o = o->worldNext) {
        const int spell = o->amount;
        if (spell >= 1 && spell <= kSpellCount)
            out.push_back(spell);
    }
    return out;
}

// Refreshes pageCount from the current contents and returns the same list, so a caller can use
// both without reading the container again.
std::vector<int> CSpellbookGump::CountPages()
{
    std::vector<int> held = Spells();
    pageCount = 8 + static_cast<int>(held.size());
    return held;
}

void CSpellbookGump::Redraw()
{
    redrawMark.Clear();
    ++redrawCount;
    const std::vector<int> held = CountPages();
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    // Pixel 0 counts as a miss in HitTest, so what the art leaves uncovered must be cleared before
    // drawing.
    std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
    const Rect whole{0, 0, bmp->width, bmp->height};
    if (page > 1)
        DrawGump(SpanCopyTransparent, kBackCorner, 50, 8, s);
    // The forward corner shows only when a spread follows. With three spells pageCount is 11, so
    // page 9 has it (10 < 11) and page 11 does not.
    if (page + 1 < pageCount)
        DrawGump(SpanCopyTransparent, kForwardCorner, 321, 8, s);
    for (int k = 0; k < 8; ++k)
        DrawGump(SpanCopyTransparent, kFirstCircleButton + k, kCircleButtonX[k], kCircleButtonY, s);
    const int bt = BaseLine(kTitleFont);
    if (page <= 8) {
        for (int side = 0; side < 2; ++side) {
            const Rect& area = side ? kRightPage : kLeftPage;
            const int circle = page + side;
            FontManager::DrawString(side ? 269 : 106, 10 + bt, kTitleFont, kInk, "INDEX", s, whole);
            FontManager::DrawString(area.left, 30 + bt, kTitleFont, kInk, CircleName(circle), s, whole);
            // Rows start here and step by LineHeight(kListFont). SpellAt repeats this layout to
            // find a clicked row, so a change to the spacing or order must be made in both.
            int ly = 46;
            for (int spell : held) {
                if (SpellCircle(spell) != circle)
                    continue;
                const std::string n = NameOf(spell);
                FontManager::DrawStringBufEllips(area.left, ly + BaseLine(kListFont), kListFont, kListHue, n.c_str(), s,
                                                 area);
                // The bookmark has two pieces, one at the top of the page and one beside the
                // spell's row.
                if (spell == CApp::lastSpell + 1) {
                    DrawGump(SpanCopyTransparent, side ? 2222 : 2221, side ? 203 : 184, side ? 3 : 2, s);
                    DrawGump(SpanCopyTransparent, side ? 2224 : 2223, side ? 203 : 184, ly + 6, s);
                }
                ly += LineHeight(kListFont);
            }
        }
        return;
    }
    for (int side = 0; side < 2; ++side) {
        // Page 9 shows positions 0 and 1, page 11 shows 2 and 3. With an odd number of spells the
        // last right page stays blank.
        const int position = page - 9 + side;
        if (position < 0 || position >= static_cast<int>(held.size()))
            continue;
        const int spell = held[static_cast<size_t>(position)];
        const Rect& area = side ? kRightPage : kLeftPage;
        int w = 0, h = 0, b = 0;
        const char* circle = CircleName(SpellCircle(spell));
        FontManager::CalcInfo(kTitleFont, circle, &w, &h, &b);
        // Centres the circle's name on the page, then keeps it clear of the page corner. On the
        // left page a name 60 wide starts at 62 + (120 - 60) / 2 = 92, or further right if the
        // back corner reaches past that.
        int cx = area.left + (area.right - area.left - w) / 2;
        if (!side)
            cx = std::max(cx, 50 + GumpArtWidth(kBackCorner));
        else
            cx = std::min(cx, 321 - w);
        FontManager::DrawString(cx, 10 + bt, kTitleFont, kInk, circle, s, area);
        const int icon = SpellIconArt(spell);
        const int iw = GumpArtWidth(icon), ih = GumpArtHeight(icon);
        DrawGumpClipped(SpanCopy, icon, area, area.left, 40, s);
        // The text column starts 4 pixels after the icon and ends at the page's right edge. For an
        // icon 44 wide on the left page, textX is 112 and wrap is 70, which ends at 182.
        const int textX = (side ? 227 : 64) + iw + 4;
        const int wrap = (side ? 117 : 114) - iw;
        const std::string n = NameOf(spell);
        // Leaves the height of the wrapped name in h, which places the words of the spell below
        // it.
        FontManager::CalcInfoWrap(kTitleFont, n.c_str(), std::max(wrap, 1), &w, &h, &b, 0);
        FontManager::DrawstringBuf(textX, 34, kTitleFont, kInk, n.c_str(), std::max(wrap, 1), s, area, 0, 14, false);
        FontManager::DrawstringBuf(textX, 38 + h, kWordsFont, kListHue, SpellWords(spell), std::max(wrap, 1), s, area,
                                   0, 14, false);
        const Rect rule{area.left, area.top, area.right, area.bottom};
        DrawGumpArtTiledH(area.left, ih + 44, kRuleArt, bmp, rule);
        FontManager::DrawString(area.left, ih + 48 + bt, kTitleFont, kInk, "Reagents:", s, area);
        int ry = ih + 64 + BaseLine(kListFont);
        // The reagents are a zero-terminated string with one character per reagent, each taking a
        // line of 14 pixels.
        for (const char* r = SpellReagents(spell); *r; ++r, ry += 14)
            FontManager::DrawString(area.left, ry, kListFont, kListHue, ReagentName(*r), s, area);
        if (spell == CApp::lastSpell + 1) {
            DrawGump(SpanCopyTransparent, side ? 2222 : 2221, side ? 203 : 184, side ? 3 : 2, s);
            DrawGump(SpanCopyTransparent, side ? 2224 : 2223, side ? 203 : 184, 40, s);
        }
    }
}

// Does nothing when the book is already in the state asked for.
void CSpellbookGump::ShowMinimized(bool on)
{
    if (on && !minimized)
        Minimize();
    else if (!on && minimized)
        Restore();
}

bool CSpellbookGump::HitTest(int px, int py)
{
    // A pending repaint must be done first, since the test below reads the painted pixels.
    CatchUp();
    WindowBitmap* bmp = frames ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

int CSpellbookGump::SpellAt(int px, int py) const
{
    if (page < 1 || page > 8 || py < 10 || py > 194)
        return 0;
    int circle = 0;
    if (px >= kLeftPage.left && px <= kLeftPage.right)
        circle = page;
    else if (px >= kRightPage.left && px <= kRightPage.right)
        circle = page + 1;
    if (!circle || py < 48)
        return 0;
    const int row = (py - 48) / LineHeight(kListFont);
    int n = 0;
    for (int spell : Spells())
        if (SpellCircle(spell) == circle && n++ == row)
            return spell;
    return 0;
}

// The spell whose icon lies under the point on a spell page, or 0. Positions and icon origins must
// match those Redraw uses.
int CSpellbookGump::IconSpellAt(int px, int py) const
{
    if (page <= 8)
        return 0;
    const std::vector<int> held = Spells();
    for (int side = 0; side < 2; ++side) {
        const int position = page - 9 + side;
        if (position < 0 || position >= static_cast<int>(held.size()))
            continue;
        const int spell = held[static_cast<size_t>(position)];
        const int icon = SpellIconArt(spell);
        if (Inside(px, py, side ? 225 : 62, 40, GumpArtWidth(icon), GumpArtHeight(icon)))
            return spell;
    }
    return 0;
}

void CSpellbookGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    BringToFront(0);
    // Only a press on a spell page's icon can pull out a spell; from anywhere else, index rows
    // included, the drag moves the book.
    pressedSpell = minimized ? 0 : IconSpellAt(px, py);
}

void CSpellbookGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    if (pressedSpell) {
        // The pointer must leave the anchor by more than 4 pixels on either axis: 4 across and 4
        // down still does nothing, 5 across pulls the icon out.
        if (std::abs(px - dragAnchorX) <= 4 && std::abs(py - dragAnchorY) <= 4)
            return;
        int sx = px, sy = py;
        GumpToScreenCoords(&sx, &sy);
        // An icon already open for this spell is moved to the pointer instead of adding a second
        // one.
        CSpellIconGump* icon = OpenSpellIcon(pressedSpell - 1);
        if (icon) {
            icon->x = sx - 20;
            icon->y = sy - 20;
            icon->BringToFront(0);
        } else {
            icon = new CSpellIconGump(sx - 20, sy - 20, pressedSpell - 1);
            icon->AddGump(nullptr);
        }
        // The icon takes the press over as a drag.
        icon->click = ClickTracker{};
        icon->click.held = icon->click.dragFlag = 1;
        // Matches the offset of 20 used to place the icon, so its first move under capture does
        // not make it jump.
        icon->dragAnchorX = 20;
        icon->dragAnchorY = 20;
        // The book drops its own press before the capture goes to the icon, so later moves no
        // longer drag the book.
        click = ClickTracker{};
        pressedSpell = 0;
        MouseManager::SetCapture(icon);
        return;
    }
    click.MovedTo(this, px, py);
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

// Steps by a whole spread so page stays odd. At the last spread page is unchanged, but the book is
// still redrawn and the sound played.
void CSpellbookGump::NextPage()
{
    if (page + 1 < pageCount)
        page += 2;
    Redraw();
    PlayPageSound();
}

void CSpellbookGump::PrevPage()
{
    if (page >= 2)
        page -= 2;
    Redraw();
    PlayPageSound();
}

// Tests the circle buttons first, then the corners, then the index rows. Circle buttons work on
// spell pages too, as the way back to the index.
void CSpellbookGump::HandleClick(int px, int py)
{
    if (minimized)
        return;
    const int bw = GumpArtWidth(kFirstCircleButton), bh = GumpArtHeight(kFirstCircleButton);
    if (py >= kCircleButtonY && py < kCircleButtonY + bh) {
        for (int k = 0; k < 8; ++k)
            if (px >= kCircleButtonX[k] && px < kCircleButtonX[k] + bw) {
                page = IndexPageOf(k + 1);
                Redraw();
                PlayPageSound();
                return;
            }
    }
    if (Inside(px, py, 50, 8, GumpArtWidth(kBackCorner), GumpArtHeight(kBackCorner))) {
        PrevPage();
        return;
    }
    if (Inside(px, py, 321, 8, GumpArtWidth(kForwardCorner), GumpArtHeight(kForwardCorner))) {
        NextPage();
        return;
    }
    if (const int spell = SpellAt(px, py)) {
        const std::vector<int> held = Spells();
        // The row's spell is turned into its position among all held spells, which fixes its page.
        // Position 5 gives page 14, stepped back to 13, where it is the right-hand page. A spell
        // held twice leads to its first page.
        const int position = static_cast<int>(std::find(held.begin(), held.end(), spell) - held.begin());
        page = 9 + position;
        if (page % 2 == 0)
            --page;
        Redraw();
        PlayPageSound();
    }
}

// Sends the spell number with the book's serial, or serial 0 when the owner is not a dynamic
// object. lastSpell is set here, so the caller's next Redraw moves the bookmark.
void CSpellbookGump::Cast(int spell)
{
    const uint32_t serial = owner && owner->IsDynamic() ? static_cast<CDynamicObj*>(owner)->serial : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d %u", spell, serial);
    CApp::SendTextCommand(39, text);
    CApp::lastSpell = spell - 1;
}

void CSpellbookGump::HandleDoubleClick(int px, int py)
{
    if (minimized) {
        ShowMinimized(false);
        Redraw();
        return;
    }
    // A double click on a corner goes all the way: back to the first index spread, or forward to
    // the last spread.
    if (page > 1 && Inside(px, py, 50, 8, GumpArtWidth(kBackCorner), GumpArtHeight(kBackCorner))) {
        page = 1;
        PlayPageSound();
    } else if (Inside(px, py, 321, 8, GumpArtWidth(kForwardCorner), GumpArtHeight(kForwardCorner))) {
        // Gives the odd page of the last spread: 3 spells make pageCount 11, and 10 | 1 is 11; an
        // empty book has pageCount 8, and 7 | 1 is 7.
        page = std::max(1, (pageCount - 1) | 1);
        PlayPageSound();
    } else if (const int spell = page > 8 ? IconSpellAt(px, py) : SpellAt(px, py)) {
        Cast(spell);
        ShowMinimized(true);
    }
    Redraw();
}

// Searches the open windows for the icon of a spell index counted from 0; null when there is none.
// The type is checked before the cast.
CSpellIconGump* OpenSpellIcon(int spellIndex)
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsSpellIconGump() && static_cast<CSpellIconGump*>(g)->spellIndex == spellIndex)
            return static_cast<CSpellIconGump*>(g);
    return nullptr;
}

CSpellIconGump::CSpellIconGump(int x_, int y_, int index)
    : CGump(x_, y_, nullptr, nullptr, 1, (GumpArtWidth(SpellIconArt(index + 1)) + 7) & ~7, GumpArtHeight(SpellIconArt(index + 1))),
      spellIndex(std::clamp(index, 0, kSpellCount - 1))
{
    name = "spellicon gump";
    artId = SpellIconArt(spellIndex + 1);
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "spellicon frame0"))
        DrawGump(SpanCopy, artId, 0, 0, WindowBitmapSurface(bmp));
}

CSpellIconGump::~CSpellIconGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// The whole rectangle takes the mouse, transparent pixels included, unlike the book's per-pixel
// test.
bool CSpellIconGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CSpellIconGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    BringToFront(0);
}

void CSpellIconGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CSpellIconGump::HandleMouseTick()
{
    click.Tick();
}

void CSpellIconGump::OnLButtonUp(int, int)
{
    // Release tells whether this was a click, and only then is the spell cast. The command carries
    // the spell number counted from 1 and no book serial. An open book shows the new bookmark at
    // its next Redraw.
    if (click.Release()) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", spellIndex + 1);
        CApp::SendTextCommand(86, text);
        CApp::lastSpell = spellIndex;
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CSpellIconGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Must stay last, as no member may be touched once the icon has deleted itself.
    delete this;
}
