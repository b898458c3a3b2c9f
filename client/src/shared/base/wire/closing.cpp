/*
 * Lets connections the program has finished with send their remaining bytes without holding up the
 * main loop. HandOver takes ownership and unlinks the connection from the records and globals, so
 * callers must not use the pointer afterwards: it may already be deleted. Poll then makes one
 * non-waiting send per held connection and deletes those that are finished, lost or out of time.
 * Finish waits for what is left within the same time limit, while Drop deletes without sending.
 */
#include "wire/closing.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "report/report.h"
#include "core/app.h"
#include "core/bounds.h"

namespace ClosingConnections {

namespace {

struct Closing {
    CClientSock* connection;
    uint32_t handedOver; // tick
};

// Oldest first.
std::vector<Closing>& Held()
{
    static std::vector<Closing> held;
    return held;
}

BoundTally g_tally("ClosingConnections::HandOver", "connections closing", BoundTally::Past::OldestGone);

// No record and no global names the connection any more.
void Detach(CClientSock* connection)
{
    // Loops because several records may name the same connection; unlinking each one first lets
    // the search move on and keeps a freed record out of the list.
    while (ConnectionRecord* r = FindConnectionRecord(connection)) {
        RemoveConnectionRecord(r);
        FreeConnectionRecord(r); // clears CApp::currentConnection when it is this one
    }
    if (CApp::pClientSock == connection)
        CApp::pClientSock = nullptr;
    if (CApp::pRetiredClientSock == connection)
        CApp::pRetiredClientSock = nullptr;
}

// One send; true when the connection goes.
bool Done(const Closing& c, uint32_t now)
{
    switch (c.connection->SendPending()) {
    case CClientSock::FlushResult::Done: return true;
    case CClientSock::FlushResult::Lost:
        KSReport::message("ClosingConnections::Poll: a connection was lost with %d bytes still to send.\n",
                          c.connection->m_sendCount);
        return true;
    case CClientSock::FlushResult::Pending: break;
    }
    // Unsigned subtraction stays right when the tick counter wraps: 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    if (now - c.handedOver < kGiveUpMs)
        return false;
    KSReport::warning("ClosingConnections::Poll: %d bytes could not be sent in %u ms; the connection is closed.\n",
                      c.connection->m_sendCount, kGiveUpMs);
    return true;
}

} // namespace

void HandOver(CClientSock* connection)
{
    if (!connection)
        return;
    std::vector<Closing>& held = Held();
    // A second entry for the same connection would lead to a double delete.
    for (const Closing& c : held)
        if (c.connection == connection)
            return;
    Detach(connection);
    connection->m_lettingGo = true;
    // An unfinished connect is dropped even with bytes waiting, since SendPending is the only call
    // Poll makes on it.
    if (connection->m_sock == os::kNoSocket || connection->connecting() || connection->m_sendCount == 0) {
        delete connection;
        return;
    }
    if (held.size() >= bounds::kClosingConnections) {
        g_tally.Crossed(static_cast<long long>(bounds::kClosingConnections));
        delete held.front().connection;
        held.erase(held.begin());
    } else {
        g_tally.Held();
    }
    held.push_back(Closing{connection, os::GetTickCount()});
}

void LetGo(const std::vector<CClientSock*>& connections)
{
    PacketBuf<5> notice;
    BuildDisconnectNoticePacket(notice);
    // Queued before HandOver, which deletes a connection that has nothing to send.
    for (CClientSock* c : connections)
        if (c && c->m_sock != os::kNoSocket && !c->connecting())
            CClientSock::Send(c, notice);
    for (CClientSock* c : connections)
        HandOver(c);
}

void Poll()
{
    std::vector<Closing>& held = Held();
    if (held.empty())
        return;
    const uint32_t now = os::GetTickCount();
    size_t kept = 0;
    // Compacts in place, oldest first: with A, B, C held and B done, C moves to slot 1 and the
    // size becomes 2.
    for (const Closing& c : held) {
        if (Done(c, now))
            delete c.connection;
        else
            held[kept++] = c;
    }
    held.resize(kept);
}

size_t Count() { return Held().size(); }

void Finish()
{
    std::vector<Closing>& held = Held();
    while (!held.empty()) {
        const Closing c = held.front();
        held.erase(held.begin());
        const uint32_t spent = os::GetTickCount() - c.handedOver;
        // Time already spent counts: after 300 ms, kGiveUpMs - 300 remains. The test also keeps
        // the unsigned subtraction from wrapping.
        if (spent < kGiveUpMs)
            c.connection->FlushAll(kGiveUpMs - spent);
        delete c.connection;
    }
}

void Drop()
{
    std::vector<Closing>& held = Held();
    while (!held.empty()) {
        const Closing c = held.back();
        held.pop_back();
        delete c.connection;
    }
}

} // namespace ClosingConnections
