#pragma once
// The windows a server opens. Every window linked at the top level while the
// client does what a server asked (core/serverwork.h: each packet handler)
// is taken here when CGump::AddGump links it, whichever road made it. Each
// belongs to a kind with the figures of its row in core/bounds.h (a kind
// without a row has kOtherWindows'), and all of them share one budget of
// bytes: what each holds, measured on the heap (CGump::held). A window's
// account takes what the work that opened it allocated (core/serverwork.h),
// what any later work allocates while it changes the window (WindowCharge)
// and what the frame allocates in its draw and update.
//
// The bounds are applied when the work ends (ServerWorkLinks), where no
// handler runs that could still hold a window: past a kind's figure, or its
// figure for one object, the least recently raised window of the kind goes,
// or for a refusing kind the new one; past the byte budget the least
// recently raised windows go, never one of a refusing kind (those answer the
// server when they close, or tell of a packet each). An opener of a refusing
// kind asks Admits before it makes the window, so that a refused one is never
// made. Each bound reports through its BoundTally.
//
// Bookkeeping costs O(1) a change (a window linked, raised or deleted) and
// a block allocated or freed; the figure for one object walks only the
// windows of one kind.
#include "core/bounds.h"
#include "core/heapcharge.h"

class CGump;

// The record of a window taken (CGump::serverEntry).
struct ServerWindowEntry;

class ServerWindows {
public:
    // Whether one more window of the kind fits its figure; one that does not
    // is refused, and the kind's tally told.
    static bool Admits(const WindowKind& kind);
    // A message box of the kind (tall: the large form), unless the kind is at
    // its figure; the box, or null when refused.
    static CGump* ShowMessage(const char* text, const WindowKind& kind, int tall);

    // Applies the bounds to what the work took (ServerWorkLinks).
    static void Settle();

    // ---- CGump's side ----
    // g was linked at the top level during the work.
    static void Take(CGump* g);
    // g, taken, came to the front.
    static void Raised(CGump* g);
    // g, taken, is deleted or becomes a child: it counts no longer.
    static void Forget(CGump* g);
    // ---- what is held (tests, the report) ----
    // Whether g is taken and not yet found to be no window of a server.
    static bool Holds(const CGump* g);
    // The open windows of the kind (a row of core/bounds.h).
    static int Open(const WindowKind& kind);
    // The bytes the taken windows hold.
    static long long Bytes() { return s_bytes.bytes; }
    // The kind g counts in, or null for what is no window of a server (the
    // world view and its edges, the input line, the quest arrow, dragged
    // items, tooltips, effects and weather, which have bounds of their own).
    static const WindowKind* KindOf(CGump* g);

private:
    static inline HeapAccount s_bytes;
};

// What the code in its scope allocates, and frees, counts in the bytes of
// g's window (its top-level ancestor): a handler that changes an open
// window, the frame's draw and update of it. While a server's work runs,
// its own charge counts for a window it opens.
class WindowCharge {
public:
    explicit WindowCharge(CGump* g);

private:
    HeapCharge m_charge;
};
