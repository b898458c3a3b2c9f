#pragma once
// Collects the report's texts while a test runs.
#include "platform/report.h"

#include <string>
#include <vector>

namespace kstest {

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
