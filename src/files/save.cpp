#include "files/save.h"

#include "report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Saves run on the main thread.
struct Reports {
    std::set<std::string, std::less<>> told; // failed and told since they last saved
    SaveFailureTeller teller = nullptr;
    bool noTellerReported = false;
    RenameFunction rename;
};

Reports& R()
{
    static Reports r;
    return r;
}

std::string Failure(const char* step, int error)
{
    return std::string(step) + ": " + std::strerror(error);
}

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

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

SaveResult ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, bool forceMode, std::string* why)
{
    auto fail = [&](SaveResult result, std::string text) {
        if (why)
            *why = std::move(text);
        return result;
    };
    if (path.empty())
        return fail(SaveResult::CannotCreate, "no file name");
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(SaveResult::CannotCreate, Failure("cannot make a temporary file beside it", errno));
    struct stat st {};
    const mode_t wanted = !forceMode && ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode;
    (void)::fchmod(fd, wanted);

    int error = 0;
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

void SetRenameForTesting(RenameFunction rename)
{
    R().rename = std::move(rename);
}

void ResetSaveReportsForTesting()
{
    Reports& r = R();
    r.told.clear();
    r.noTellerReported = false;
}

} // namespace files
