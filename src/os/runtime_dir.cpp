/*
 * Picks a folder for this user's lock files and locks files in it. RuntimeDir tries its candidates
 * in order and gives "" when none will do; RuntimeFile passes that on, and LockFile::TryExclusive
 * then fails at open. The lock lives in the descriptor a LockFile holds, so Release or destruction
 * ends it.
 */
#include "os/runtime_dir.h"

#include "report/report.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// A folder of this user's alone: made 0700 when missing; one that is a link,
// not a folder or another user's is refused, and one of ours open to others
// is closed to them.
bool OwnFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so this check settles what an
    // EEXIST from mkdir left open.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Mode 0755 gives 0755 & 077 = 055, so chmod runs; 0700 gives 0 and is left alone.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

} // namespace

std::string RuntimeDir()
{
    if (const char* v = NonEmptyEnv("XDG_RUNTIME_DIR"))
        return v;
    const std::string uid = std::to_string(::geteuid());
    const char* tmp = NonEmptyEnv("TMPDIR");
    const std::string shared = std::string(tmp ? tmp : "/tmp") + "/kestrava-" + uid;
    if (OwnFolder(shared))
        return shared;
    // The name is taken in the shared folder: a folder in the user's cache.
    std::string cache;
    if (const char* c = NonEmptyEnv("XDG_CACHE_HOME"))
        cache = c;
    else if (const char* home = NonEmptyEnv("HOME"))
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        KSReport::warning("RuntimeDir: '%s' is not a folder of this user's own, and there is no cache folder; "
                          "no runtime folder is used.\n",
                          shared.c_str());
        return "";
    }
    // mkdir makes one level at a time, so the parents come first; a failure here shows up in
    // OwnFolder(run).
    const std::string kestrava = cache + "/kestrava";
    ::mkdir(cache.c_str(), 0700);
    ::mkdir(kestrava.c_str(), 0700);
    const std::string run = kestrava + "/run-" + uid;
    if (OwnFolder(run))
        return run;
    KSReport::warning("RuntimeDir: neither '%s' nor '%s' is a folder of this user's own; no runtime folder is used.\n",
                      shared.c_str(), run.c_str());
    return "";
}

std::string RuntimeFile(const std::string& name)
{
    const std::string dir = RuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

LockFile::~LockFile() { Release(); }

LockFile::Result LockFile::TryExclusive(const std::string& path)
{
    Release();
    m_error = 0;
    // Close-on-exec, because a flock belongs to the open file description: a program started
    // meanwhile would inherit it and keep the lock after Release.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        return Result::Failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Result::Acquired;
    // The descriptor stays open, so Shared() can still try for a shared lock.
    if (errno == EWOULDBLOCK)
        return Result::HeldElsewhere;
    // Saved before Release, whose close may change errno.
    m_error = errno;
    Release();
    return Result::Failed;
}

bool LockFile::Shared()
{
    return m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) == 0;
}

void LockFile::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace os
