/*
 * Holds named settings in memory in file order and reads and writes them as escaped name=value
 * lines. Load reads the file and passes its text to LoadText, which puts good lines in through Set
 * and keeps the rest with their position; Save merges both lists again. Remove has to adjust those
 * positions, or kept lines would drift. ReadSetting and WriteSetting each work on a fresh store,
 * so nothing is cached between calls.
 */
#include "os/settings.h"
#include "os/ascii.h"
#include "files/save.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace os {
namespace {

// Sizes are compared first because string views carry no terminator and strncasecmp may read up to
// a.size() bytes from both.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

SettingsStore::SettingsStore(std::string path) : m_path(std::move(path)) {}

std::string SettingsStore::DefaultPath()
{
    if (const char* f = std::getenv("KS_SETTINGS_FILE"); f && *f)
        return f;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".config";
    return base + "/kestrava/settings";
}

bool SettingsStore::ValidName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // '=' would move the point where a line is split, and spaces and control bytes fall below
        // 0x21. So "# a=1" has no valid name and is kept as a foreign line.
        if (u < 0x21 || u > 0x7E || c == '=' || c == '\\')
            return false;
    }
    return true;
}

// A newline becomes "\x0A" and a carriage return "\x0D", so a value stays on one line and LoadText
// can strip a trailing '\r' without touching it. '=' needs no escape, as lines split at the first
// one.
std::string SettingsStore::Escape(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Through unsigned char, since a byte such as 0xE9 could be negative as a char and give a
        // bad index into hex.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (u >= 0x20 && u <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Reverses Escape: "\x41" gives 4 << 4 | 1 = 65, 'A'. A lone backslash, a cut-off "\x4" or any
// other escape refuses the whole value.
std::optional<std::string> SettingsStore::Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            i += 1;
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x') {
            int hi = os::HexDigit(text[i + 2]), lo = os::HexDigit(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi << 4 | lo);
                i += 3;
                continue;
            }
        }
        return std::nullopt;
    }
    return out;
}

bool SettingsStore::Load()
{
    m_entries.clear();
    m_kept.clear();
    m_skipped = 0;
    FILE* f = std::fopen(m_path.c_str(), "rb");
    // The store was emptied above, so a missing file leaves it empty and valid, while any other
    // open error reports false.
    if (!f)
        return errno == ENOENT;
    std::string content;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    // After a read error the part that was read is still loaded, but the result is false;
    // WriteSetting stops there and so does not save a partial store over the file.
    LoadText(content);
    return ok;
}

void SettingsStore::LoadText(std::string_view content)
{
    m_entries.clear();
    m_kept.clear();
    m_skipped = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            // The count of entries so far marks the place: this line goes before the entry that
            // gets that index.
            m_kept.emplace_back(m_entries.size(), std::string());
            continue;
        }
        size_t eq = line.find('=');
        std::optional<std::string> value;
        if (eq != std::string_view::npos && ValidName(line.substr(0, eq)))
            value = Unescape(line.substr(eq + 1));
        if (!value) {
            ++m_skipped;
            m_kept.emplace_back(m_entries.size(), std::string(line));
            continue;
        }
        // A repeated name replaces the earlier value in place, so the last line wins but keeps the
        // first one's position and spelling.
        Set(line.substr(0, eq), *value);
    }
}

bool SettingsStore::Save() const
{
    // Lines the store does not own stay where they stood among its own.
    std::string text;
    size_t kept = 0;
    // Runs one past the last entry so that kept lines at the end are written too. For "A=1", an
    // empty line and "B=2", the kept line has position 1: it is passed over at i = 0 and written
    // at i = 1, just before B.
    for (size_t i = 0; i <= m_entries.size(); ++i) {
        for (; kept < m_kept.size() && m_kept[kept].first <= i; ++kept)
            text += m_kept[kept].second + "\n";
        if (i < m_entries.size())
            text += m_entries[i].first + "=" + Escape(m_entries[i].second) + "\n";
    }

    std::error_code ec;
    std::filesystem::path target(m_path);
    // The error code overload keeps this from throwing; success is judged by ReplaceFile alone.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    std::string why;
    if (files::ReplaceFile(m_path, text, 0600, false, &why) == files::SaveResult::Saved) {
        m_lastFailure.clear();
        return true;
    }
    m_lastFailure = why;
    return false;
}

std::optional<std::string> SettingsStore::Get(std::string_view name) const
{
    for (const auto& [n, v] : m_entries)
        if (SameName(n, name))
            return v;
    return std::nullopt;
}

bool SettingsStore::Set(std::string_view name, std::string_view value)
{
    if (!ValidName(name))
        return false;
    for (auto& [n, v] : m_entries) {
        if (SameName(n, name)) {
            v = value;
            return true;
        }
    }
    m_entries.emplace_back(std::string(name), std::string(value));
    return true;
}

bool SettingsStore::Remove(std::string_view name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (SameName(it->first, name)) {
            const size_t index = static_cast<size_t>(it - m_entries.begin());
            // Kept lines after the removed entry move up one: with A, B, C and a line at 2,
            // removing A makes it 1, still just before C. A line directly before the removed entry
            // keeps its number.
            for (auto& [before, line] : m_kept)
                if (before > index)
                    --before;
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<std::string> ReadSetting(std::string_view name)
{
    SettingsStore store;
    if (!store.Load())
        return std::nullopt;
    return store.Get(name);
}

bool WriteSetting(std::string_view name, std::string_view value)
{
    SettingsStore store;
    // Loading first keeps the other settings, since Save writes the whole file from memory.
    if (!store.Load())
        return false;
    return store.Set(name, value) && store.Save();
}

} // namespace os
