#pragma once
// Connection state of the application object for network tests.
#include <functional>
#include <string>
#include <vector>

#include "platform/report.h"

namespace kstest {

// Deletes every listed connection and record and the current and retired
// connections, and returns the connection values of CApp to their start.
void ResetNetworkGlobals();

// Collects reports while alive.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Whether some report's text contains the fragment.
    bool contains(const std::string& fragment) const;
    int count(const std::string& fragment) const;
    std::string all() const;
    void clear() { m_texts.clear(); }

    struct Entry {
        KSReport::Level level;
        std::string text;
    };
    const std::vector<Entry>& entries() const { return m_texts; }

private:
    std::vector<Entry> m_texts;
};

} // namespace kstest
