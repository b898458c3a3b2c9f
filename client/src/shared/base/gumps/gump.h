#pragma once
// Base of every window and control. Gumps form a forest: the manager's
// top-level list, and under each gump its ordered child list (first child
// on top). A gump owns its frame bitmaps and its children.
//
// Deleting gumps: a gump may be deleted at any time, also from inside one of
// its own handlers (`delete this` in a button callback). The destructor
// unlinks it and advances the manager's walking pointers (nextGump,
// updateNext), so manager loops survive it. Everything else follows the
// rule beside CObj (world/objects.h) for windows too:
// - A window kept across frames, or across a call that may delete gumps or
//   release objects, is a GumpRef (below), looked up at each use, or a link
//   that the linked window's destructor clears (the manager's own pointers,
//   a bubble's attachedGump, a docked status bar's neighbours). IsLive alone
//   tells only that some gump lives at the address, which a new gump may
//   have taken since.
// - A local kept across such a call is looked up again after it (a GumpRef,
//   or the serial of the object the window shows).
// - A walk over the gump list whose step may delete gumps takes its
//   GumpRefs first (DeleteEach, gumps/gumpmgr.h), or walks through
//   CGumpManager::nextGump or updateNext, which the destructor advances (one
//   such walk at a time: it never calls another).
//
// Releasing objects: a window never owns its owner object. Only these
// release world objects when they close: the trade window its two trade
// containers, the bank box window the bank box, and container and shop
// windows the contents of their containers. Such a window releases only
// item objects (never a mobile, least of all the player), clears every link
// to itself (its owner's window pointer, its children's links) before it
// releases anything, and finds each object again by serial before releasing
// it, since an earlier release may have taken it along.
//
// Owners: a window takes its owner through SetOwner (the framed constructor
// does). A world object taken so is marked, and its release clears the owner
// of every window that still names it (world/objects.h: DetachWindows), so no
// window is found for, or compared equal to, an object that later takes the
// released one's memory.
#include "core/heapcharge.h"
#include "core/memory.h"
#include "render/surface.h"

#include <cstdint>
#include <new>

class CObj;
struct ServerWindowEntry;
struct WindowKind;

// One entry of the frame table: the first word is unused.
struct GumpFrame {
    int32_t reserved;
    WindowBitmap* pBMP;
};

// Type predicates in slot order (slots 30-93); each is 1 only in the class
// that overrides it.
#define KS_GUMP_PREDICATES(X)                                                                                  \
    X(IsDropTarget) X(IsGameAreaRelative) X(IsGenericGump) X(IsMapGump) X(IsGameAreaEdgeGump) X(IsInputGump)  \
    X(IsPaperdollGump) X(IsPartyGump) X(IsColorKeyed) X(ClosesWithAll) X(IsBarkGump) X(UsesStaticArt)        \
    X(IsDragGump) X(IsChatGump) X(IsGMChatGump) X(IsGMChatControl) X(IsHTMLGump) X(ReservedPredicate47)       \
    X(IsMailListGump) X(ReservedPredicate49) X(IsChatStyleGump) X(IsContainerGump) X(IsTextGump)              \
    X(IsThumbGump) X(IsStackGump) X(IsShopGump) X(IsBillGump) X(IsButtonGump) X(IsStatusGump) X(IsTargetGump) \
    X(IsSkillGump) X(IsCourseGump) X(IsCharCreationGump) X(ReservedPredicate63) X(IsConfigGump)              \
    X(IsOptionsGump) X(IsToggleControlGump) X(IsInputControlGump) X(IsUnicodeInputControlGump) X(IsBookGump) \
    X(IsSpellbookGump) X(ReservedPredicate71) X(IsMacroCmdGump) X(IsBBGump) X(IsBBLineGump) X(IsBBMsgGump)   \
    X(IsFightingGump) X(ReservedPredicate77) X(IsMissileGump) X(ReservedPredicate79) X(IsSignGump)           \
    X(IsHueGump) X(IsEditListGump) X(IsUnicodeEditListGump) X(IsSpellIconGump) X(IsWaitingGump)              \
    X(IsRadarGump) X(IsTradeGump) X(IsToolTipGump) X(IsProfileGump) X(ReservedPredicate90)                   \
    X(IsQuestArrowGump) X(IsSkillStateButton) X(IsAcctLoginGump)

class CGump : public CValidatedObject {
public:
    static constexpr int kNoTooltip = -123;

    CGump();
    // Framed form: position, owner, a zeroed table of frameCount frames and
    // the size; the parent is linked by AddGump, not here.
    CGump(int x, int y, CGump* parent, CObj* owner, int frameCount, int width, int height);
    ~CGump() override;
    CGump(const CGump&) = delete;
    CGump& operator=(const CGump&) = delete;
    // Deleting a top-level gump frees what its account measured: that
    // counts in no account (gumps/serverwindows.h). A child's deletion counts
    // in the charge of the window it belongs to.
    static void operator delete(CGump* g, std::destroying_delete_t, std::size_t size);

    // ---- virtual operations, slot order ----
    virtual CGump* GetGumpAt(int x, int y, CGump* excluded);
    virtual void SaveBackground(const Rect& clip);
    virtual void Draw(const Rect& clip);
    virtual bool HitTest(int x, int y);
    // Whether a shown child is hit (buttons by the view they belong to),
    // for windows whose controls reach past their frame's pixels.
    bool ChildHit(int x, int y);

    // ---- what lies under a window ----
    // Makes the gump's picture what its next draw shows (the paint a mark
    // left for the frame) and answers whether it can: a gump that paints
    // no other way at its draw. Unknown kinds answer false, and nothing is
    // taken to lie hidden under them.
    virtual bool PictureIsCurrent() { return false; }
    // The screen rectangle the gump's next draw writes whole from its own
    // picture, as its last draw did; empty when that is not known. What lies
    // wholly inside it does not show.
    Rect CoveredBox();
    // The box of the gump and of every descendant its draw shows.
    Rect DrawnExtent();
    // Set by the frame for a top-level gump wholly under the covered box of
    // one above it: it is neither saved nor drawn in that frame.
    int underCover = 0;
    // The picture the last draw copied whole to the screen at (left, top),
    // zero pixels left out when keyed, by the minimisable draw or the plain
    // one. The frame clears it before each draw of a top-level gump.
    struct ShownPicture {
        const WindowBitmap* bmp = nullptr;
        int left = 0, top = 0;
        bool keyed = true;
        bool minimizable = false;
    };
    ShownPicture shownPicture;

    // ---- windows with a minimised picture (frame 1) ----
    // Whether child c shows in the window's state: visible, on the page
    // shown, and while minimised only the buttons made for the small picture
    // (which show only then).
    bool ChildShown(CGump* c);
    // The frame shown (1 while minimised, else 0), zero pixels transparent,
    // clipped; then the children ChildShown lets through.
    void DrawMinimizable(const Rect& clip);
    // Inside the box of the frame shown.
    bool HitTestMinimizableBox(int x, int y);
    // On a non-zero pixel of the frame shown, or on a shown child.
    bool HitTestMinimizableFrame(int x, int y);
    virtual void OnLButtonDown(int x, int y);
    virtual void OnLButtonUp(int x, int y);
    virtual void OnRButtonDown(int x, int y);
    virtual void OnRButtonUp(int x, int y);
    virtual void HandleMouseMove(int x, int y);
    virtual void HandleMouseMoveAway();
    virtual void HandleMouseMoveCaptured(int x, int y);
    virtual void HandleMouseTick();
    virtual void OnScroll(int position, int extent, CGump* thumb);
    virtual void OnScrollEnd(int position, int extent, CGump* thumb);
    // The wheel turned over the gump (notches, positive away from the
    // player); a control passes it to the window it belongs to.
    virtual void OnMouseWheel(int notches);
    virtual void OnResize(int width, int height, int mode);
    virtual void GetItemAt(int x, int y);
    // A character, or 0xE000 plus a virtual-key code.
    virtual void HandleKey(int key);
    virtual void ReservedHook18(int value);
    virtual void OnChildChanged(CGump* child);
    virtual void OnTab();
    virtual void OnEnter();
    virtual void OnEscape();
    virtual void OnChildClicked(CGump* child);
    virtual void OnChildDoubleClicked(CGump* child);
    // Per-frame update; top-level gumps only.
    virtual void Update();
    virtual void OnChoiceListClosed();
    virtual void OnChoiceFieldClicked(int value);
    virtual int GetTooltipAt(int screenX, int screenY);
    virtual void HandleButtonPress(CGump* button);
#define KS_DECLARE_PREDICATE(name) virtual int name();
    KS_GUMP_PREDICATES(KS_DECLARE_PREDICATE)
#undef KS_DECLARE_PREDICATE

    // Extra type tests the window procedure uses: the key field of the
    // configuration or options window, and single-line text fields.
    virtual bool IsKeyCaptureField() const { return false; }
    virtual bool IsSingleLineTextField() const { return false; }

    // Takes o as the window's owner (see Owners above); null for none.
    void SetOwner(CObj* o);

    // ---- linking, coordinates, placing ----
    // Links the gump first in parent's child list, or first in the top-level
    // list when parent is NULL. flag is unused.
    void AddGump(CGump* parent, int flag = 0);
    // The top-level gump this one belongs to (itself at the top, or while
    // it is not linked).
    CGump* Window();
    void GumpToScreenCoords(int* px, int* py);
    void ScreenToGumpCoords(int* px, int* py);
    void BringToFront(int keepFocus);
    void MoveGump(int dx, int dy, int top = 1, const Rect* rect = nullptr, int clamp = 1);
    // The outer bars of the docked status-bar group the gump belongs to, by
    // which MoveGump keeps the group on the screen: the leftmost bar's x and
    // width, the rightmost bar's x, the topmost bar's y and height, the
    // bottommost bar's y. False for a gump in no such group.
    struct DockedGroupEdges {
        int leftX = 0, leftWidth = 0, rightX = 0, topY = 0, topHeight = 0, bottomY = 0;
    };
    virtual bool GetDockedGroupEdges(DockedGroupEdges*) const { return false; }
    void ClampToScreen();
    // Deletes the top-level speech bubbles attached to this gump.
    void DeleteAttachedBubbles();
    void MoveBesideGameWindow();
    void Minimize();
    void Restore();
    void MinimizeAndClear();

    // The current frame bitmap, or NULL.
    WindowBitmap* CurrentBitmap() const;
    // Allocates frame i's bitmap (zeroed), replacing one already there.
    WindowBitmap* AllocFrame(int i, int width, int height, const char* label = "frame pBMP");
    // Screen box {sx, sy, sx + width, sy + height}, using the minimised size while minimised.
    Rect ScreenBox();

    // ---- fields, declared order ----
    const char* name = "normal gump";
    int pressedButtonId = 0;
    int buttonEvent = 0;
    int currentFrame = 0;
    int frameCount = 0;
    int stride = 0;
    int width = 0, height = 0;
    int minimizedWidth = 0, minimizedHeight = 0;
    int x = 0, y = 0;
    CObj* owner = nullptr; // set and cleared through SetOwner (gumps/gumpindex.h files it)
    GumpFrame* frames = nullptr;
    CGump* next = nullptr;
    CGump* previous = nullptr;
    CGump* firstChild = nullptr;
    CGump* parent = nullptr;
    CGump* lastChild = nullptr;
    int artId = -1;
    uint8_t page = 0;
    uint16_t* backgroundPixels = nullptr;
    int drawn = 0;
    int minimized = 0;
    int visible = 1;
    int dragAnchorX = 0, dragAnchorY = 0;
    int restoreX = 0, restoreY = 0;
    int minimizedX = 0, minimizedY = 0;
    int gridCellX = 0, gridCellY = 0;
    // 1 while the grid holds gridCellX, gridCellY for this gump (a restored
    // gump keeps the coordinates but not the cell).
    int gridCellHeld = 0;
    int tooltipNumber = kNoTooltip;
    // A button shown while its parent is minimised (the minimised picture's buttons).
    int showWhenMinimized = 0;
    // The gump a speech bubble moves and rises with.
    CGump* attachedGump = nullptr;
    // The gump a waiting box was opened for.
    CGump* waitOwnerGump = nullptr;

    // A number no other gump made in this run has (GumpRef tells a gump that
    // took a deleted one's memory by it).
    const uint32_t spawn = NewGumpNumber();

    // What a top-level window and its children hold, measured on the heap
    // while it is built and changed (gumps/serverwindows.h: WindowCharge). A
    // server's windows are held to a budget of these.
    HeapAccount held;
    long long HeldBytes() const { return held.bytes; }
    // The record of a top-level window a server opened, or none.
    ServerWindowEntry* serverEntry = nullptr;
    // The row of core/bounds.h the window counts in, when its class does not
    // tell (a message box of a kind of its own); none: by its class.
    const WindowKind* boundKind = nullptr;

private:
    static uint32_t NewGumpNumber();
    void FreeFrames();
    // The owner and the kinds the gump is filed under in the gump index
    // (kinds only while it is a top-level gump).
    const CObj* m_indexedOwner = nullptr;
    unsigned m_indexedKinds = 0;
    // Saves the pixels under every drawn descendant that reaches outside covered.
    void SaveDescendantBackgrounds(const Rect& covered, const Rect& clip);
};

// A checked reference to a gump: null once the gump is deleted, even when a
// new gump, draw item or world object has taken its memory since. Never
// reads through a deleted gump.
template <class T = CGump> class GumpRef {
public:
    GumpRef() = default;
    // Empty for a gump that is not live.
    GumpRef(T* g)
        : ref(g && PointerRegistry::instance().IsValid(static_cast<const CValidatedObject*>(g)) ? g : nullptr)
    {
    }
    // The gump while it lives, else null.
    T* Get() const { return ref.Get(); }
    // Whether it names g, which lives.
    bool Is(const CGump* g) const { return g && Get() == g; }
    bool IsSet() const { return ref.IsSet(); }
    void Reset() { *this = GumpRef(); }

private:
    SpawnRef<T> ref;
};

// Copies rows of 16-bit pixels with SpanCopy, advancing each side by its stride.
void BlitRows(int rows, int rowLength, uint16_t* dest, const uint16_t* src, int destStride, int srcStride);
