#pragma once
// A cap on how many reports of one kind of fault reach the log: the first
// `cap` pass, the next one is replaced by a closing line saying that the rest
// are not reported, and all later ones are dropped.
#include "report/report.h"

class ReportLimit {
public:
    constexpr ReportLimit(int cap, const char* closingLine) : m_cap(cap), m_closing(closingLine) {}

    // Whether this report may be written. Writes the closing line (at error
    // level) on the first report over the cap.
    bool allow()
    {
        if (m_count > m_cap)
            return false;
        if (++m_count > m_cap) {
            KSReport::error("%s", m_closing);
            return false;
        }
        return true;
    }

    void reset() { m_count = 0; }

private:
    int m_cap;
    const char* m_closing;
    int m_count = 0;
};
