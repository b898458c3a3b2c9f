#pragma once
// The configuration files: "ks.cfg", its per-character copy under "Desktop/"
// and the login-server list, all lines of a directive name, one separator
// (space, tab or "=") and a value. Also the line reader and the path rules
// that every text file of the client shares.
#include "core/bounds.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every directive, in table order (the order fixes the ids other modules pass).
#define KS_CONFIG_DIRECTIVES(X)                                                                                        \
    X(Sound) X(Music) X(FullScreen) X(PlayerName) X(Password) X(LoginServer) X(BackupLoginServer) X(LoginServerFile)   \
    X(CacheSize) X(HdUsage) X(UseVerData) X(CdRomDataPath) X(SoundVol) X(MusicVol) X(ObscenityFilter) X(ObsceneWord)   \
    X(FrameCounter) X(ShowIntroAnim) X(autoLogIn) X(OrderCache) X(OrderCacheOnStartup) X(MouseThread) X(Mouse)         \
    X(PageFlip) X(GDIFullScreen) X(use565) X(FullScreenRes) X(GamePlayWindowSize) X(SavePassword) X(RememberAcctPW)    \
    X(GlobalQueue) X(NextLoginKey) X(JournalSaveFile) X(JournalSaveUnicode) X(AcctID) X(AcctLastName) X(AcctPassword)  \
    X(SaveJournal) X(DefaultChar) X(NotorietyQuery) X(UseCircleTrans) X(CircleTransRadius) X(CircleTransPos)           \
    X(FilterPassword) X(FilterPWOn) X(Footsteps) X(LastTip) X(CurrentVer) X(SpamLimit) X(SkillReportDiff)              \
    X(UserCentral) X(ShowTips) X(ScaleBarkTimes) X(BarkTimeModifier) X(BarkFontNumber) X(FrameSkipping)                \
    X(AllowPathfind) X(HoldTabForCombat) X(OffsetGumps) X(AutoArrangeMinimized) X(CancelGumpOpen) X(SaveDesktop)       \
    X(UnicodeSpeech) X(Sound8Bit) X(ReverseSpeakers) X(CombatMusic) X(AltKeyModNum) X(UserLanguageCodeString)          \
    X(ChatFontNumber) X(ChatSpaceWidth) X(ChatAntiAlias) X(ChatColorSelfText) X(ChatColorSelfName)                     \
    X(ChatColorOpsText) X(ChatColorOpsName) X(ChatColorMutedText) X(ChatColorMutedName) X(ChatColorText)               \
    X(ChatColorName) X(ChatColorMenuOption) X(ChatColorInput) X(ChatColorSystemMessage)                                \
    X(ChatColorConferenceMenuBackground) X(ChatColorCommandMenuBackground) X(ChatColorUserListBackground)               \
    X(ChatColorTextBackground) X(ChatColorInputBackground) X(ChatColorDialogBackground) X(ProfileColor1)               \
    X(ProfileColor2) X(PartyMessageColor) X(CombatHueColor) X(HighlightColorInnocent) X(HighlightColorFriend)          \
    X(HighlightColorCanAttack) X(HighlightColorCriminal) X(HighlightColorEnemy) X(HighlightColorMurderer)              \
    X(AssumePlayAsGhost) X(UseToolTips) X(ToolTipPreDelay) X(ToolTipFont) X(ToolTipTextColor) X(PopupHelpEnabled)      \
    X(PopupHelpSticky) X(PopupHelpPersistant) X(PopupHelpPreDelay) X(PopupHelpTextColor) X(PopupHelpTextFont)          \
    X(TranslationServer) X(TranslationServerAutomatic) X(TranslationServerIPAddress)                                   \
    X(TranslationServerTranslatorName) X(TranslationServerSystranNFWMarker)                                            \
    X(TranslationServerSystranTopicalGlossaries) X(TranslationServerSystranDocumentType)                               \
    X(GMHelpQueueLinesPerRequest) X(GMHelpQueueMaxCharactersPerLine) X(EnableMessenger) X(KSMessengerPing)             \
    X(CensorFlesh) X(CensorBlood) X(CensoredBloodColor) X(ColoredLighting) X(ShadedFonts) X(ClientFirstLaunch)         \
    X(AllowWindowResize) X(FileManagerAddSearchPath) X(LastServerID) X(ShowIncomingNames) X(StatReport)                \
    X(DarkNights) X(AlwaysRun) X(FilterWeather) X(TreeCanopies) X(NumPassTries) X(Desolation) X(Season)

enum class ConfigDirectiveId : int {
    None = -1,
#define KS_X(name) name,
    KS_CONFIG_DIRECTIVES(KS_X)
#undef KS_X
    Count
};

struct ConfigDirective {
    const char* name;
    ConfigDirectiveId directive;
};

// Ordered; ended by a row without a name.
extern const ConfigDirective ConfigDirectiveTable[];

// The directive of a name, compared without regard to case; None when unknown.
ConfigDirectiveId LookupConfigDirective(std::string_view name);
// The table name of a directive ("" for None).
const char* ConfigDirectiveName(ConfigDirectiveId directive);
// The directives of the saved password (`RememberAcctPW`, `AcctPassword`,
// `NumPassTries`): never kept in the per-character copy, nor in any file while
// the password is not to be saved.
std::span<const ConfigDirectiveId> PasswordDirectives();

struct LoginServerEntry {
    std::optional<std::string> host; // the whole value text, when not numeric
    uint32_t address = 0;            // first dotted number in the top byte
    uint16_t port = 0;
};

struct LoginServerList {
    static constexpr size_t kMaxEntries = bounds::kLoginServers;
    std::vector<LoginServerEntry> entries;
};

// Values the directives set that belong to managers not built here; the
// owning managers read them from here. Defaults are those before any file.
struct ConfigSettings {
    // On/off settings.
    uint8_t sound = 1, music = 1, frameCounter = 0, showIntroAnim = 0, autoLogIn = 0;
    uint8_t orderCacheOnStartup = 0, useVerData = 1, journalSaveUnicode = 0, useCircleTrans = 0, footsteps = 1;
    uint8_t scaleBarkTimes = 1, frameSkipping = 0, allowPathfind = 1, holdTabForCombat = 1, offsetGumps = 1;
    uint8_t autoArrangeMinimized = 1, sound8Bit = 0, reverseSpeakers = 0, chatAntiAlias = 0, assumePlayAsGhost = 1;
    uint8_t useToolTips = 1, coloredLighting = 1, shadedFonts = 0, clientFirstLaunch = 1, showIncomingNames = 1;
    uint8_t statReport = 1, darkNights = 0, alwaysRun = 0, filterWeather = 0, treeCanopies = 0, desolation = 1;
    uint8_t combatMusic = 1, ksMessengerPing = 1;
    uint8_t mouseThread = 1; // the fast software cursor (`MouseThread` and `Mouse`)
    uint8_t translationServer = 1, translationServerAutomatic = 1;
    uint8_t journalSaving = 0; // set by `JournalSaveFile`; the `SaveJournal` option shows it

    // Help popups: the option values, whether the configuration gave the
    // enabled flag, and the values the popup uses right now.
    uint8_t popupHelpEnabled = 1, popupHelpEnabledGiven = 0, popupHelpSticky = 0, popupHelpPersistant = 1;
    struct {
        uint8_t enabled = 1, sticky = 0, persistent = 1;
        int32_t textColor = 32767;
    } helpPopupLive;

    // Display.
    // `FullScreen` and `AllowWindowResize` live in CWinApp, `use565` in the display (Display::use565).
    uint8_t pageFlip = 1, gdiFullScreen = 0, gdiFullScreenGiven = 0;
    std::string fullScreenRes = "640x480";
    std::string gamePlayWindowSize = "640x480";
    int gamePlayWidth = 640, gamePlayHeight = 480; // as read from `GamePlayWindowSize`
    std::string language = "English";              // shown and saved by the options only

    // Numbers.
    int32_t cacheSize = 0, soundVol = 255, musicVol = 255, barkTimeModifier = 100, altKeyModNum = -1;
    int32_t chatFontNumber = 2, chatSpaceWidth = 6, barkFontNumber = 0, spamLimit = 30, circleTransRadius = 64;
    int32_t partyMessageColor = 368; // a hue number
    int32_t toolTipFont = 1, popupHelpTextFont = 1, toolTipPreDelay = 1000, popupHelpPreDelay = 1000;
    int32_t skillReportDiff = 1;
    int circleTransX = 0, circleTransY = 0;
    uint8_t circleTransPosGiven = 0;

    // 15-bit 5-5-5 colours (the chat input colour is `CApp::chatColorInput`).
    int32_t combatHueColor = 0, chatColorSelfText = 32767, chatColorSelfName = 15855, chatColorOpsText = 31775;
    int32_t chatColorOpsName = 15375, chatColorMutedText = 31, chatColorMutedName = 15, chatColorText = 32736;
    int32_t chatColorName = 15840, chatColorMenuOption = 32736, chatColorSystemMessage = 992;
    int32_t chatColorConferenceMenuBackground = 3171, chatColorCommandMenuBackground = 3171;
    int32_t chatColorUserListBackground = 0, chatColorTextBackground = 0, chatColorInputBackground = 0;
    int32_t chatColorDialogBackground = 0, profileColor1 = 2144, profileColor2 = 2144, toolTipTextColor = 32767;
    int32_t popupHelpTextColor = 32767, censoredBloodColor = 992;
    // Notoriety highlight hues, levels 1 to 6.
    int32_t highlightColor[6] = {89, 63, 946, 946, 144, 34};

    // Translation-server client.
    uint32_t translationAddress = 0x7F000001;
    uint16_t translationPort = 28888;
    std::string translatorName = "Systran";
    std::string translationNfwMarker = ">?>";      // at most 15 characters
    std::string translationTopicalGlossaries = "S"; // one character
    std::string translationDocumentType = "S";      // one character

    // Files and lists.
    std::optional<std::string> loginServerFile;
    std::optional<std::string> journalSaveFile;
    std::string cdRomDataPath; // at most 259 characters
    LoginServerList loginServers, backupLoginServers;
    uint32_t userCentralAddress = 0;
    uint16_t userCentralPort = 0;
};

ConfigSettings& configSettings();

// Managers that act at once when a value is read or an option changes. The
// start-up wires them; a hook left empty does nothing.
struct ConfigHooks {
    std::function<void(int radius)> setCircleRadius;
    std::function<void(int x, int y)> setCirclePosition;
    std::function<void(int width, int height)> setGamePlayWindowSize;
    std::function<void()> enableTranslationServer;
    std::function<void(bool on)> setFullScreen;
    std::function<bool()> isFullScreen;
    std::function<void(bool on)> enableSound;
    std::function<void(bool on)> enableMusic;
    std::function<void(int volume)> setSoundVolume;
    std::function<void(int volume)> setMusicVolume;
};
ConfigHooks& configHooks();

// Password values pass through here between the files and the settings, both
// ways, so that a protected store can take them over. Without a filter the
// text passes unchanged.
enum class PasswordDirection { FromFile, ToFile };
using PasswordFilter =
    std::function<std::string(ConfigDirectiveId directive, std::string_view value, PasswordDirection direction)>;
void SetConfigPasswordFilter(PasswordFilter filter);
std::string ConfigPasswordValue(ConfigDirectiveId directive, std::string_view value, PasswordDirection direction);

// Stores one value into its setting.
void ApplyConfigDirective(ConfigDirectiveId directive, const char* value, bool perCharacter);

// Writes one directive line into the per-character copy while a per-character
// path exists, else into "ks.cfg"; replaced in place or appended.
void saveConfigDirective(ConfigDirectiveId directive, const char* value);
// The same, always on "ks.cfg".
void saveGlobalConfigDirective(ConfigDirectiveId directive, const char* value);

// The raw value (its first word) of the last line of the directive.
bool getKSCfgDirective(ConfigDirectiveId directive, std::string& value);

// Reads one line ending at LF, CR, CR LF or LF CR; at most 255 characters are
// kept (the rest of a longer line is skipped). One static buffer, overwritten
// by the next call; the empty text at the end of the file.
constexpr size_t kMaxLineLength = 255;
char* ReadLine(FILE* file);
// The same line rules, with the whole line however long: for rewriting a
// file whose other lines must stay as they were.
std::string ReadWholeLine(FILE* file);

// Four dotted groups of 1-3 digits, a comma and a port of 4-5 digits.
bool IsNumericAddress(const char* text);

// Resolves "host[,port]" to an IPv4 address; repeated calls for a host with
// several addresses go round them. All zero when the host is unknown.
void ResolveServerAddress(const char* text, int& a, int& b, int& c, int& d, int& port);
// The name service behind ResolveServerAddress: IPv4 addresses, top byte first.
using HostResolver = std::function<std::vector<uint32_t>(const std::string& host)>;
void SetHostResolver(HostResolver resolver);

// A character name made safe for a path: unsafe characters cut the name and
// each piece is followed by "_"; a final space becomes "_"; at most 29 characters.
std::string MakeSafeFileName(std::string_view name);

// The rule for every path component that comes from outside (account, shard,
// character): "/", "\" and control characters become "_"; an empty name, "."
// and ".." are refused (nullopt). Ordinary names pass unchanged.
std::optional<std::string> SafePathComponent(std::string_view name);

// "Desktop/<account>/<shard>/<character>/<file>" while a shard and a character
// are chosen and every part is safe; nullopt otherwise.
std::optional<std::string> PerCharacterPath(const char* fileName);
// The same for a file about to be written: its folders are made first, so a
// new character's first save finds them; nullopt also when they cannot be.
std::optional<std::string> PerCharacterPathForWriting(const char* fileName);

// Control characters (CR, LF, tab, ...) removed, so a value stays one line.
std::string StripControlCharacters(std::string_view value);

// Returns every configuration value to its default (tests only).
void ResetConfigForTesting();
