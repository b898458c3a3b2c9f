#pragma once
// What the client does because a server asked for it: the handling of a
// packet (CClientSock::Dispatch holds one around each handler) or a later
// step that finishes a server's request (the verdict on a browser opener an
// address from the server started). While one lives, every window linked at
// the top level is the server's (gumps/serverwindows.h). When the last one
// ends, where no handler runs any more, those windows are held to their
// bounds (core/bounds.h) through ServerWorkLinks.
//
// What a work allocates counts in an account of its own (core/heapcharge.h)
// until a window takes it: a window linked at the top level during the work,
// or given a child, takes what the work allocated so far (its making, or the
// child's) and what the rest of the work allocates (TakeCharge). What no
// window takes is the world's or the caches', which have bounds of their own.
#include "core/heapcharge.h"

class ServerWork {
public:
    ServerWork();
    ~ServerWork();
    ServerWork(const ServerWork&) = delete;
    ServerWork& operator=(const ServerWork&) = delete;

    // Whether one lives.
    static bool Active();
    // What the innermost work allocated since it began, or since the last
    // window took its charge, goes into account, and so does what the rest
    // of it allocates.
    static void TakeCharge(HeapAccount* account);
    // What part holds is whole's from now on (a gump that becomes a child:
    // what it and its children took while apart is its window's). The works
    // counting into either keep their measure of what they took since.
    static void Join(HeapAccount* part, HeapAccount* whole);

private:
    ServerWork* m_outer;
    HeapAccount m_account;
    long long m_takenAt = 0; // the taking window's bytes when it took the charge
    HeapCharge m_charge{&m_account};
};

// What the end of a server's work asks of the windows above. The program
// wires it; unwired, it reports once that it is not available.
struct ServerWorkLinks {
    // Holds the windows the work opened to their bounds.
    void (*settleWindows)() = nullptr;
};
ServerWorkLinks& serverWorkLinks();
