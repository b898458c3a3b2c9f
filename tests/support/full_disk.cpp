/*
 * Makes writes fail as on a full disk and finds what changed in the files meanwhile. FullDisk
 * changes settings of the whole process in its constructor and puts them back in its destructor.
 * FilesBelow reads whole files into a map sorted by path, and FileChanges compares two such maps,
 * listing gone and changed paths first, then new ones.
 */
#include "support/full_disk.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kstest {

FullDisk::FullDisk()
{
    struct sigaction ignore {};
    // By default this signal ends the process; ignored, the write just fails with EFBIG.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_action);
    getrlimit(RLIMIT_FSIZE, &m_limit);
    rlimit none = m_limit;
    // Only the soft limit drops, since an unprivileged process could not raise a lowered hard
    // limit again.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
}

FullDisk::~FullDisk()
{
    // The limit goes back first, so that the old signal action is not in force while the limit is
    // still 0.
    setrlimit(RLIMIT_FSIZE, &m_limit);
    sigaction(SIGXFSZ, &m_action, nullptr);
}

FileContents FilesBelow(std::initializer_list<std::string> places)
{
    FileContents files;
    auto add = [&](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[p.string()] = bytes.str();
    };
    for (const std::string& place : places) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(place, ec)) {
            add(place);
            continue;
        }
        if (!std::filesystem::is_directory(place, ec))
            continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(place, ec))
            if (e.is_regular_file())
                add(e.path());
    }
    return files;
}

std::string FileChanges(const FileContents& before, const FileContents& after)
{
    std::string out;
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            out += "gone: " + path + "\n";
        else if (it->second != bytes)
            out += "changed: " + path + ", " + std::to_string(bytes.size()) + " bytes to " +
                   std::to_string(it->second.size()) + "\n";
    }
    for (const auto& [path, bytes] : after)
        if (!before.count(path))
            out += "new: " + path + "\n";
    return out;
}

} // namespace kstest
