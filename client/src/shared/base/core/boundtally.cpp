/*
 * Warns when a run of crossings starts and gives its count when it ends; tallies chain through
 * their own members so that runs still open at exit are counted too.
 */
#include "core/boundtally.h"

#include "os/exit_list.h"

namespace {

// The tallies whose run has not ended, newest first.
BoundTally* g_open = nullptr;
bool g_atExit = false;

} // namespace

void BoundTally::Crossed(long long bound, long long n)
{
    if (n <= 0)
        return;
    m_bound = bound;
    if (m_run == 0)
        KSReport::warning("%s: more than %lld %s; %s.\n", m_who, bound, m_what, m_past);
    m_run += n;
    // Held leaves the tally linked, so a later run must not link it again, which could loop the
    // list.
    if (!m_open) {
        m_open = true;
        m_nextOpen = g_open;
        g_open = this;
        if (!g_atExit) {
            g_atExit = true;
            os::AtExit(EndBoundRuns);
        }
    }
}

void BoundTally::Held()
{
    if (m_run == 0)
        return;
    KSReport::warning("%s: %lld %s %s at the bound of %lld.\n", m_who, m_run, m_runWhat, m_runVerb, m_bound);
    m_run = 0;
}

void EndBoundRuns()
{
    BoundTally* t = g_open;
    g_open = nullptr;
    while (t) {
        // Read first, since the unlinking below clears it.
        BoundTally* next = t->m_nextOpen;
        t->m_nextOpen = nullptr;
        t->m_open = false;
        t->Held();
        t = next;
    }
}
