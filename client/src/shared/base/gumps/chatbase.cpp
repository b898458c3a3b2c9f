/*
 * Builds the chat-style border strips, scroll bar and pop-up menu, and carries their events up the
 * gump tree. Mouse events on a strip are converted to the parent's coordinates and handed on,
 * while scrolling runs as a loop: arrows and thumb report to the bar, the bar to its parent, and
 * the parent moves the text, whose new range comes back to set the thumb. Controls are made with
 * placeholder sizes and get their real ones from a later Place or Resize.
 */
#include "gumps/chatbase.h"
#include "core/bounds.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "core/config.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"

#include <algorithm>

// ---------------------------------------------------------------- base

ChatGumpBase* ChatParentOf(CGump* g) { return g ? dynamic_cast<ChatGumpBase*>(g->parent) : nullptr; }

void ChatGumpBase::OnChildNotify(const char16_t* value, CGump*)
{
    // The sender becomes this gump at each level, so a parent sees its direct child and not the
    // gump where the value began. The climb ends at the first parent that is not a ChatGumpBase;
    // the test is by class, so the GM controls take part although their IsChatStyleGump answers 0.
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnChildNotify(value, this);
}

void ChatGumpBase::OnScrollRange(int, int, int) {}
int ChatGumpBase::OnTextSubmit(const char16_t*, CGump*) { return 1; }
void ChatGumpBase::OnScrollBarMoved(int, int, CGump*) {}
void ChatGumpBase::OnScrollStep(int, CGump*) {}
void ChatGumpBase::OnDialogCancelled(CGump*) {}
void ChatGumpBase::OnDialogAccepted(CGump*, const char16_t*, const char16_t*) {}
void ChatGumpBase::OnKillFocus() {}

namespace {

// The point (x, y) of g in its parent's coordinates.
bool ToParent(CGump* g, int* x, int* y)
{
    if (!g || !g->parent || !CGumpManager::IsLive(g->parent))
        return false;
    // The way leads through screen coordinates: for a child at (5, 10) in its parent, the point
    // (3, 4) comes out as (8, 14).
    g->GumpToScreenCoords(x, y);
    g->parent->ScreenToGumpCoords(x, y);
    return true;
}

// Repeats art along a surface from 0 in one direction (the last piece clipped).
void TileArt(int art, int vertical, const Surface& s)
{
    TileGumpArt(SpanCopy, art, vertical ? Rect{0, 0, 1, s.height} : Rect{0, 0, s.width, 1}, s.bounds(), s);
}

} // namespace

void ForwardLButtonDownToParent(CGump* g, int x, int y)
{
    if (ToParent(g, &x, &y))
        g->parent->OnLButtonDown(x, y);
}

void ForwardLButtonUpToParent(CGump* g, int x, int y)
{
    if (ToParent(g, &x, &y))
        g->parent->OnLButtonUp(x, y);
}

void ForwardRButtonUpToParent(CGump* g, int x, int y)
{
    // The parent may delete itself in this call, as ChatMenu does, and g may go with it, so
    // nothing may use g afterwards.
    if (ToParent(g, &x, &y))
        g->parent->OnRButtonUp(x, y);
}

void ForwardCapturedMoveToParent(CGump* g, int x, int y)
{
    if (ToParent(g, &x, &y))
        g->parent->HandleMouseMoveCaptured(x, y);
}

void ForwardMouseTickToParent(CGump* g)
{
    if (g && g->parent && CGumpManager::IsLive(g->parent))
        g->parent->HandleMouseTick();
}

// ---------------------------------------------------------------- border

ChatBorder::ChatBorder(CGump* parent_) : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1)
{
    name = "chat border";
    stride = 1;
    AllocFrame(0, 1, 1, "ChatBorder frame0");
    AddGump(parent_);
}

void ChatBorder::Place(int vertical, int art, int px, int py, int length)
{
    x = px;
    y = py;
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    if (vertical)
        h = length;
    else
        w = length;
    // The art gives the strip's thickness and length its other side. The minimum of 1 keeps the
    // bitmap from being empty when art has no size or the window leaves no length.
    width = stride = std::max(w, 1);
    height = std::max(h, 1);
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "ChatBorder frame0"))
        TileArt(art, vertical, WindowBitmapSurface(bmp));
}

// ---------------------------------------------------------------- scroll bar

ChatScrollBar::ChatScrollBar(CGump* parent_) : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1)
{
    name = "chat scroll bar";
    stride = 1;
    AllocFrame(0, 1, 1, "ChatScrollBar frame0");
    // Both arrows reach HandleButtonPress through ForwardButtonPress, which needs passId set and a
    // distinct buttonId. That id then travels on as the scroll direction.
    upButton = new CButtonGump(0, 0, 0, CButtonGump::kAutoRepeat, 0, ForwardButtonPress, kArtUp, kArtUpDown, 0);
    upButton->buttonId = 0;
    upButton->passId = 1;
    upButton->AddGump(this);
    downButton = new CButtonGump(0, 0, 0, CButtonGump::kAutoRepeat, 0, ForwardButtonPress, kArtDown, kArtDownDown, 0);
    downButton->buttonId = 1;
    downButton->passId = 1;
    downButton->AddGump(this);
    // A placeholder: Build replaces it once the height of the bar is known.
    thumb = new CThumbGump(0, 0, 1, 1, nullptr, kArtThumb);
    thumb->AddGump(this);
    AddGump(parent_);
}

void ChatScrollBar::Resize(const ChatScrollRect& r) { Build(0, r); }

void GMChatScrollBar::Resize(const ChatScrollRect& r) { Build(2, r); }

void ChatScrollBar::Build(int extraWidth, const ChatScrollRect& r)
{
    x = r.x;
    y = r.y;
    width = stride = std::max(GumpArtWidth(kArtTrack) + extraWidth, 1);
    height = std::max(r.height, 1);
    if (WindowBitmap* bmp = AllocFrame(0, width, height, "ChatScrollBar frame0")) {
        const Surface s = WindowBitmapSurface(bmp);
        TileArt(kArtTrack, 1, s);
    }
    if (CGumpManager::IsLive(downButton))
        downButton->y = height - downButton->height;
    // The thumb is remade because its travel is given to its constructor. Its old position is not
    // carried over, so a caller that needs one must call SetPosition after a resize.
    if (CGumpManager::IsLive(thumb))
        delete thumb;
    // The thumb travels between the arrows: a bar 200 high with arrows of 20 has its down arrow at
    // 180 and the thumb's range from 20 to 180.
    const int top = CGumpManager::IsLive(upButton) ? upButton->height : 0;
    const int bottom = height - (CGumpManager::IsLive(downButton) ? downButton->height : 0);
    thumb = new CThumbGump(0, top, 1, bottom, nullptr, kArtThumb);
    thumb->AddGump(this);
}

void ChatScrollBar::SetPosition(int index, int count)
{
    if (CGumpManager::IsLive(thumb))
        thumb->SetPosition(index, count == 0 ? 1 : count);
}

void ChatScrollBar::HandleButtonPress(CGump* button)
{
    if (!button)
        return;
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnScrollStep(static_cast<CButtonGump*>(button)->buttonId, this);
}

void ChatScrollBar::OnScroll(int position, int extent, CGump*)
{
    // The bar puts itself in place of the thumb as the sender, so the parent can tell which bar
    // moved.
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnScrollBarMoved(position, extent, this);
}

void ChatScrollBar::OnLButtonDown(int px, int py) { track.Press(thumb, upButton, downButton, px, py); }

// A tick brings no position, so it works from what the track took in at Press; the press must
// therefore reach the same track object first.
void ChatScrollBar::HandleMouseTick() { track.Tick(); }

void ChatScrollBar::OnLButtonUp(int px, int py) { track.Release(px, py); }

// ---------------------------------------------------------------- menu

ChatMenu::ChatMenu(CGump* parent_, const ChatMenuItem* items, int count, int background)
    : ChatGumpBase(0, 0, nullptr, nullptr, 0, 0, 0)
{
    name = "chat menu";
    count = std::max(count, 0);
    const int bh = GumpArtHeight(2700), bw = GumpArtWidth(2701);
    // Each shown item adds 18 pixels: with a border 4 high, 3 items give 2 * (4 + 27) = 62, and
    // from 11 items on the height stays at 206 while the rest are reached by scrolling.
    int h = 2 * (bh + 9 * std::min(count, kMaxShown));
    // A short list still gets room for both borders, both arrows and the thumb.
    h = std::max(h, GumpArtHeight(ChatScrollBar::kArtThumb) + 2 * bh + 2 * GumpArtHeight(ChatScrollBar::kArtDown));
    int widest = 0;
    for (int i = 0; items && i < count; ++i) {
        int w = 0, hh = 0, third = 0;
        UnicodeCalcInfo(items[i].text ? items[i].text : u"", &w, &hh, &third);
        widest = std::max(widest, w);
    }
    int w = widest + 2 * bw + GumpArtWidth(ChatScrollBar::kArtDown) + 4;
    // The parent's size limits the menu last, so it can undercut the minimum above. The argument
    // is used because the menu is not linked to its parent until the end of the constructor.
    if (parent_) {
        h = std::min(h, parent_->height - GumpArtHeight(ChatScrollBar::kArtDown) - bh);
        w = std::min(w, parent_->width);
    }
    width = std::max(w, 1);
    height = std::max(h, 1);

    top = new ChatBorder(this);
    bottom = new ChatBorder(this);
    left = new ChatBorder(this);
    right = new ChatBorder(this);
    textBox = new ChatTextBox(this, 0, 1, bounds::kChatMenuRows, 0, background);
    scrollBar = new ChatScrollBar(this);
    for (int i = 0; items && i < count; ++i)
        textBox->AddText(items[i].text ? items[i].text : u"", configSettings().chatColorMenuOption, 0, -1, -1, nullptr);
    Layout();
    AddGump(parent_);
}

ChatMenu::~ChatMenu()
{
    // While the parent itself is being destroyed it is no longer an owner.
    if (auto* owner = dynamic_cast<ChatMenuOwner*>(parent))
        owner->OnMenuDestroyed(this);
}

void ChatMenu::Layout()
{
    const int bh = GumpArtHeight(2700), bw = GumpArtWidth(2701);
    const int w = width, h = height;
    top->Place(0, 2700, 0, 0, w);
    bottom->Place(0, 2700, 0, h - bh, w);
    // The side strips fill only the height between the top and bottom strips, so the corners
    // belong to those two.
    left->Place(1, 2701, 0, bh, h - 2 * bh);
    right->Place(1, 2701, w - bw, bh, h - 2 * bh);
    scrollBar->Resize({bw, bh, h - 2 * bh});
    const int arrow = GumpArtWidth(ChatScrollBar::kArtDown);
    // The bar sits inside the left border and the text takes the rest: with a width of 200,
    // borders of 5 and an arrow of 15, the text starts at 20 and is 175 wide.
    textBox->Resize(bw + arrow, bh, w - 2 * bw - arrow, h - 2 * bh);
    textBox->SetScrollOffset(0);
}

void ChatMenu::FitToParent()
{
    if (!parent)
        return;
    bool changed = false;
    // The same limit as in the constructor. The menu only shrinks here; it does not grow back when
    // the parent does.
    const int tallest = parent->height - GumpArtHeight(ChatScrollBar::kArtDown) - GumpArtHeight(2700);
    if (height > tallest) {
        height = std::max(tallest, 1);
        changed = true;
    }
    if (width > parent->width) {
        width = std::max(parent->width, 1);
        changed = true;
    }
    if (changed)
        Layout();
}

void ChatMenu::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Children are drawn from last to first, so the first child ends up on top; HitTest goes the
    // other way and asks the topmost first.
    for (CGump* c = lastChild; c; c = c->previous)
        c->Draw(clip);
}

bool ChatMenu::HitTest(int px, int py)
{
    // Only the children can be hit, so a gap between them lets the pointer through to what lies
    // below.
    for (CGump* c = firstChild; c; c = c->next)
        if (c->visible && c->HitTest(px - c->x, py - c->y))
            return true;
    return false;
}

void ChatMenu::OnRButtonUp(int, int)
{
    // The capture is cleared before the delete so that it can't be left on the menu or a child; no
    // member may be used after the delete.
    MouseManager::SetCapture(nullptr);
    delete this;
}

void ChatMenu::OnScrollRange(int scrollOffset, int range, int)
{
    // The constructor makes the text box before the bar, so a range reported in between finds a
    // null bar and is dropped.
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, range);
}

void ChatMenu::OnScrollBarMoved(int position, int extent, CGump*)
{
    if (textBox)
        textBox->ScrollToThumb(position, extent);
}

void ChatMenu::OnScrollStep(int direction, CGump*)
{
    if (textBox)
        textBox->ScrollLine(direction);
}
