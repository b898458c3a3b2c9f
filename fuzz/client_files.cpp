// Feeds arbitrary bytes to the readers of the client's own text and table
// files. The first byte picks the reader: the profession list ("prof.txt"),
// the credits ("credits.dat"), the protocol key file, the skill groups
// ("skillgrp.mul", then written back and read again), or a desktop file (in
// the fixture world with the player, then saved again). Files are in memory.
#include "frontend/credits.h"
#include "frontend/professiongump.h"
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "wire/keys.h"
#include "files/filemgr.h"
#include "windows/skills.h"

#include "fuzz_input.h"
#include "support/fuzz_world.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

FileManager::MemoryFiles g_files;

void Professions()
{
    FILE* f = FileManager::open("prof.txt", "rt");
    if (!f)
        return;
    for (ProfessionRecord* r : ParseProfessionFile(f))
        delete r;
    FileManager::close(f);
}

void DesktopFile(const uint8_t* data, size_t size, bool isDefault)
{
    ksfuzz::EnterFuzzWorld("client-files");
    Desktop::LoadFromBytes(data, size, isDefault);
    const std::vector<uint8_t> again = Desktop::SaveToBytes();
    (void)again;
    CGumpManager::CloseAllGumps();
    Desktop::Reset();
    ksfuzz::ResetFuzzWorld();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ksfuzz::InstallFuzzWorld("client-files");
        ksfuzz::SilenceListener();
        FileManager::useMemoryFilesForTesting(&g_files);
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 5) {
    case 0:
        g_files["prof.txt"].assign(rest, rest + n);
        Professions();
        break;
    case 1: {
        g_files["credits.dat"].assign(rest, rest + n);
        CreditsScreen credits;
        credits.Parse();
        break;
    }
    case 2:
        ProtocolKeys::LoadText(std::string_view(reinterpret_cast<const char*>(rest), n));
        ProtocolKeys::Unload();
        break;
    case 3:
        g_files["skillgrp.mul"].assign(rest, rest + n);
        LoadSkillGroups();
        SaveSkillGroups();
        LoadSkillGroups();
        break;
    default: DesktopFile(rest, n, data[0] & 0x80); break;
    }
    // Emptied before the input ends: an entry left for the next input to
    // free would make every input look like a leak to check again.
    g_files.clear();
    return 0;
}
