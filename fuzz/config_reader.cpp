// Feeds arbitrary bytes to the configuration readers as "ks.cfg" and as a
// login-server list, then runs the writers over the same file. The file
// manager's files are in memory.
#include "core/config.h"
#include "files/filemgr.h"
#include "core/options.h"
#include "core/app.h"

#include "quiet_report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <strings.h>

namespace {

// The files the readers and writers reach, in memory.
FileManager::MemoryFiles g_files;

void setUpOnce()
{
    static const bool done = [] {
        ksfuzz::QuietReport("config");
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

// Search paths end the process when they overflow their table; such inputs
// test the file manager's limits, not the readers.
bool addsSearchPaths(const uint8_t* data, size_t size)
{
    static const char kName[] = "filemanageraddsearchpath";
    const size_t n = sizeof kName - 1;
    for (size_t i = 0; i + n <= size; ++i)
        if (::strncasecmp(reinterpret_cast<const char*>(data + i), kName, n) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (addsSearchPaths(data, size))
        return 0;
    setUpOnce();
    ResetOptionsForTesting(); // also drops the resolver
    SetHostResolver([](const std::string& host) {
        return std::vector<uint32_t>{static_cast<uint32_t>(host.size()), 0x7F000001};
    });
    g_files.clear();
    g_files["ks.cfg"].assign(data, data + size);

    CApp::readConfig("ks.cfg", true);
    CApp::readConfig("ks.cfg", false); // as the login-server list
    for (const auto* list : {&configSettings().loginServers, &configSettings().backupLoginServers})
        for (const LoginServerEntry& e : list->entries)
            if (e.host) {
                int a, b, c, d, port;
                ResolveServerAddress(e.host->c_str(), a, b, c, d, port);
            }
    std::string value;
    getKSCfgDirective(ConfigDirectiveId::UserLanguageCodeString, value);
    saveGlobalConfigDirective(ConfigDirectiveId::DefaultChar, "1");
    SaveConfigOptionsOldWay();
    CApp::readConfig("ks.cfg", true);
    return 0;
}
