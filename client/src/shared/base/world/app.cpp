/*
 * Gives the shared client values their storage and start values, and holds the few functions that
 * work on them. The configuration defaults stand twice, in the definitions and in
 * resetConfigValuesForTesting, and the two must agree. SaveCharData writes the hue arrays to a
 * file, while RequestWarMode only records the wish in pendingWarMode.
 */
#include "world/app.h"

#include "platform/config.h"
#include "platform/filemgr.h"
#include "platform/report.h"

#include <cstdio>

char CApp::playerName[64] = "KS Player";
char CApp::acctID[64] = "";
char CApp::acctLastName[64] = "";
char CApp::acctPassword[64] = "";
char CApp::shardName[64] = "";

int CApp::defaultChar = 0;
// One hue per character slot. The five slots here and in the emote hues fix the 20-byte layout
// SaveCharData writes.
uint16_t CApp::charSpeechHues[5] = {690, 690, 690, 690, 690};
uint16_t CApp::charEmoteHues[5] = {549, 549, 549, 549, 549};
uint16_t CApp::speechHue = 995;
uint16_t CApp::emoteHue = 995;
int CApp::speechFont = 3;
int CApp::emoteFont = 3;

CClientSock* CApp::pClientSock = nullptr;
ConnectionRecord* CApp::connectionList = nullptr;
int CApp::connectionCount = 0;
ConnectionRecord* CApp::currentConnection = nullptr;

int32_t CApp::quitting = 0;
int32_t CApp::connectPending = 0;
int32_t CApp::loggedIn = 0;

uint32_t CApp::playerSerial = 0;
CPlayerMobile* CApp::pPlayer = nullptr;
int CApp::inGame = 0;
int CApp::targetCursorUp = 0;
// RequestWarMode turns -1 into 0 or 1 before storing, so the starting -1 is a value it never
// leaves here.
int CApp::pendingWarMode = -1;
int CApp::hdConfig = 1;

uint32_t CApp::frameTick = 0;
std::time_t CApp::frameTime = 0;
uint32_t CApp::frameInterval = 50;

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

// Repeats the initialisers above by hand, so a changed default has to be changed in both places.
// The hues, fonts, connection and player state are not touched and keep their current values.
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
    // Reset here too, although it is defined outside the block of configuration values.
    hdConfig = 1;
}

// Saves all five slots at once, whichever character is in use. A failure to open the file is only
// logged, and the caller gets no result.
void CApp::SaveCharData()
{
    // Ten bytes of speech hues, then ten of emote hues, each low byte first whatever the machine's
    // byte order. The default 690 is 0x02B2 and becomes B2 02; 549 is 0x0225 and becomes 25 02.
    uint8_t bytes[20];
    for (int i = 0; i < 5; ++i) {
        bytes[i * 2] = static_cast<uint8_t>(charSpeechHues[i] & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(charSpeechHues[i] >> 8);
        bytes[10 + i * 2] = static_cast<uint8_t>(charEmoteHues[i] & 0xFF);
        bytes[10 + i * 2 + 1] = static_cast<uint8_t>(charEmoteHues[i] >> 8);
    }
    FILE* f = nullptr;
    // There may be no path for the character; the shared file is then written instead.
    std::optional<std::string> perCharacter = PerCharacterPath("chardata.mul");
    if (perCharacter)
        f = FileManager::open(perCharacter->c_str(), "wb");
    // Chosen by whether the first open worked, so a path that exists but cannot be opened also
    // falls back to the shared name, and the warning names the file tried last.
    const char* name = f ? perCharacter->c_str() : "chardata.mul";
    if (!f)
        f = FileManager::open(name, "wb");
    if (!f) {
        KSReport::warning("CApp::SaveCharData: cannot open file '%s' with mode '%s'.\n", name, "wb");
        return;
    }
    FileManager::write(bytes, 1, sizeof bytes, f);
    FileManager::close(f);
}

// ---- values added by the platform layer ----
int CApp::screenWidth = 640;
int CApp::screenHeight = 480;
int CApp::gameAreaX = 0;
int CApp::gameAreaY = 0;
int CApp::promptActive = 0;
MacroRecord* CApp::macroList = nullptr;

// ---- stand-ins added by the platform layer, until the application core lands ----

void CApp::RequestWarMode(int flag)
{
    // Without a connection nothing can be asked of the server yet.
    if (flag == -1)
        flag = IsPlayerInWarMode() ? 0 : 1;
    // Holds the resolved flag: a toggle request of -1 has become 0 or 1 by now, while other values
    // are stored as given.
    pendingWarMode = flag;
    KSReport::trace("CApp::RequestWarMode: %d (no connection yet)\n", flag);
}

void CApp::OpenSpellbook() { KSReport::trace("CApp::OpenSpellbook: no connection yet\n"); }

// The constant answer means that a toggle through RequestWarMode(-1) asks for 1 each time, even
// when repeated.
bool CApp::IsPlayerInWarMode() { return false; }

// ---- definitions added by the network core ----
uint32_t CApp::connectionKey = 0;
CClientSock* CApp::pRetiredClientSock = nullptr;
uint32_t CApp::serverAddress = 0;
uint16_t CApp::serverPort = 0;
