/*
 * Implements what windows and controls share: their place in a tree of linked lists, coordinates,
 * drawing, hit tests, minimising and teardown. The first gump in a list is the topmost, so hit
 * tests walk from the head and drawing walks from the tail. Positions are relative to the parent,
 * and the conversions to and from the screen climb the parent chain. AddGump links a gump and
 * files it in the index; the destructor undoes both and clears the manager's pointers to it. Draw
 * and DrawMinimizable record the picture they copied, and CoveredBox later compares that record
 * with the present state to tell what the gump hides.
 */
#include "gumps/gump.h"

#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/serverwindows.h"
#include "core/serverwork.h"
#include "gumps/tooltip.h"
#include "gumps/windowlinks.h"
#include "core/config.h"
#include "report/report.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Asks the memory manager whether g can be read, passing the line of the calling walk. The list
// walks below call it before touching a link's fields and stop at the first bad one.
bool Valid(const CGump* g, int line) { return MemoryManager::validateRawPointer(g, "gumps", line); }

// Unlinks g from the list it is in, fixing the list's ends.
void Unlink(CGump* g)
{
    // The list is chosen by g->parent, so the parent must still be the old one here. AddGump
    // therefore unlinks before it assigns the new parent.
    CGump*& head = g->parent ? g->parent->firstChild : CGumpManager::gumpList;
    CGump*& tail = g->parent ? g->parent->lastChild : CGumpManager::gumpListTail;
    // A gump that is in no list has no previous and is not the head, so neither end changes. That
    // lets the destructor unlink a gump that was never added.
    if (g->previous)
        g->previous->next = g->next;
    else if (head == g)
        head = g->next;
    if (g->next)
        g->next->previous = g->previous;
    else if (tail == g)
        tail = g->previous;
    g->next = g->previous = nullptr;
}

// Links g first in its parent's list (or the top-level list).
void LinkFirst(CGump* g)
{
    // Here g->parent must already name the new parent, the reverse of what Unlink needs.
    CGump*& head = g->parent ? g->parent->firstChild : CGumpManager::gumpList;
    CGump*& tail = g->parent ? g->parent->lastChild : CGumpManager::gumpListTail;
    g->previous = nullptr;
    g->next = head;
    if (head)
        head->previous = g;
    head = g;
    // In an empty list g becomes both ends; otherwise the tail stays as it was.
    if (!tail)
        tail = g;
}

} // namespace

// Drawn from the world objects' numbers: one counter for every handle.
uint32_t CGump::NewGumpNumber() { return NewSpawnNumber(); }

// Leaves the gump with no frames, no art and zero size, so the base HitTest misses at every point
// until a size or an art number is set.
CGump::CGump() = default;

CGump::CGump(int x_, int y_, CGump*, CObj* owner_, int frameCount_, int width_, int height_)
{
    // The open and the minimised place start out equal: without a grid cell, a first Minimize
    // leaves the picture where the window stands.
    x = restoreX = minimizedX = x_;
    y = restoreY = minimizedY = y_;
    SetOwner(owner_);
    width = width_;
    height = height_;
    // Rounds the width up to a multiple of 8: 61 gives 68 & ~7 = 64, and 64 stays 64.
    stride = (width_ + 7) & ~7;
    if (frameCount_ > 0) {
        frames = static_cast<GumpFrame*>(
            MemoryManager::GetMem(static_cast<int32_t>(frameCount_ * sizeof(GumpFrame)), "framedata in CGump::CGump()"));
        // If the table could not be had, frameCount stays 0, and AllocFrame and CurrentBitmap
        // answer null instead of reading it.
        if (frames) {
            std::memset(frames, 0, frameCount_ * sizeof(GumpFrame));
            frameCount = frameCount_;
        }
    }
    // Any artId from 0 up makes the base HitTest go by the art's pixels and not by width and
    // height.
    if (owner && owner->IsPlayer())
        artId = 0;
}

CGump::~CGump()
{
    // What it holds leaves the budget at once.
    if (serverEntry)
        ServerWindows::Forget(this);
    HeapCharge::Forget(&held);
    // The index entries are removed by the owner and kinds stored when they were filed. Virtual
    // predicates called from here would already answer as plain CGump.
    GumpIndex::Move(this, m_indexedOwner, nullptr);
    m_indexedOwner = nullptr;
    GumpIndex::FileKinds(this, m_indexedKinds, 0);
    m_indexedKinds = 0;
    // A restored gump still remembers its cell's coordinates, but another gump may hold that cell
    // by now, so only a held one is given back.
    if (gridCellHeld)
        ReleaseMinimizedCell(gridCellX, gridCellY);
    // The walking pointers step to the next gump while the next link is still intact; Unlink
    // clears it further down.
    if (CGumpManager::updateNext == this)
        CGumpManager::updateNext = next;
    if (CGumpManager::nextGump == this)
        CGumpManager::nextGump = next;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CGumpManager::mouseonGump == this)
        CGumpManager::mouseonGump = nullptr;
    if (CGumpManager::hoverGump == this)
        CGumpManager::hoverGump = nullptr;
    if (CGumpManager::tooltipGump == this)
        CGumpManager::tooltipGump = nullptr;
    if (CGumpManager::modalGump == this)
        CGumpManager::modalGump = nullptr;
    if (CGumpManager::waitingGump == this)
        CGumpManager::waitingGump = nullptr;
    if (CGumpManager::helpTextGump == this)
        CGumpManager::helpTextGump = nullptr;
    if (CGumpManager::focusGump == this)
        CGumpManager::KillFocusGump();
    // The links top-level gumps keep to this one, only ever compared.
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (g->waitOwnerGump == this)
            g->waitOwnerGump = nullptr;
        if (g->attachedGump == this)
            g->attachedGump = nullptr;
    }

    // Children go without committing edits or sending anything.
    const int32_t wasQuitting = CApp::quitting;
    // Each child's destructor saves and sets the flag again, but finds it 1 and puts 1 back. Only
    // the outermost deletion restores the real value.
    CApp::quitting = 1;
    // The loop ends because each deleted child unlinks itself, which moves firstChild on to the
    // following one.
    while (firstChild) {
        CGump* c = firstChild;
        if (!Valid(c, __LINE__)) {
            KSReport::error("CGump::~CGump: either pointer 'pGump' is not valid, or the data it points to is not "
                            "valid. dropping the rest of the child list.\n");
            // The children left are abandoned, not freed: reaching them would mean reading through
            // the bad link.
            firstChild = lastChild = nullptr;
            break;
        }
        delete c; // unlinks itself
    }
    CApp::quitting = wasQuitting;

    // Comes after the list walks and the deletion of the children. The parent must still be alive,
    // since its list ends are corrected here.
    Unlink(this);
    FreeFrames();
    if (backgroundPixels) {
        MemoryManager::FreeMem(backgroundPixels, "gump background");
        backgroundPixels = nullptr;
    }
}

void CGump::FreeFrames()
{
    // Harmless to repeat, since the table pointer and the count are reset at the end.
    if (!frames)
        return;
    for (int i = 0; i < frameCount; ++i)
        if (frames[i].pBMP)
            DeleteWindowBitmap(frames[i].pBMP, "frame pBMP");
    MemoryManager::FreeMem(frames, "framedata");
    frames = nullptr;
    frameCount = 0;
}

WindowBitmap* CGump::CurrentBitmap() const
{
    if (!frames || currentFrame < 0 || currentFrame >= frameCount)
        return nullptr;
    return frames[currentFrame].pBMP;
}

WindowBitmap* CGump::AllocFrame(int i, int w, int h, const char* label)
{
    if (!frames || i < 0 || i >= frameCount)
        return nullptr;
    // A reference into the table, so the assignment below stores the new bitmap in its slot.
    // Pointers a caller kept to the old bitmap stay good when the size is the same and dangle when
    // it differs.
    WindowBitmap*& bmp = frames[i].pBMP;
    // A frame that has the size already is cleared where it is: made again
    // it would be the same, at the cost of a large allocation.
    if (bmp && bmp->width == w && bmp->height == h) {
        ClearWindowBitmap(bmp);
        return bmp;
    }
    if (bmp)
        DeleteWindowBitmap(bmp, "frame pBMP");
    bmp = CreateWindowBitmap(w, h, label);
    return bmp;
}

void CGump::operator delete(CGump* g, std::destroying_delete_t, [[maybe_unused]] std::size_t size)
{
    // A child's deletion counts where the work under way counts, else in
    // its window's bytes; a whole window's counts nowhere.
    HeapAccount* account = nullptr;
    // A destroying delete runs before the destructor, so the parent chain can still be read here.
    // After the destructor call it could not.
    if (g->parent)
        account = HeapCharge::Current() ? HeapCharge::Current() : &g->Window()->held;
    // Stays in force to the end of the function, so it spans both the destructor and the release
    // of the gump's own memory.
    const HeapCharge uncounted(account);
    // The call is virtual and runs the derived destructors too. A destroying delete must do this
    // itself, as the delete expression no longer does.
    g->~CGump();
#if defined(__cpp_sized_deallocation)
    ::operator delete(g, size);
#else
    ::operator delete(static_cast<void*>(g)); // a compiler without sized deallocation declares no other
#endif
}

// ---- base virtual operations ----

CGump* CGump::GetGumpAt(int px, int py, CGump* excluded)
{
    // A child outside its parent's hit area is never reached from here. A window whose controls
    // stick out must have a HitTest that counts them, for instance through ChildHit.
    if (!HitTest(px, py))
        return nullptr;
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    for (CGump* c = firstChild; c; c = c->next) {
        if (!Valid(c, __LINE__)) {
            KSReport::error("CGump::GetGumpAt: either pointer 'pGump' is not valid, or the data it points to is not "
                            "valid. returning FALSE.\n");
            return nullptr;
        }
        if (!c->visible || c == excluded)
            continue;
        // A button belongs to one state of the window, open or minimised, and is passed over in
        // the other. Comparing both with 0 lets any non-zero value count as set.
        if (c->IsButtonGump() && (c->showWhenMinimized != 0) != (minimized != 0))
            continue;
        // Page 0 means shown on every page. A child on page 2 is skipped while the window shows
        // page 1.
        if (c->page != 0 && c->page != page)
            continue;
        // Starts again from the screen point for each child, since the conversion subtracts the
        // whole parent chain and changes its arguments.
        int cx = sx, cy = sy;
        c->ScreenToGumpCoords(&cx, &cy);
        // The first hit wins because the list runs from the top down. The excluded gump is not
        // passed on, so it is left out only among direct children.
        if (c->HitTest(cx, cy))
            return c->GetGumpAt(cx, cy, nullptr);
    }
    return this;
}

void CGump::SaveBackground(const Rect& clip)
{
    if (!visible)
        return;
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    const Rect box = Intersect(ScreenBox(), screen);
    const Rect part = Intersect(box, clip);
    // A gump off the screen or outside the clip saves nothing and is not marked drawn, but its
    // children are still visited.
    if (!part.empty()) {
        drawn = 1;
        CGumpManager::SaveRegion(part);
    }
    // The box is passed without the clip. Whatever a child has inside both of them lies in part,
    // which is already saved.
    SaveDescendantBackgrounds(box, clip);
}

void CGump::SaveDescendantBackgrounds(const Rect& covered, const Rect& clip)
{
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    // The same children Draw draws. One that lies inside an area already
    // saved records nothing of its own, but its children may hang outside.
    for (CGump* c = firstChild; c; c = c->next) {
        if (!Valid(c, __LINE__))
            break;
        if (!c->visible || (c->page != 0 && c->page != page))
            continue;
        const Rect cb = Intersect(c->ScreenBox(), screen);
        const Rect inside = Intersect(cb, covered);
        // The overlap is as large as the child's box only when the child lies wholly inside. A
        // child from 10 to 30 under an area ending at 25 overlaps by 15 of its 20 pixels, so it
        // saves its own box. A child wholly off the screen also goes that way, for the sake of its
        // children.
        if (!cb.empty() && inside.width() == cb.width() && inside.height() == cb.height())
            c->SaveDescendantBackgrounds(covered, clip);
        else
            c->SaveBackground(clip);
    }
}

void CGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    Rect box = ScreenBox();
    if (!Intersect(box, clip).empty()) {
        if (WindowBitmap* bmp = CurrentBitmap()) {
            Surface target = CGumpManager::BackBufferSurface();
            if (target.valid()) {
                SetDrawTarget(target);
                // Rows are read by the bitmap's own width.
                const bool keyed = IsColorKeyed() != 0;
                BlitBufferClipped(keyed ? SpanCopyTransparent : SpanCopy, WindowBitmapPixels(bmp), clip, bmp->width,
                                  bmp->height, box.left, box.top, target);
                // Kept only when the picture was really sent to a valid target; CoveredBox relies
                // on it.
                shownPicture = {bmp, box.left, box.top, keyed, false};
            }
        }
    }
    // Bottom to top, so the first child is painted last and ends up above its siblings. Visibility
    // is not tested here because the child's own Draw tests it.
    for (CGump* c = lastChild; c; c = c->previous) {
        if (!Valid(c, __LINE__))
            break;
        if (c->page != 0 && c->page != page)
            continue;
        c->Draw(clip);
    }
}

bool CGump::HitTest(int px, int py)
{
    // With an art number the art alone decides: its size bounds the point and a zero pixel lets
    // the point through. The gump's own width and height are not used.
    if (artId >= 0) {
        int w = 0, h = 0;
        GetGumpSize(artId, &w, &h);
        if (px < 0 || py < 0 || px >= w || py >= h)
            return false;
        return GetGumpPixel(artId, px, py) != 0;
    }
    if (px < 0 || py < 0 || px >= width || py >= height)
        return false;
    if (!IsColorKeyed())
        return true;
    WindowBitmap* bmp = CurrentBitmap();
    // The bitmap may be smaller than the gump's box, and reading beyond it would leave its pixels.
    // Rows are counted by the bitmap's width: in one 40 wide, point (5, 2) is pixel 85.
    if (!bmp || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CGump::OnLButtonDown(int, int) {}
void CGump::OnLButtonUp(int, int) {}
void CGump::OnRButtonDown(int, int) {}
void CGump::OnRButtonUp(int, int) {}
void CGump::HandleMouseMove(int, int) { MouseManager::SetCursorKind(17); }
void CGump::HandleMouseMoveAway() { MouseManager::SetCursorKind(0); }
void CGump::HandleMouseMoveCaptured(int, int) {}
void CGump::HandleMouseTick() {}
void CGump::OnScroll(int, int, CGump*) {}
void CGump::OnScrollEnd(int, int, CGump*) {}
void CGump::OnMouseWheel(int notches)
{
    // A turn climbs from parent to parent until some gump overrides this; at the top it is
    // dropped.
    if (parent)
        parent->OnMouseWheel(notches);
}
void CGump::OnResize(int, int, int) {}
void CGump::GetItemAt(int, int) {}
void CGump::HandleKey(int) {}
void CGump::ReservedHook18(int) {}
void CGump::OnChildChanged(CGump*) {}
void CGump::OnTab() {}
void CGump::OnEnter() {}
void CGump::OnEscape() {}
void CGump::OnChildClicked(CGump*) {}
void CGump::OnChildDoubleClicked(CGump*) {}
void CGump::Update() {}
void CGump::OnChoiceListClosed() {}
void CGump::OnChoiceFieldClicked(int) {}
// The marker stands apart from 0, so 0 can be set as a tooltip number. With none set, the art
// number is the answer, and that is -1 for a gump without art.
int CGump::GetTooltipAt(int, int) { return tooltipNumber == kNoTooltip ? artId : tooltipNumber; }
void CGump::HandleButtonPress(CGump*) {}

// The name is compared as text in each expansion, so the base answers 1 for IsColorKeyed and
// ClosesWithAll and 0 for the rest. A new predicate in the list thus starts out as 0.
#define KS_DEFINE_PREDICATE(n)                                                                                  \
    int CGump::n() { return std::string_view(#n) == "IsColorKeyed" || std::string_view(#n) == "ClosesWithAll"; }
KS_GUMP_PREDICATES(KS_DEFINE_PREDICATE)
#undef KS_DEFINE_PREDICATE

// ---- linking, coordinates, placing ----

void CGump::SetOwner(CObj* o)
{
    // The index is told of the old and the new owner together, so the gump is never filed under
    // both. Assigning the owner field directly would leave the index behind.
    GumpIndex::Move(this, m_indexedOwner, o);
    m_indexedOwner = o;
    owner = o;
    // The mark is not taken back from a former owner here, so it means that windows may name the
    // object, not that one does.
    if (o && o->IsDynamic())
        static_cast<CDynamicObj*>(o)->ownsWindows = true;
}

void CGump::AddGump(CGump* parent_, int)
{
    // Added again (to the same list or another): taken out of its list
    // first, so that no list ever holds it twice and loops through it.
    const CGump* head = parent ? parent->firstChild : CGumpManager::gumpList;
    // A gump alone in its list has neither neighbour, so only the comparison with the head shows
    // that it is linked.
    if (previous || next || head == this)
        Unlink(this);
    // A window that becomes a child counts no longer on its own; its bytes
    // join its new window's below.
    if (parent_ && serverEntry)
        ServerWindows::Forget(this);
    // Must stand between Unlink and LinkFirst, as each picks its list by the parent of the moment.
    parent = parent_;
    LinkFirst(this);
    // Only top-level gumps are filed by kind. A window that becomes a child gets 0 here and drops
    // out of the index on the next line.
    const unsigned kinds = parent ? 0u : GumpIndex::KindsOf(this);
    GumpIndex::FileKinds(this, m_indexedKinds, kinds);
    m_indexedKinds = kinds;
    if (parent) {
        // A window that gains a child in a server's work is being changed:
        // the child's making, and the rest of the work, count in its bytes.
        if (ServerWork::Active())
            ServerWork::TakeCharge(&Window()->held);
        // What it holds, made while apart, is its window's too.
        ServerWork::Join(&held, &Window()->held);
        return;
    }
    if (ServerWork::Active())
        ServerWindows::Take(this); // every window a server's work opens, whoever made it
    else if (serverEntry)
        ServerWindows::Raised(this);
}

CGump* CGump::Window()
{
    CGump* g = this;
    while (g->parent)
        g = g->parent;
    return g;
}

void CGump::GumpToScreenCoords(int* px, int* py)
{
    // The game area's offset is added once, however many gumps in the chain ask for it. With the
    // area at 30, a window at 100 and a child at 10, the child's x of 5 becomes 5 + 10 + 100 + 30
    // = 145.
    bool gameArea = false;
    for (CGump* g = this; g; g = g->parent) {
        if (!Valid(g, __LINE__)) {
            KSReport::error("CGump::GumpToScreenCoords: either pointer 'pGump' is not valid, or the data it points to "
                            "is not valid. breaking out of loop.\n");
            // The point then holds only the sum of the gumps climbed so far.
            break;
        }
        *px += g->x;
        *py += g->y;
        gameArea = gameArea || g->IsGameAreaRelative();
    }
    if (gameArea) {
        *px += CApp::gameAreaX;
        *py += CApp::gameAreaY;
    }
}

void CGump::ScreenToGumpCoords(int* px, int* py)
{
    // The exact inverse of GumpToScreenCoords: both must treat the chain and the game area alike,
    // or a gump would be hit away from where it is drawn.
    bool gameArea = false;
    for (CGump* g = this; g; g = g->parent) {
        if (!Valid(g, __LINE__)) {
            KSReport::error("CGump::ScreenToGumpCoords: either pointer 'pGump' is not valid, or the data it points to "
                            "is not valid. breaking out of loop.\n");
            break;
        }
        *px -= g->x;
        *py -= g->y;
        gameArea = gameArea || g->IsGameAreaRelative();
    }
    if (gameArea) {
        *px -= CApp::gameAreaX;
        *py -= CApp::gameAreaY;
    }
}

Rect CGump::ScreenBox()
{
    int sx = 0, sy = 0;
    GumpToScreenCoords(&sx, &sy);
    const int w = minimized ? minimizedWidth : width;
    const int h = minimized ? minimizedHeight : height;
    return {sx, sy, sx + w, sy + h};
}

void CGump::BringToFront(int keepFocus)
{
    // Such a window keeps its place in the stack and leaves the focus alone.
    if (IsCharCreationGump())
        return;
    if (!keepFocus) {
        // The focus survives only in a direct child of this gump. If a deeper descendant has it,
        // it is lost as well.
        CGump* f = CGumpManager::GetFocusGump();
        if (f && f->parent != this)
            CGumpManager::KillFocusGump();
    }
    CGump* head = parent ? parent->firstChild : CGumpManager::gumpList;
    if (serverEntry)
        ServerWindows::Raised(this);
    if (head != this) {
        Unlink(this);
        LinkFirst(this);
        if (!IsBarkGump()) {
            // Attached bubbles rise with it, visited bottom up.
            for (CGump* g = CGumpManager::gumpListTail; g && g != this;) {
                // The upper neighbour is read before the raise, which relinks g at the head. Going
                // bottom up keeps the bubbles' order: from W, A, B the raise of B gives B, W, A,
                // and that of A gives A, B, W.
                CGump* up = g->previous;
                if (g->IsBarkGump() && g->attachedGump == this)
                    g->BringToFront(0);
                g = up;
            }
        }
    }
    // The shop's bill comes up with it.
    if (IsShopGump()) {
        // Done even when the shop was on top already, and after its own raise, so the bill ends
        // above it.
        CGump* bill = ShopBillOf(this);
        if (bill && CGumpManager::IsLive(bill))
            bill->BringToFront(0);
    }
}

void CGump::MoveGump(int dx, int dy, int, const Rect*, int clamp)
{
    const int oldX = x, oldY = y;
    DockedGroupEdges group;
    if (clamp && IsStatusGump() && GetDockedGroupEdges(&group)) {
        // The group's outer bars stand for it, so it moves as one.
        const int sw = CApp::screenWidth, sh = CApp::screenHeight;
        // With a screen 800 wide the rightmost bar may start at 749 at most: from 740, a move of
        // 30 is cut to 9. On the left, a bar 150 wide may go to -100, which leaves 50 pixels in
        // view.
        if (group.rightX + dx > sw - 51)
            dx = sw - 51 - group.rightX;
        if (group.leftX + dx < 50 - group.leftWidth)
            dx = 50 - group.leftWidth - group.leftX;
        if (group.bottomY + dy > sh - 51)
            dy = sh - 51 - group.bottomY;
        if (group.topY + dy < 50 - group.topHeight)
            dy = 50 - group.topHeight - group.topY;
        // The step is already limited for the group. Clamping this bar by itself could shift it
        // against the others.
        clamp = 0;
    }
    x += dx;
    y += dy;
    if (clamp) {
        const int w = minimized ? minimizedWidth : width;
        const int h = minimized ? minimizedHeight : height;
        // At least 50 pixels stay on the screen, or the whole side when it is shorter. On an 800
        // wide screen a gump 200 wide may range from -150 to 750, one 30 wide from 0 to 770. The
        // inner max keeps the upper bound from falling below the lower, which std::clamp requires.
        const int m = std::min(w, 50), n = std::min(h, 50);
        x = std::clamp(x, m - w, std::max(m - w, CApp::screenWidth - m));
        y = std::clamp(y, n - h, std::max(n - h, CApp::screenHeight - n));
    }
    // Children sit relative to this gump and follow it without being moved.
    const int mx = x - oldX, my = y - oldY;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g != this && g->IsBarkGump() && g->attachedGump == this) {
            g->x += mx;
            g->y += my;
        }
}

void CGump::DeleteAttachedBubbles()
{
    // Collected first and deleted afterwards, so the walk never steps from a deleted gump.
    std::vector<CGump*> attached;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g != this && g->IsBarkGump() && g->attachedGump == this)
            attached.push_back(g);
    DeleteEach(attached);
}

void CGump::ClampToScreen()
{
    int w = 0, h = 0;
    // These windows are measured by fixed sizes, the rest by their art. On a screen 800 wide, a
    // chat window at 600 is pulled back to 500.
    if (IsOptionsGump() || IsPartyGump()) {
        w = 500;
        h = 400;
    } else if (IsHueGump()) {
        w = 290;
        h = 170;
    } else if (IsChatGump()) {
        w = 300;
        h = 200;
    } else {
        GetGumpSize(artId, &w, &h);
    }
    if (x < 0)
        x = 0;
    else if (x + w > CApp::screenWidth)
        x = CApp::screenWidth - w;
    if (y < 0)
        y = 0;
    else if (y + h > CApp::screenHeight)
        y = CApp::screenHeight - h;
}

void CGump::MoveBesideGameWindow()
{
    const int W = GraphicManager::getGameplayWindowPixelWidth();
    const int H = GraphicManager::getGameplayWindowPixelHeight();
    int w = 0, h = 0;
    GetGumpSize(artId, &w, &h);
    // Takes the shorter way out, down or right; a tie goes right. With a 640 by 480 game window
    // and a 100 by 100 gump at (500, 400), down costs 485 - 50 - 400 = 35 and right 645 - 50 - 500
    // = 95, so y becomes 485. The clamp afterwards may pull it back over the game window when the
    // screen has no room.
    if ((H + 5 - h / 2 - y) < (W + 5 - w / 2 - x))
        y = H + 5;
    else
        x = W + 5;
    ClampToScreen();
}

Rect CGump::CoveredBox()
{
    // PictureIsCurrent is asked last because it may repaint the picture, and before the frame is
    // looked up below.
    if (!visible || !shownPicture.bmp || !frames || !PictureIsCurrent())
        return {};
    // The picture the next draw shows must be the one the last draw showed,
    // at the same place.
    const int index = shownPicture.minimizable ? (minimized ? 1 : 0) : currentFrame;
    const WindowBitmap* bmp = index >= 0 && index < frameCount ? frames[index].pBMP : nullptr;
    const Rect box = ScreenBox();
    // The recorded bitmap is not null here, so a null bmp already differs and the tests of its
    // size are never reached.
    if (bmp != shownPicture.bmp || box.left != shownPicture.left || box.top != shownPicture.top || bmp->width <= 0 || bmp->height <= 0)
        return {};
    // DrawMinimizable leaves out zero pixels whatever IsColorKeyed says, so only a plain draw can
    // have changed its way of copying.
    if (!shownPicture.minimizable && (IsColorKeyed() != 0) != shownPicture.keyed)
        return {};
    // One zero pixel is enough to give up the whole box. The scan may read the full bitmap, so it
    // comes after the cheaper tests.
    if (shownPicture.keyed) {
        const uint16_t* p = WindowBitmapPixels(bmp);
        const size_t n = static_cast<size_t>(bmp->width) * bmp->height;
        if (std::find(p, p + n, uint16_t{0}) != p + n)
            return {}; // a transparent pixel shows what lies below
    }
    return Intersect(Rect{box.left, box.top, box.left + bmp->width, box.top + bmp->height},
                     Rect{0, 0, CApp::screenWidth, CApp::screenHeight});
}

Rect CGump::DrawnExtent()
{
    Rect r = ScreenBox();
    for (CGump* c = firstChild; c; c = c->next) {
        if (!Valid(c, __LINE__))
            break;
        if (!c->visible || (c->page != 0 && c->page != page))
            continue;
        const Rect e = c->DrawnExtent();
        if (e.empty())
            continue;
        // An empty box is replaced, not joined: its corner would otherwise stretch the result to a
        // place where nothing is drawn.
        r = r.empty() ? e : Rect{std::min(r.left, e.left), std::min(r.top, e.top), std::max(r.right, e.right),
                                 std::max(r.bottom, e.bottom)};
    }
    return r;
}

bool CGump::ChildShown(CGump* c)
{
    if (!c->visible || (c->page != 0 && c->page != page))
        return false;
    if (c->IsButtonGump())
        return (c->showWhenMinimized != 0) == (minimized != 0);
    return !minimized;
}

bool CGump::ChildHit(int px, int py)
{
    for (CGump* c = firstChild; c; c = c->next) {
        if (!Valid(c, __LINE__))
            break;
        // Looks at direct children only. A child's position is relative to this gump, so
        // subtracting it gives the point in the child's own coordinates.
        if (ChildShown(c) && c->HitTest(px - c->x, py - c->y))
            return true;
    }
    return false;
}

void CGump::DrawMinimizable(const Rect& clip)
{
    if (!visible)
        return;
    const int shown = minimized ? 1 : 0;
    // A window without a frame 1 has no small picture; while minimised it draws only its buttons
    // for that state.
    WindowBitmap* bmp = frames && shown < frameCount ? frames[shown].pBMP : nullptr;
    const Rect box = ScreenBox();
    const Surface target = CGumpManager::BackBufferSurface();
    if (bmp && target.valid() && !Intersect(box, clip).empty()) {
        BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, box.left,
                          box.top, target);
        shownPicture = {bmp, box.left, box.top, true, true};
    }
    for (CGump* c = lastChild; c; c = c->previous) {
        if (!Valid(c, __LINE__))
            break;
        // ChildShown also weighs the minimised state, which the plain Draw does not.
        if (ChildShown(c))
            c->Draw(clip);
    }
}

bool CGump::HitTestMinimizableBox(int px, int py)
{
    const int w = minimized ? minimizedWidth : width, h = minimized ? minimizedHeight : height;
    return px >= 0 && py >= 0 && px < w && py < h;
}

bool CGump::HitTestMinimizableFrame(int px, int py)
{
    const int shown = minimized ? 1 : 0;
    WindowBitmap* bmp = frames && shown < frameCount ? frames[shown].pBMP : nullptr;
    if (bmp && px >= 0 && py >= 0 && px < bmp->width && py < bmp->height &&
        WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0)
        return true;
    return ChildHit(px, py);
}

void CGump::Minimize()
{
    if (!gridCellHeld && configSettings().autoArrangeMinimized) {
        // A picture that comes back to its old cell holds it again, so that
        // no other takes it; when another took it meanwhile, or the gump has
        // none yet, it gets a free one. A picture dragged off its cell goes
        // back where it was dropped.
        const bool hasCell = gridCellX != 0 || gridCellY != 0;
        const bool onItsCell = hasCell && minimizedX == gridCellX && minimizedY == gridCellY;
        if (onItsCell && TakeMinimizedCell(gridCellX, gridCellY)) {
            gridCellHeld = 1;
        } else if (!hasCell || onItsCell) {
            int cx = 0, cy = 0;
            FindFreeMinimizedCell(&cx, &cy);
            // Cell (0, 0) stands for none. If the search yields it, no cell is held and the
            // picture goes to its last minimised place.
            if (cx != 0 || cy != 0) {
                gridCellHeld = 1;
                gridCellX = minimizedX = cx;
                gridCellY = minimizedY = cy;
            }
        }
    }
    // Meant for an open window: called on a minimised one, it would save the picture's place as
    // the one to restore to.
    restoreX = x;
    restoreY = y;
    minimized = 1;
    x = minimizedX;
    y = minimizedY;
}

void CGump::MinimizeAndClear()
{
    // The bitmap is wiped but keeps its size and address, so pointers to it stay good.
    if (frames && frameCount > 2 && frames[2].pBMP)
        ClearWindowBitmap(frames[2].pBMP);
    Minimize();
}

void CGump::Restore()
{
    // Remembers where the picture was dragged to. If that is off its grid cell, the next Minimize
    // takes no cell and puts it back there.
    minimizedX = x;
    minimizedY = y;
    minimized = 0;
    x = restoreX;
    y = restoreY;
    if (gridCellHeld) {
        ReleaseMinimizedCell(gridCellX, gridCellY); // the coordinates stay: the next Minimize reuses them
        gridCellHeld = 0;
    }
}

void BlitRows(int rows, int rowLength, uint16_t* dest, const uint16_t* src, int destStride, int srcStride)
{
    for (int r = 0; r < rows; ++r) {
        SpanCopy(dest, src, rowLength);
        // Strides count pixels, not bytes, as the pointers are to 16-bit values. A stride of 64
        // with rows of 61 skips 3 pixels after each row.
        dest += destStride;
        src += srcStride;
    }
}
