/*
 * Sets up and clears the process-wide state that network tests depend on: where the install and
 * settings are, the chosen character's names, and CApp's connection fields. Because all of it is
 * global, what one test sets lasts until DropEmptyInstall, the ChosenCharacter destructor or
 * ResetNetworkGlobals undoes it.
 */
#include "support/net_app.h"

#include "wire/clientsock.h"
#include "wire/closing.h"
#include "files/filemgr.h"
#include "core/configfiles.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"
#include "core/app.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace kstest {

namespace {
// The settings file the test had before UseEmptyInstall, given back by DropEmptyInstall.
std::optional<ScopedEnv> g_settingsFile;
} // namespace

void UseEmptyInstall(const TempDir& dir)
{
    const std::string exe = dir.file("hd") + "/client";
    std::filesystem::create_directories(dir.path() / "hd");
    // Captures exe by value, since the reader outlives this call. Names other than "ExePath" have
    // no value.
    FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ExePath")
            return exe;
        return std::nullopt;
    });
    g_settingsFile.reset();
    g_settingsFile.emplace("KS_SETTINGS_FILE", dir.file("settings"));
}

void DropEmptyInstall()
{
    configfiles::ResetForTesting(); // settings the test changed go with its install
    FileManager::shutdown();
    FileManager::setInstallValueReader(nullptr);
    g_settingsFile.reset();
}

ChosenCharacter::ChosenCharacter(const char* account, const char* shard, const char* character)
{
    // Names too long for their arrays are cut short and still end in a zero.
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", account);
    std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", shard);
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", character);
}

ChosenCharacter::~ChosenCharacter() { CApp::acctID[0] = CApp::shardName[0] = CApp::playerName[0] = 0; }

void ResetNetworkGlobals()
{
    ClosingConnections::Drop();
    // Takes the list's head each time, so the loop relies on RemoveConnectionRecord to unlink it.
    while (ConnectionRecord* r = CApp::connectionList) {
        RemoveConnectionRecord(r);
        // Read before the record is freed.
        CClientSock* c = r->connection;
        FreeConnectionRecord(r);
        // The current and retired connections may also be listed; they are left for the deletes
        // below so that neither is deleted twice.
        if (c && c != CApp::pClientSock && c != CApp::pRetiredClientSock)
            delete c;
    }
    // Both pointers may name one object, which is then deleted once, as the current connection.
    if (CApp::pRetiredClientSock && CApp::pRetiredClientSock != CApp::pClientSock)
        delete CApp::pRetiredClientSock;
    delete CApp::pClientSock;
    CApp::pClientSock = nullptr;
    CApp::pRetiredClientSock = nullptr;
    CApp::connectionList = nullptr;
    CApp::connectionCount = 0;
    CApp::currentConnection = nullptr;
    CApp::quitting = 0;
    CApp::connectPending = 0;
    CApp::loggedIn = 0;
    CApp::inGame = 0;
    CApp::connectionKey = 0;
    CApp::serverAddress = 0;
    CApp::serverPort = 0;
    CApp::nextLoginKey = 0;
    CClientSock::reconnectCountdown = 0;
}

} // namespace kstest
