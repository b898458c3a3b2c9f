// Feeds arbitrary bytes to the readers of the player's own files, in memory:
// the obscene-word and ignore lists, the key names with the macro file, and
// the character data. The first byte picks the files; for two files the
// next two bytes (little-endian) give the first file's share of the rest.
// What was read is used and written back, then read once more.
#include "files/filemgr.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/speech.h"

#include "quiet_report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

FileManager::MemoryFiles g_files;

void SetUpOnce()
{
    static const bool done = [] {
        ksfuzz::QuietReport("user-files");
        FileManager::setInstallValueReader([](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return (ksfuzz::QuietDir() / "client").string();
            return std::nullopt;
        });
        FileManager::startup();
        FileManager::useMemoryFilesForTesting(&g_files);
        return true;
    }();
    (void)done;
}

void WordLists()
{
    CApp::LoadIgnoreLists();
    char text[] = "a few words of speech with !ab and more";
    FilterObsceneText(text);
    char16_t wide[] = u"some speech ab! \u00e9t\u00e9";
    FilterObsceneUnicode(wide);
    CApp::SaveIgnoreLists(0);
    CApp::SaveIgnoreLists(1);
    CApp::LoadIgnoreLists();
    ClearUserWordLists();
}

void Macros()
{
    CApp::LoadMacros();
    CApp::SaveMacros();
    CApp::LoadMacros();
    CApp::FreeMacros();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    if (size < 3)
        return 0;
    const uint8_t mode = data[0] % 3;
    const uint8_t* rest = data + 3;
    const size_t n = size - 3;
    size_t first = static_cast<size_t>(data[1] | data[2] << 8);
    if (first > n)
        first = n;
    switch (mode) {
    case 0:
        g_files["ksobscene.lst"].assign(rest, rest + first);
        g_files["ignore.lst"].assign(rest + first, rest + n);
        WordLists();
        break;
    case 1:
        g_files["keynames.txt"].assign(rest, rest + first);
        g_files["macros.txt"].assign(rest + first, rest + n);
        Macros();
        break;
    default:
        g_files["chardata.mul"].assign(rest, rest + n);
        CApp::LoadCharData();
        CApp::SaveCharData();
        CApp::LoadCharData();
        break;
    }
    // Emptied before the input ends: an entry left for the next input to
    // free would make every input look like a leak to check again.
    g_files.clear();
    return 0;
}
