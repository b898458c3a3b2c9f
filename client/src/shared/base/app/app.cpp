/*
 * Puts the client's data model into a known state, loads the configuration, character data and
 * macros over it, and takes that down again at exit. One flag ties the calls together: startup
 * does nothing when it is already set, and shutdown frees nothing while it is clear. The defaults
 * go in before the files are read, because the other way round they would overwrite what the files
 * had set.
 */
#include "core/app.h"

#include "core/config.h"
#include "os/clock.h"
#include "os/message_box.h"
#include "os/settings.h"
#include "report/report.h"
#include "services/webpage.h"
#include "world/speech.h"

#include <cstdio>
#include <new>

namespace {

// Set only as the last act of a startup that ran through. The early return for a missing install
// leaves it false, so the shutdown that follows only writes its report line.
bool g_started = false;

const char* const kNotInstalled =
    "Kestrava does not appear to be installed correctly on your system.\n\nPlease re-install KS by running the "
    "setup.exe program located on your KS CD-ROM";

// The data model's start-up values.
void SetStartupDefaults()
{
    std::snprintf(CApp::playerName, sizeof CApp::playerName, "%s", "KS Player");
    CApp::acctID[0] = 0;
    CApp::acctLastName[0] = 0;
    CApp::acctPassword[0] = 0;
    CApp::defaultChar = 0;
    DefaultCharacterHues();
    CApp::speechHue = 995;
    CApp::emoteHue = 995;
    CApp::speechFont = 3;
    CApp::emoteFont = 3;
    CApp::gameClockHour = CApp::gameClockMinute = CApp::gameClockSecond = 0;
    CApp::frameInterval = 50;
    CApp::quitting = 0;
    CApp::connectPending = 0;
    CApp::loggedIn = 0;
    CApp::playerSerial = 0;
    CApp::inGame = 0;
    CApp::targetCursorUp = 0;
    CApp::pendingWarMode = -1;
    CApp::fightingStyle = 4;
    CApp::fightingValue1 = 0;
    CApp::fightingValue2 = 0;
    CApp::hdConfig = 1;
    ConfigSettings& s = configSettings();
    s.cacheSize = 0;
    s.cdRomDataPath.clear();
    // Left without a value, so a login file named by an earlier reading cannot carry over into the
    // next startup.
    s.loginServerFile.reset();
}

} // namespace

bool CApp::isStarted()
{
    return g_started;
}

void CApp::startup()
{
    if (g_started)
        return;
    InstallOutOfMemoryHandler();
    SetStartupDefaults();

    if (!os::ReadSetting("ExePath")) {
        os::ShowMessageBox(kNotInstalled, "ERROR", os::BoxButtons::Ok, os::BoxIcon::Error);
        return;
    }

    nextLoginKey = 0;
    defaultChar = 0;
    // "ks.cfg" as the character-free reading: its login-server lines are
    // not taken, only the login-server file names servers to dial.
    readConfig("ks.cfg", true);
    const ConfigSettings& s = configSettings();
    // This second reading has to follow the first, since the name is looked up only once "ks.cfg"
    // has been read. A name that is unset and one that is empty both fall back to "login.cfg".
    readConfig(s.loginServerFile && !s.loginServerFile->empty() ? s.loginServerFile->c_str() : "login.cfg", false);

    LoadCharData();
    LoadMacros();

    FreeServerList();
    FreeCharacterList();
    speechBudget = 0;
    speechBudgetTick = os::GetTickCount();
    g_started = true;
}

void CApp::shutdown()
{
    KSReport::message("CApp::shutdown: begin.\n");
    if (!g_started)
        return;
    FreeServerList();
    FreeCharacterList();
    g_started = false;
    WebPageGump::ResetHistory();
    FreeMacros();
    ClearSpeechQueue();
}

void CApp::resetForTesting()
{
    g_started = false;
    SetStartupDefaults();
    FreeServerList();
    FreeCharacterList();
    speechBudget = 0;
    speechBudgetTick = 0;
    targetType = 0;
    targetCallback = nullptr;
    targetKind = 0;
    targetSuspended = 0;
    targetCursorId = 0;
    targetedCommandName[0] = 0;
    targetedCommandKind = 0;
    targetedCommandNumber = 0;
    mapNumber = 0;
    shardName[0] = 0;
    // With no new-handler installed, a failed operator new throws std::bad_alloc.
    std::set_new_handler(nullptr);
}

