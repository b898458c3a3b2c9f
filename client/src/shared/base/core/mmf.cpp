/*
 * Maps files into memory and keeps three things in step: the descriptor, the view and the size.
 * Open gets a descriptor, checks the file through that same descriptor, maps it, and stores m_view
 * last, so a non-null view is what marks the object as open. A failed Open closes the descriptor
 * again, which lets a later call start afresh. Running out of memory ends the program, while other
 * failures are reported and give null. The writing class also holds a file lock for as long as its
 * descriptor stays open.
 */
#include "core/mmf.h"

#include "report/report.h"
#include "core/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kBoxCaption[] = "MMF Error";

std::string formatError(const char* fmt, const std::string& name, int err) KS_PRINTF(1, 0);
// Formats in two passes: the first snprintf only counts, the second writes. For name "a.mul" and
// error 2 the open message counts 34 characters, so the buffer gets 35 for the terminator and is
// then cut back to 34. If counting fails, the raw format is returned.
std::string formatError(const char* fmt, const std::string& name, int err)
{
    int n = std::snprintf(nullptr, 0, fmt, name.c_str(), err);
    if (n < 0)
        return fmt;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, name.c_str(), err);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The application's out-of-memory end: tell the user, stop the program.
[[noreturn]] void outOfMemory(const char* where, const std::string& name)
{
    KSReport::error("%s: out of memory while mapping file '%s'. free more system resources. shutting down.\n",
                    where, name.c_str());
    CApp::OutOfMemory();
}

void closeFd(int& fd)
{
    // Descriptor 0 is valid, so the test is for negative values. Resetting to -1 makes a second
    // call harmless and keeps a reused number from being closed by mistake.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

// ---- CMMF ----

CMMF::CMMF(const char* name)
{
    setName(name);
    KSReport::message("CMMF::CMMF: begin. file '%s'\n", m_name.c_str());
}

CMMF::~CMMF() { Close(); }

void CMMF::setName(const char* name)
{
    // The check comes before the assignment because a std::string must not be assigned from a null
    // pointer.
    if (!name)
        KSReport::fatal("CMMF::setName: new_name == NULL\n");
    m_name = name;
}

const uint8_t* CMMF::Open()
{
    if (m_view)
        return m_view;
    if (m_name.empty())
        return nullptr;

    m_fd = ::open(m_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        // errno is copied at once, since later calls may overwrite it before it is reported.
        int err = errno;
        if (err == ENOMEM)
            outOfMemory("CMMF::Open", m_name);
        KSReport::showBox(formatError("Failed to open mmf %s: Error %d.", m_name, err).c_str(), kBoxCaption);
        return nullptr;
    }

    // The size is the mapped descriptor's: no second open can disagree.
    struct stat st {};
    int err = 0;
    if (::fstat(m_fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = ENODEV;
    else if (st.st_size <= 0)
        err = EINVAL; // nothing to map
    else if (st.st_size > INT32_MAX)
        err = EFBIG;

    void* view = MAP_FAILED;
    // mmap runs only once the checks have passed. They limit the size to 1 through INT32_MAX
    // because a zero-length mapping is refused and m_size has 32 bits.
    if (err == 0) {
        view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (view == MAP_FAILED)
            err = errno;
    }
    if (err != 0) {
        closeFd(m_fd);
        if (err == ENOMEM)
            outOfMemory("CMMF::Open", m_name);
        KSReport::showBox(formatError("Failed to create mapping for mmf %s: Error %d.", m_name, err).c_str(),
                          kBoxCaption);
        return nullptr;
    }

    // The view is published only after the size is set. The descriptor stays open beside it until
    // Close.
    m_size = static_cast<int32_t>(st.st_size);
    ::madvise(view, static_cast<size_t>(m_size), MADV_RANDOM);
    m_view = static_cast<const uint8_t*>(view);
    return m_view;
}

int32_t CMMF::Read(int64_t offset, int64_t length, void* dest) const
{
    // The range test compares length with the room left after offset. With 100 bytes, offset 90
    // and length 20 are refused because 20 exceeds 10, while offset 100 with length 0 is accepted
    // and returns 0 without an error.
    if (!m_view || !dest) {
        KSReport::error("CMMF::Read: file '%s' is not open or no destination.\n", m_name.c_str());
        return 0;
    }
    // Both values are at most 2^63 - 1 and the size below 2^31: the sum cannot overflow.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset) {
        KSReport::error("CMMF::Read: offset %lld length %lld outside file '%s' of %d bytes.\n",
                        static_cast<long long>(offset), static_cast<long long>(length), m_name.c_str(), m_size);
        return 0;
    }
    if (length > 0)
        std::memcpy(dest, m_view + offset, static_cast<size_t>(length));
    return static_cast<int32_t>(length);
}

void CMMF::Close()
{
    // A null view means there is nothing to release, as a failed Open has already closed its
    // descriptor. munmap needs the size, so m_size is cleared only afterwards.
    if (!m_view)
        return;
    ::munmap(const_cast<uint8_t*>(m_view), static_cast<size_t>(m_size));
    m_view = nullptr;
    m_size = 0;
    closeFd(m_fd);
}

// ---- CMMF_Wr ----

CMMF_Wr::CMMF_Wr(const char* name, int32_t size)
{
    KSReport::message("CMMF_Wr::CMMF_Wr(const char *theName, int theSize): begin.\n");
    setName(name);
    // The size is stored unchecked; Open refuses zero or less with EINVAL.
    m_size = size;
}

CMMF_Wr::~CMMF_Wr()
{
    // The flush needs the mapping, so msync comes before munmap. MS_SYNC waits for the write to
    // finish, and the lock is held until after that.
    if (m_view) {
        if (::msync(m_view, static_cast<size_t>(m_size), MS_SYNC) != 0)
            KSReport::error("CMMF_Wr::~CMMF_Wr: flushing '%s' failed: Error %d.\n", m_name.c_str(), errno);
        ::munmap(m_view, static_cast<size_t>(m_size));
        m_view = nullptr;
    }
    closeFd(m_fd); // also drops the lock
}

void CMMF_Wr::setName(const char* name)
{
    if (!name)
        KSReport::fatal("CMMF::setName: new_name == NULL\n");
    m_name = name;
}

uint8_t* CMMF_Wr::Open()
{
    if (m_view)
        return m_view;

    // One error code is carried through each stage, so cleanup and reporting sit in one place.
    // LOCK_NB makes a file locked elsewhere fail at once instead of waiting.
    int err = 0;
    m_fd = ::open(m_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        err = errno;
    else if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        err = errno; // another user holds it: the file is not shared
    if (err != 0) {
        closeFd(m_fd);
        if (err == ENOMEM)
            outOfMemory("CMMF_Wr::Open", m_name);
        KSReport::showBox(formatError("Failed to open mmf_wr %s: Error %d.", m_name, err).c_str(), kBoxCaption);
        return nullptr;
    }

    struct stat st {};
    if (m_size <= 0)
        err = EINVAL; // nothing to map
    else if (::fstat(m_fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = ENODEV;
    else if (st.st_size < m_size) {
        // A 100-byte file with m_size 4096 is extended to 4096, then blocks are reserved for the
        // 3996 bytes from offset 100. A longer file keeps its length.
        if (::ftruncate(m_fd, m_size) != 0) {
            err = errno;
        } else {
            // Back the new bytes with disk blocks now, so a full disk fails
            // here rather than as a fault on a later store to the view.
            err = ::posix_fallocate(m_fd, st.st_size, static_cast<off_t>(m_size) - st.st_size);
            // posix_fallocate returns its error code instead of setting errno, so err takes the
            // result directly.
            if (err == EOPNOTSUPP)
                err = 0; // the file system cannot reserve: keep the sparse file
        }
    }

    void* view = MAP_FAILED;
    if (err == 0) {
        view = ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (view == MAP_FAILED)
            err = errno;
    }
    if (err != 0) {
        closeFd(m_fd);
        if (err == ENOMEM)
            outOfMemory("CMMF_Wr::Open", m_name);
        // Unlike a failure to open or lock, this one goes to the log without a box.
        KSReport::error("CMMF_Wr::Open: %s",
                        formatError("Failed to create mapping for mmf_wr %s: Error %d.", m_name, err).c_str());
        return nullptr;
    }

    ::madvise(view, static_cast<size_t>(m_size), MADV_RANDOM);
    m_view = static_cast<uint8_t*>(view);
    return m_view;
}
