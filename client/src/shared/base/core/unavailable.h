#pragma once
// Features whose owning module is not built yet. A link wired to one of them
// reports it, so the report file names what is missing instead of the
// feature silently doing nothing.
#include <atomic>

// Writes "'<feature>' is not available yet.\n" at warning level the first
// time a feature is named; later calls for the same text write nothing.
void ReportUnavailable(const char* feature);

// The same for a link on a hot path: after the first report a call costs one
// atomic load. Declare one per feature with static storage.
class UnavailableFeature {
public:
    explicit constexpr UnavailableFeature(const char* feature) : m_feature(feature) {}
    void report();

private:
    const char* m_feature;
    std::atomic<unsigned> m_reportedIn{0}; // the report round it was last reported in
};

// The function a link struct holds in the slot; null, after the feature's
// first report, when the program left it unset.
template <typename Links, typename F> F LinkOrReport(const Links& links, F Links::*slot, UnavailableFeature& missing)
{
    F link = links.*slot;
    if (!link)
        missing.report();
    return link;
}

// Forgets which features were reported: each reports again once (tests).
void ResetUnavailableReports();
