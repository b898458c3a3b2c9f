#pragma once
// What the client does because a server asked for it: the handling of a
// packet (CClientSock::Dispatch holds one around each handler) or a later
// step that finishes a server's request (the verdict on a browser opener an
// address from the server started). While one lives, every window linked at
// the top level is the server's (gumps/serverwindows.h). When the last one
// ends, where no handler runs any more, those windows are held to their
// bounds (core/bounds.h) through ServerWorkLinks.
class ServerWork {
public:
    ServerWork();
    ~ServerWork();
    ServerWork(const ServerWork&) = delete;
    ServerWork& operator=(const ServerWork&) = delete;

    // Whether one lives.
    static bool Active();
};

// What the end of a server's work asks of the windows above. The program
// wires it; unwired, it reports once that it is not available.
struct ServerWorkLinks {
    // Holds the windows the work opened to their bounds.
    void (*settleWindows)() = nullptr;
};
ServerWorkLinks& serverWorkLinks();
