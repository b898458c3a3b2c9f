#pragma once
// The per-user settings store: named values such as "ExePath", "InstCDPath"
// and "HWProfile" in a text file of name=value lines.
//
// The file is $KS_SETTINGS_FILE when set, else
// $XDG_CONFIG_HOME/kestrava/settings (default ~/.config/kestrava/settings).
// Values are byte strings: bytes 0x20-0x7E stay as they are except '\', which
// is written "\\"; every other byte is written "\xHH". Names match without
// regard to ASCII case. Saving writes the file the one way every saved file
// is written (files/save.h), so a crash or a full disk never costs the old one.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

class SettingsStore {
public:
    explicit SettingsStore(std::string path = DefaultPath());

    static std::string DefaultPath();

    // Reads the file. A missing file is an empty store (true); an unreadable
    // one is false. Malformed lines are skipped and counted; saving writes
    // them (and empty lines) back where they stood.
    bool Load();
    // Replaces the values with those of a file's text.
    void LoadText(std::string_view content);
    // Writes the file whole, creating its directory. False on failure,
    // leaving the old file as it was; lastFailure() then says why.
    bool Save() const;
    const std::string& lastFailure() const { return m_lastFailure; }

    std::optional<std::string> Get(std::string_view name) const;
    // False for a name that is empty, longer than 255 bytes or holds '=',
    // '\' or a byte outside 0x21-0x7E.
    bool Set(std::string_view name, std::string_view value);
    bool Remove(std::string_view name);

    const std::string& path() const { return m_path; }
    size_t size() const { return m_entries.size(); }
    int skippedLines() const { return m_skipped; }

    static bool ValidName(std::string_view name);
    static std::string Escape(std::string_view value);
    static std::optional<std::string> Unescape(std::string_view text);

private:
    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_entries;
    // Lines not owned: the number of entries before each, and its text.
    std::vector<std::pair<size_t, std::string>> m_kept;
    int m_skipped = 0;
    mutable std::string m_lastFailure;
};

// One value of the default store, read fresh from the file.
std::optional<std::string> ReadSetting(std::string_view name);
// Sets one value in the default store and saves it.
bool WriteSetting(std::string_view name, std::string_view value);

} // namespace os
