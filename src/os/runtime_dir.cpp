#include "os/runtime_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace os {

std::string RuntimeDir()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return v;
    }
    return "/tmp";
}

LockFile::~LockFile() { Release(); }

LockFile::Result LockFile::TryExclusive(const std::string& path)
{
    Release();
    m_error = 0;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = errno;
        return Result::Failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Result::Acquired;
    if (errno == EWOULDBLOCK)
        return Result::HeldElsewhere;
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
