/*
 * Shows lists of entries and turns a held mouse press into a choice. Both list classes keep their
 * data in ChoiceEntries, paint rows with DrawLabelAndRows and find the row under the pointer with
 * EntryUnder, so painting and hitting share firstShown and the line height. A press only records
 * its place; the choice is made from the mouse tick. CScrollChoiceGump writes the choice to its
 * target control, or without one starts the chosen shard through the links, and then deletes
 * itself. CPanelChoiceGump stays open and reports to its owner.
 */
#include "gumps/choice.h"

#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "report/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ShardListLinks g_shardLinks;

// The flag belongs to the caller, so each missing link is reported once and not at every click.
void ReportMissing(bool& said, const char* what)
{
    if (!said) {
        said = true;
        KSReport::warning("CScrollChoiceGump: %s is not available.\n", what);
    }
}

void SelectShardUnwired(int, const char*)
{
    static bool said = false;
    ReportMissing(said, "the shard choice");
}
void PingServersUnwired()
{
    static bool said = false;
    ReportMissing(said, "the server ping");
}
void BackToMainMenuUnwired()
{
    static bool said = false;
    ReportMissing(said, "the main menu");
}
void ShowConnectingUnwired()
{
    static bool said = false;
    ReportMissing(said, "the connecting box");
}

// Returns a copy with a reporting function in place of each null link, so callers may call any
// member without a test. The stored links stay as they were set.
ShardListLinks Links()
{
    ShardListLinks l = g_shardLinks;
    if (!l.selectShard)
        l.selectShard = SelectShardUnwired;
    if (!l.pingServers)
        l.pingServers = PingServersUnwired;
    if (!l.backToMainMenu)
        l.backToMainMenu = BackToMainMenuUnwired;
    if (!l.showConnecting)
        l.showConnecting = ShowConnectingUnwired;
    return l;
}

// Line height and base line of an entry font; a missing font still counts
// one pixel a line so that row arithmetic never divides by zero.
void LineMetrics(int font, int* lineHeight, int* baseline)
{
    int h = 0, b = 0;
    FontManager::CalcInfo(font, "Aq", nullptr, &h, &b);
    *lineHeight = std::max(h, 1);
    *baseline = b;
}

// The entry under (x, y) inside rect, -1 outside it or below the last entry.
int EntryUnder(const ChoiceEntries& e, int firstShown, const Rect& rect, int lineHeight, int x, int y)
{
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
        return -1;
    // The bounds test comes first, so the division has no negative operand. With rect.top 10, line
    // height 20 and firstShown 3, y = 55 gives 3 + 45 / 20 = entry 5.
    const int i = firstShown + (y - rect.top) / lineHeight;
    return i >= 0 && i < e.count ? i : -1;
}

// What differs between the lists when their rows are drawn. A hotEntry of -1 matches no row;
// allHot gives every row the hot hue.
struct RowStyle {
    int font;
    int hotEntry;
    int hotHue;
    bool allHot;
    const int* marked; // the shard markers, or null
    bool texts16;
};

void DrawLabelAndRows(WindowBitmap* bmp, const ChoiceEntries& e, int firstShown, const Rect& rect,
                      const RowStyle& style)
{
    const Surface dest = WindowBitmapSurface(bmp);
    const int W = bmp->width, H = bmp->height;
    if (e.label[0])
        FontManager::DrawstringBuf(28, H - 88, 6, 0, e.label, W - 40, dest, {0, 0, W, H}, 0, 0, false);
    int h = 1, b = 0;
    LineMetrics(style.font, &h, &b);
    // i runs over the entries and k over the rows on screen, so the first entry shown lands at
    // rect.top whatever its index.
    for (int i = std::max(firstShown, 0), k = 0; i < e.count; ++i, ++k) {
        const int top = rect.top + k * h;
        if (top > rect.bottom)
            break;
        if (style.marked) {
            static constexpr int kMarkerArt[3] = {2360, 2361, 2362};
            static constexpr int kMarkerX[3] = {26, 40, 54};
            // Markers are matched by the entry's value, not its row, so they stay with their shard
            // when the list is sorted anew. The three columns keep them apart when one shard has
            // several. marked must point to three values.
            for (int m = 0; m < 3; ++m)
                if (e.values[i] == style.marked[m])
                    DrawGump(SpanCopyTransparent, kMarkerArt[m], kMarkerX[m], top + 10, dest);
        }
        // Being hot outranks the entry's own hue, and a hue of 0 means the default 902.
        const int hue = style.allHot || i == style.hotEntry ? style.hotHue : (e.hues[i] ? e.hues[i] : 902);
        if (style.texts16)
            FontManager::DrawUnicodeStringBuf(rect.left, top + b, style.font, hue, e.texts16[i], dest, rect);
        else
            FontManager::DrawStringBufEllips(rect.left, top + b, style.font, hue, e.texts[i], dest, rect);
    }
}

// First shown for a thumb at position of extent; an extent of 0 shows the top.
int FirstShownFor(int position, int extent, int count)
{
    if (extent <= 0 || count <= 0)
        return 0;
    // Scales in 64 bits: position 30 of 120 with 10 entries gives entry 2. At the end of the track
    // the result would be count itself, so it is held at the last entry.
    return std::clamp(static_cast<int>(static_cast<int64_t>(position) * count / extent), 0, count - 1);
}

// The choose counter of a held press: true at the first tick after the
// press and at every second tick after it.
bool ChooseDue(int* counter)
{
    // The press sets the counter to 1. The ticks then see 1, 0, 1, 0 and answer true, false, true,
    // false.
    const bool due = *counter == 1;
    *counter = due ? 0 : *counter + 1;
    return due;
}

} // namespace

void ChoiceEntries::Add(int value, const char* text, uint16_t hue)
{
    // Entries beyond kMax are dropped without notice.
    if (count >= kMax)
        return;
    values[count] = value;
    hues[count] = hue;
    std::snprintf(texts[count], sizeof texts[count], "%s", text ? text : "");
    for (int i = 0; i < kTextLength; ++i) {
        // Widened through unsigned char, so that a byte such as 0xE9 becomes 0x00E9 and is not
        // sign-extended. The terminator is copied before the loop stops.
        texts16[count][i] = static_cast<unsigned char>(texts[count][i]);
        if (!texts[count][i])
            break;
    }
    ++count;
}

void SetShardListLinks(const ShardListLinks& links) { g_shardLinks = links; }
const ShardListLinks& CurrentShardListLinks() { return g_shardLinks; }

// ---- CScrollChoiceGump ----

CScrollChoiceGump::CScrollChoiceGump() { name = "scrollchoice gump"; }

CScrollChoiceGump::CScrollChoiceGump(CGump* owner_, int frameArt, int x_, int y_, int w, int h,
                                     CInputControlGump* target_, int shardList_, int texts16)
    : CGump(x_, y_, nullptr, nullptr, 1, w, h)
{
    name = "scrollchoice gump";
    ownerGump = owner_;
    target = target_;
    shardList = static_cast<uint8_t>(shardList_);
    useTexts16 = static_cast<uint8_t>(texts16);
    artId = frameArt;
    stride = w;
    AllocFrame(0, std::max(w, 1), std::max(h, 1), "text frame0");
    trackX = w - 19;
    trackTop = 1;
    // A shard list keeps its bottom strip for the label and sort buttons, so track and rows end
    // higher. With h = 300 the track ends at 232 instead of 280 and the rows at 233 instead of
    // 270.
    trackBottom = shardList ? h - 68 : h - 20;
    list = shardList ? Rect{74, 10, w - 30, h - 67} : Rect{20, 10, w - 20, h - 30};

    // The thumb, arrows and sort buttons are added as children and are given this list; the arrow
    // and sort callbacks cast their argument back to CScrollChoiceGump.
    thumb = new CThumbGump(trackX - 1, trackTop + 21, 1, trackBottom, this, 254);
    thumb->AddGump(this);
    auto* up = new CButtonGump(trackX - 1, trackTop, 0, CButtonGump::kAutoRepeat, 0, ScrollChoiceListUp, 250, 251, 0);
    up->artHover = 250;
    up->AddGump(this);
    auto* down =
        new CButtonGump(trackX - 1, trackBottom, 0, CButtonGump::kAutoRepeat, 0, ScrollChoiceListDown, 252, 253, 0);
    down->artHover = 252;
    down->AddGump(this);
    if (shardList) {
        auto* label = new CInputControlGump(0, h - 40, this, InputControlSize{160, 30}, CInputControlGump::kChoice,
                                            16, 9, 1153, 0, 0, 0);
        label->SetText("Sort by:");
        label->number = 0;
        label->Redraw();
        label->AddGump(this);
        // Each sort button has three art numbers in a row: art, art + 1 and the hover picture at
        // art + 2.
        struct Sort {
            int x, art, hover, tip;
            CButtonGump::Callback fn;
        } sorts[] = {{80, 2363, 2365, 100060, SortShardsByTimeZone},
                     {188, 2366, 2368, 100059, SortShardsByFullness},
                     {296, 2369, 2371, 100058, SortShardsByPing}};
        for (const Sort& s : sorts) {
            auto* b = new CButtonGump(s.x, h - 40, 0, CButtonGump::kAutoRepeat, 0, s.fn, s.art, s.art + 1, 0);
            b->artHover = s.hover;
            b->tooltipNumber = s.tip;
            b->AddGump(this);
        }
    }
    Redraw();
}

CScrollChoiceGump::~CScrollChoiceGump()
{
    // Clears the manager's pointer, which would otherwise refer to a deleted gump.
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
    // Only a list that serves a target control tells its owner that it has closed, and only if the
    // owner still exists.
    if (ownerGump && target && CGumpManager::IsLive(ownerGump))
        ownerGump->OnChoiceListClosed();
    // The shard list's next screen is chosen here, so it follows however the list comes to be
    // deleted. cancelled must therefore be set before the deletion.
    if (shardList) {
        const ShardListLinks l = Links();
        if (cancelled)
            l.backToMainMenu();
        else
            l.showConnecting();
    }
}

void CScrollChoiceGump::AddItem(int value, const char* text, uint16_t hue) { entries.Add(value, text, hue); }

void CScrollChoiceGump::ClearItems()
{
    for (int i = 0; i < ChoiceEntries::kMax; ++i) {
        entries.texts[i][0] = 0;
        entries.texts16[i][0] = 0;
    }
}

// Only marks the list; several changes in a row cost one painting, done when Draw, Update or
// HitTest next calls Paint.
void CScrollChoiceGump::Redraw() { paintMark.Mark(); }

void CScrollChoiceGump::Draw(const Rect& clip)
{
    Paint();
    CGump::Draw(clip);
}

void CScrollChoiceGump::Update()
{
    Paint();
    CGump::Update();
}

void CScrollChoiceGump::Paint()
{
    if (!paintMark.Take())
        return;
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    // The frame leaves 20 pixels at the right for the scroll track and, in a shard list, 45 rows
    // below for the sort buttons.
    DrawNinePieceFrameRect({0, 0, width - 20, shardList ? height - 45 : height, artId, bmp, 0});
    const Surface dest = WindowBitmapSurface(bmp);
    const int colX = trackX - 1;
    const int capTop = GumpArtHeight(250);
    DrawGump(SpanCopyTransparent, 257, colX, capTop, dest);
    // Places the lower cap so that its last row is trackBottom: with a cap 32 high and trackBottom
    // 280 it covers rows 249 to 280. The middle piece is tiled between the two caps.
    const int bottomCap = trackBottom - GumpArtHeight(255) + 1;
    TileGumpArt(SpanCopyTransparent, 256, {colX, capTop + GumpArtHeight(257), colX + 1, bottomCap},
                {colX, 0, width, bottomCap}, dest);
    DrawGump(SpanCopyTransparent, 255, colX, bottomCap, dest);
    DrawLabelAndRows(bmp, entries, firstShown, list,
                     {font, hotEntry, kHotHue, false, shardList ? marked : nullptr, useTexts16 != 0});
}

bool CScrollChoiceGump::HitTest(int px, int py)
{
    // Pending painting is done first, so that the test meets an up-to-date bitmap.
    Paint();
    return HitTestFrameBox(this, px, py);
}

int CScrollChoiceGump::EntryAt(int px, int py) const
{
    // The rows' font as they are drawn: a derived list may set its own.
    int lineHeight = 1, baseline = 0;
    LineMetrics(font, &lineHeight, &baseline);
    return EntryUnder(entries, firstShown, list, lineHeight, px, py);
}

void CScrollChoiceGump::HandleMouseMove(int px, int py)
{
    CGump::HandleMouseMove(px, py);
    const int hot = EntryAt(px, py);
    // Repaints only when the pointer enters another row, not at every move.
    if (hot != hotEntry) {
        hotEntry = hot;
        Redraw();
    }
}

void CScrollChoiceGump::HandleMouseMoveAway()
{
    if (hotEntry != -1) {
        hotEntry = -1;
        Redraw();
    }
}

void CScrollChoiceGump::HandleMouseMoveCaptured(int px, int py) { CGump::HandleMouseMove(px, py); }

// Stores the place of the press; the tick chooses there, even if the pointer has moved since. The
// counter of 1 makes the first tick due.
void CScrollChoiceGump::OnLButtonDown(int px, int py)
{
    dragAnchorX = px;
    dragAnchorY = py;
    chooseCounter = 1;
    BringToFront(0);
    click.Press();
}

void CScrollChoiceGump::HandleMouseTick()
{
    click.Tick();
    if (click.held && ChooseDue(&chooseCounter))
        ChooseAt(dragAnchorX, dragAnchorY); // may delete the list
}

// Ends the press without choosing, since that is the tick's work.
void CScrollChoiceGump::OnLButtonUp(int, int)
{
    click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CScrollChoiceGump::ChooseAt(int px, int py)
{
    const int i = EntryAt(px, py);
    if (i < 0)
        return;
    if (!target) {
        // Set before the callback runs, because selectShard may delete the list and the destructor
        // reads this to decide between the main menu and the connecting box.
        cancelled = 0;
        std::snprintf(CApp::shardName, sizeof CApp::shardName, "%.*s", static_cast<int>(sizeof CApp::shardName - 1), entries.texts[i]);
        Links().selectShard(entries.values[i], entries.texts[i]);
        // The callback may already have deleted the list, so a second delete has to be ruled out.
        if (CGumpManager::IsLive(this))
            delete this;
        return;
    }
    // If the target has gone, the choice is dropped and the list just closes. Otherwise the owner
    // first hears of the changed target and then, from the destructor, that the list has closed.
    if (CGumpManager::IsLive(target)) {
        target->number = entries.values[i];
        target->SetText(entries.texts[i]);
        target->Redraw();
        if (ownerGump && CGumpManager::IsLive(ownerGump))
            ownerGump->OnChildChanged(target);
    }
    delete this;
}

void CScrollChoiceGump::OnRButtonUp(int, int)
{
    if (!rightClickCancels)
        return;
    // Capture is released before the deletion, so that the mouse manager does not keep a pointer
    // to this list.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    cancelled = 1;
    delete this;
}

void CScrollChoiceGump::OnScroll(int position, int extent, CGump*)
{
    firstShown = FirstShownFor(position, extent, entries.count);
    Redraw();
}

void ScrollChoiceListUp(CGump* g)
{
    auto* list = static_cast<CScrollChoiceGump*>(g);
    if (!list || list->firstShown <= 0)
        return;
    --list->firstShown;
    list->Redraw();
    // Gives the thumb the entry as position and the count as extent, the same scale FirstShownFor
    // reads in OnScroll.
    if (list->thumb)
        list->thumb->SetPosition(list->firstShown, list->entries.count);
}

void ScrollChoiceListDown(CGump* g)
{
    auto* list = static_cast<CScrollChoiceGump*>(g);
    // The last entry may become the top row: 10 entries allow firstShown up to 9. An empty list
    // stops here too, since 0 >= -1.
    if (!list || list->firstShown >= list->entries.count - 1)
        return;
    ++list->firstShown;
    list->Redraw();
    if (list->thumb)
        list->thumb->SetPosition(list->firstShown, list->entries.count);
}

// ---- shard sorting ----

namespace {

// Rebuilds the list from the server tables in CApp in ascending order of one key: 0 uses
// serverFlags, 1 serverFullness and 2 serverPing. If a needed table is missing, the entries stay
// as they are.
void SortShards(CGump* g, int order)
{
    auto* list = static_cast<CScrollChoiceGump*>(g);
    if (!list)
        return;
    // Asked for before the tables are read; the sort below uses whatever serverPing holds at that
    // moment.
    if (order == 2)
        Links().pingServers();
    const int n = CApp::serverCount;
    if (n <= 0 || !CApp::serverIndexes || !CApp::serverNames || !CApp::serverTimeZones ||
        (order == 0 && !CApp::serverFlags) || (order == 1 && !CApp::serverFullness) ||
        (order == 2 && !CApp::serverPing))
        return;
    auto key = [&](int s) -> unsigned {
        switch (order) {
        case 0:
            return CApp::serverFlags[s];
        case 1:
            return CApp::serverFullness[s];
        default:
            return CApp::serverPing[s];
        }
    };
    // Sorts positions into the tables, not the tables themselves, so name, index and keys of a
    // server stay together.
    std::vector<int> servers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        servers[static_cast<size_t>(i)] = i;
    for (int p = 0; p + 1 < n; ++p) {
        int best = -1;
        for (int q = p; q < n; ++q) {
            const int s = servers[static_cast<size_t>(q)];
            // Servers with this time zone value are never picked, so they sink to the end. With A
            // (key 5), B (skipped) and C (key 3), the first pass swaps C to the front and the
            // second swaps A before B: C, A, B.
            if (CApp::serverTimeZones[s] == 0x32)
                continue;
            if (best < 0 || key(s) < key(servers[static_cast<size_t>(best)]))
                best = q;
        }
        // best stays -1 when only skipped servers are left, and they keep their places.
        if (best >= 0 && best != p)
            std::swap(servers[static_cast<size_t>(p)], servers[static_cast<size_t>(best)]);
    }
    // Starting again at 0 lets AddItem overwrite the old entries. Each value is the server's index
    // from serverIndexes, not its row, so a choice names the right server in any order.
    list->entries.count = 0;
    for (int s : servers)
        list->AddItem(CApp::serverIndexes[s], CApp::serverNames[s] ? CApp::serverNames[s] : "", 0);
    if (list->entries.count > 0)
        list->marked[order] = list->entries.values[0];
    list->Redraw();
}

} // namespace

void SortShardsByTimeZone(CGump* list) { SortShards(list, 0); }
void SortShardsByFullness(CGump* list) { SortShards(list, 1); }
void SortShardsByPing(CGump* list) { SortShards(list, 2); }

// ---- CPanelChoiceGump ----

CPanelChoiceGump::CPanelChoiceGump(int x_, int y_, int w, int h, CGump* owner_, CInputControlGump* target_,
                                   int backgroundArt, int texts16)
    : CGump(x_, y_, nullptr, nullptr, 1, w, h)
{
    name = "CPanelChoiceGump";
    ownerGump = owner_;
    target = target_;
    artId = backgroundArt;
    useTexts16 = static_cast<uint8_t>(texts16);
    stride = w;
    // The rows fill the whole panel, with no frame or scroll track of its own.
    rows = {0, 0, w, h};
    AllocFrame(0, std::max(w, 1), std::max(h, 1), "text frame0");
    Redraw();
}

// Unlike the scrolling list this paints at once, so it has to be called after each change to the
// entries, firstShown or the hot state.
void CPanelChoiceGump::Redraw()
{
    if (WindowBitmap* bmp = CurrentBitmap())
        DrawLabelAndRows(bmp, entries, firstShown, rows,
                         {kFont, hotEntry, kHotHue, mouseOver != 0, marked, useTexts16 != 0});
}

bool CPanelChoiceGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CPanelChoiceGump::HandleMouseMove(int px, int py)
{
    // While the pointer is over the panel all rows take the hot hue, so entering needs a repaint
    // even where no entry lies under it.
    if (!mouseOver) {
        mouseOver = 1;
        Redraw();
    }
    CGump::HandleMouseMove(px, py);
    int h = 1, b = 0;
    LineMetrics(kFont, &h, &b);
    const int hot = EntryUnder(entries, firstShown, rows, h, px, py);
    if (hot != hotEntry) {
        hotEntry = hot;
        Redraw();
    }
}

void CPanelChoiceGump::HandleMouseMoveAway()
{
    if (mouseOver) {
        mouseOver = 0;
        Redraw();
    }
    if (hotEntry != -1) {
        hotEntry = -1;
        Redraw();
    }
}

void CPanelChoiceGump::HandleMouseMoveCaptured(int px, int py) { CGump::HandleMouseMove(px, py); }

void CPanelChoiceGump::OnLButtonDown(int px, int py)
{
    dragAnchorX = px;
    dragAnchorY = py;
    chooseCounter = 1;
    BringToFront(0);
    click.Press();
    // The owner hears of the press itself, before any entry is chosen, and last, when the press
    // state is complete.
    if (ownerGump && CGumpManager::IsLive(ownerGump))
        ownerGump->OnChildChanged(this);
}

void CPanelChoiceGump::HandleMouseTick()
{
    click.Tick();
    if (click.held && ChooseDue(&chooseCounter))
        ChooseAt(dragAnchorX, dragAnchorY);
}

void CPanelChoiceGump::OnLButtonUp(int, int)
{
    click.Release();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

// Choosing does not close the panel, so while the button is held the choice repeats at every
// second tick. A press outside the entries does nothing.
void CPanelChoiceGump::ChooseAt(int px, int py)
{
    int h = 1, b = 0;
    LineMetrics(kFont, &h, &b);
    const int i = EntryUnder(entries, firstShown, rows, h, px, py);
    if (i < 0)
        return;
    const bool owned = ownerGump && CGumpManager::IsLive(ownerGump);
    if (target && CGumpManager::IsLive(target)) {
        target->number = entries.values[i];
        target->SetText(entries.texts[i]);
        target->Redraw();
        if (owned)
            ownerGump->OnChildChanged(target);
    }
    // The owner's handling of the target may have deleted the panel, so that is checked before the
    // panel reports itself. Without a target this is the only notice of the choice.
    if (owned && CGumpManager::IsLive(this))
        ownerGump->OnChildChanged(this);
}

// Gives up the capture only; a right click neither cancels nor closes the panel.
void CPanelChoiceGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CPanelChoiceGump::OnScroll(int position, int extent, CGump*)
{
    firstShown = FirstShownFor(position, extent, entries.count);
    Redraw();
}
