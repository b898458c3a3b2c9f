#pragma once
// The connections being let go. A leave hands each one over with its
// farewell still to send and goes on at once; the main loop's poll then
// sends what it holds (never reading from it, never dispatching what came)
// and closes and deletes it once its bytes are out, when it is lost, or
// kGiveUpMs after the hand-over. A connection handed over has no record in
// CApp::connectionList, is neither CApp::pClientSock nor
// CApp::pRetiredClientSock, and only this set deletes it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CClientSock;

namespace ClosingConnections {

// The longest a connection is given to send what it holds.
inline constexpr uint32_t kGiveUpMs = 5000;

// Takes the connection over: its records leave CApp::connectionList (so the
// main loop's walk of the list ends there for this pass) and CApp's
// pointers to it are cleared; a caller that hands over CApp::pClientSock
// makes the next one. One without an open socket, one still connecting and
// one with nothing left to send go at once. Past bounds::kClosingConnections
// the oldest goes with what it still holds.
void HandOver(CClientSock* connection);

// The disconnect notice (0x01) into the send buffer of each connection that
// has an open socket, all of them before the first is handed over (a
// connection takes packets only while CApp::pClientSock is set), then
// HandOver of each.
void LetGo(const std::vector<CClientSock*>& connections);

// One send that never waits on each; deletes those whose bytes are out,
// those lost and those past their give-up.
void Poll();

// How many are still sending.
size_t Count();

// At quit, when no frame follows: each is given what is left of its give-up
// to send (CClientSock::FlushAll), and then deleted.
void Finish();

// Deletes every one at once, what it held given up.
void Drop();

} // namespace ClosingConnections
