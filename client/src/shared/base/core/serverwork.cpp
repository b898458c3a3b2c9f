#include "core/serverwork.h"

#include "core/unavailable.h"

namespace {

// Main thread only: packets are handled and frames run there.
int g_depth = 0;
UnavailableFeature g_noSettle("Holding the server's windows to their bounds");

} // namespace

ServerWork::ServerWork() { ++g_depth; }

ServerWork::~ServerWork()
{
    if (--g_depth > 0)
        return;
    if (auto settle = LinkOrReport(serverWorkLinks(), &ServerWorkLinks::settleWindows, g_noSettle))
        settle();
}

bool ServerWork::Active() { return g_depth > 0; }

ServerWorkLinks& serverWorkLinks()
{
    static ServerWorkLinks links;
    return links;
}
