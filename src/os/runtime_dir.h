#pragma once
#include <string>

namespace os {

// Directory for per-user lock files: $XDG_RUNTIME_DIR, else the folder
// "kestrava-<uid>" in $TMPDIR (else /tmp), made 0700 and checked to be the
// user's own; when that name is taken by a link, a file or another user,
// "kestrava/run-<uid>" in $XDG_CACHE_HOME (else ~/.cache). "" (reported)
// when that one is refused too: no lock file can be made then.
std::string RuntimeDir();

// The file of that name in RuntimeDir(), or "" when there is none.
std::string RuntimeFile(const std::string& name);

// An advisory lock file held for the life of the object (flock on an open
// descriptor, so a file left behind by a crashed process never blocks).
class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };

    // Opens (creating with mode 0600) the file and tries an exclusive lock
    // without waiting. A path in no folder (no runtime folder) is Failed.
    Result TryExclusive(const std::string& path);
    // Takes a shared lock on the already opened file without waiting.
    bool Shared();
    void Release();
    bool IsOpen() const { return m_fd >= 0; }
    // The system's error number of the last Failed, 0 after any other result.
    int LastError() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace os
