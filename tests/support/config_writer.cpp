/*
 * Collects lines in call order and joins them only when the text is asked for, so noFinalEnding
 * may come before or after the lines.
 */
#include "support/config_writer.h"

namespace kstest {

ConfigWriter& ConfigWriter::raw(std::string_view line)
{
    m_lines.emplace_back(line);
    return *this;
}

ConfigWriter& ConfigWriter::set(std::string_view name, std::string_view value)
{
    m_lines.push_back(std::string(name) + "=" + std::string(value));
    return *this;
}

std::string ConfigWriter::text() const
{
    const char* eol = "\r\n";
    switch (m_ending) {
    case LineEnding::CrLf: eol = "\r\n"; break;
    case LineEnding::Lf: eol = "\n"; break;
    case LineEnding::Cr: eol = "\r"; break;
    case LineEnding::LfCr: eol = "\n\r"; break;
    }
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i];
        // Endings go between lines, and after the last one only while m_finalEnding holds; with no
        // lines the text is empty.
        if (i + 1 < m_lines.size() || m_finalEnding)
            out += eol;
    }
    return out;
}

std::string ConfigWriter::writeTo(const TempDir& dir, const std::string& name) const
{
    return dir.write(name, text());
}

} // namespace kstest
