#pragma once
// The application object: process-wide values the whole client shares, and
// the functions over them. Not an instance; every member is static. The
// values live in core/app.cpp; each method is defined in the lowest layer
// whose code it needs (core/, wire/requests.cpp, world/, render/apprender.cpp,
// gumps/appgumps.cpp, session/macros.cpp, net/, app/) and is called from that
// layer or above; a lower layer reaches one through a link of its own
// (tools/check-layers finds a call that goes up).
#include <cstddef>
#include <cstdint>
#include <ctime>

class CObj;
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
    // The spell number - 1 of the spell last cast (the spellbook's bookmark), -1 for none.
    static int lastSpell;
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

    // Game clock: hour 0-23, minute 0-59, and a sub-minute counter 0-19 that
    // steps once a real second (20 real seconds per game minute).
    static int gameClockHour;
    static int gameClockMinute;
    static int gameClockSecond;

    // Frame-tier stamps and the keep-alive (app/update.cpp).
    static uint32_t lastTier33;
    static uint32_t lastClockSecond;
    static uint32_t lastTier76;
    static std::time_t lastKeepAlive;

    // Speech budget: characters said and not yet decayed, and the tick of
    // the last decay.
    static int32_t speechBudget;
    static uint32_t speechBudgetTick;

    // War mode: the three further bytes of every request.
    static int fightingStyle;
    static int fightingValue1;
    static int fightingValue2;

    // Target cursor.
    using TargetCallback = void (*)(CObj* target);
    static int targetType;
    static TargetCallback targetCallback;
    static uint8_t targetKind;  // 0 none, 1 harmful, 2 beneficial
    static int targetSuspended; // clicks reach the callback only while 0

    // The targeted command waiting for its target.
    static char targetedCommandName[64];
    static int targetedCommandKind;
    static int targetedCommandNumber;

    static int mapNumber;
    static char languageCode[4];
    static const char* const clientVersion;

    // The character list of the login (5 slots of 30 bytes).
    static char characterNames[5][30];
    static char characterPasswords[5][30];
    // The server list of the login: serverCount entries, none until it came.
    static int serverCount;
    static char** serverNames;
    static uint16_t* serverIndexes;
    static uint8_t* serverFullness;
    static uint8_t* serverTimeZones;
    static uint8_t* serverFlags;
    static uint16_t* serverPing;
    // The start locations of the character list.
    static int startLocationCount;
    static int* startLocationIds;
    static char** startLocationNames;

    // Start-up and shut-down (on the exit list).
    static void startup();
    static void shutdown();
    static bool isStarted();

    // Install-relative paths. Each returns one static buffer of
    // kPathBufferSize bytes that the next call overwrites; a path that does
    // not fit is refused with an error and the result is empty.
    static constexpr size_t kPathBufferSize = 1024;
    static const char* get_HDpath(const char* fileName);
    static const char* get_CDpath(const char* fileName);

    // The per-slot speech and emote hues ("chardata.mul", 20 bytes).
    static void LoadCharData();
    // The slot of the selected character, kept within 0-4.
    static int CharSlot();

    // Creates the player object with playerSerial as pPlayer.
    static void LoadPlayerFile();

    // The server's war-mode answer.
    static void SetWarMode(int flag);

    static void SetTargetCursor();
    static void ClearTargetCursor();

    static void SendTextCommand(int type, const char* text);
    static void StartTargetedCommand(const char* name, int kind, int number);
    static void SendTargetedCommand(CObj* target);

    static void ResetWorld();
    static void ClearBackBuffer();
    static void ClearGameArea();
    // The pixel of the back buffer where the view starts (the draw manager's
    // ring start).
    static int32_t RingStart();
    static void RedrawInputLine();

    // The allocation-failure handler: releases the memory reserve that start-up
    // holds, shows a message box, then exit code 1. Reached again while it
    // runs (its own allocation failed), it writes a plain line and ends at once.
    [[noreturn]] static void OutOfMemory();

    // The game frame (app/update.cpp); skipDrawing runs all but the drawing.
    static void Update(int skipDrawing);

    // Speech and its lists (world/speech.cpp).
    static void FlushSpeechQueue();
    static void LoadIgnoreLists();
    static bool IsSpeechAllowed();
    static void ChargeSpeechBudget(int count);
    static void QueueSpeech(const char* text, int mode);
    static void QueueUnicodeSpeech(const char16_t* text, int mode);
    static void ShowSpamNotice();
    static void SaveIgnoreLists(int which); // 0 the obscene words, 1 the ignore list
    static bool IsIgnored(uint32_t serial);
    static bool IsNameSeparator(int c);
    static bool IsInvalidNameChar(int c);
    static int ValidateName(const char* name); // 1 refused, 0 accepted
    static void EncodePassword(char* text);
    static void DecodePassword(char* text);
    // Macros (session/macros.cpp): reading "macros.txt" and one playback tick.
    static void LoadMacros();
    static void UpdateMacro();
    static void SaveMacros();
    static int ExecuteMacroStep(MacroRecord* macro, int step); // 1 done, 0 retry
    static void FreeMacros();
    static int macroCount;

    static void FreeServerList();
    static void FreeCharacterList();

    // Returns the application object to its load-time state (tests only).
    static void resetForTesting();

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

    // Reads a configuration file and applies every directive in it. With
    // perCharacter set the name is not used: the chosen character's copy of
    // "ks.cfg" is read (global-only lines skipped), else the global one, and
    // login-server lines are ignored.
    static void readConfig(const char* fileName, bool perCharacter);
    // Reads the chosen character's copy of "ks.cfg" over the settings; called
    // when the character enters the world.
    static void LoadCharacterConfig();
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
    static int promptUnicode;  // the pending prompt came as 0xC2 and is answered in UTF-16
    static uint32_t promptSerial;
    static uint32_t promptId;
    static MacroRecord* macroList;

    // Routes one typed character or pseudo-key (app/wndproc.cpp).
    static void HandleKey(int key);

    // War mode: 1 war, 0 peace, -1 the opposite of the player's state. A
    // ghost first leaves the death screen.
    static void RequestWarMode(int flag);
    // Sends text command 67 with an empty text.
    static void OpenSpellbook();
    static bool IsPlayerInWarMode();
    static void StartMacro(int position); // session/macros.cpp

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

    // ---- declarations added by the login work ----
    // Set once 0x91 has gone out; cleared by the front end and a failed relay.
    static int32_t gameLoginSent;

    // Opens the main connection to a login server (1), or 0 when every try failed.
    static int Connect();
    // Request senders: the character choice (0x5D) and the new character (0x00).
    static void PlayCharacter(const char* name, const char* password, int slot);
    static void CreateCharacter(const struct CharacterCreation& choices);

    // Further shard connections. The shard menu's commands are the socket
    // handles of the connections; 0 is none.
    static void ConnectToShardByName(const char* name);
    static void ConnectToShard(const char* name, int index);
    static int ShardMenu(int markCurrent);
    // The record whose connection has this socket, or NULL.
    static ConnectionRecord* FindConnectionBySocket(int handle);
    static void CloseShardConnection();
    static void SwitchServerBySocket(int handle);
    static void SaveShardPosition();

    // ---- declarations added by the target cursor packets ----
    // The server's id of the pending target request (0x6C, 0x99, 0xB4).
    static uint32_t targetCursorId;

    // The custom profession was chosen: every start city is offered.
    inline static uint8_t allCitiesAllowed = 0;
};

// A pseudo-random integer from 0 to n - 1 (0 for n of 0 or below).
int GetRandom(int n);

// Holds the memory reserve that CApp::OutOfMemory releases and makes it the
// allocation-failure handler (start-up).
void InstallOutOfMemoryHandler();
// The per-slot speech and emote hues back to their defaults.
void DefaultCharacterHues();
