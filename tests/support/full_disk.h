#pragma once
// A disk that takes no more bytes, as a full one does: while a FullDisk
// stands, no write of this process makes a regular file longer (the
// process's file size limit is 0, and the signal past it is ignored), while
// files can still be made, opened, emptied and renamed.
#include <csignal>
#include <initializer_list>
#include <map>
#include <string>
#include <sys/resource.h>

namespace kstest {

class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_limit{};
    struct sigaction m_action {};
};

// Every regular file below the places (folders, or files), by path, with its
// contents: what a player has on the disk.
using FileContents = std::map<std::string, std::string>;
FileContents FilesBelow(std::initializer_list<std::string> places);
// What differs from before to after, a line a file ("changed: path, 81 bytes
// to 0"; "new: path"; "gone: path"); empty when nothing does.
std::string FileChanges(const FileContents& before, const FileContents& after);

} // namespace kstest
