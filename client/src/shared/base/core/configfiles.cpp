/*
 * Keeps edits to configuration files as a queue of functions and replays them, oldest first, over
 * freshly read text whenever a result is wanted. Hold queues an edit, Current replays the queue
 * for a reader, and SaveNow replays it and writes the files that differ. Each replay gets its own
 * Files object, which caches every file it touches so that later edits see earlier ones. The queue
 * and its timing flags sit in one static State, emptied only by a successful save or the test
 * reset.
 */
#include "core/configfiles.h"

#include "files/filemgr.h"
#include "files/save.h"
#include "os/clock.h"
#include "report/report.h"

#include <vector>

namespace configfiles {
namespace {

struct Held {
    std::string key;
    int directive;
    Change change;
};

// Main thread only.
struct State {
    std::vector<Held> held;
    bool dirty = false;
    uint32_t dirtySince = 0;
    bool waitForChange = false; // the last save failed: the next comes with a change
};

State& S()
{
    static State s;
    return s;
}

// The changes wait for the next one, and that one for the delay.
void Failed()
{
    State& s = S();
    s.waitForChange = true;
    s.dirtySince = os::GetTickCount();
}

} // namespace

Files::Entry& Files::Load(const std::string& name)
{
    if (const auto it = m_entries.find(name); it != m_entries.end())
        return it->second;
    // References into a std::map survive later insertions, so callers may keep this entry while
    // other files load.
    Entry& e = m_entries[name];
    std::string bytes, why;
    switch (FileManager::readWhole(name.c_str(), &bytes, &why)) {
    case files::ReadResult::Read: e.read = std::move(bytes); break;
    case files::ReadResult::Missing: break;
    case files::ReadResult::Failed:
        KSReport::error("configfiles: '%s' could not be read whole (%s).\n", name.c_str(), why.c_str());
        if (m_unreadable.empty()) {
            m_unreadable = name;
            m_why = why;
        }
        // The part that was read still serves Current; SaveNow sees the recorded name and writes
        // nothing.
        e.read = std::move(bytes);
        break;
    }
    e.now = e.read;
    return e;
}

std::optional<std::string> Files::Read(const std::string& name)
{
    return Load(name).now;
}

void Files::Write(const std::string& name, std::string bytes)
{
    // Loading first records the disk text in `read`, which SaveNow compares with `now`.
    Load(name).now = std::move(bytes);
}

bool Files::CanMake(const std::string& name)
{
    return !m_saving || FileManager::makeFoldersFor(name.c_str());
}

void Hold(const std::string& key, int directive, Change change)
{
    State& s = S();
    if (!s.dirty) {
        s.dirty = true;
        s.dirtySince = os::GetTickCount();
    }
    s.waitForChange = false;
    if (!key.empty()) {
        // Searches newest to oldest. With A (directive 5) then B (directive 7) held, a new A
        // passes B and replaces the old A in its place; had B directive -1, the search would stop
        // and the new A would be appended.
        for (auto it = s.held.rbegin(); it != s.held.rend(); ++it) {
            if (it->key == key) {
                it->change = std::move(change);
                return;
            }
            if (it->key.empty() || it->directive < 0 || directive < 0 || it->directive == directive)
                break; // what it did may be seen by the change after it
        }
    }
    s.held.push_back(Held{key, directive, std::move(change)});
}

std::optional<std::string> Current(const std::string& name)
{
    Files files(false);
    // A change must not call Hold: growing the vector would invalidate this loop.
    for (const Held& h : S().held)
        h.change(files);
    return files.Read(name);
}

bool Pending()
{
    return !S().held.empty();
}

bool SaveNow()
{
    State& s = S();
    if (s.held.empty()) {
        s.dirty = false;
        return true;
    }
    // Another client of the install may be saving: its read, merge and
    // replace come whole before or after this one's.
    std::optional<files::FileLock> lock;
    if (const std::string ksCfg = FileManager::pathForWriting("ks.cfg"); !ksCfg.empty()) {
        lock.emplace(ksCfg + ".lock", kLockWaitMs);
        if (!lock->held())
            KSReport::warning("configfiles: the lock beside '%s' is not to be had; saving without it.\n",
                              ksCfg.c_str());
    }
    Files files(true);
    for (const Held& h : s.held)
        h.change(files);
    if (!files.unreadable().empty()) {
        // Written back, the lines not read would be lost.
        files::ReportFailedSave(files.unreadable(), files.unreadableWhy());
        Failed();
        return false;
    }
    bool saved = true;
    for (const auto& [name, e] : files.entries()) {
        // Text equal to the disk's is skipped, but an empty text for a missing file differs from
        // nullopt and is written.
        if (!e.now || e.now == e.read)
            continue;
        std::string why = "its folder cannot be written";
        switch (FileManager::replaceContents(name.c_str(), e.now->data(), e.now->size(), &why)) {
        case FileManager::ReplaceResult::Replaced: files::NoteSaved(name); break;
        case FileManager::ReplaceResult::CannotCreate:
        case FileManager::ReplaceResult::NotReplaced:
            files::ReportFailedSave(name, why);
            saved = false;
            break;
        }
    }
    // One failed file keeps the whole queue, so changes already written to other files run again
    // over their own result.
    if (!saved) {
        Failed();
        return false;
    }
    s.held.clear();
    s.dirty = false;
    return true;
}

void SaveIfDue(uint32_t now)
{
    const State& s = S();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000B00 is
    // 3072 ms, so the save is due.
    if (s.dirty && !s.waitForChange && now - s.dirtySince >= kSaveDelayMs)
        SaveNow();
}

void ResetForTesting()
{
    S() = State{};
}

} // namespace configfiles

void SaveConfigIfDue()
{
    configfiles::SaveIfDue(os::GetTickCount());
}

void SaveConfigNow()
{
    configfiles::SaveNow();
}
