/*
 * Turns a name into a lock file path and takes or tests the lock on it; the lock, not the file's
 * presence, marks the name as taken.
 */
#include "os/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

std::string InstanceMarker::PathFor(const std::string& name, const std::string& dir)
{
    return dir.empty() ? RuntimeFile(name + ".lock") : dir + "/" + name + ".lock";
}

InstanceMarker::Result InstanceMarker::Create(const std::string& name, const std::string& dir)
{
    switch (m_lock.TryExclusive(PathFor(name, dir))) {
    case LockFile::Result::Acquired:
        return Result::Created;
    case LockFile::Result::HeldElsewhere:
        m_lock.Release();
        return Result::AlreadyExists;
    case LockFile::Result::Failed:
        break;
    }
    return Result::Failed;
}

bool InstanceMarker::Exists(const std::string& name, const std::string& dir)
{
    int fd = ::open(PathFor(name, dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared request conflicts with the owner's exclusive lock, and LOCK_NB makes it fail at
    // once instead of waiting. Any other error counts as not held.
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace os
