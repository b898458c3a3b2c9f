/*
 * Opens, reads, writes and replaces game files by install-relative names, which it looks up along
 * an ordered list of search paths. One process-wide state holds the install folders, the search
 * paths and a table of names opened so far. Opening first tries that table, then the paths as
 * spelled, then the paths again ignoring case; the helpers that load, find and replace whole files
 * build on this. Startup must fill the paths before a lookup, and calls that arrive earlier
 * trigger it with a warning. When a test installs memory files, opens and whole-file calls go to
 * that map instead and need no startup.
 */
#include "files/filemgr.h"

#include "files/save.h"
#include "report/report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fopen whose stream a started program (the browser) does not inherit.
FILE* OpenNotInherited(const char* path, const char* mode)
{
    std::string m = mode ? mode : "";
    // The "e" flag asks fopen for close-on-exec, so "rb" becomes "rbe". A mode that has it already
    // is left as it is.
    if (m.find('e') == std::string::npos)
        m += 'e';
    return std::fopen(path, m.c_str());
}

const char* const kInstallMissing =
    "Kestrava does not appear to be installed correctly on your system. Please re-install KS by "
    "running the setup.exe program located on your KS CD-ROM";

// One name opened since startup. The entry outlives the stream: closing only marks it closed, so
// that a later open can skip the search.
struct OpenFile {
    // The name as the caller gave it, compared without regard to case when it is asked for again.
    std::string givenName;
    // The full path that opened, tried directly on the next open of the same name.
    std::string actualName;
    std::string mode;
    FILE* stream = nullptr;
    bool open = false;
    int32_t timesOpened = 0;
    // Bytes at the time of the last open, capped at INT32_MAX. Writing through the stream does not
    // update it.
    int32_t size = 0;
    int32_t reads = 0;
};

// A stream on an entry of the memory files.
struct MemoryStream {
    // The stream handed to the caller; closing looks this record up by it.
    FILE* stream = nullptr;
    std::string name;          // the entry's key
    // Decides what closing does: a writing stream puts its bytes into the map, a reading one
    // leaves the map alone.
    bool writes = false;
    std::vector<uint8_t> copy; // what a reading stream reads
    // Allocated by open_memstream and released with free when the stream is closed.
    char* written = nullptr;   // what a writing stream wrote
    size_t writtenSize = 0;
};

// Everything the file manager remembers between calls. Shutdown clears the paths and the table but
// keeps the install reader and the memory files, so a later startup can run again.
struct State {
    // True while startup runs. It keeps addSearchPath, which startup itself calls, from starting
    // the manager a second time.
    bool starting = false;
    bool started = false;
    // Unset before startup and after shutdown. Once set it ends in a separator, so names are
    // appended to it directly.
    std::optional<std::string> hdPath;
    // Unlike the HD path this may be set but empty, which means that no CD path is known.
    std::optional<std::string> cdPath;
    std::string pathSeparator = "NOT SET!";
    std::vector<std::string> searchPaths;
    std::vector<OpenFile> files;
    FileManager::InstallValueReader installReader;
    // Not owned. When it is non-null, opens go to this map instead of the disk.
    FileManager::MemoryFiles* memory = nullptr;
    // Held by pointer because open_memstream keeps the addresses of two members of the record. The
    // record must stay put while the list grows or shrinks.
    std::vector<std::unique_ptr<MemoryStream>> memoryStreams;
};

State& S()
{
    // Built on first use, so calls made during static initialisation find a ready state.
    static State s;
    return s;
}

// Counts up but stops at INT32_MAX, because signed overflow would be undefined.
void increment(int32_t& counter)
{
    if (counter < INT32_MAX)
        ++counter;
}

// Makes a size fit the %d of the report texts; larger values show as INT_MAX.
int clampInt(size_t v)
{
    return v > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Install-relative names use "\"; this platform opens with "/".
std::string nativePath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Size from the descriptor, so the stream's position is not moved. A null stream or a failed fstat
// gives 0, the same as an empty file.
int32_t streamSize(FILE* stream)
{
    struct stat st {};
    if (!stream || ::fstat(::fileno(stream), &st) != 0 || st.st_size < 0)
        return 0;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` named `component`, compared without regard to case; an
// exact match wins, then the smallest matching name so the choice is stable.
std::optional<std::string> matchComponent(const std::string& dir, const std::string& component, bool wantDirectory)
{
    const std::string prefix = dir.empty() ? std::string() : dir;
    auto fits = [&](const std::string& name) {
        const std::string full = prefix + name;
        // Both tests are needed: isDirectory is also false for a name that does not exist, which
        // would otherwise pass as a file.
        return exists(full) && isDirectory(full) == wantDirectory;
    };
    // Tried first because it needs no directory scan and makes the exact spelling win over its
    // variants.
    if (fits(component))
        return component;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        if (::strcasecmp(n, component.c_str()) != 0)
            continue;
        std::string name(n);
        // readdir returns names in no fixed order, so the smallest is kept. With "Data" and "DATA"
        // both present and "data" wanted, "DATA" wins, as capitals sort first.
        if (fits(name) && (!best || name < *best))
            best = name;
    }
    ::closedir(d);
    return best;
}

// Walks the name below the search path one component at a time, each matched
// without regard to case. Returns the full path of an existing file.
std::optional<std::string> findIgnoringCase(const std::string& searchPath, const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at "/" and drops empty parts, so "a//b" gives "a" and "b". After the last part start
    // becomes size + 1, which ends the loop.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        if (slash > start)
            parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    // An empty name, or one made of slashes alone, names no file.
    if (parts.empty())
        return std::nullopt;
    std::string dir = searchPath;
    // Open joins path and name by plain concatenation. Splitting drops a leading slash, so it is
    // put back here to make both passes look in the same place.
    if (!name.empty() && name[0] == '/')
        dir += '/';
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string found;
        // Taken literally, since the directory scan skips these two entries.
        if (parts[i] == "." || parts[i] == "..") {
            found = parts[i];
        } else {
            // Every part but the last must be a folder. For "language/menu.enu" below "/ks/", this
            // could find "Language", then "MENU.ENU", giving "/ks/Language/MENU.ENU".
            auto m = matchComponent(dir, parts[i], !last);
            if (!m)
                return std::nullopt;
            found = *m;
        }
        dir += found;
        if (!last)
            dir += '/';
    }
    return dir;
}

// Tells memory streams from disk streams; null means the stream is not one of the open memory
// streams.
MemoryStream* memoryStreamOf(FILE* stream)
{
    for (auto& m : S().memoryStreams)
        if (stream && m->stream == stream)
            return m.get();
    return nullptr;
}

// Finds an entry by exact key, else the first that differs only in case, else end(). Memory files
// must be installed, as the pointer is not checked.
FileManager::MemoryFiles::iterator memoryEntry(const char* name)
{
    FileManager::MemoryFiles& files = *S().memory;
    auto it = files.find(name);
    if (it != files.end())
        return it;
    return std::find_if(files.begin(), files.end(),
                        [name](const auto& e) { return ::strcasecmp(e.first.c_str(), name) == 0; });
}

// Opens a stream on a memory entry. Reading needs an existing entry; writing collects into a
// buffer that reaches the map only when the stream is closed.
FILE* openMemory(const char* name, const char* mode)
{
    State& s = S();
    auto it = memoryEntry(name);
    const bool found = it != s.memory->end();
    auto m = std::make_unique<MemoryStream>();
    // An existing key is kept as spelled, so writing "SAVE.DAT" over "save.dat" updates that entry
    // rather than adding a second one.
    m->name = found ? it->first : std::string(name);
    m->writes = std::strpbrk(mode, "wa+") != nullptr;
    if (!m->writes) {
        if (!found) {
            KSReport::trace("FileManager::open: no memory file '%s'.\n", name);
            return nullptr;
        }
        // The stream reads its own copy, so replacing or removing the entry while it is open
        // cannot pull the bytes away from under it.
        m->copy = it->second;
        m->stream = ::fmemopen(m->copy.data(), m->copy.size(), "r");
    } else {
        m->stream = ::open_memstream(&m->written, &m->writtenSize);
        // Appending starts with the old bytes in the buffer, because closing replaces the whole
        // entry with what the buffer holds.
        if (m->stream && found && std::strchr(mode, 'a') && !it->second.empty())
            std::fwrite(it->second.data(), 1, it->second.size(), m->stream);
    }
    if (!m->stream) {
        std::free(m->written);
        return nullptr;
    }
    FILE* stream = m->stream;
    s.memoryStreams.push_back(std::move(m));
    return stream;
}

// Ends a memory stream, stores what it wrote and destroys its record; m is dangling afterwards.
void closeMemory(MemoryStream* m)
{
    State& s = S();
    // Must come before the buffer is used: open_memstream brings the pointer and size up to date
    // only on a flush or close.
    std::fclose(m->stream);
    if (m->writes && s.memory)
        (*s.memory)[m->name].assign(m->written, m->written + m->writtenSize);
    std::free(m->written);
    s.memoryStreams.erase(std::find_if(s.memoryStreams.begin(), s.memoryStreams.end(),
                                       [m](const auto& p) { return p.get() == m; }));
}

// Finds the table entry of a stream that is open now. The pointer goes into a vector, so it must
// not be kept across a call that adds or removes entries.
OpenFile* entryForStream(FILE* stream)
{
    if (!stream)
        return nullptr;
    // Closed entries are skipped, because the C library may hand out the address of a closed FILE
    // again.
    for (auto& f : S().files)
        if (f.open && f.stream == stream)
            return &f;
    return nullptr;
}

void startOnDemand(const char* text)
{
    State& s = S();
    if (!s.started && !s.starting) {
        KSReport::warning("%s", text);
        FileManager::startup();
    }
}

// The table pass shared by open and openAbsolute: a name opened before is
// opened again by its remembered full path. `who` names the caller in texts.
FILE* reopenKnown(const char* who, const char* name, const char* mode)
{
    for (auto& f : S().files) {
        if (::strcasecmp(f.givenName.c_str(), name) != 0)
            continue;
        // A name has at most one open stream. The previous one is closed here, so pointers to it
        // held elsewhere are no longer valid.
        if (f.open) {
            KSReport::warning("%s: file '%s' currently open. closing.\n", who, name);
            FileManager::close(f.stream);
        }
        FILE* stream = OpenNotInherited(f.actualName.c_str(), mode);
        // errno must be read straight after the open, before another call can change it. Only a
        // missing file or folder leads to a new search; other failures are reported as fatal.
        if (!stream && (errno == ENOENT || errno == ENOTDIR)) {
            // Removed since: forget where it was, the caller's search finds it anew.
            KSReport::warning("%s: file '%s' is gone from '%s'; searching again.\n", who, name, f.actualName.c_str());
            std::vector<OpenFile>& files = S().files;
            // The loop's reference is dead after the erase, so the function has to return at once.
            files.erase(files.begin() + (&f - files.data()));
            return nullptr;
        }
        if (!stream)
            KSReport::fatal("%s: file '%s' was opened before, but cannot be opened again. check for illegal access "
                            "mode.\n",
                            who, name);
        f.stream = stream;
        // Measured again, as the file may have grown or been replaced since it was last open.
        f.size = streamSize(stream);
        f.open = true;
        increment(f.timesOpened);
        KSReport::trace("%s: file '%s' now open %d times.\n", who, name, f.timesOpened);
        return stream;
    }
    return nullptr;
}

} // namespace

void FileManager::setInstallValueReader(InstallValueReader reader)
{
    S().installReader = std::move(reader);
}

void FileManager::setRenameForTesting(RenameFunction rename)
{
    files::SetRenameForTesting(std::move(rename));
}

// Switches between the disk and a map of memory files; null goes back to the disk. The map must
// outlive its use here.
void FileManager::useMemoryFilesForTesting(MemoryFiles* files)
{
    State& s = S();
    // Streams still open are closed while the old map is installed, so their bytes land there and
    // not in the new one. Each call removes its record, which ends the loop.
    while (!s.memoryStreams.empty())
        closeMemory(s.memoryStreams.back().get());
    s.memory = files;
}

bool FileManager::isStarted()
{
    return S().started;
}

// Builds the search paths in their order of precedence: HD folder, CD folder if known, then the
// tutorial folder below each. A second call does nothing.
void FileManager::startup()
{
    State& s = S();
    KSReport::trace("FileManager::startup: starting...\n");
    if (s.started)
        return;
    // Set before the first addSearchPath, which would otherwise call startup again without end.
    s.starting = true;
    s.searchPaths.clear();
    s.files.clear();
    s.pathSeparator = "\\";
    if (s.pathSeparator == "NOT SET!")
        KSReport::fatal("FileManager::setPathSeparator: pathSeparator NOT SET!\n");

    setHDPath();
    addSearchPath(s.hdPath->c_str());
    // Adds the CD folder itself when there is one, which places it ahead of both tutorial folders.
    setCDPath();
    addSearchPath((*s.hdPath + "tutorial" + s.pathSeparator).c_str());
    addSearchPath((*s.cdPath + "tutorial" + s.pathSeparator).c_str());

    KSReport::trace("FileManager::startup: search paths are:\n");
    for (auto& p : s.searchPaths)
        KSReport::trace(" %s\n", p.c_str());
    s.starting = false;
    s.started = true;
}

void FileManager::shutdown()
{
    State& s = S();
    KSReport::trace("FileManager::shutdown: stopping...\n");
    if (!s.started)
        return;
    // Has to run before the table is cleared, as it lists that table.
    reportOpenFiles();
    // Reset so that the next startup cannot fall back on the old folder when the install value has
    // no directory part.
    s.hdPath.reset();
    s.cdPath.reset();
    s.searchPaths.clear();
    s.files.clear(); // streams still open stay open until the process ends
    s.starting = false;
    s.started = false;
    KSReport::trace("FileManager::shutdown: stopped.\n");
}

// Takes the install folder from the "ExePath" value. A missing reader, a missing value or a value
// without a separator is fatal.
void FileManager::setHDPath()
{
    State& s = S();
    if (!s.installReader)
        KSReport::fatal("%s\n", kInstallMissing);
    std::optional<std::string> exe = s.installReader("ExePath");
    if (!exe)
        KSReport::fatal("%s.\n", kInstallMissing);
    // The value names the executable: keep its directory with the separator.
    size_t cut = exe->find_last_of("\\/");
    // The separator stays: "C:\KS\ks.exe" gives "C:\KS\".
    if (cut != std::string::npos)
        s.hdPath = exe->substr(0, cut + 1);
    if (!s.hdPath)
        KSReport::fatal("FileManager::setHDPath: HDPath not set\n");
    KSReport::trace("FileManager::setHDPath: set HDPath to '%s'\n", s.hdPath->c_str());
}

// Derives the client folder from the "InstCDPath" value: "D:" becomes "D:\client\". Having no CD
// path is logged but does not stop startup.
void FileManager::setCDPath()
{
    State& s = S();
    std::string cd;
    if (s.installReader) {
        if (std::optional<std::string> v = s.installReader("InstCDPath"))
            cd = *v;
    }
    if (!cd.empty()) {
        if (cd.back() != '\\' && cd.back() != '/')
            cd += s.pathSeparator;
        // Counts the seven characters about to be added, so the finished path stays below the
        // limit.
        if (cd.size() + std::strlen("client\\") >= static_cast<size_t>(MAX_CD_PATH_LENGTH))
            KSReport::fatal("FileManager::setCDPath: temp >= MAX_CD_PATH_LENGTH.\n");
        cd += "client" + s.pathSeparator;
    }
    // Assigned even when empty, because startup and getCDPath need the value to be present.
    s.cdPath = cd;
    if (cd.empty()) {
        KSReport::error("FileManager::setCDPath: CDPath not set\n");
        return;
    }
    KSReport::trace("FileManager::setCDPath: set CDPath to '%s'\n", cd.c_str());
    addSearchPath(cd.c_str());
}

// Joins folder and name with exactly one added "/" where the folder has no separator at its end:
// "a\b" and "c" give "a/b/c". An empty folder means the current one.
std::string FileManager::joinPath(const std::string& dir, const char* name)
{
    if (dir.empty())
        return std::string("./") + name;
    std::string path = dir;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Appends a folder to the search list, where earlier entries win. Names are attached without a
// separator, so the path has to end in one.
void FileManager::addSearchPath(const char* path)
{
    State& s = S();
    if (!path) {
        KSReport::error("FileManager::addSearchPath: new_path == NULL.\n");
        return;
    }
    startOnDemand("FileManager::addSearchPath: had to startup FileManager. KS startup code needs to be re-designed!\n");
    if (std::strlen(path) >= static_cast<size_t>(SearchPathInfo::MAX_PATH_LENGTH))
        KSReport::fatal("FileManager::addSearchPath: strlen(new_path) >= SearchPathInfo::MAX_PATH_LENGTH. KS startup "
                        "code needs to be re-designed so we can allocate memory here!\n");
    // Compares exact spelling, so the same folder written in another case counts as a new path.
    if (std::find(s.searchPaths.begin(), s.searchPaths.end(), path) != s.searchPaths.end()) {
        KSReport::trace("FileManager::addSearchPath: '%s' is listed already.\n", path);
        return;
    }
    if (s.searchPaths.size() >= static_cast<size_t>(MAX_SEARCH_PATHS))
        KSReport::fatal("FileManager::addSearchPath: numSearchPaths >= MAX_SEARCH_PATHS. KS startup code needs to be "
                        "re-designed so we can allocate memory here!\n");
    s.searchPaths.emplace_back(path);
    KSReport::trace("FileManager::addSearchPath: search paths are:\n");
    for (auto& p : s.searchPaths)
        KSReport::trace(" %s\n", p.c_str());
}

// The pointer stays valid until shutdown or another startup changes the path.
const char* FileManager::getHDPath()
{
    startOnDemand("FileManager::getHDPath: had to startup FileManager. KS startup code needs to be re-designed!\n");
    if (!S().hdPath)
        KSReport::fatal("FileManager::getHDPath: HDPath is not set. maybe you have not called FileManager::startup?\n");
    return S().hdPath->c_str();
}

const char* FileManager::getCDPath()
{
    startOnDemand("FileManager::getCDPath: had to startup FileManager. KS startup code needs to be re-designed!\n");
    if (!S().cdPath)
        KSReport::fatal("FileManager::getCDPath: CDPath is not set. maybe you have not called FileManager::startup?\n");
    return S().cdPath->c_str();
}

// Records a freshly opened stream. Callers look in the table first, so a given name gets one
// entry.
void FileManager::addFile(const char* givenName, const char* actualName, const char* mode, FILE* stream)
{
    State& s = S();
    if (std::strlen(givenName) > static_cast<size_t>(MAX_NAME_LENGTH - 1))
        KSReport::fatal("FileManager::addFile: strlen(given_filename) > SearchPathInfo::MAX_PATH_LENGTH. KS startup "
                        "code needs to be re-designed so we can allocate memory here!\n");
    if (std::strlen(actualName) > static_cast<size_t>(MAX_NAME_LENGTH - 1))
        KSReport::fatal("FileManager::addFile: strlen(actual_filename) > SearchPathInfo::MAX_PATH_LENGTH. KS startup "
                        "code needs to be re-designed so we can allocate memory here!\n");
    if (std::strlen(mode) > static_cast<size_t>(SearchPathInfo::MAX_ACCESS_MODE_LENGTH - 1))
        KSReport::fatal("FileManager::addFile: strlen(access_mode) > SearchPathInfo::MAX_ACCESS_MODE_LENGTH. KS "
                        "startup code needs to be re-designed so we can allocate memory here!\n");
    // Closed entries count too, so this limits the different names opened since startup, not the
    // streams open at one time.
    if (s.files.size() >= static_cast<size_t>(MAX_OPEN_FILES))
        KSReport::fatal("FileManager::addOpenFile: numOpenFiles >= MAX_OPEN_FILES. KS startup code needs to be "
                        "re-designed so we can allocate memory here!\n");
    OpenFile f;
    f.givenName = givenName;
    f.actualName = actualName;
    f.mode = mode;
    f.stream = stream;
    f.open = true;
    f.timesOpened = 1;
    f.size = streamSize(stream);
    f.reads = 0;
    KSReport::trace("FileManager::addOpenFile: file '%s' added to list. size is %d.\n", actualName, f.size);
    s.files.push_back(std::move(f));
}

// Returns a stream, or null when no search path has the file. The stream must be closed with
// FileManager::close, which keeps the table in step.
FILE* FileManager::open(const char* name, const char* mode)
{
    State& s = S();
    if (!name || !mode) {
        KSReport::warning("FileManager::open: no file name or mode given.\n");
        return nullptr;
    }
    KSReport::trace("FileManager::open: begin. filename='%s'\n", name);
    // Comes before the startup call, so tests with memory files need no install values.
    if (s.memory)
        return openMemory(name, mode);
    startOnDemand("FileManager::open: had to startup FileManager. KS startup code needs to be re-designed!\n");

    // A name opened before goes straight to its remembered path, even if an earlier search path
    // has gained a file of that name since.
    FILE* known = reopenKnown("FileManager::open", name, mode);
    KSReport::trace("FileManager::open: finished searching list of opened files.\n");
    if (known)
        return known;

    const std::string relative = nativePath(name);
    KSReport::trace("FileManager::open: looking for file with name 'as-is' on all search paths.\n");
    for (auto& p : s.searchPaths) {
        std::string full = nativePath(p) + relative;
        KSReport::trace("FileManager::open: trying to open '%s' with mode '%s'.\n", full.c_str(), mode);
        // With mode "wb" this creates the file in the first search path whose folder exists and
        // can be written.
        if (FILE* f = OpenNotInherited(full.c_str(), mode)) {
            addFile(name, full.c_str(), mode, f);
            KSReport::trace("FileManager::open: opened '%s' with mode '%s'.\n", full.c_str(), mode);
            return f;
        }
    }

    KSReport::warning("FileManager::open: failed to open '%s' with given mode '%s' on any of paths in searchPaths.\n",
                      name, mode);
    KSReport::warning("FileManager::open ('fuzzy find'): looking for '%s' on searchPaths, but ignoring case.\n", name);
    for (auto& p : s.searchPaths) {
        // Only existing files are found here, so this pass never creates one under a name with
        // different case.
        std::optional<std::string> full = findIgnoringCase(nativePath(p), relative);
        if (!full)
            continue;
        KSReport::trace("FileManager::open: trying to open '%s' with mode '%s'.\n", full->c_str(), mode);
        if (FILE* f = OpenNotInherited(full->c_str(), mode)) {
            addFile(name, full->c_str(), mode, f);
            KSReport::trace("FileManager::open: opened '%s' with mode '%s'.\n", full->c_str(), mode);
            return f;
        }
    }
    KSReport::warning("FileManager::open: failed to open '%s' with given mode '%s' on any of paths in searchPaths, "
                      "even by ignoring case.\n",
                      name, mode);
    return nullptr;
}

// Opens a path as given, without search paths or a case-blind search. It shares the table with
// open, so the path is known there as well.
FILE* FileManager::openAbsolute(const char* path, const char* mode)
{
    if (!path || !mode) {
        KSReport::warning("FileManager::openAbsolute: no file name or mode given.\n");
        return nullptr;
    }
    KSReport::trace("FileManager::openAbsolute: begin. filename='%s'\n", path);
    if (S().memory)
        return openMemory(path, mode);
    startOnDemand("FileManager::openAbsolute: had to startup FileManager. KS startup code needs to be re-designed!\n");

    FILE* known = reopenKnown("FileManager::openAbsolute", path, mode);
    KSReport::trace("FileManager::openAbsolute: finished searching list of opened files.\n");
    if (known)
        return known;

    KSReport::trace("FileManager::openAbsolute: looking for file with name 'as-is'.\n");
    KSReport::trace("FileManager::openAbsolute: trying to open '%s' with mode '%s'.\n", path, mode);
    if (FILE* f = OpenNotInherited(path, mode)) {
        // Given and actual name are the same here.
        addFile(path, path, mode, f);
        KSReport::trace("FileManager::openAbsolute: opened '%s' with mode '%s'.\n", path, mode);
        return f;
    }
    KSReport::warning("FileManager::openAbsolute: failed to open '%s'.\n", path);
    return nullptr;
}

// Closes a stream that open or openAbsolute returned. Null is ignored, and an unknown stream is
// left open with a warning.
void FileManager::close(FILE* stream)
{
    if (!stream)
        return;
    if (MemoryStream* m = memoryStreamOf(stream)) {
        closeMemory(m);
        return;
    }
    OpenFile* f = entryForStream(stream);
    if (!f) {
        KSReport::warning("FileManager::close: trying to close unopened or unknown file!\n");
        return;
    }
    KSReport::trace("FileManager::close: closing file '%s'.\n", f->actualName.c_str());
    std::fclose(stream);
    // The entry itself stays, so that the next open of the name can reuse its path.
    f->stream = nullptr;
    f->open = false;
}

// Returns whole items, not bytes, like fread: 10 bytes read with an item size of 4 give 2. A short
// read is only warned about, so callers must compare the count.
size_t FileManager::read(void* buffer, size_t itemSize, size_t count, FILE* stream)
{
    if (!stream || !buffer)
        return 0;
    size_t got = std::fread(buffer, itemSize, count, stream);
    if (OpenFile* f = entryForStream(stream))
        increment(f->reads);
    if (got != count)
        KSReport::warning("FileManager::read: items_read(%d) != count(%d)\n", clampInt(got), clampInt(count));
    return got;
}

size_t FileManager::write(const void* buffer, size_t itemSize, size_t count, FILE* stream)
{
    if (!stream || !buffer)
        return 0;
    return std::fwrite(buffer, itemSize, count, stream);
}

// Returns what fseek does, 0 on success. The stream must be an open entry of the table.
int FileManager::seek(FILE* stream, long offset, int whence)
{
    if (!entryForStream(stream))
        KSReport::fatal("FileManager::seek: trying to seek into unopened or unknown file!\n");
    return std::fseek(stream, offset, whence);
}

namespace {

// Whole-file load; exactly one of `buffer` (with its capacity) and `owned` is used.
int32_t loadFile(const char* name, void* buffer, size_t capacity, std::vector<uint8_t>* owned)
{
    FILE* f = FileManager::open(name, "rb");
    if (!f) {
        // A null name also ends up here, since open refuses it; hence the substitute text.
        KSReport::warning("FileManager::load: failed to load '%s'.\n", name ? name : "");
        return 0;
    }
    OpenFile* entry = entryForStream(f);
    const MemoryStream* memory = memoryStreamOf(f);
    if (!entry && !memory)
        KSReport::fatal("FileManager::getOpenFileSize: file not found.\n");
    // One of the two is set after the check above. The entry's size was taken by the open just
    // made.
    const int32_t len = entry ? entry->size : clampInt(memory->copy.size());
    // Shared by the failures after the open, so none of them leaves the stream open.
    auto fail = [&]() {
        FileManager::close(f);
        KSReport::warning("FileManager::load: failed to load '%s'.\n", name);
        return 0;
    };
    // An empty file counts as a failed load, since the result 0 has to mean failure.
    if (len <= 0) {
        KSReport::error("FileManager::load: len=%d.\n", len);
        return fail();
    }
    if (owned) {
        KSReport::trace("FileManager::load: file '%s'. allocating %d bytes of memory\n", name, len);
        // Sized only once the length is known to be positive.
        owned->resize(static_cast<size_t>(len));
        buffer = owned->data();
    } else if (!buffer || static_cast<size_t>(len) > capacity) {
        // Nothing is read when the file is too large, so the caller's buffer is untouched instead
        // of partly filled.
        KSReport::error("FileManager::load: file '%s'. len(%d) does not fit the buffer (%d bytes).\n", name, len,
                        buffer ? clampInt(capacity) : 0);
        return fail();
    }
    size_t got = FileManager::read(buffer, 1, static_cast<size_t>(len), f);
    if (got != static_cast<size_t>(len))
        KSReport::fatal("FileManager::load: file '%s'. loaded(%d) != len(%d)\n", name, clampInt(got), len);
    FileManager::close(f);
    return len;
}

} // namespace

// Returns the number of bytes loaded, or 0 on failure. The buffer gets no terminator.
int32_t FileManager::load(const char* name, void* buffer, size_t capacity)
{
    return loadFile(name, buffer, capacity, nullptr);
}

// Returns the whole file, or an empty vector on failure.
std::vector<uint8_t> FileManager::load(const char* name)
{
    std::vector<uint8_t> bytes;
    if (loadFile(name, nullptr, 0, &bytes) == 0)
        bytes.clear();
    return bytes;
}

// The text belongs to the stream's record. Copy it before closing the stream or opening another
// file, either of which can invalidate it.
const char* FileManager::actualName(FILE* stream)
{
    if (const MemoryStream* m = memoryStreamOf(stream))
        return m->name.c_str();
    OpenFile* f = entryForStream(stream);
    return f ? f->actualName.c_str() : nullptr;
}

// Finds where a name leads by opening it and closing it again. On disk this also enters it in the
// table, so later opens skip the search.
std::string FileManager::findPath(const char* name)
{
    FILE* f = open(name, "rb");
    if (!f)
        return {};
    const char* actual = actualName(f);
    // Copied before the close, which destroys a memory stream's record together with its name.
    std::string path = actual ? actual : "";
    close(f);
    return path;
}

namespace {

// The file `open` makes for a new name with mode "wb": the name under the
// first search path whose folder is there and writable. Nothing is created.
std::string pathForNewFile(const char* name)
{
    const std::string relative = nativePath(name);
    for (const std::string& p : S().searchPaths) {
        const std::string full = nativePath(p) + relative;
        // For "save\a.dat" below "/ks/" the folder tested is "/ks/save".
        const std::string folder = std::filesystem::path(full).parent_path().string();
        if (isDirectory(folder.empty() ? "." : folder) && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0)
            return full;
    }
    return {};
}

} // namespace

// Replaces a file's whole contents, creating it if needed. CannotCreate invites the caller to try
// another name; NotReplaced means that the replacement failed and the old contents remain.
FileManager::ReplaceResult FileManager::replaceContents(const char* name, const void* data, size_t size,
                                                        std::string* why)
{
    State& s = S();
    // Null data is accepted with size 0, which empties the file.
    if (!name || (!data && size > 0))
        return ReplaceResult::CannotCreate;
    if (s.memory) {
        const auto it = memoryEntry(name);
        const auto* bytes = static_cast<const uint8_t*>(data);
        (*s.memory)[it != s.memory->end() ? it->first : std::string(name)].assign(bytes, bytes + size);
        return ReplaceResult::Replaced;
    }
    startOnDemand("FileManager::replaceContents: had to startup FileManager. KS startup code needs to be re-designed!\n");

    // Also fills the table when the file exists, through findPath.
    const std::string target = pathForWriting(name);
    if (target.empty()) {
        // The caller decides: most try another file next.
        KSReport::trace("FileManager::replaceContents: no folder for '%s'.\n", name);
        if (why)
            *why = "its folder is missing";
        return ReplaceResult::CannotCreate;
    }
    std::string failed;
    switch (files::ReplaceFile(target, std::string_view(static_cast<const char*>(data), size), 0644, false, &failed)) {
    case files::SaveResult::Saved: return ReplaceResult::Replaced;
    case files::SaveResult::CannotCreate:
        KSReport::trace("FileManager::replaceContents: cannot write beside '%s' (%s).\n", target.c_str(),
                        failed.c_str());
        if (why)
            *why = failed;
        return ReplaceResult::CannotCreate;
    case files::SaveResult::Failed: break;
    }
    KSReport::error("FileManager::replaceContents: cannot replace '%s' (%s); it keeps its old contents.\n",
                    target.c_str(), failed.c_str());
    // Filled only on failure; after a success the caller's text is unchanged.
    if (why)
        *why = failed;
    return ReplaceResult::NotReplaced;
}

// Chooses the path to write: the remembered one, else an existing file's, else a new one. Empty
// with memory files, for a null name, or when no folder will do.
std::string FileManager::pathForWriting(const char* name)
{
    State& s = S();
    if (!name || s.memory)
        return {};
    // Closed entries count as well, so a file is written back to the place it was read from.
    for (auto& f : s.files)
        if (::strcasecmp(f.givenName.c_str(), name) == 0)
            return f.actualName;
    std::string target = findPath(name);
    return target.empty() ? pathForNewFile(name) : target;
}

// Reads a whole file into bytes and tells a missing file apart from other outcomes.
files::ReadResult FileManager::readWhole(const char* name, std::string* bytes, std::string* why)
{
    // Cleared first, so a missing file cannot leave the caller with old contents.
    bytes->clear();
    State& s = S();
    if (!name)
        return files::ReadResult::Missing;
    if (s.memory) {
        const auto it = memoryEntry(name);
        if (it == s.memory->end())
            return files::ReadResult::Missing;
        bytes->assign(it->second.begin(), it->second.end());
        return files::ReadResult::Read;
    }
    // The lookup closes its stream again; the contents are then read by path, outside the table.
    const std::string path = findPath(name);
    if (path.empty())
        return files::ReadResult::Missing;
    return files::ReadWholeFile(path, bytes, why);
}

// Tries the names in order until one is saved. With "a" and "b", "b" is tried only if "a" cannot
// be created.
bool FileManager::saveFile(std::initializer_list<std::string_view> names, const void* data, size_t size)
{
    // This reason is reported when the list is empty or holds only empty names.
    std::string last, why = "no file name";
    for (std::string_view n : names) {
        if (n.empty())
            continue;
        last = std::string(n);
        switch (replaceContents(last.c_str(), data, size, &why)) {
        case ReplaceResult::Replaced: files::NoteSaved(last); return true;
        // Continues the loop over the names, not the switch.
        case ReplaceResult::CannotCreate: continue;
        // Stops here, because the old file is still in place and a copy under the next name would
        // leave two differing versions.
        case ReplaceResult::NotReplaced: files::ReportFailedSave(last, why); return false;
        }
    }
    // Reached when no name could be created; the report names the last one tried.
    files::ReportFailedSave(last, why);
    return false;
}

bool FileManager::makeFoldersFor(const char* name)
{
    if (!name)
        return false;
    // Memory entries have no folders, so there is nothing to make.
    if (S().memory)
        return true;
    std::string failed;
    if (!makeFoldersForPath(std::string(getHDPath()) + name, &failed)) {
        KSReport::warning("FileManager::makeFoldersFor: cannot make the folder '%s' of '%s'.\n", failed.c_str(), name);
        return false;
    }
    return true;
}

// Makes the folders above a file, not the file: "a/b/c.dat" gives "a" and "a/b". Folders that
// exist already are no failure.
bool FileManager::makeFoldersForPath(const std::string& path, std::string* failed)
{
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare file name has no folder part, so nothing needs making.
    if (dir.empty())
        return true;
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing.
    std::filesystem::create_directories(dir, ec);
    if (!ec)
        return true;
    if (failed) {
        // The first folder on the way that is not there names the failure.
        std::filesystem::path made;
        // Rebuilds the path from the top. If "a" exists and "a/b" could not be made, "a/b" is
        // reported rather than the full path.
        for (const std::filesystem::path& part : dir) {
            made /= part;
            if (!std::filesystem::is_directory(made, ec)) {
                *failed = made.string();
                return false;
            }
        }
        *failed = dir.string();
    }
    return false;
}

// Lists the whole table, closed entries included.
void FileManager::reportOpenFiles()
{
    KSReport::trace("FileManager::reportOpenFiles:\n");
    KSReport::trace(" open timesOpened         size numreads            givenName actualName\n");
    // Both formats take the same arguments in the same order and widths, so the columns line up.
    for (auto& f : S().files)
        KSReport::trace(f.open ? "  yes %11d %12d %8d %20s %s\n" : "   no %11d %12d %8d %20s %s\n", f.timesOpened,
                        f.size, f.reads, f.givenName.c_str(), f.actualName.c_str());
}

int FileManager::numSearchPaths()
{
    return static_cast<int>(S().searchPaths.size());
}

// An index outside the list gives an empty string.
std::string FileManager::searchPath(int index)
{
    auto& p = S().searchPaths;
    return index >= 0 && static_cast<size_t>(index) < p.size() ? p[static_cast<size_t>(index)] : std::string();
}

// Counts table entries, including names whose stream is closed.
int FileManager::numOpenFiles()
{
    return static_cast<int>(S().files.size());
}

// Returns a copy of an entry, or default values when the index is out of range. Indices shift down
// when a vanished file is dropped from the table.
FileManager::OpenFileInfo FileManager::openFileInfo(int index)
{
    auto& files = S().files;
    if (index < 0 || static_cast<size_t>(index) >= files.size())
        return {};
    const OpenFile& f = files[static_cast<size_t>(index)];
    return {f.givenName, f.actualName, f.mode, f.open, f.timesOpened, f.size, f.reads};
}
