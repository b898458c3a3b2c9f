/*
 * Limits the warnings to one per feature name through a locked set, with an atomic round number
 * that lets UnavailableFeature skip the lock once it has reported.
 */
#include "core/unavailable.h"

#include "report/report.h"

#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex g_lock;
std::set<std::string> g_reported;
std::atomic<unsigned> g_round{1};

} // namespace

void ReportUnavailable(const char* feature)
{
    const std::string name = feature ? feature : "";
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_reported.insert(name).second)
            return;
    }
    KSReport::warning("'%s' is not available yet.\n", name.c_str());
}

void UnavailableFeature::report()
{
    const unsigned round = g_round.load(std::memory_order_relaxed);
    if (m_reportedIn.exchange(round, std::memory_order_relaxed) != round)
        ReportUnavailable(m_feature);
}

void ResetUnavailableReports()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_reported.clear();
    // A new round makes the numbers stored in the features stale, so they report again.
    g_round.fetch_add(1, std::memory_order_relaxed);
}
