/*
 * Logs each missing feature once, by remembering the names already reported.
 */
#include "platform/unavailable.h"

#include "platform/report.h"

#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex g_lock;
std::set<std::string> g_reported;

} // namespace

void ReportUnavailable(const char* feature)
{
    const std::string name = feature ? feature : "";
    {
        // Covers only the set: insert tests and records the name in one step, and the log is
        // written after the lock is released.
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_reported.insert(name).second)
            return;
    }
    KSReport::warning("'%s' is not available yet.\n", name.c_str());
}

void ResetUnavailableReports()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_reported.clear();
}
