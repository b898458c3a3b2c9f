/*
 * Runs a vendor's window for buying and for selling, and keeps the shopping list of what the
 * player picked. Buy rows are read live from two containers of the vendor, sell rows from the
 * records given to the constructor. A press selects a row, and a double click adds to its amount,
 * after which the bill window recomputes its total. The remaining count of a row is worked out
 * while painting, so the list needs a redraw after a change. Shop and bill point at each other and
 * are separate top-level windows, so they must be moved and closed together.
 */
#include "windows/shop.h"

#include "core/huenumber.h"
#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "os/clock.h"
#include "report/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/bill.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBuyArt = 2160;
constexpr int kSellArt = 2162;
constexpr int kSliderArt = 2088;
constexpr int kRowFont = 9;
constexpr int kRowHue = 543;
constexpr int kSelectedHue = 33;
constexpr int kWrapWidth = 100;
constexpr int kMinRowHeight = 44;
constexpr int kSeparatorHeight = 18;
const Rect kListArea{30, 58, 228, 236};

// No vendor, an empty layer and an item that is no container all give null. The helpers below
// accept null as an empty container, so calls can be chained without checks.
CContainerObj* ShopContainer(CMobile* vendor, int layer)
{
    if (!vendor)
        return nullptr;
    CDynamicObj* d = vendor->LayerItem(layer);
    return d && d->IsContainer() ? static_cast<CContainerObj*>(d) : nullptr;
}

// Walks the linked contents from the start; an index past the end gives null.
CDynamicObj* NthContent(CContainerObj* c, int n)
{
    if (!c)
        return nullptr;
    for (CObj* o = c->contents; o; o = o->worldNext)
        if (n-- == 0)
            return static_cast<CDynamicObj*>(o);
    return nullptr;
}

int ContentCount(CContainerObj* c)
{
    int n = 0;
    if (c)
        for (CObj* o = c->contents; o; o = o->worldNext)
            ++n;
    return n;
}

CDynamicObj* FindInContainer(CContainerObj* c, uint32_t serial)
{
    if (c)
        for (CObj* o = c->contents; o; o = o->worldNext)
            if (static_cast<CDynamicObj*>(o)->serial == serial)
                return static_cast<CDynamicObj*>(o);
    return nullptr;
}

void ShopScrollUp(CGump* g) { static_cast<CShopGump*>(g)->ScrollBy(-1); }
void ShopScrollDown(CGump* g) { static_cast<CShopGump*>(g)->ScrollBy(1); }

} // namespace

CShopGump::CShopGump(int x_, int y_, CMobile* vendor, int)
    : CGump(x_, y_, nullptr, vendor, 1, GumpArtWidth(kBuyArt), GumpArtHeight(kBuyArt))
{
    buyMode = 1;
    Build();
}

// The position of a record is the identity of its row: shopping list nodes store it as sellIndex,
// so the records must keep their order while the window is open.
CShopGump::CShopGump(int x_, int y_, CMobile* vendor, std::vector<SellRecord> records)
    : CGump(x_, y_, nullptr, vendor, 1, GumpArtWidth(kSellArt), GumpArtHeight(kSellArt)),
      sellRecords(std::move(records))
{
    buyMode = 0;
    sellMode = 1;
    Build();
}

// The constructors set the mode before calling this, since the art and the bill depend on it.
void CShopGump::Build()
{
    name = "shop gump";
    artId = sellMode ? kSellArt : kBuyArt;
    // Takes the first free slot in the vendor's list of windows. If none is free the shop opens
    // all the same, without being listed there.
    if (CMobile* v = Vendor())
        for (CGump*& slot : v->attachedWindows)
            if (!slot) {
                slot = this;
                break;
            }
    // Missing art measures 0, and the frame still needs at least one pixel.
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "shop frame0");
    slider = new CThumbGump(236, 66, 1, 66 + 188 + GumpArtHeight(kSliderArt), this, kSliderArt);
    slider->AddGump(this);
    slider->SetPosition(0, 1);
    (new CButtonGump(232, 48, 251, 61, 0, CButtonGump::kAutoRepeat, 0, ShopScrollUp, 0))->AddGump(this);
    (new CButtonGump(234, 192, 252, 206, 0, CButtonGump::kAutoRepeat, 0, ShopScrollDown, 0))->AddGump(this);
    // The list is painted by the first update, draw or hit test: a window
    // that goes before the next frame never paints it.
    RedrawAtFrame();
    // The bill is no child of the shop, so dragging the shop moves it separately, using these same
    // offsets.
    bill = new CBillGump(x + 170, y + 214, this, sellMode);
    bill->AddGump(nullptr);
}

CShopGump::~CShopGump()
{
    sent = 1;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Clears each slot that names this window, so the vendor keeps no pointer to it after the
    // delete.
    if (CDynamicObj* v = static_cast<CDynamicObj*>(owner); v && v->IsDynamic())
        for (CGump*& slot : v->attachedWindows)
            if (slot == this)
                slot = nullptr;
    // The stock lives only as long as the window: both containers are emptied here, and item
    // pointers from BuyRow must not be kept beyond this point.
    if (CMobile* v = Vendor())
        for (int layer : {kBuyLayer, kResaleLayer})
            if (CContainerObj* c = ShopContainer(v, layer))
                c->ReleaseContents();
    // The bill may already have been closed. If not, its link back is cut first, so that its
    // destructor cannot reach into a shop that is half destroyed.
    if (bill && CGumpManager::IsLive(bill)) {
        bill->shop = nullptr;
        delete bill;
    }
    bill = nullptr;
}

CMobile* CShopGump::Vendor() const
{
    // The cast is made only for a mobile. Otherwise null is returned, and the shop simply has no
    // buy rows.
    return owner && owner->IsMobile() ? static_cast<CMobile*>(owner) : nullptr;
}

int CShopGump::RowCount() const
{
    if (sellMode)
        return static_cast<int>(sellRecords.size());
    return ContentCount(ShopContainer(Vendor(), kBuyLayer)) + ContentCount(ShopContainer(Vendor(), kResaleLayer));
}

CDynamicObj* CShopGump::BuyRow(int index, int* layer) const
{
    if (index < 0)
        return nullptr;
    // One index runs over both containers, the buy layer first. With 5 items there, index 6 is
    // item 1 of the resale layer. The layer is set even if no item is found.
    CContainerObj* first = ShopContainer(Vendor(), kBuyLayer);
    const int n = ContentCount(first);
    if (index < n) {
        *layer = kBuyLayer;
        return NthContent(first, index);
    }
    *layer = kResaleLayer;
    return NthContent(ShopContainer(Vendor(), kResaleLayer), index - n);
}

int CShopGump::NodeOf(uint32_t serial) const
{
    for (size_t i = 0; i < shoppingList.size(); ++i)
        if (shoppingList[i].serial == serial)
            return static_cast<int>(i);
    return -1;
}

// The text belongs to the record or the item and lasts only as long as that does. On null the
// outputs are not set.
const char* CShopGump::RowName(int index, int* art, int* hue, uint32_t* price, int* available) const
{
    if (sellMode) {
        if (index < 0 || index >= static_cast<int>(sellRecords.size()))
            return nullptr;
        const SellRecord& r = sellRecords[static_cast<size_t>(index)];
        *art = kFirstItemArt + r.art;
        *hue = r.hue;
        *price = r.price;
        // What is left is the offer less what is already on the list: 10 offered and 3 picked
        // shows 7.
        int chosen = 0;
        for (const ShopListNode& n : shoppingList)
            if (n.sellIndex == index)
                chosen = n.amount;
        *available = r.amount - chosen;
        return r.name.c_str();
    }
    int layer = 0;
    CDynamicObj* item = BuyRow(index, &layer);
    if (!item)
        return nullptr;
    *art = item->GetArtImageId();
    *hue = item->hue;
    *price = item->shopPrice;
    // A resale item counts as a single piece whatever its amount, so it shows 1, or 0 once picked.
    const int node = NodeOf(item->serial);
    *available = (layer == kResaleLayer ? 1 : item->amount) -
                 (node >= 0 ? shoppingList[static_cast<size_t>(node)].amount : 0);
    return item->shopName.c_str();
}

// Redraw and OnLButtonDown both use this height, so a click finds the row that was painted. The
// text must therefore be formatted exactly as Redraw prints it.
int CShopGump::RowHeight(int art, const char* text, uint32_t price, int* raw) const
{
    char row[320];
    std::snprintf(row, sizeof row, "%s at %ugp", text, price);
    int w = 0, h = 0, base = 0;
    FontManager::CalcInfoWrap(kRowFont, row, kWrapWidth, &w, &h, &base, 0);
    const SkipArtImage a = GetArt(art);
    const int artHeight = a ? a.height : kMinRowHeight;
    *raw = std::max(artHeight, h);
    // Rows are at least 44 high, while raw keeps the true height for centring. Art 20 high with
    // text 30 high gives a raw height of 30 and a row of 44.
    return std::max(kMinRowHeight, *raw);
}

void CShopGump::DrawSeparator(const Surface& s, int sx, int sy, const Rect& clip)
{
    int w57 = 0, h = 0, w58 = 0, w59 = 0;
    GetGumpSize(57, &w57, &h);
    GetGumpSize(58, &w58, &h);
    GetGumpSize(59, &w59, &h);
    // Besides missing art, this guards the loop below: a middle piece of width 0 would never reach
    // the right edge.
    if (w57 <= 0 || w58 <= 0 || w59 <= 0)
        return;
    DrawGumpClipped(SpanCopyTransparent, 57, clip, sx, sy, s);
    // Repeats the middle piece up to the right edge; the end piece is then drawn over the last
    // repeat, so the width need not divide evenly.
    for (int px = sx + w57; px < clip.right; px += w58)
        DrawGumpClipped(SpanCopyTransparent, 58, clip, px, sy, s);
    DrawGumpClipped(SpanCopyTransparent, 59, clip, clip.right - w59, sy, s);
}

// Update, Draw and HitTest all come through here, so whichever runs first after a mark paints the
// list and the others find nothing to do.
void CShopGump::RedrawIfMarked()
{
    if (redrawMark.Take())
        Redraw();
}

void CShopGump::Update()
{
    RedrawIfMarked();
    CGump::Update();
}

void CShopGump::Draw(const Rect& clip)
{
    RedrawIfMarked();
    CGump::Draw(clip);
}

void CShopGump::Redraw()
{
    // A full paint also settles a pending mark; otherwise the next frame would paint the same
    // again.
    redrawMark.Clear();
    ++redrawCount;
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    // Zero means see-through, both on screen and in HitTest, so old pixels must go before the art
    // is drawn.
    std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, artId, 0, 0, s);
    const Rect clip{kListArea.left + 2, kListArea.top + 2, kListArea.right - 2, kListArea.bottom - 2};
    int ry = kListArea.top + 8;
    const int rows = RowCount();
    int i = firstRow;
    for (; i < rows && ry <= clip.bottom; ++i) {
        int art = 0, hue = 0, available = 0;
        uint32_t price = 0;
        const char* text = RowName(i, &art, &hue, &price, &available);
        if (!text)
            break;
        // Each row but the first is preceded by a separator. Its space is added even when the line
        // itself would not fit, which keeps the positions in step with OnLButtonDown.
        if (i != firstRow) {
            if (ry + kSeparatorHeight < clip.bottom)
                DrawSeparator(s, clip.left, ry, clip);
            ry += kSeparatorHeight;
        }
        int raw = 0;
        const int h = RowHeight(art, text, price, &raw);
        const int textHue = rowSelected && i == selectedRow ? kSelectedHue : kRowHue;
        char row[320];
        std::snprintf(row, sizeof row, "%s at %ugp", text, price);
        FontManager::DrawstringBuf(clip.left + 50, ry + 2, kRowFont, textHue, row, kWrapWidth, s, clip, 0, 0, false);
        char count[16];
        std::snprintf(count, sizeof count, "%d", available);
        int cw = 0, ch = 0, cb = 0;
        FontManager::CalcInfo(kRowFont, count, &cw, &ch, &cb);
        // Right-aligns the remaining count by its measured width and places it near the bottom of
        // the row.
        FontManager::DrawString(clip.right - cw, ry + std::max(raw, kMinRowHeight) - 29 + cb, kRowFont, textHue, count,
                                s, clip);
        const SkipArtImage image = GetArt(art);
        if (image) {
            // Shifts the picture down in a row that was stretched to the minimum: a raw height of
            // 30 moves it by 7.
            const int ay = ry + (raw < kMinRowHeight ? (kMinRowHeight - raw) / 2 : 0);
            SetDrawTarget(s);
            RowCopyFn fn = SpanCopy;
            if (hue != 0) {
                // Item hues are converted to an entry of the hue table before SpanHue reads them;
                // hue 0 means the art's own colours.
                spanHue = hues::EntryOfWindowItem(static_cast<uint32_t>(hue));
                fn = SpanHue;
            }
            SkipBlitClipped(fn, &image, clip, clip.left, ay);
        }
        ry += h;
    }
    if (ry <= clip.bottom && i > firstRow)
        DrawSeparator(s, clip.left, ry, clip);
}

bool CShopGump::HitTest(int px, int py)
{
    // The test reads pixels, so a list still waiting to be painted must be painted first, or an
    // empty frame would miss each click.
    RedrawIfMarked();
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CShopGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    // With no row selected, holding the button drags the window; with one selected it does not. A
    // press outside the list therefore always starts a possible drag.
    rowSelected = 0;
    click.PressAt(this, px, py);
    if (px < kListArea.left || px > kListArea.right || py < kListArea.top + 6 || py > kListArea.bottom)
        return;
    // Walks the rows as Redraw lays them out, counting the separator below as part of each. Rows
    // 44 high take 62 pixels, so the first covers y 64 to 125 and the second 126 to 187.
    int top = kListArea.top + 6;
    const int rows = RowCount();
    for (int i = firstRow; i < rows; ++i) {
        int art = 0, hue = 0, available = 0;
        uint32_t price = 0;
        const char* text = RowName(i, &art, &hue, &price, &available);
        if (!text)
            break;
        int raw = 0;
        const int extent = RowHeight(art, text, price, &raw) + kSeparatorHeight;
        if (py >= top && py < top + extent) {
            selectedRow = i;
            rowSelected = 1;
            break;
        }
        top += extent;
        if (top > kListArea.bottom)
            break;
    }
    Redraw();
}

void CShopGump::HandleMouseMoveCaptured(int px, int py)
{
    click.MovedTo(this, px, py);
    if (click.held && !rowSelected) {
        MoveGump(px - dragAnchorX, py - dragAnchorY);
        // The distance is taken from the shop's new position, so the shop has to move first. This
        // also pulls back a bill that had been moved on its own.
        if (bill && CGumpManager::IsLive(bill))
            bill->MoveGump(x + 170 - bill->x, y + 214 - bill->y);
    }
}

void CShopGump::HandleMouseTick()
{
    // A lone click ends with the double-click time, unless still held (a drag).
    const bool pending = click.clickState == 1;
    // The state was read before the tick because only a change away from 1 during this tick marks
    // the end of a single click.
    click.Tick();
    if (!pending || click.clickState == 1 || click.held)
        return;
    if (!rowSelected || !CApp::targetCursorUp || !CApp::targetCallback)
        return;
    // The selected item answers the target: a buy row's item, or the
    // player's item a sell row offers (when it is still there).
    CObj* item = nullptr;
    if (sellMode) {
        if (selectedRow >= 0 && selectedRow < static_cast<int>(sellRecords.size()))
            item = CObjectManager::FindObject(sellRecords[static_cast<size_t>(selectedRow)].serial);
    } else {
        int layer = 0;
        item = BuyRow(selectedRow, &layer);
    }
    if (item)
        CApp::targetCallback(item);
}

void CShopGump::OnLButtonUp(int, int)
{
    if (click.Release() && rowSelected)
        AddSelectedRow();
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CShopGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Nothing may follow, and the capture had to be released before it.
    delete this;
}

void CShopGump::OnScroll(int position, int extent, CGump*)
{
    // The list stays put while the bill is being signed; ScrollBy and AddSelectedRow keep to the
    // same rule.
    if (bill && bill->signing)
        return;
    const int rows = RowCount();
    if (rows <= 0 || extent <= 0)
        return;
    // Scales the thumb's position to a row: 94 of 188 with 10 rows gives row 5. At the very end
    // the result would be 10, which the clamp brings back to 9.
    firstRow = std::clamp(position * rows / extent, 0, rows - 1);
    Redraw();
}

void CShopGump::ScrollBy(int delta)
{
    if (bill && bill->signing)
        return;
    const int rows = RowCount();
    if (rows <= 0)
        return;
    firstRow = std::clamp(firstRow + delta, 0, rows - 1);
    Redraw();
    // Scrolling by button must carry the thumb along, here with the row number out of the number
    // of rows.
    if (slider)
        slider->SetPosition(firstRow, rows);
}

// The step grows with the count of calls: 1 for the first nine, 2 up to the 19th, 5 up to the
// 49th, then 10. Nineteen calls thus add 9 + 20 = 29. The counter stops at 100.
int CShopGump::NextStep()
{
    if (buttonEvent < 100)
        ++buttonEvent;
    if (buttonEvent <= 9)
        return 1;
    if (buttonEvent < 20)
        return 2;
    if (buttonEvent < 50)
        return 5;
    return 10;
}

void CShopGump::AddSelectedRow()
{
    if (!rowSelected || (bill && bill->signing))
        return;
    const int step = NextStep();
    if (sellMode) {
        ChangeSellAmount(selectedRow, step);
    } else {
        int layer = 0;
        if (CDynamicObj* item = BuyRow(selectedRow, &layer))
            ChangeBuyAmount(layer, item->serial, step);
    }
    Redraw();
}

void CShopGump::RemoveNode(int index)
{
    shoppingList.erase(shoppingList.begin() + index);
    // The bill's first shown line must stay within the list: with three nodes and the last one
    // first in view, removing one moves it from 2 to 1. An empty list gives 0.
    if (bill && bill->firstNode >= static_cast<int>(shoppingList.size()))
        bill->firstNode = std::max(0, static_cast<int>(shoppingList.size()) - 1);
}

void CShopGump::ChangeBuyAmount(int layer, uint32_t serial, int delta)
{
    if (layer != kBuyLayer && layer != kResaleLayer)
        return;
    CDynamicObj* item = FindInContainer(ShopContainer(Vendor(), layer), serial);
    const int available = item ? item->amount : 0;
    const int node = NodeOf(serial);
    if (node >= 0) {
        // A negative delta takes items off. With 3 picked and 6 in stock, +5 gives 8 and is cut to
        // 6, while -5 gives -2 and removes the node.
        int amount = shoppingList[static_cast<size_t>(node)].amount + delta;
        if (layer == kResaleLayer)
            amount = std::min(amount, 1);
        else
            amount = std::min(amount, available);
        amount = std::min(amount, kMaxAmount);
        if (amount > 0)
            shoppingList[static_cast<size_t>(node)].amount = static_cast<uint16_t>(amount);
        else
            RemoveNode(node);
    } else {
        // A new node needs a positive delta and an item that is still there. Only the buy layer
        // also needs stock, since a resale item counts as one piece.
        if (delta <= 0 || !item || (layer == kBuyLayer && available <= 0))
            return;
        ShopListNode n;
        n.layer = static_cast<uint8_t>(layer);
        n.serial = serial;
        n.amount = static_cast<uint16_t>(std::min({delta, layer == kResaleLayer ? 1 : available, kMaxAmount}));
        shoppingList.push_back(n);
    }
    if (bill) {
        bill->ComputeTotal();
        bill->Redraw();
    }
}

void CShopGump::ChangeSellAmount(int sellIndex, int delta)
{
    if (sellIndex < 0 || sellIndex >= static_cast<int>(sellRecords.size()))
        return;
    const SellRecord& r = sellRecords[static_cast<size_t>(sellIndex)];
    int node = -1;
    // Nodes are matched by record index and not by serial, so records that share a serial keep
    // separate amounts.
    for (size_t i = 0; i < shoppingList.size(); ++i)
        if (shoppingList[i].sellIndex == sellIndex)
            node = static_cast<int>(i);
    if (node >= 0) {
        const int amount = std::min({shoppingList[static_cast<size_t>(node)].amount + delta, int(r.amount), kMaxAmount});
        if (amount > 0)
            shoppingList[static_cast<size_t>(node)].amount = static_cast<uint16_t>(amount);
        else
            RemoveNode(node);
    } else {
        if (delta <= 0 || r.amount == 0)
            return;
        ShopListNode n;
        n.serial = r.serial;
        n.sellIndex = static_cast<uint16_t>(sellIndex);
        n.amount = static_cast<uint16_t>(std::min({delta, int(r.amount), kMaxAmount}));
        shoppingList.push_back(n);
    }
    if (bill) {
        bill->ComputeTotal();
        bill->Redraw();
    }
}

uint32_t CShopGump::PriceOf(const ShopListNode& node) const
{
    // Prices are looked up afresh each time instead of being stored in the node; a record or item
    // that is gone costs 0.
    if (sellMode)
        return node.sellIndex < sellRecords.size() ? sellRecords[node.sellIndex].price : 0;
    CDynamicObj* item = FindInContainer(ShopContainer(Vendor(), node.layer), node.serial);
    return item ? item->shopPrice : 0;
}

// Handles reduced stock as well as removal, and must run after the container has changed, as it
// compares the list with what is there now. Sell rows do not depend on the vendor's stock.
void CShopGump::OnItemRemoved(uint32_t serial)
{
    if (sellMode)
        return;
    const int node = NodeOf(serial);
    if (node < 0)
        return;
    ShopListNode& n = shoppingList[static_cast<size_t>(node)];
    CDynamicObj* item = FindInContainer(ShopContainer(Vendor(), n.layer), serial);
    if (item) {
        // Enough is left, or it is a resale piece that is still there, so the list stands and no
        // repaint is needed.
        if (n.layer != kBuyLayer || item->amount >= n.amount)
            return;
        // With 5 picked and 3 left, the node drops to 3 and the player is told.
        n.amount = item->amount;
        char text[320];
        std::snprintf(text, sizeof text, "%s dropped to quantity (%d).", item->shopName.c_str(), item->amount);
        ShowSystemMessage(0, 0, text);
        // The reference n points into the list and is invalid after this, so the removal comes
        // after its last use.
        if (n.amount == 0)
            RemoveNode(node);
    } else {
        RemoveNode(node);
        ShowSystemMessage(0, 0, "Item removed from shopping list.");
    }
    if (bill) {
        bill->ComputeTotal();
        // Leaves the painting to the next frame, so several removals in a row can share one
        // repaint.
        bill->RedrawAtFrame();
    }
}

// Closes the vendor's shop windows with the quitting flag raised, then restores its former value,
// so a call made during a real shutdown does not clear it. The windows are gathered first and
// deleted afterwards, because deleting them changes the set being walked.
void CloseShopWindowsOf(const CObj* vendor)
{
    const int32_t was = CApp::quitting;
    CApp::quitting = 1;
    std::vector<CGump*> shops;
    for (CGump* g : GumpsOwnedBy(vendor))
        if (g->IsShopGump())
            shops.push_back(g);
    DeleteEach(shops); // each empties its stock
    CApp::quitting = was;
}
