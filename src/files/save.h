#pragma once
// Saving a file the player keeps: the settings, ks.cfg and its per-character
// copies, the macros, the desktop, the skill groups, the character data, the
// ignore and word lists, the hardware profile and the password store are all
// written here, one way:
//
//   the whole new contents go to a temporary file beside the old one; every
//   write and the close are checked; the file is flushed to the disk (fsync),
//   renamed over the old one, and the folder is flushed too.
//
// A full disk or a crash then costs the new contents, never the old file. A
// save that fails leaves the old file as it was, is reported, and is told
// once to the player; play and the other saves go on: no save is fatal.
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace files {

enum class SaveResult {
    Saved,
    CannotCreate, // no temporary file could be made beside it (its folder is missing or not writable)
    Failed,       // a write, the flush, the close or the rename failed
};

// Replaces the file at the path with the bytes, as above. A file that exists
// keeps its permissions unless forceMode is set; a new one gets `mode`. On
// failure *why (when given) says what failed.
SaveResult ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode = 0644, bool forceMode = false,
                       std::string* why = nullptr);

// Reading a whole file for a rewrite: Missing when there is none, Failed
// (what came before the failure in *bytes, the reason in *why) when a read
// failed, for a file read in part must not be written back as if whole.
enum class ReadResult { Read, Missing, Failed };
ReadResult ReadWholeFile(const std::string& path, std::string* bytes, std::string* why = nullptr);

// An exclusive lock that the processes of one install share around a read,
// merge and replace: flock on the lock file (made when missing). Waits at
// most waitMs for another process to let it go; held() says whether it got it.
class FileLock {
public:
    FileLock(const std::string& path, unsigned waitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// A crash between the temporary file and the rename leaves the temporary
// ("<name>.kssave-" and six letters or digits) beside the file. Each save
// removes its own file's, and the start those below the folders the kept
// files live in. A temporary that a save under way holds (it is locked from
// its making to its rename) stays, whichever process makes it.
void RemoveStrayTemporaries(const std::string& path);
void RemoveStrayTemporariesBelow(const std::string& folder);

// A save that failed: an error in the report, and a line to the player the
// first time the file fails (again after it has saved since). `file` names it
// as the player knows it ("ks.cfg", "Desktop/.../desktop.kss").
void ReportFailedSave(std::string_view file, std::string_view why);
// The file saved: its next failure is told again.
void NoteSaved(std::string_view file);

// Shows a line to the player; the program wires it to the journal's system
// line. Until it is wired a failure reaches only the report.
using SaveFailureTeller = void (*)(const char* text);
void SetSaveFailureTeller(SaveFailureTeller teller);
SaveFailureTeller CurrentSaveFailureTeller();

// Tests replace the final rename to simulate a crash before it (null: the real one).
using RenameFunction = std::function<int(const char* from, const char* to)>;
void SetRenameForTesting(RenameFunction rename);
// Tests replace the reads of ReadWholeFile to simulate a failing disk (null:
// read(2)). The function reads at most `size` bytes at `offset` of the file.
using ReadFunction = std::function<long(const char* path, int fd, void* buffer, size_t size, size_t offset)>;
void SetReadForTesting(ReadFunction read);

// Forgets which files were told (tests only).
void ResetSaveReportsForTesting();

} // namespace files
