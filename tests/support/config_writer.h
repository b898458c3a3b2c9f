#pragma once
// Writes configuration files ("ks.cfg", "login.cfg" and per-character
// copies): directive lines joined by a chosen line ending.
#include "support/temp_dir.h"

#include <string>
#include <string_view>
#include <vector>

namespace kstest {

enum class LineEnding { CrLf, Lf, Cr, LfCr };

class ConfigWriter {
public:
    explicit ConfigWriter(LineEnding ending = LineEnding::CrLf) : m_ending(ending) {}

    // A line as given (comments, rulers, malformed lines).
    ConfigWriter& raw(std::string_view line);
    // "name=value".
    ConfigWriter& set(std::string_view name, std::string_view value);
    ConfigWriter& loginServer(std::string_view value) { return set("LoginServer", value); }
    ConfigWriter& backupLoginServer(std::string_view value) { return set("BackupLoginServer", value); }
    // Leaves the last line without a line ending.
    ConfigWriter& noFinalEnding()
    {
        m_finalEnding = false;
        return *this;
    }

    std::string text() const;
    // Writes the text below the temp dir; returns the full path.
    std::string writeTo(const TempDir& dir, const std::string& name) const;

private:
    LineEnding m_ending;
    bool m_finalEnding = true;
    std::vector<std::string> m_lines;
};

} // namespace kstest
