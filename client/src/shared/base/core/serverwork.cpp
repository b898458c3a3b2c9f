/*
 * Tracks nested server works as a chain through m_outer, with the innermost in g_innermost, and
 * settles the windows when the last one ends. Works must end in the reverse of the order they
 * began. TakeCharge and Join move counted bytes between accounts, so the total stays the same.
 */
#include "core/serverwork.h"

#include "core/unavailable.h"

namespace {

// Main thread only: packets are handled and frames run there.
int g_depth = 0;
ServerWork* g_innermost = nullptr;
UnavailableFeature g_noSettle("Holding the server's windows to their bounds");

} // namespace

ServerWork::ServerWork() : m_outer(g_innermost)
{
    g_innermost = this;
    ++g_depth;
}

ServerWork::~ServerWork()
{
    g_innermost = m_outer;
    if (--g_depth > 0)
        return;
    if (auto settle = LinkOrReport(serverWorkLinks(), &ServerWorkLinks::settleWindows, g_noSettle))
        settle();
}

bool ServerWork::Active() { return g_depth > 0; }

void ServerWork::TakeCharge(HeapAccount* account)
{
    ServerWork* w = g_innermost;
    if (!w || !account)
        return;
    HeapAccount* from = w->m_charge.Account();
    if (from == account)
        return;
    // A window that held 500 bytes at the taking and holds 700 now passes on 200 and keeps 500.
    if (from) {
        // Since the previous window took it (or the work began).
        const long long since = from == &w->m_account ? from->bytes : from->bytes - w->m_takenAt;
        from->Add(-since);
        account->Add(since);
    }
    w->m_takenAt = account->bytes;
    w->m_charge.CountInto(account);
}

void ServerWork::Join(HeapAccount* part, HeapAccount* whole)
{
    if (!part || !whole || part == whole)
        return;
    const long long n = part->bytes;
    part->Add(-n);
    whole->Add(n);
    // Shifting m_takenAt by n along with the bytes leaves each work's difference unchanged.
    for (ServerWork* w = g_innermost; w; w = w->m_outer) {
        if (w->m_charge.Account() == part)
            w->m_takenAt -= n;
        else if (w->m_charge.Account() == whole)
            w->m_takenAt += n;
    }
}

ServerWorkLinks& serverWorkLinks()
{
    static ServerWorkLinks links;
    return links;
}
