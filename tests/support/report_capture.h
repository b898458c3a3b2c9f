#pragma once
// Collects the report's texts while a test runs.
#include "report/report.h"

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

    // Whether some report's text contains the fragment (at the level).
    bool contains(const std::string& fragment) const;
    bool contains(KSReport::Level level, const std::string& fragment) const;
    int count(const std::string& fragment) const;
    // Reports at the level whose text contains the fragment (all of them for "").
    int count(KSReport::Level level, const std::string& fragment = "") const;
    // Whether some report at the level is exactly this text.
    bool saw(KSReport::Level level, const std::string& text) const;
    // The texts at the level, oldest first.
    std::vector<std::string> texts(KSReport::Level level) const;
    std::vector<std::string> errors() const { return texts(KSReport::Error); }
    // The newest text at the level ("" when there is none).
    std::string last(KSReport::Level level) const;
    std::string all() const;
    bool empty() const { return m_texts.empty(); }
    void clear() { m_texts.clear(); }
    // Stops collecting; what was collected stays.
    void stop();

    struct Entry {
        KSReport::Level level;
        std::string text;
    };
    const std::vector<Entry>& entries() const { return m_texts; }

private:
    std::vector<Entry> m_texts;
};

} // namespace kstest
