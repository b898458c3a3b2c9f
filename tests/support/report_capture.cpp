#include "support/report_capture.h"

namespace kstest {

ReportCapture::ReportCapture()
{
    KSReport::setListener([this](KSReport::Level level, const char*, const char* text) {
        m_texts.push_back(Entry{level, text ? text : ""});
    });
}

ReportCapture::~ReportCapture() { KSReport::setListener(nullptr); }

bool ReportCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

int ReportCapture::count(const std::string& fragment) const
{
    int n = 0;
    for (const Entry& e : m_texts)
        if (e.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

std::string ReportCapture::all() const
{
    std::string s;
    for (const Entry& e : m_texts)
        s += e.text;
    return s;
}

} // namespace kstest
