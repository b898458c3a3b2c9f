/*
 * Replaces files by filling a temporary beside each one and renaming it over the old name, reads
 * whole files back, and clears away temporaries whose writer has gone. ReplaceFile sweeps its own
 * path's strays before making a new temporary, and an flock on each temporary tells the sweep
 * which ones are still being written. ReplaceFile just returns its result and reason; telling the
 * report and the player is a separate step, through ReportFailedSave and NoteSaved. The test
 * hooks, the teller and the set of files already told sit in one unlocked object behind R().
 */
#include "files/save.h"

#include "report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cctype>
#include <optional>
#include <set>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Saves run on the main thread.
struct Reports {
    // The transparent std::less lets NoteSaved look up a string_view without building a string.
    std::set<std::string, std::less<>> told; // failed and told since they last saved
    SaveFailureTeller teller = nullptr;
    bool noTellerReported = false;
    RenameFunction rename;
    ReadFunction read;
};

Reports& R()
{
    static Reports r;
    return r;
}

// The error number is passed in so that it is fixed before a later call can change errno.
// ReportFailedSave splits the text at this ": ".
std::string Failure(const char* step, int error)
{
    return std::string(step) + ": " + std::strerror(error);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped: of 10000
// bytes, a first write of 4096 leaves 5904. A write of zero sets no errno, so it is given as a
// full disk rather than retried forever.
bool WriteAll(int fd, std::string_view bytes, int* error)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// "a/ks.cfg" gives "a", "/ks.cfg" gives "/" and a bare "ks.cfg" gives ".", so the result can be
// opened as a folder in each case.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What follows a file's name in the name of its temporary: the marker and
// the six letters or digits mkostemp makes.
constexpr char kTemporaryMarker[] = ".kssave-";
// mkostemp needs exactly six X's at the end of its template, and SavedNameOf counts back by the
// same number.
constexpr size_t kTemporaryLetters = 6;

// The file whose temporary this name is, or nullopt when it is no temporary
// of a save.
std::optional<std::string> SavedNameOf(std::string_view name)
{
    // sizeof counts the terminator, which is no part of the name.
    const size_t marker = sizeof kTemporaryMarker - 1;
    // A name made of just the marker and letters has no saved file in front, so equality is
    // refused too.
    if (name.size() <= marker + kTemporaryLetters)
        return std::nullopt;
    const std::string_view tail = name.substr(name.size() - kTemporaryLetters);
    // isalnum is undefined for negative values, which a plain char above 127 may be; hence the
    // cast.
    for (char c : tail)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    // For "ks.cfg.kssave-aB3x9Z", 20 characters long, this is 20 - 6 - 8 = 6, which leaves
    // "ks.cfg".
    const size_t at = name.size() - kTemporaryLetters - marker;
    if (name.substr(at, marker) != kTemporaryMarker)
        return std::nullopt;
    return std::string(name.substr(0, at));
}

// Removes a temporary that no save holds: its writer holds a lock on it
// from its making to its rename, and a crash lets the lock go. Only a plain
// file is taken, never what a link points at.
bool RemoveIfStray(const std::string& path)
{
    // O_NONBLOCK keeps a pipe of that name from stalling the open; O_NOFOLLOW makes it fail on a
    // link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The lock belongs to the opened file, but unlink goes by name. Comparing inode and device
    // after taking the lock shows that the name still leads to that file, and was not renamed or
    // reused since the open.
    struct stat opened {}, named {};
    bool removed = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Every stray temporary in the folder whose saved file the test accepts;
// subfolders too when asked. Returns how many went.
template <class Accept>
int RemoveStraysIn(const std::string& folder, bool below, const Accept& accept)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return 0;
    int removed = 0;
    // Subfolders are gathered first and visited after closedir, so one directory stream is open at
    // a time however deep the tree. lstat keeps links to folders out, so the walk cannot circle.
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        if (const std::optional<std::string> saved = SavedNameOf(name); saved && accept(*saved)) {
            if (RemoveIfStray(path))
                ++removed;
            continue;
        }
        struct stat st {};
        if (below && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            subfolders.push_back(path);
    }
    ::closedir(d);
    for (const std::string& sub : subfolders)
        removed += RemoveStraysIn(sub, true, accept);
    return removed;
}

// Silent at zero, since each save sweeps and usually finds nothing.
void ReportStrays(int removed, const std::string& where)
{
    if (removed > 0)
        KSReport::message("Save: removed %d temporary file%s left by an unfinished save in '%s'.\n", removed,
                          removed == 1 ? "" : "s", where.c_str());
}

// The rename is on the disk only once its folder is; a folder that cannot be
// flushed (some file systems refuse) leaves the save done.
void FlushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

// CannotCreate means that no temporary was made; any later failure removes the temporary and gives
// Failed. Until the rename succeeds, nothing here touches the old file.
SaveResult ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, bool forceMode, std::string* why)
{
    auto fail = [&](SaveResult result, std::string text) {
        if (why)
            *why = std::move(text);
        return result;
    };
    if (path.empty())
        return fail(SaveResult::CannotCreate, "no file name");
    RemoveStrayTemporaries(path);
    // The temporary goes in the same folder because rename cannot cross file systems.
    std::string temp = path + kTemporaryMarker + std::string(kTemporaryLetters, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(SaveResult::CannotCreate, Failure("cannot make a temporary file beside it", errno));
    // Held until the descriptor closes: a temporary whose lock is free is a stray.
    (void)::flock(fd, LOCK_EX);
    struct stat st {};
    // mkostemp makes the file readable and writable by its owner alone, so the mode must be set
    // before the rename. The mask drops the file type bits: 0100640 becomes 0640.
    const mode_t wanted = !forceMode && ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode;
    (void)::fchmod(fd, wanted);

    int error = 0;
    // Empty means no failure so far. The first failing step sets it and the later ones leave it
    // alone, while close runs in every case.
    std::string failed;
    if (!WriteAll(fd, bytes, &error))
        failed = Failure("write", error);
    else if (::fsync(fd) != 0)
        failed = Failure("flush", errno);
    if (::close(fd) != 0 && failed.empty())
        failed = Failure("close", errno);
    const RenameFunction& rename = R().rename;
    if (failed.empty() && (rename ? rename(temp.c_str(), path.c_str()) : std::rename(temp.c_str(), path.c_str())) != 0)
        failed = Failure("rename", errno);
    if (!failed.empty()) {
        ::unlink(temp.c_str());
        return fail(SaveResult::Failed, failed);
    }
    FlushFolder(FolderOf(path));
    return SaveResult::Saved;
}

// An empty file gives Read with no bytes, unlike Missing, which leaves *why unset. ENOTDIR counts
// as missing because a parent in the path is not a folder.
ReadResult ReadWholeFile(const std::string& path, std::string* bytes, std::string* why)
{
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        if (why)
            *why = Failure("open", errno);
        return ReadResult::Failed;
    }
    const ReadFunction& read = R().read;
    char buffer[8192];
    for (;;) {
        // The bytes gathered so far equal the offset in the file, so after one full buffer the
        // test hook is given 8192.
        const long n = read ? read(path.c_str(), fd, buffer, sizeof buffer, bytes->size())
                            : static_cast<long>(::read(fd, buffer, sizeof buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (why)
                *why = Failure("read", errno);
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Read;
}

// Tries without blocking every 10 ms: a waitMs of 20 gives tries at 0, 10 and 20, and 0 gives a
// single try. Errors other than a busy lock or an interruption end the wait at once with held()
// false.
FileLock::FileLock(const std::string& path, unsigned waitMs)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    for (unsigned waited = 0;; waited += 10) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (waited >= waitMs)
            return;
        ::usleep(10 * 1000);
    }
}

// The lock file stays on disk; unlinking it would let two processes hold locks on different files
// of the same name.
FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets the lock go
}

void RemoveStrayTemporaries(const std::string& path)
{
    const std::string name = NameOf(path);
    const std::string folder = FolderOf(path);
    ReportStrays(RemoveStraysIn(folder, false, [&](const std::string& saved) { return saved == name; }), folder);
}

void RemoveStrayTemporariesBelow(const std::string& folder)
{
    if (folder.empty())
        return;
    // Trailing slashes go, so that joined paths have no double one, but a lone "/" stays.
    std::string top = folder;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    ReportStrays(RemoveStraysIn(top, true, [](const std::string&) { return true; }), top);
}

// The report gets every failure; the told set limits just the line to the player. A name enters it
// even with no teller wired, so wiring one later does not announce that file until NoteSaved
// clears it and it fails again.
void ReportFailedSave(std::string_view file, std::string_view why)
{
    const std::string name(file);
    KSReport::error("Save: cannot save '%s' (%.*s); it keeps its old contents.\n", name.c_str(),
                    static_cast<int>(why.size()), why.data());
    Reports& r = R();
    if (!r.told.insert(name).second)
        return;
    if (!r.teller) {
        if (!r.noTellerReported)
            KSReport::warning("Save: no line to the player is wired; failed saves reach only the report.\n");
        r.noTellerReported = true;
        return;
    }
    // The player reads the system's reason ("No space left on device"), not the step.
    const size_t colon = why.rfind(": ");
    // "write: No space left on device" is cut to "No space left on device"; a reason without a
    // colon, such as "no file name", is used whole.
    const std::string_view reason = colon == std::string_view::npos ? why : why.substr(colon + 2);
    const std::string line = "Could not save " + name + " (" + std::string(reason) + "); what was saved before is kept.";
    r.teller(line.c_str());
}

void NoteSaved(std::string_view file)
{
    Reports& r = R();
    if (const auto it = r.told.find(file); it != r.told.end())
        r.told.erase(it);
}

void SetSaveFailureTeller(SaveFailureTeller teller)
{
    R().teller = teller;
}

SaveFailureTeller CurrentSaveFailureTeller()
{
    return R().teller;
}

// The hook follows rename's contract: nonzero is a failure, and errno is then read for the reason.
void SetRenameForTesting(RenameFunction rename)
{
    R().rename = std::move(rename);
}

// The hook answers as read(2) does: 0 ends the file, and a negative value is a failure with errno
// set, where EINTR means try again.
void SetReadForTesting(ReadFunction read)
{
    R().read = std::move(read);
}

// The teller and the two test hooks stay as they were set.
void ResetSaveReportsForTesting()
{
    Reports& r = R();
    r.told.clear();
    r.noTellerReported = false;
}

} // namespace files
