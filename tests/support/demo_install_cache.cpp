/*
 * Keeps finished demo installs in a cache folder below KS_BINARY_DIR, one per program, build stamp
 * and option set, all three of which make up the folder's name. SharedDemoInstall looks up, clears
 * out and writes under one file lock, so processes asking together share a single write. A
 * manifest inside the folder marks a finished install and carries the names WriteInstall reported.
 * CopyDemoInstall goes through the same lookup, then copies the folder without its manifest.
 */
#include "support/demo_install_cache.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace kstest {

namespace {

namespace fs = std::filesystem;

constexpr const char* kManifest = ".written";

// What tells one build of the writer from another: the running program's
// size and time, and the font file's.
std::string BuildStamp(const demo::InstallOptions& options)
{
    std::string stamp;
    // A path that stat cannot read adds nothing to the stamp instead of failing.
    for (const std::string& path : {std::string("/proc/self/exe"), options.font}) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            stamp += std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamp;
}

// Padded to 16 digits, 255 gives 00000000000000ff: the fixed width lets the cleanup compare stamps
// at one place in a folder name.
std::string Hex(size_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016zx", v);
    return text;
}

// Without a manifest *written stays as it was; an empty manifest still counts as found, with no
// names.
bool ReadManifest(const fs::path& dir, std::vector<std::string>* written)
{
    std::ifstream in(dir / kManifest);
    if (!in)
        return false;
    written->clear();
    for (std::string line; std::getline(in, line);)
        written->push_back(line);
    return true;
}

// Holds an exclusive lock on a file while it lives.
class FileLock {
public:
    // flock waits for the holder to let go, and a signal can end that wait early with EINTR, so it
    // is tried again.
    explicit FileLock(const fs::path& path) : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock()
    {
        // Closing the descriptor releases the lock; the lock file itself stays for the next
        // process.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

std::string SharedDemoInstall(const demo::InstallOptions& options, std::vector<std::string>* written,
                              std::string* error)
{
    std::error_code ec;
    const fs::path root = fs::path(KS_BINARY_DIR) / "test-cache";
    fs::create_directories(root, ec);
    const std::string program = fs::read_symlink("/proc/self/exe", ec).filename().string();
    const std::string prefix = "demo-install-" + program + "-";
    const std::string stamp = Hex(std::hash<std::string>{}(BuildStamp(options)));
    const std::string name = prefix + stamp + "-" +
                             Hex(std::hash<std::string>{}(options.font + '\n' + options.keysText + '\n' +
                                                          options.loginServer));
    const fs::path dir = root / name;

    FileLock lock(root / ".lock");
    if (!lock.held()) {
        *error = "cannot lock '" + (root / ".lock").string() + "'";
        return {};
    }
    // Looked up only under the lock, so a process that waited finds what the holder has just
    // finished.
    if (ReadManifest(dir, written))
        return dir.string() + "/";

    // The installs of earlier builds of this program go.
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
        const std::string other = e.path().filename().string();
        // Installs with the same stamp but other options stay, so tests with different options do
        // not evict each other.
        if (other.rfind(prefix, 0) == 0 && other.compare(prefix.size(), stamp.size(), stamp) != 0)
            fs::remove_all(e.path(), ec);
    }
    const fs::path partial = root / (name + ".partial");
    // A run that was cut off may have left a partial folder of this name.
    fs::remove_all(partial, ec);
    if (!demo::WriteInstall(partial.string() + "/", options, written, error))
        return {};
    {
        std::ofstream out(partial / kManifest, std::ios::trunc);
        for (const std::string& w : *written)
            out << w << '\n';
        if (!out.flush()) {
            *error = "cannot write '" + (partial / kManifest).string() + "'";
            return {};
        }
    }
    // Both names lie in the same folder, so the install appears under its final name in one step,
    // manifest included.
    fs::rename(partial, dir, ec);
    if (ec) {
        *error = "cannot move '" + partial.string() + "' to '" + dir.string() + "': " + ec.message();
        return {};
    }
    return dir.string() + "/";
}

bool CopyDemoInstall(const demo::InstallOptions& options, const std::string& dir, std::string* error)
{
    std::vector<std::string> written;
    const std::string shared = SharedDemoInstall(options, &written, error);
    if (shared.empty())
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Each step runs only while ec is clear, so the message below tells of the first failure.
    if (!ec)
        fs::copy(shared, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::remove(fs::path(dir) / kManifest, ec);
    if (ec) {
        *error = "cannot copy the demo install into '" + dir + "': " + ec.message();
        return false;
    }
    return true;
}

} // namespace kstest
