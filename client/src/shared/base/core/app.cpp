/*
 * Holds the storage behind CApp's static members and the functions over them that need only the
 * core layer: paths, character hues, login lists and the allocation-failure handler. LoadCharData
 * and SaveCharData share the two five-entry hue arrays and one 20-byte layout, and CharSlot picks
 * the entry that becomes the current hue. InstallOutOfMemoryHandler must run at start-up, since it
 * takes the memory reserve that OutOfMemory later gives up. The server and start-location lists
 * are heap arrays with a separate count, which their Free functions release and reset together.
 */
#include "core/app.h"

#include "core/config.h"
#include "core/display.h"
#include "core/mainwindow.h"
#include "core/unavailable.h"
#include "files/filemgr.h"
#include "os/exit_list.h"
#include "os/message_box.h"
#include "report/report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

char CApp::playerName[64] = "KS Player";
char CApp::acctID[64] = "";
char CApp::acctLastName[64] = "";
char CApp::acctPassword[64] = "";
char CApp::shardName[64] = "";

int CApp::defaultChar = 0;
// One entry for each character slot. The same defaults stand again in DefaultCharacterHues, so a
// change here must be made there too.
uint16_t CApp::charSpeechHues[5] = {690, 690, 690, 690, 690};
uint16_t CApp::charEmoteHues[5] = {549, 549, 549, 549, 549};
// The value 995 holds only until LoadCharData replaces it with the hue of the selected slot; the
// same goes for emoteHue.
uint16_t CApp::speechHue = 995;
uint16_t CApp::emoteHue = 995;
int CApp::speechFont = 3;
int CApp::emoteFont = 3;

CClientSock* CApp::pClientSock = nullptr;
ConnectionRecord* CApp::connectionList = nullptr;
int CApp::connectionCount = 0;
ConnectionRecord* CApp::currentConnection = nullptr;

int32_t CApp::quitting = 0;
int CApp::lastSpell = -1;
int32_t CApp::connectPending = 0;
int32_t CApp::loggedIn = 0;

uint32_t CApp::playerSerial = 0;
CPlayerMobile* CApp::pPlayer = nullptr;
int CApp::inGame = 0;
int CApp::targetCursorUp = 0;
int CApp::pendingWarMode = -1;
int CApp::hdConfig = 1;

uint32_t CApp::frameTick = 0;
std::time_t CApp::frameTime = 0;
uint32_t CApp::frameInterval = 50;

int CApp::gameClockHour = 0;
int CApp::gameClockMinute = 0;
int CApp::gameClockSecond = 0;
uint32_t CApp::lastTier33 = 0;
uint32_t CApp::lastClockSecond = 0;
uint32_t CApp::lastTier76 = 0;
std::time_t CApp::lastKeepAlive = 0;
int32_t CApp::speechBudget = 0;
uint32_t CApp::speechBudgetTick = 0;

int CApp::fightingStyle = 4;
int CApp::fightingValue1 = 0;
int CApp::fightingValue2 = 0;

int CApp::targetType = 0;
CApp::TargetCallback CApp::targetCallback = nullptr;
uint8_t CApp::targetKind = 0;
int CApp::targetSuspended = 0;
uint32_t CApp::targetCursorId = 0;
char CApp::targetedCommandName[64] = "";
int CApp::targetedCommandKind = 0;
int CApp::targetedCommandNumber = 0;

int CApp::mapNumber = 0;
char CApp::languageCode[4] = "enu";
const char* const CApp::clientVersion = "2.0.3";

char CApp::characterNames[5][30] = {};
char CApp::characterPasswords[5][30] = {};
// The arrays below run in parallel, one entry per server. FreeServerList releases them with
// std::free, so they and the name strings must come from the malloc family, not from new.
int CApp::serverCount = 0;
char** CApp::serverNames = nullptr;
uint16_t* CApp::serverIndexes = nullptr;
uint8_t* CApp::serverFullness = nullptr;
uint8_t* CApp::serverTimeZones = nullptr;
uint8_t* CApp::serverFlags = nullptr;
uint16_t* CApp::serverPing = nullptr;
int CApp::startLocationCount = 0;
int* CApp::startLocationIds = nullptr;
char** CApp::startLocationNames = nullptr;

// ---- values set by the configuration ----
uint8_t CApp::notorietyQuery = 1;
uint8_t CApp::obscenityFilter = 1;
uint8_t CApp::rememberAcctPW = 0;
uint8_t CApp::dontSavePassword = 0;
uint8_t CApp::globalQueue = 0;
uint8_t CApp::nextLoginKey = 0;
uint8_t CApp::showTips = 1;
int32_t CApp::lastTip = -1;
int32_t CApp::currentVer = -1;
int32_t CApp::lastServerID = 0;
uint8_t CApp::filterPasswordOn = 0;
char CApp::filterPassword[32] = "";
char CApp::playerPassword[32] = "";
uint8_t CApp::enableMessenger = 1;
uint8_t CApp::censorFlesh = 0;
uint8_t CApp::censorBlood = 0;
uint8_t CApp::translateIncoming = 1;
uint8_t CApp::translateOnClick = 0;
uint8_t CApp::unicodeSpeech = 0;
int32_t CApp::chatColorInput = 31710;
uint16_t CApp::partyMessageColor = 368;
int32_t CApp::loginServerIndex = -1;

// ---- values added by the platform layer ----
int CApp::screenWidth = 640;
int CApp::screenHeight = 480;
int CApp::gameAreaX = 0;
int CApp::gameAreaY = 0;
int CApp::promptActive = 0;
int CApp::promptUnicode = 0;
uint32_t CApp::promptSerial = 0;
uint32_t CApp::promptId = 0;
MacroRecord* CApp::macroList = nullptr;

// ---- definitions added by the network core ----
uint32_t CApp::connectionKey = 0;
CClientSock* CApp::pRetiredClientSock = nullptr;
uint32_t CApp::serverAddress = 0;
uint16_t CApp::serverPort = 0;

namespace {

const char* const kOutOfMemory =
    "There is not enough memory to continue execution.  If you do not have virtual memory enabled, this could be the "
    "problem. Otherwise, you may be low on disk space, or may need to increase the amount of space allocated for "
    "virtual memory.";

// Memory held back from the start so that, once an allocation has failed,
// the message box and the exit list still find some.
constexpr size_t kMemoryReserveBytes = size_t{4} << 20;
// Null before InstallOutOfMemoryHandler has run and again once OutOfMemory has released the block.
void* g_memoryReserve = nullptr;
// Set by the first thread that runs out; a handler that fails to allocate
// reaches the handler again on the same thread.
std::atomic<bool> g_outOfMemory{false};
// Tells a failure inside the handler from a failure on a second thread. With the global flag
// alone, the reporting thread would take itself for a latecomer and wait forever.
thread_local bool t_inOutOfMemory = false;

// A second call keeps the block already held. If malloc fails the pointer stays null, which the
// later std::free accepts.
void HoldMemoryReserve()
{
    if (g_memoryReserve)
        return;
    g_memoryReserve = std::malloc(kMemoryReserveBytes);
    if (g_memoryReserve)
        std::memset(g_memoryReserve, 0, kMemoryReserveBytes); // really taken, not just promised
}

// operator new calls its handler again and again for as long as the handler returns. OutOfMemory
// does not return, so a failed allocation ends the program instead of looping.
void NewHandler()
{
    CApp::OutOfMemory();
}

// The install-relative name under the directory (FileManager::joinPath),
// copied into the buffer. Refuses (empty result) what does not fit.
const char* PathIntoBuffer(char (&buffer)[CApp::kPathBufferSize], const char* who, const std::string& dir,
                           const char* fileName)
{
    // A null file name counts as an empty one, as std::string must not be built from a null
    // pointer.
    const std::string name = fileName ? fileName : "";
    const std::string path = FileManager::joinPath(dir, name.c_str());
    // Equality is refused too, because the terminator needs a byte: 1023 characters fit the
    // 1024-byte buffer, 1024 do not.
    if (path.size() >= sizeof buffer) {
        KSReport::error("%s: path of %zu characters for '%s' does not fit; refused.\n", who, path.size(),
                        name.c_str());
        buffer[0] = 0;
        return buffer;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}

// Reads the little-endian 16-bit values the file holds, at most count.
int ReadHues(FILE* f, uint16_t* out, int count)
{
    // Counts whole values only, so a lone last byte is dropped and the entries not reached keep
    // what they held. The bytes B2 02 give 0x02B2, which is 690.
    int got = 0;
    for (; got < count; ++got) {
        uint8_t b[2];
        if (FileManager::read(b, 1, 2, f) != 2)
            break;
        out[got] = static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    return got;
}

UnavailableFeature g_noWindowed("The switch out of full screen");

} // namespace

void InstallOutOfMemoryHandler()
{
    HoldMemoryReserve();
    std::set_new_handler(NewHandler);
}

void DefaultCharacterHues()
{
    std::fill(std::begin(CApp::charSpeechHues), std::end(CApp::charSpeechHues), uint16_t{690});
    std::fill(std::begin(CApp::charEmoteHues), std::end(CApp::charEmoteHues), uint16_t{549});
}

int GetRandom(int n)
{
    // Keeps zero away from the modulo and negative ranges from the result. With n of 5, a raw
    // value of 17 gives 2.
    if (n <= 0)
        return 0;
    return std::rand() % n;
}


void CApp::ClearBackBuffer()
{
    // Does nothing while there is no back buffer. The size is in bytes, twice the pixel count.
    if (uint16_t* pixels = BackBufferPixels())
        std::memset(pixels, 0, BackBufferPixelCount() * sizeof *pixels);
}

const char* CApp::get_HDpath(const char* fileName)
{
    static char buffer[kPathBufferSize];
    // Without an install path the name is taken from "./".
    return PathIntoBuffer(buffer, "CApp::get_HDpath", FileManager::getHDPath(), fileName);
}

const char* CApp::get_CDpath(const char* fileName)
{
    // Separate from the buffer in get_HDpath, so a result of one function survives a call of the
    // other.
    static char buffer[kPathBufferSize];
    const std::string cd = FileManager::getCDPath();
    if (cd.empty())
        KSReport::fatal("CApp::get_CDpath: currently no code support for this hardware version of the client.\n");
    return PathIntoBuffer(buffer, "CApp::get_CDpath", cd, fileName);
}

int CApp::CharSlot()
{
    // Keeps the result a valid index into the five-entry hue arrays: a defaultChar of 7 gives 4,
    // and -1 gives 0.
    return std::clamp(defaultChar, 0, 4);
}

void CApp::LoadCharData()
{
    // The defaults go in first because ReadHues writes straight into the arrays. A 6-byte file
    // sets three speech hues and leaves the other two at 690 and all emote hues at 549.
    DefaultCharacterHues();
    FILE* f = nullptr;
    // The character's own file is tried first; the shared one serves when there is no such path or
    // it does not open.
    if (std::optional<std::string> perCharacter = PerCharacterPath("chardata.mul"))
        f = FileManager::open(perCharacter->c_str(), "rb");
    if (!f)
        f = FileManager::open("chardata.mul", "rb");
    if (!f) {
        KSReport::trace("CApp::LoadCharData: cannot open file '%s'.\n", "chardata.mul");
    } else {
        // The emote hues start at byte 10, right behind the speech hues, so they are read only
        // after all five speech hues came in.
        if (ReadHues(f, charSpeechHues, 5) == 5)
            ReadHues(f, charEmoteHues, 5);
        FileManager::close(f);
    }
    // Runs even when no file was opened, so the current hues then come from the defaults.
    speechHue = charSpeechHues[CharSlot()];
    emoteHue = charEmoteHues[CharSlot()];
}

void CApp::OutOfMemory()
{
    // Must come before the test of the global flag, which this thread has itself set by the time
    // it gets here again.
    if (t_inOutOfMemory) {
        // Even the reserve was not enough: say it without allocating and stop.
        static const char kPlain[] = "Out of memory: There is not enough memory to continue execution.\n";
        (void)!::write(2, kPlain, sizeof kPlain - 1);
        os::ExitNow(1);
    }
    t_inOutOfMemory = true;
    // exchange returns the old value, so exactly one thread goes on. The others must not return to
    // operator new, and the loop is needed because pause() comes back after a handled signal.
    if (g_outOfMemory.exchange(true)) {
        // Another thread is telling the player and ending the program.
        for (;;)
            ::pause();
    }
    // Released before the window switch, the message box and the exit, since each of them may
    // allocate.
    std::free(g_memoryReserve);
    g_memoryReserve = nullptr;
    if (CWinApp::fullScreen)
        if (auto leave = LinkOrReport(windowLinks, &WindowLinks::switchToWindowed, g_noWindowed))
            leave();
    os::ShowMessageBox(kOutOfMemory, "Out of memory", os::BoxButtons::Ok, os::BoxIcon::Error);
    os::Exit(1);
}

void CApp::FreeServerList()
{
    // The strings go before the array that points to them. Afterwards the pointers are null and
    // the count is 0, so a repeated call does nothing.
    for (int i = 0; i < serverCount && serverNames; ++i)
        std::free(serverNames[i]);
    std::free(serverNames);
    std::free(serverIndexes);
    std::free(serverFullness);
    std::free(serverTimeZones);
    std::free(serverFlags);
    std::free(serverPing);
    serverNames = nullptr;
    serverIndexes = nullptr;
    serverFullness = serverTimeZones = serverFlags = nullptr;
    serverPing = nullptr;
    serverCount = 0;
}

void CApp::FreeCharacterList()
{
    // These are fixed arrays, so they are cleared rather than freed, and the passwords are wiped
    // along with the names. Only the start locations below are on the heap.
    std::memset(characterNames, 0, sizeof characterNames);
    std::memset(characterPasswords, 0, sizeof characterPasswords);
    for (int i = 0; i < startLocationCount && startLocationNames; ++i)
        std::free(startLocationNames[i]);
    std::free(startLocationNames);
    std::free(startLocationIds);
    startLocationNames = nullptr;
    startLocationIds = nullptr;
    startLocationCount = 0;
}

// Repeats the initial values from the top by hand, so a changed default must be changed in both
// places. Of the texts, those cut by a zero first byte keep their remaining bytes.
void CApp::resetConfigValuesForTesting()
{
    notorietyQuery = 1;
    obscenityFilter = 1;
    rememberAcctPW = 0;
    dontSavePassword = 0;
    globalQueue = 0;
    nextLoginKey = 0;
    showTips = 1;
    lastTip = -1;
    currentVer = -1;
    lastServerID = 0;
    filterPasswordOn = 0;
    filterPassword[0] = 0;
    playerPassword[0] = 0;
    enableMessenger = 1;
    censorFlesh = 0;
    censorBlood = 0;
    translateIncoming = 1;
    translateOnClick = 0;
    unicodeSpeech = 0;
    chatColorInput = 31710;
    partyMessageColor = 368;
    loginServerIndex = -1;
    std::snprintf(playerName, sizeof playerName, "%s", "KS Player");
    acctID[0] = 0;
    acctLastName[0] = 0;
    acctPassword[0] = 0;
    shardName[0] = 0;
    defaultChar = 0;
    hdConfig = 1;
}

// Writes the per-slot arrays, not speechHue and emoteHue; a hue changed only in those two is not
// saved.
void CApp::SaveCharData()
{
    // Matches what ReadHues expects: low byte first, speech hues in bytes 0-9, emote hues in
    // 10-19. An emote hue of 549 (0x0225) in slot 2 becomes 25 02 at bytes 14 and 15.
    uint8_t bytes[20];
    for (int i = 0; i < 5; ++i) {
        bytes[i * 2] = static_cast<uint8_t>(charSpeechHues[i] & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(charSpeechHues[i] >> 8);
        bytes[10 + i * 2] = static_cast<uint8_t>(charEmoteHues[i] & 0xFF);
        bytes[10 + i * 2 + 1] = static_cast<uint8_t>(charEmoteHues[i] >> 8);
    }
    // The character's path stands ahead of the shared name, the same order in which LoadCharData
    // looks for the file.
    const std::string perCharacter = PerCharacterPathForWriting("chardata.mul").value_or("");
    FileManager::saveFile({perCharacter, "chardata.mul"}, bytes, sizeof bytes);
}
