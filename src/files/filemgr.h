#pragma once
// Finds the client's files over a short list of install directories and keeps
// a table of every file it ever opened. Names are install-relative and may use
// "\" as the separator ("music\intro.wve"); it becomes "/" when opening.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/save.h"

class FileManager {
public:
    static constexpr int MAX_SEARCH_PATHS = 10;
    static constexpr int MAX_OPEN_FILES = 1000;
    static constexpr int MAX_CD_PATH_LENGTH = 1024;
    static constexpr int MAX_NAME_LENGTH = 1024; // given and actual names, with terminator

    struct SearchPathInfo {
        static constexpr int MAX_PATH_LENGTH = 512;
        static constexpr int MAX_ACCESS_MODE_LENGTH = 8;
    };

    // Reads an install value ("ExePath", "InstCDPath") from the settings store.
    // Without a reader the install is missing; a nullopt result is a missing value.
    using InstallValueReader = std::function<std::optional<std::string>(const char* name)>;
    static void setInstallValueReader(InstallValueReader reader);

    static void startup();
    static void shutdown();
    static bool isStarted();

    static void addSearchPath(const char* path);
    // Full path of a name under a directory ("./name" for an empty directory),
    // with "\\" turned into "/".
    static std::string joinPath(const std::string& dir, const char* name);
    static const char* getHDPath();
    static const char* getCDPath();

    // Opens over the search paths: known names first, then as given, then with
    // every path component matched without regard to case. NULL when not found.
    static FILE* open(const char* name, const char* mode);
    // Opens exactly the path given; no search.
    static FILE* openAbsolute(const char* path, const char* mode);
    static void close(FILE* stream);

    static size_t read(void* buffer, size_t itemSize, size_t count, FILE* stream);
    static size_t write(const void* buffer, size_t itemSize, size_t count, FILE* stream);
    static int seek(FILE* stream, long offset, int whence);

    // Reads a whole file into the caller's buffer of the given capacity; returns
    // its length, 0 on failure (a file larger than the capacity is refused).
    static int32_t load(const char* name, void* buffer, size_t capacity);
    // Reads a whole file into an owned buffer; empty on failure.
    static std::vector<uint8_t> load(const char* name);

    // Replaces a file's contents the one way a saved file is written
    // (files/save.h). The file is the one `open` finds for the name, or a new
    // one under the first search path whose folder is there.
    // CannotCreate: no file could be made there (left to the caller, as it
    // may try another file); NotReplaced: a write, the flush or the rename
    // failed, and the old file is as it was (in the report). *why, when
    // given, says what failed.
    enum class ReplaceResult { Replaced, CannotCreate, NotReplaced };
    static ReplaceResult replaceContents(const char* name, const void* data, size_t size, std::string* why = nullptr);
    // Reads the whole file `open` finds for the name (files/save.h's
    // ReadWholeFile; the memory files' entry while they are used).
    static files::ReadResult readWhole(const char* name, std::string* bytes, std::string* why = nullptr);
    // The file replaceContents writes for the name ("" while the memory
    // files are used, or when no folder takes it).
    static std::string pathForWriting(const char* name);
    // Saves a file the player keeps to the first of the names whose file can
    // be made (a per-character copy, then the global file); a failure leaves
    // the old file, is reported and told to the player once. True when saved.
    static bool saveFile(std::initializer_list<std::string_view> names, const void* data, size_t size);

    // Makes the folders a name relative to the install lies in, under the HD
    // path, so a file of a new folder can be written there (memory files need
    // none); false, with a warning, when they cannot be made.
    static bool makeFoldersFor(const char* name);
    // The same for a full path, on disk; false, with the first folder that
    // could not be made in *failed (when given), without a report.
    static bool makeFoldersForPath(const std::string& path, std::string* failed = nullptr);

    // The full path of a stream opened through the manager, or NULL.
    static const char* actualName(FILE* stream);
    // The full path of the file `open` finds for reading under the name, or "".
    static std::string findPath(const char* name);

    static void reportOpenFiles();
    static void setHDPath();
    static void setCDPath();
    static void addFile(const char* givenName, const char* actualName, const char* mode, FILE* stream);

    // Introspection, for reports and tests.
    struct OpenFileInfo {
        std::string givenName;
        std::string actualName;
        std::string mode;
        bool open = false;
        int32_t timesOpened = 0;
        int32_t size = 0;
        int32_t reads = 0;
    };
    static int numSearchPaths();
    static std::string searchPath(int index);
    static int numOpenFiles();
    static OpenFileInfo openFileInfo(int index);

    // Tests replace the final rename to simulate a crash before it.
    using RenameFunction = std::function<int(const char* from, const char* to)>;
    static void setRenameForTesting(RenameFunction rename);

    // Tests and fuzz targets: while a table is set (null: none), the files
    // open, openAbsolute, load and replaceContents reach are its entries,
    // names compared without regard to case, and never the disk. A stream on
    // an entry reads or writes, not both; what a writing stream wrote becomes
    // the entry when it is closed. The table of opened files is not used.
    using MemoryFiles = std::map<std::string, std::vector<uint8_t>>;
    static void useMemoryFilesForTesting(MemoryFiles* files);
};
