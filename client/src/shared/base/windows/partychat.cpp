/*
 * Builds a resizable chat window out of child gumps and passes events between them: a reported
 * scroll range moves the bar's thumb, and bar movements or steps scroll the text box. Layout
 * places the children from the current width and height, so it runs at the end of construction and
 * again after a resize. The open window is found through CGumpManager::partyChatGump, which
 * OpenPartyChatGump sets and the destructor clears.
 */
#include "windows/partychat.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/resizehandle.h"
#include "gumps/tooltip.h"
#include "render/gumpart.h"
#include "windows/party.h"
#include "core/app.h"

#include <algorithm>

namespace {

constexpr int kResizeArt = 2703;

} // namespace

PartyChatGump::PartyChatGump(int x_, int y_, int width_, int height_)
    : ChatGumpBase(x_, y_, nullptr, nullptr, 0, std::max(width_, 1), std::max(height_, 1))
{
    name = "party chat gump";
    for (ChatBorder*& b : borders)
        b = new ChatBorder(this);
    scrollBar = new ChatScrollBar(this);
    textBox = new ChatTextBox(this, 1, 0, kMaxLines, 0, 0);
    resizeHandle = new CResizeHandleGump(0, 0, kResizeArt, kResizeArt, BeginResizeChatWindow);
    resizeHandle->AddGump(this);
    Layout();
}

PartyChatGump::~PartyChatGump()
{
    // The comparison keeps the destruction of an unregistered instance from clearing the pointer
    // to the registered one.
    if (CGumpManager::partyChatGump == this)
        CGumpManager::partyChatGump = nullptr;
}

void PartyChatGump::Layout()
{
    const int B = GumpArtHeight(2700), V = GumpArtWidth(2701), Mw = GumpArtWidth(ChatScrollBar::kArtDown);
    const int w = width, h = height;
    borders[0]->Place(0, 2700, 0, 0, w);
    borders[1]->Place(0, 2700, 0, h - B, w);
    borders[2]->Place(1, 2701, 0, B, h - 2 * B);
    borders[3]->Place(1, 2701, w - V, B, h - 2 * B);
    scrollBar->Resize({V, B, h - 2 * B});
    // The clamp to 1 keeps the text box from getting a zero or negative size when the window is
    // smaller than its borders.
    textBox->Resize(V + Mw, B, std::max(w - 2 * V - Mw, 1), std::max(h - 2 * B, 1));
    resizeHandle->x = w - V - GumpArtWidth(kResizeArt);
    resizeHandle->y = h - B - GumpArtHeight(kResizeArt);
}

void PartyChatGump::AddLine(const char16_t* text)
{
    textBox->AddText(text ? text : u"", CApp::partyMessageColor, 0, -1, -1, nullptr);
}

void PartyChatGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    // Painting runs from the last child to the first, so the first child ends up on top.
    for (CGump* c = lastChild; c; c = c->previous)
        c->Draw(clip);
}

bool PartyChatGump::HitTest(int px, int py)
{
    // Only visible children make the window hit; the point is shifted into each child's own
    // coordinates first.
    for (CGump* c = firstChild; c; c = c->next)
        if (c->visible && c->HitTest(px - c->x, py - c->y))
            return true;
    return false;
}

void PartyChatGump::OnLButtonDown(int px, int py)
{
    grabbed = 1;
    grabX = px;
    grabY = py;
    MouseManager::SetCapture(this);
}

void PartyChatGump::OnLButtonUp(int, int)
{
    grabbed = 0;
    MouseManager::SetCapture(nullptr);
}

void PartyChatGump::HandleMouseMoveCaptured(int px, int py)
{
    if (grabbed)
        MoveGump(px - grabX, py - grabY);
}

void PartyChatGump::OnResize(int w, int h, int)
{
    width = std::max(w, 1);
    height = std::max(h, 1);
    Layout();
}

void PartyChatGump::OnScrollRange(int scrollOffset, int range, int)
{
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, range);
}

void PartyChatGump::OnScrollBarMoved(int position, int extent, CGump*)
{
    if (textBox)
        textBox->ScrollToThumb(position, extent);
}

void PartyChatGump::OnScrollStep(int direction, CGump*)
{
    if (textBox)
        textBox->ScrollLine(direction);
}

PartyChatGump* OpenPartyChatGump()
{
    if (CGumpManager::partyChatGump && CGumpManager::IsLive(CGumpManager::partyChatGump)) {
        CGumpManager::partyChatGump->BringToFront(0);
        return static_cast<PartyChatGump*>(CGumpManager::partyChatGump);
    }
    // Membership is tested after the reuse branch, so an open window is still raised once the
    // player has left the party.
    if (!partyList.IsMember(CApp::playerSerial))
        return nullptr;
    auto* g = new PartyChatGump(1, 1, 200, 100);
    g->AddGump(nullptr);
    g->AddLine(u"Party Chat");
    CGumpManager::partyChatGump = g;
    return g;
}
