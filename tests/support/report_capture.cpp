/*
 * Records the program's reports, each with its level and text, in the order they arrive, and lets
 * a test search them. The constructor installs the listener, and stop() or the destructor removes
 * it. The queries scan the entries kept so far and change nothing.
 */
#include "support/report_capture.h"

namespace kstest {

ReportCapture::ReportCapture()
{
    // The listener holds this object's address, so it must be removed before the object goes. A
    // null text is kept as an empty one.
    KSReport::setListener([this](KSReport::Level level, const char*, const char* text) {
        m_texts.push_back(Entry{level, text ? text : ""});
    });
}

ReportCapture::~ReportCapture() { stop(); }

void ReportCapture::stop() { KSReport::setListener(nullptr); }

bool ReportCapture::contains(const std::string& fragment) const { return count(fragment) > 0; }

bool ReportCapture::contains(KSReport::Level level, const std::string& fragment) const
{
    return count(level, fragment) > 0;
}

int ReportCapture::count(const std::string& fragment) const
{
    int n = 0;
    // Counts reports, not occurrences: a text "abab" adds 1 for "ab". An empty fragment matches
    // every report.
    for (const Entry& e : m_texts)
        if (e.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

int ReportCapture::count(KSReport::Level level, const std::string& fragment) const
{
    int n = 0;
    for (const Entry& e : m_texts)
        if (e.level == level && e.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

bool ReportCapture::saw(KSReport::Level level, const std::string& text) const
{
    for (const Entry& e : m_texts)
        if (e.level == level && e.text == text)
            return true;
    return false;
}

std::vector<std::string> ReportCapture::texts(KSReport::Level level) const
{
    std::vector<std::string> out;
    for (const Entry& e : m_texts)
        if (e.level == level)
            out.push_back(e.text);
    return out;
}

std::string ReportCapture::last(KSReport::Level level) const
{
    for (auto it = m_texts.rbegin(); it != m_texts.rend(); ++it)
        if (it->level == level)
            return it->text;
    return "";
}

std::string ReportCapture::all() const
{
    std::string s;
    // Texts are joined without a separator, so "ab" and "cd" become "abcd" and a search can match
    // across two reports.
    for (const Entry& e : m_texts)
        s += e.text;
    return s;
}

} // namespace kstest
