#pragma once
// The application object: process-wide values the whole client shares, and
// the functions over them. Not an instance; every member is static.
#include <cstdint>
#include <ctime>

class CClientSock;
struct ConnectionRecord;
class CPlayerMobile;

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

    // ---- declarations added by the platform layer ----

    // ---- declarations added by the network core ----
    // The seed of the next connection (0: the local IPv4 address becomes it).
    static uint32_t connectionKey;
    // A connection that was replaced or lost and still has to be deleted.
    static CClientSock* pRetiredClientSock;
    // The login server chosen last (host order) and the login-key byte.
    static uint32_t serverAddress;
    static uint16_t serverPort;
    static uint8_t nextLoginKey;

    static void ReleaseWorld();
    static void SwitchServer(ConnectionRecord* record);
    static void LoginAccount(const char* account, const char* password, uint8_t loginKey);
};
