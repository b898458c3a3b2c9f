/*
 * Paints a shop's shopping list as a bill and sends it as a purchase or a sale once it has been
 * signed. The list and the prices belong to the shop window; the bill reads them through its shop
 * pointer and keeps the first shown row, the total and the signature's progress. Button presses
 * arrive through small callback functions, which do nothing while signing is set. Redraw paints
 * the rows and then matches the + and - buttons to them. After SignBill, Update widens the
 * signature step by step and calls SendBill at full width. Closing the bill closes the shop too.
 */
#include "windows/bill.h"

#include "core/framedemand.h"
#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "windows/shop.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kBuyArt = 2161;
constexpr int kSellArt = 2163;
constexpr int kSliderArt = 2088;
constexpr int kFont = 9;
constexpr int kRowHue = 543;
constexpr int kTotalHue = 902;
constexpr int kSignatureFont = 5;
// Rows start at y 68, so they fall at 68, 96, 124 and 152; the clip ends at 154 and cuts off the
// fourth.
constexpr int kRowStep = 28;
const Rect kListArea{32, 66, 228, 156};

// The cast is unchecked: the callbacks rely on being handed the bill, not the button.
CBillGump* BillOf(CGump* g) { return static_cast<CBillGump*>(g); }

// The node the pressed row button is keyed by (its item serial).
ShopListNode* PressedNode(CBillGump* bill)
{
    if (!bill->shop)
        return nullptr;
    // The result points into the shopping list, so use it before the list changes.
    for (ShopListNode& n : bill->shop->shoppingList)
        if (static_cast<int>(n.serial) == bill->pressedButtonId)
            return &n;
    return nullptr;
}

// Changes the pressed row's amount by the shop's next step, up or down by sign. Nothing happens
// when the shop is gone, the bill is being signed or the pressed item has left the list.
void ChangeRow(CGump* g, int sign)
{
    CBillGump* bill = BillOf(g);
    CShopGump* shop = bill->shop;
    if (!shop || bill->signing)
        return;
    ShopListNode* n = PressedNode(bill);
    if (!n)
        return;
    // The repeat counter is the bill's; the shop counts the step from it.
    shop->buttonEvent = bill->buttonEvent;
    const int step = shop->NextStep() * sign;
    // Copied back so that the next repeat goes on from the count NextStep left.
    bill->buttonEvent = shop->buttonEvent;
    // A sale row is found by its index in the sell records, a purchase row by layer and serial.
    if (shop->sellMode)
        shop->ChangeSellAmount(n->sellIndex, step);
    else
        shop->ChangeBuyAmount(n->layer, n->serial, step);
    shop->Redraw();
}

void BillIncreaseAmount(CGump* g) { ChangeRow(g, 1); }
void BillDecreaseAmount(CGump* g) { ChangeRow(g, -1); }

void ClearBill(CGump* g)
{
    CBillGump* bill = BillOf(g);
    if (!bill->shop || bill->signing)
        return;
    bill->shop->shoppingList.clear();
    bill->firstNode = 0;
    bill->shop->Redraw();
    // Must come before the bill's Redraw, which prints the stored total and does not work it out.
    bill->ComputeTotal();
    bill->Redraw();
    if (bill->slider)
        bill->slider->SetPosition(0, 1);
}

void BillScrollUp(CGump* g) { BillOf(g)->ScrollBy(-1); }
void BillScrollDown(CGump* g) { BillOf(g)->ScrollBy(1); }

// Only starts the signature: Update draws it and sends the bill when it is finished.
void SignBill(CGump* g)
{
    CBillGump* bill = BillOf(g);
    if (bill->signing)
        return;
    bill->signing = 1;
    bill->signatureWidth = 0;
}

// A nonzero passId marks a row's + or - button; UpdateRowButtons sets it to 1 and uses this test
// to leave the other child buttons alone.
bool IsRowButton(CGump* g) { return g->IsButtonGump() && static_cast<CButtonGump*>(g)->passId; }

} // namespace

CBillGump::CBillGump(int x_, int y_, CShopGump* shopWindow, int sell)
    : CGump(x_, y_, nullptr, nullptr, 1, GumpArtWidth(sell ? kSellArt : kBuyArt),
            GumpArtHeight(sell ? kSellArt : kBuyArt)),
      sellMode(sell), shop(shopWindow)
{
    name = "bill gump";
    artId = sell ? kSellArt : kBuyArt;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "bill frame0");
    ComputeTotal();
    slider = new CThumbGump(236, 66, 1, 66 + 154 + GumpArtHeight(kSliderArt), this, kSliderArt);
    slider->AddGump(this);
    slider->SetPosition(0, 1);
    (new CButtonGump(232, 50, 251, 62, 0, CButtonGump::kAutoRepeat, 0, BillScrollUp, 0))->AddGump(this);
    (new CButtonGump(232, 156, 251, 171, 0, CButtonGump::kAutoRepeat, 0, BillScrollDown, 0))->AddGump(this);
    (new CButtonGump(34, 196, 54, 218, 0, CButtonGump::kPush, 0, SignBill, 0))->AddGump(this);
    (new CButtonGump(207, 200, 223, 215, 0, CButtonGump::kPush, 0, ClearBill, 0))->AddGump(this);
    RedrawAtFrame(); // painted and its rows laid out at the first update, draw or hit test
}

CBillGump::~CBillGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The shop may have closed already, so the raw pointer is checked first. Its link back is
    // cleared before the delete, so that the shop does not reach a bill that is half destroyed.
    if (shop && CGumpManager::IsLive(shop)) {
        shop->bill = nullptr;
        delete shop;
    }
    shop = nullptr;
}

// Sums amount times price over the list: 3 at 12 and 2 at 5 give 46. Without a shop the total is
// 0.
void CBillGump::ComputeTotal()
{
    total = 0;
    if (shop)
        for (const ShopListNode& n : shop->shoppingList)
            total += static_cast<int>(n.amount * shop->PriceOf(n));
}

void CBillGump::RedrawIfMarked()
{
    if (redrawMark.Take())
        Redraw();
}

void CBillGump::Draw(const Rect& clip)
{
    RedrawIfMarked();
    CGump::Draw(clip);
}

void CBillGump::Redraw()
{
    // A direct repaint also settles a waiting mark, so the next frame does not paint the same
    // picture again.
    redrawMark.Clear();
    ++redrawCount;
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, artId, 0, 0, s);
    const Rect clip{kListArea.left + 2, kListArea.top + 2, kListArea.right - 2, kListArea.bottom - 2};
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(kFont, "Aq", &w, &h, &b);
    if (shop) {
        const auto& list = shop->shoppingList;
        int ry = kListArea.top + 2;
        for (size_t i = static_cast<size_t>(std::max(firstNode, 0)); i < list.size() && ry <= clip.bottom; ++i) {
            const ShopListNode& n = list[i];
            char text[320];
            std::snprintf(text, sizeof text, "%d", n.amount);
            FontManager::DrawString(clip.left, ry + b, kFont, kRowHue, text, s, clip);
            const char* itemName = "";
            if (shop->sellMode) {
                if (n.sellIndex < shop->sellRecords.size())
                    itemName = shop->sellRecords[n.sellIndex].name.c_str();
            } else if (CObj* o = CObjectManager::FindObject(n.serial); o && o->IsDynamic()) {
                itemName = static_cast<CDynamicObj*>(o)->shopName.c_str();
            }
            // The name ends 40 pixels before the clip's right edge, at x 186, which is where the
            // row's + button begins.
            const Rect nameClip{clip.left, clip.top, clip.right - 40, clip.bottom};
            FontManager::DrawStringBufEllips(clip.left + 30, ry + b, kFont, kRowHue, itemName, s, nameClip);
            std::snprintf(text, sizeof text, "at %u g.p.", shop->PriceOf(n));
            FontManager::DrawString(clip.left + 30, ry + b + 13, kFont, kRowHue, text, s, clip);
            ry += kRowStep;
        }
    }
    const Rect whole{0, 0, bmp->width, bmp->height};
    char text[32];
    std::snprintf(text, sizeof text, "%d", total);
    FontManager::CalcInfo(kFont, text, &w, &h, &b);
    // A sale shows just its total. A purchase shows the total on the left and the shop's billValue
    // on the right.
    if (sellMode) {
        FontManager::DrawString(188, 172 + b, kFont, kTotalHue, text, s, whole);
    } else {
        FontManager::DrawString(70, 171 + b, kFont, kTotalHue, text, s, whole);
        std::snprintf(text, sizeof text, "%d", shop ? shop->billValue : 0);
        FontManager::CalcInfo(kFont, text, &w, &h, &b);
        FontManager::DrawString(188, 171 + b, kFont, kTotalHue, text, s, whole);
    }
    if (signatureWidth > 0) {
        const char* signer = CApp::playerName[0] ? CApp::playerName : "NoName";
        FontManager::CalcInfo(kSignatureFont, signer, &w, &h, &b);
        // The whole name is drawn each time, and the clip's right edge, moved by signatureWidth,
        // uncovers it from left to right.
        const Rect sig{kSignatureX, kSignatureY, kSignatureX + signatureWidth, bmp->height};
        FontManager::DrawString(kSignatureX, kSignatureY + b, kSignatureFont, kTotalHue, signer, s, sig);
    }
    UpdateRowButtons();
}

// Matches buttons to rows by item serial. A button whose row is still shown is moved, one whose
// row is gone or scrolled away is deleted, and rows left without buttons get a new pair.
void CBillGump::UpdateRowButtons()
{
    if (!shop)
        return;
    // Collected first, because deleting a button while walking the child list would break the
    // walk.
    std::vector<CGump*> buttons;
    for (CGump* c = firstChild; c; c = c->next)
        if (IsRowButton(c))
            buttons.push_back(c);
    const auto& list = shop->shoppingList;
    std::vector<bool> has(list.size(), false);
    for (CGump* c : buttons) {
        auto* b = static_cast<CButtonGump*>(c);
        int index = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (static_cast<int>(list[i].serial) == b->buttonId)
                index = static_cast<int>(i);
        const int k = index - firstNode;
        const int by = kListArea.top + 10 + kRowStep * k;
        // Buttons for shown rows sit at y 76, 104 and 132. The next would be at 160, past the
        // limit of 154, so the cut-off fourth row has none.
        if (index < 0 || k < 0 || kListArea.bottom - 2 < by) {
            delete b;
            continue;
        }
        has[static_cast<size_t>(index)] = true;
        b->y = by;
        b->height = std::min(17, kListArea.bottom - by - 2);
    }
    for (size_t i = static_cast<size_t>(std::max(firstNode, 0)); i < list.size(); ++i) {
        const int by = kListArea.top + 10 + kRowStep * (static_cast<int>(i) - firstNode);
        if (has[i] || kListArea.bottom - 2 < by)
            continue;
        for (int art : {55, 56}) {
            auto* b = new CButtonGump(kListArea.right - (art == 55 ? 42 : 22), by, 0, CButtonGump::kAutoRepeat, 0,
                                      art == 55 ? BillIncreaseAmount : BillDecreaseAmount, art, art, 0);
            b->passId = 1;
            // The serial is the row's key: PressedNode finds the row by it even after scrolling
            // has changed the row's place.
            b->buttonId = static_cast<int>(list[i].serial);
            b->AddGump(this);
        }
    }
}

void CBillGump::ScrollBy(int delta)
{
    if (!shop || signing)
        return;
    const int count = static_cast<int>(shop->shoppingList.size());
    // The last row may scroll up to the top of the list but no further; an empty list stays at 0.
    firstNode = std::clamp(firstNode + delta, 0, std::max(count - 1, 0));
    Redraw();
    if (slider)
        slider->SetPosition(firstNode, count);
}

void CBillGump::OnScroll(int position, int extent, CGump*)
{
    if (!shop || signing || extent <= 0)
        return;
    const int count = static_cast<int>(shop->shoppingList.size());
    // Scales the thumb's position to a row: position 30 of 60 with 5 rows gives row 2. At the far
    // end the result would be 5, so it is clamped to 4.
    firstNode = std::clamp(position * count / extent, 0, std::max(count - 1, 0));
    Redraw();
}

void CBillGump::Update()
{
    RedrawIfMarked();
    if (!signing)
        return;
    // The fallback name is stored in the shared playerName, so the width measured here belongs to
    // the name Redraw draws.
    if (!CApp::playerName[0])
        std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "NoName");
    int w = 0, h = 0, b = 0;
    FontManager::CalcInfo(kSignatureFont, CApp::playerName, &w, &h, &b);
    const int full = std::min(w + 2, 124);
    // Six pixels an update: a name 50 wide has a full width of 52, so the ninth update reaches 54,
    // is held at 52 and sends the bill.
    const int grown = signatureWidth + 6;
    signatureWidth = std::min(grown, full);
    Redraw();
    FrameDemand::AskFrame(); // the signature grows each update
    if (grown >= full) {
        signing = 0;
        SendBill();
    }
}

void CBillGump::SendBill()
{
    if (!shop)
        return;
    shop->sent = 1;
    CObj* vendor = shop->owner;
    const uint32_t serial = vendor && vendor->IsDynamic() ? static_cast<CDynamicObj*>(vendor)->serial : 0;
    // Room for 16 bytes plus 8 for each list entry, so 5 entries get 56 bytes. A builder that
    // writes more per entry needs this changed too.
    std::vector<uint8_t> storage(16 + 8 * shop->shoppingList.size());
    PacketOut packet(storage.data(), static_cast<int>(storage.size()));
    if (sellMode)
        BuildSellItemsPacket(packet, serial, shop->shoppingList);
    else
        BuildBuyItemsPacket(packet, serial, 2, shop->shoppingList);
    CClientSock::Send(CApp::pClientSock, packet);
}

// A zero pixel counts as transparent, so clicks pass through the picture's gaps unless a child
// lies there. The waiting repaint is done first, so the test sees the current picture and buttons.
bool CBillGump::HitTest(int px, int py)
{
    RedrawIfMarked();
    WindowBitmap* bmp = CurrentBitmap();
    if (bmp && px >= 0 && py >= 0 && px < bmp->width && py < bmp->height &&
        WindowBitmapPixels(bmp)[py * bmp->width + px] != 0)
        return true;
    for (CGump* c = firstChild; c; c = c->next)
        if (c->HitTest(px - c->x, py - c->y))
            return true;
    return false;
}

void CBillGump::OnLButtonDown(int px, int py)
{
    // The shop is raised first so that the bill ends up above it.
    if (shop)
        shop->BringToFront(0);
    BringToFront(0);
    click.PressAt(this, px, py);
}

void CBillGump::HandleMouseMoveCaptured(int px, int py)
{
    click.MovedTo(this, px, py);
    if (click.held) {
        MoveGump(px - dragAnchorX, py - dragAnchorY);
        // MoveGump takes an offset, so the shop's own position is subtracted. The shop lands 170
        // left of and 214 above the bill: a bill at 400, 300 puts it at 230, 86. Working from the
        // bill's position keeps the two from drifting apart.
        if (shop)
            shop->MoveGump(x - 170 - shop->x, y - 214 - shop->y);
    }
}

void CBillGump::OnLButtonUp(int, int)
{
    click = ClickTracker{}; // a double click does nothing
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CBillGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The destructor closes the shop as well; no member may be touched after this.
    delete this;
}
