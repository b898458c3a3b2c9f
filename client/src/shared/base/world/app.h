#pragma once
// The application object: process-wide values the whole client shares, and
// the functions over them. Not an instance; every member is static.
#include <cstdint>
#include <ctime>

class CClientSock;
struct ConnectionRecord;
class CPlayerMobile;
struct MacroRecord;

class CApp {
public:
    // Names and account (8-bit texts).
    static char playerName[64];
    static char acctID[64];
    static char acctLastName[64];
    static char acctPassword[64];
    static char shardName[64];

    static int defaultChar;
    static uint16_t charSpeechHues[5];
    static uint16_t charEmoteHues[5];
    static uint16_t speechHue;
    static uint16_t emoteHue;
    static int speechFont;
    static int emoteFont;

    // Connections.
    static CClientSock* pClientSock;
    static ConnectionRecord* connectionList;
    static int connectionCount;
    static ConnectionRecord* currentConnection;

    static int32_t quitting;
    static int32_t connectPending;
    static int32_t loggedIn;

    // The player and the world.
    static uint32_t playerSerial;
    static CPlayerMobile* pPlayer;
    static int inGame;
    static int targetCursorUp;
    static int pendingWarMode;
    static int hdConfig;

    // Game time, stamped once at the start of every game frame.
    static uint32_t frameTick;
    static std::time_t frameTime;
    static uint32_t frameInterval;

    // ---- values set by the configuration ----
    static uint8_t notorietyQuery;
    static uint8_t obscenityFilter;
    static uint8_t rememberAcctPW;
    static uint8_t dontSavePassword; // 1 while passwords must not reach the files
    static uint8_t globalQueue;
    static uint8_t nextLoginKey;
    static uint8_t showTips;
    static int32_t lastTip;
    static int32_t currentVer;
    static int32_t lastServerID;
    static uint8_t filterPasswordOn;
    static char filterPassword[32];
    static char playerPassword[32];
    static uint8_t enableMessenger;
    static uint8_t censorFlesh;
    static uint8_t censorBlood;
    static uint8_t translateIncoming;
    static uint8_t translateOnClick;
    static uint8_t unicodeSpeech;
    static int32_t chatColorInput;     // 15-bit colour
    static uint16_t partyMessageColor; // hue of party messages
    static int32_t loginServerIndex;   // the primary login server tried next, -1 none

    // Reads a configuration file and applies every directive in it.
    static void readConfig(const char* fileName, bool perCharacter);
    // Writes the per-slot speech and emote hues ("chardata.mul").
    static void SaveCharData();
    // Returns the values above and the names the configuration sets to their defaults.
    static void resetConfigValuesForTesting();

    // ---- declarations added by the platform layer ----

    // Client area and back-buffer size, and the game area's offset in it.
    static int screenWidth;
    static int screenHeight;
    static int gameAreaX;
    static int gameAreaY;

    static int promptActive;   // a server text prompt waits for the input line
    static MacroRecord* macroList;

    // Routes one typed character or pseudo-key (platform/wndproc.cpp).
    static void HandleKey(int key);

    // Stand-ins until the application core and the macros land
    // (world/app.cpp, world/macros.cpp).
    static void RequestWarMode(int flag);
    static void OpenSpellbook();
    static bool IsPlayerInWarMode();
    static void StartMacro(int position);

    // ---- declarations added by the network core ----
    // The seed of the next connection (0: the local IPv4 address becomes it).
    static uint32_t connectionKey;
    // A connection that was replaced or lost and still has to be deleted.
    static CClientSock* pRetiredClientSock;
    // The login server chosen last (host order).
    static uint32_t serverAddress;
    static uint16_t serverPort;

    static void ReleaseWorld();
    static void SwitchServer(ConnectionRecord* record);
    static void LoginAccount(const char* account, const char* password, uint8_t loginKey);
};
