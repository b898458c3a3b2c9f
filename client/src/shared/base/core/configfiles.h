#pragma once
// The configuration files ("ks.cfg" and the per-character copies) as the
// client changes them. A change is held in memory, in the order made, and
// marks them to be saved; the one saver writes each file the changes touch
// whole (files/save.h), at most once every few seconds from the frame
// (SaveConfigIfDue), and at once when asked (SaveConfigNow: the player's
// save, the log-out, the quit). Each save takes the lock beside "ks.cfg",
// reads the files again and makes the held changes over what they hold
// then, so two clients of one install keep each other's lines; a file that
// cannot be read whole is not written, and its changes wait.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace configfiles {

// The files a change is made over: each read once (from the disk, when
// saving), then as the changes before left it.
class Files {
public:
    explicit Files(bool saving) : m_saving(saving) {}
    // The file's text; nullopt when it is not there.
    std::optional<std::string> Read(const std::string& name);
    void Write(const std::string& name, std::string bytes);
    // The folders of a per-character file, made when saving; false when
    // they cannot be.
    bool CanMake(const std::string& name);

    struct Entry {
        std::optional<std::string> read; // as on the disk
        std::optional<std::string> now;  // as the changes left it
    };
    const std::map<std::string, Entry>& entries() const { return m_entries; }
    // The first file that could not be read whole, and why ("" when none).
    const std::string& unreadable() const { return m_unreadable; }
    const std::string& unreadableWhy() const { return m_why; }

private:
    Entry& Load(const std::string& name);

    bool m_saving;
    std::map<std::string, Entry> m_entries;
    std::string m_unreadable, m_why;
};

using Change = std::function<void(Files&)>;

// Holds a change. `key` names what it sets (empty: a change no later one
// replaces, such as a rewrite of the option block); `directive` the
// directive whose line it touches (-1: any). A later change of the same key
// takes the place of the held one when no change between them rewrites the
// files or touches that directive: a flood of one value costs one change.
void Hold(const std::string& key, int directive, Change change);
// The file's text as the held changes leave what the disk holds now;
// nullopt when it is not there. A file read in part gives the part.
std::optional<std::string> Current(const std::string& name);

// How long after the first held change the frame saves.
inline constexpr uint32_t kSaveDelayMs = 3000;
// How long a save waits for another client's.
inline constexpr unsigned kLockWaitMs = 2000;

// The frame's step: saves once the first held change is kSaveDelayMs old
// (after a save that failed, only once a new change comes).
void SaveIfDue(uint32_t now);
// Saves the held changes now; true when nothing is left to save.
bool SaveNow();
// Whether changes wait to be saved.
bool Pending();

// Forgets the held changes without saving them (tests only).
void ResetForTesting();

} // namespace configfiles

// The saver's entries for the program: the frame's step and the saves of
// the player, the log-out and the quit.
void SaveConfigIfDue();
void SaveConfigNow();
