/*
 * Turns the lines of the configuration file into program settings and writes single directives
 * back. Reading takes the whole text from configfiles, splits it into lines, maps each name to an
 * id and hands the value to ApplyConfigDirective, which stores it in the settings, in statics of
 * CApp and other classes, or passes it to a hook. Saving runs the other way: the value is prepared
 * at once, but the file edit is handed to configfiles as a function that runs later. Hooks, the
 * password filter and the host resolver live in one shared state and take effect from the moment
 * they are installed. Helpers at the end resolve server addresses and build the per-character
 * paths that both directions use.
 */
#include "core/config.h"

#include "core/display.h"
#include "core/colorstring.h"
#include "core/configfiles.h"

#include "files/filemgr.h"
#include "files/save.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/app.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

const char* const kSourceName = "config.cpp";
const char* const kGlobalFile = "ks.cfg";
// A name ends at a space or "=", but a value does not, so "PlayerName=Bob Smith" yields the name
// "PlayerName" and the value "Bob Smith". Adding a space to the value delimiters would cut such
// values at the first word.
const char* const kNameDelimiters = " \t\n\r\f=";
const char* const kValueDelimiters = "\t\n\r\f";
const char* const kWordDelimiters = " \t\n\r\f";
constexpr size_t kNameTextSize = 32;    // PlayerName, AcctID, AcctPassword, FilterPassword
constexpr size_t kCdRomPathSize = 260;  // CdRomDataPath
constexpr size_t kRadioTextSize = 512;  // FullScreenRes, GamePlayWindowSize
constexpr size_t kSafeNameSize = 30;    // a character name in a path, with terminator
constexpr size_t kMaxHostLength = 1023; // host part of a server address

#define KS_X(name) static_assert(static_cast<int>(ConfigDirectiveId::name) >= 0);
KS_CONFIG_DIRECTIVES(KS_X)
#undef KS_X
// The ids other modules pass by number.
static_assert(static_cast<int>(ConfigDirectiveId::PlayerName) == 3);
static_assert(static_cast<int>(ConfigDirectiveId::Password) == 4);
static_assert(static_cast<int>(ConfigDirectiveId::RememberAcctPW) == 29);
static_assert(static_cast<int>(ConfigDirectiveId::GlobalQueue) == 30);
static_assert(static_cast<int>(ConfigDirectiveId::AcctID) == 34);
static_assert(static_cast<int>(ConfigDirectiveId::AcctPassword) == 36);
static_assert(static_cast<int>(ConfigDirectiveId::DefaultChar) == 38);
static_assert(static_cast<int>(ConfigDirectiveId::ShowTips) == 51);
static_assert(static_cast<int>(ConfigDirectiveId::LastServerID) == 128);
static_assert(static_cast<int>(ConfigDirectiveId::NumPassTries) == 135);
// ConfigDirectiveName uses an id as an index into the table built from the same list, so the order
// of the list and the values of the ids have to agree. Inserting a directive in the middle shifts
// the ids behind it and stops the build here.
static_assert(static_cast<int>(ConfigDirectiveId::Count) == 138);

// The module's whole mutable state apart from the statics of other classes. Nothing here is
// locked.
struct ModuleState {
    ConfigSettings settings;
    ConfigHooks hooks;
    PasswordFilter passwordFilter;
    HostResolver resolver;
    size_t resolveCursor = 0; // shared by every ResolveServerAddress call
    // ReadLine returns a pointer to this buffer, so its result lasts until the next ReadLine call.
    char line[kMaxLineLength + 1] = {};
};

// Built on first use, so the state is ready even when another module's static initialiser asks for
// it. The references and pointers handed out from it stay valid until the program exits.
ModuleState& M()
{
    static ModuleState m;
    return m;
}

bool ieq(std::string_view a, const char* b)
{
    // The lengths are compared first because the view need not end in a terminator, and because
    // strncasecmp alone would accept a mere prefix: "on" must not match "only".
    return a.size() == std::strlen(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

bool isAnyOf(std::string_view v, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (ieq(v, w))
            return true;
    return false;
}

// Anything except "on" and "yes" means off here, including "true" and "1". The directives that
// accept those words test for them in ApplyConfigDirective.
uint8_t onOff(std::string_view v)
{
    return isAnyOf(v, {"on", "yes"}) ? 1 : 0;
}

// Decimal with an optional sign after leading white space; text after the
// digits is ignored; nullopt without digits. Overflow saturates.
std::optional<int32_t> parseDecimal(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s)))
        return std::nullopt;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        if (v <= INT32_MAX)
            v = v * 10 + (*s - '0');
    if (negative)
        v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Text without digits becomes 0 and cannot be told from a real 0. Directives that must keep their
// old value in that case call parseDecimal themselves.
int32_t decimalOrZero(const char* s)
{
    return parseDecimal(s).value_or(0);
}

// Copies at most size-1 characters and the terminator.
void copyText(char* dst, size_t size, std::string_view src)
{
    // The size must be at least 1, as size - 1 would wrap around for 0. Longer text is cut without
    // notice.
    size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

std::string cut(std::string_view v, size_t maxLength)
{
    return std::string(v.substr(0, std::min(v.size(), maxLength)));
}

// "a.b.c.d,port" after IsNumericAddress accepted it; parts beyond their range saturate.
void parseNumericAddress(const char* v, uint32_t& address, uint16_t& port)
{
    // The digit loops lean on IsNumericAddress having passed the text: each group has one to three
    // digits and is followed by exactly one separator. Groups 1, 2, 3 and 4 pack to 0x01020304,
    // first group in the top byte, and a group of 300 becomes 255.
    uint32_t groups[4] = {};
    const char* p = v;
    for (int i = 0; i < 4; ++i) {
        uint32_t g = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            g = g * 10 + static_cast<uint32_t>(*p++ - '0'); // at most 3 digits
        groups[i] = std::min<uint32_t>(g, 255);
        ++p; // "." or ","
    }
    uint32_t n = 0;
    // Five digits reach 99999 at most, which fits easily before the limit to 65535 is applied.
    for (int i = 0; i < 5 && std::isdigit(static_cast<unsigned char>(*p)); ++i)
        n = n * 10 + static_cast<uint32_t>(*p++ - '0');
    address = (groups[0] << 24) | (groups[1] << 16) | (groups[2] << 8) | groups[3];
    port = static_cast<uint16_t>(std::min<uint32_t>(n, 65535));
}

void addLoginServer(LoginServerList& list, const char* value, const char* directive)
{
    // A full list keeps its earlier entries, so the order of the lines in the file decides which
    // servers stay.
    if (list.entries.size() >= LoginServerList::kMaxEntries) {
        KSReport::warning("ApplyConfigDirective: %s: the list holds %d servers already; '%s' is ignored.\n", directive,
                          static_cast<int>(LoginServerList::kMaxEntries), value);
        return;
    }
    LoginServerEntry e;
    // A numeric address is parsed now, while anything else is kept whole as the host text, port
    // included. IsNumericAddress wants a port of four or five digits, so a numeric address with
    // port 80 also ends up as host text.
    if (IsNumericAddress(value))
        parseNumericAddress(value, e.address, e.port);
    else
        e.host = value;
    list.entries.push_back(std::move(e));
}

// Simple on/off directives and their settings.
uint8_t* onOffSetting(ConfigDirectiveId d)
{
    // A null result means that the directive is not of this kind, which is how
    // ApplyConfigDirective moves on to the next table. A directive listed here never reaches the
    // switch there, so one that needs a side effect must not be added to this table.
    ConfigSettings& s = M().settings;
    using D = ConfigDirectiveId;
    switch (d) {
    case D::Sound: return &s.sound;
    case D::Music: return &s.music;
    case D::ObscenityFilter: return &CApp::obscenityFilter;
    case D::FrameCounter: return &s.frameCounter;
    case D::FullScreen: return &CWinApp::fullScreenOption;
    case D::ShowIntroAnim: return &s.showIntroAnim;
    case D::autoLogIn: return &s.autoLogIn;
    case D::OrderCacheOnStartup: return &s.orderCacheOnStartup;
    case D::RememberAcctPW: return &CApp::rememberAcctPW;
    case D::UseVerData: return &s.useVerData;
    case D::JournalSaveUnicode: return &s.journalSaveUnicode;
    case D::NotorietyQuery: return &CApp::notorietyQuery;
    case D::UseCircleTrans: return &s.useCircleTrans;
    case D::FilterPWOn: return &CApp::filterPasswordOn;
    case D::Footsteps: return &s.footsteps;
    case D::ShowTips: return &CApp::showTips;
    case D::ScaleBarkTimes: return &s.scaleBarkTimes;
    case D::FrameSkipping: return &s.frameSkipping;
    case D::AllowPathfind: return &s.allowPathfind;
    case D::HoldTabForCombat: return &s.holdTabForCombat;
    case D::OffsetGumps: return &s.offsetGumps;
    case D::AutoArrangeMinimized: return &s.autoArrangeMinimized;
    case D::UnicodeSpeech: return &CApp::unicodeSpeech;
    case D::Sound8Bit: return &s.sound8Bit;
    case D::ReverseSpeakers: return &s.reverseSpeakers;
    case D::ChatAntiAlias: return &s.chatAntiAlias;
    case D::AssumePlayAsGhost: return &s.assumePlayAsGhost;
    case D::UseToolTips: return &s.useToolTips;
    case D::CensorFlesh: return &CApp::censorFlesh;
    case D::CensorBlood: return &CApp::censorBlood;
    case D::ColoredLighting: return &s.coloredLighting;
    case D::ShadedFonts: return &s.shadedFonts;
    case D::ClientFirstLaunch: return &s.clientFirstLaunch;
    case D::ShowIncomingNames: return &s.showIncomingNames;
    case D::StatReport: return &s.statReport;
    case D::DarkNights: return &s.darkNights;
    case D::AlwaysRun: return &s.alwaysRun;
    case D::FilterWeather: return &s.filterWeather;
    case D::TreeCanopies: return &s.treeCanopies;
    case D::Desolation: return &s.desolation;
    case D::CombatMusic: return &s.combatMusic;
    default: return nullptr;
    }
}

// Colour directives and their settings.
int32_t* colorSetting(ConfigDirectiveId d)
{
    ConfigSettings& s = M().settings;
    using D = ConfigDirectiveId;
    switch (d) {
    case D::CombatHueColor: return &s.combatHueColor;
    case D::ChatColorSelfText: return &s.chatColorSelfText;
    case D::ChatColorSelfName: return &s.chatColorSelfName;
    case D::ChatColorOpsText: return &s.chatColorOpsText;
    case D::ChatColorOpsName: return &s.chatColorOpsName;
    case D::ChatColorMutedText: return &s.chatColorMutedText;
    case D::ChatColorMutedName: return &s.chatColorMutedName;
    case D::ChatColorText: return &s.chatColorText;
    case D::ChatColorName: return &s.chatColorName;
    case D::ChatColorMenuOption: return &s.chatColorMenuOption;
    case D::ChatColorInput: return &CApp::chatColorInput;
    case D::ChatColorSystemMessage: return &s.chatColorSystemMessage;
    case D::ChatColorConferenceMenuBackground: return &s.chatColorConferenceMenuBackground;
    case D::ChatColorCommandMenuBackground: return &s.chatColorCommandMenuBackground;
    case D::ChatColorUserListBackground: return &s.chatColorUserListBackground;
    case D::ChatColorTextBackground: return &s.chatColorTextBackground;
    case D::ChatColorInputBackground: return &s.chatColorInputBackground;
    case D::ChatColorDialogBackground: return &s.chatColorDialogBackground;
    case D::ProfileColor1: return &s.profileColor1;
    case D::ProfileColor2: return &s.profileColor2;
    case D::ToolTipTextColor: return &s.toolTipTextColor;
    case D::PopupHelpTextColor: return &s.popupHelpTextColor;
    case D::CensoredBloodColor: return &s.censoredBloodColor;
    default: return nullptr;
    }
}

// Plain decimal directives and their settings.
int32_t* numberSetting(ConfigDirectiveId d)
{
    ConfigSettings& s = M().settings;
    using D = ConfigDirectiveId;
    switch (d) {
    case D::CacheSize: return &s.cacheSize;
    case D::SoundVol: return &s.soundVol;
    case D::MusicVol: return &s.musicVol;
    case D::LastTip: return &CApp::lastTip;
    case D::CurrentVer: return &CApp::currentVer;
    case D::BarkTimeModifier: return &s.barkTimeModifier;
    case D::AltKeyModNum: return &s.altKeyModNum;
    case D::ChatFontNumber: return &s.chatFontNumber;
    case D::ChatSpaceWidth: return &s.chatSpaceWidth;
    case D::BarkFontNumber: return &s.barkFontNumber;
    case D::SpamLimit: return &s.spamLimit;
    // The six highlight colours share one array, and the index is fixed by this mapping: innocent
    // 0, friend 1, can attack 2, criminal 3, enemy 4, murderer 5.
    case D::HighlightColorInnocent: return &s.highlightColor[0];
    case D::HighlightColorFriend: return &s.highlightColor[1];
    case D::HighlightColorCanAttack: return &s.highlightColor[2];
    case D::HighlightColorCriminal: return &s.highlightColor[3];
    case D::HighlightColorEnemy: return &s.highlightColor[4];
    case D::HighlightColorMurderer: return &s.highlightColor[5];
    default: return nullptr;
    }
}

// Directives that only the global file may set once a per-character copy was tried.
bool globalOnly(ConfigDirectiveId d)
{
    using D = ConfigDirectiveId;
    // readConfig skips these in a per-character read as soon as a per-character path could be
    // formed, even if the text then came from the global file because there was no copy. Values
    // from an earlier global read therefore survive the loading of a character.
    switch (d) {
    case D::FullScreen:
    case D::RememberAcctPW:
    case D::GlobalQueue:
    case D::AcctPassword:
    case D::NextLoginKey:
    case D::TranslationServer:
    case D::TranslationServerIPAddress:
    case D::TranslationServerTranslatorName:
    case D::TranslationServerSystranNFWMarker:
    case D::TranslationServerSystranTopicalGlossaries:
    case D::TranslationServerSystranDocumentType:
    case D::NumPassTries: return true;
    default: return false;
    }
}

bool isPasswordDirective(ConfigDirectiveId d)
{
    // The two calls may be compared because both spans cover the same static array. Password and
    // FilterPassword are not in that list, so the removal rule in saveDirective does not touch
    // them.
    return std::ranges::find(PasswordDirectives(), d) != PasswordDirectives().end();
}

// The first token of a line (delimited by space, tab, line ends, form feed or
// "="); `next` is set past the one delimiter that ends it.
std::optional<std::string_view> nameToken(std::string_view line, size_t& next)
{
    // For "  Sound=on" the token starts at 2 and ends at 7, giving "Sound" with next at 8. A blank
    // line gives nullopt. The result is a view into the line, which has to outlive it.
    size_t b = line.find_first_not_of(kNameDelimiters);
    if (b == std::string_view::npos)
        return std::nullopt;
    size_t e = line.find_first_of(kNameDelimiters, b);
    if (e == std::string_view::npos) {
        next = line.size();
        return line.substr(b);
    }
    next = e + 1;
    return line.substr(b, e - b);
}

// The next token after `from`, leading delimiters skipped.
std::string_view valueToken(std::string_view line, size_t from, const char* delimiters)
{
    // The start equals the size when the name ended the line. A missing value and one made of
    // delimiters alone both come back empty, and callers treat them alike.
    if (from >= line.size())
        return {};
    size_t b = line.find_first_not_of(delimiters, from);
    if (b == std::string_view::npos)
        return {};
    size_t e = line.find_first_of(delimiters, b);
    return line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
}

// One line of a file held in memory: its bytes [begin, end) with the line
// ending, and its text as ReadLine gives it.
struct LineSpan {
    // The offsets count raw bytes, so editDirective can cut one line out and leave every other
    // byte of the file as it was.
    size_t begin, end;
    std::string text;
};

std::vector<LineSpan> splitLines(const std::vector<uint8_t>& bytes)
{
    std::vector<LineSpan> lines;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        LineSpan l{i, i, {}};
        while (i < n && bytes[i] != '\n' && bytes[i] != '\r') {
            // Characters beyond the limit are dropped from the text but still counted in the span.
            // Replacing an overlong line thus removes all of it and leaves no tail behind.
            if (l.text.size() < kMaxLineLength)
                l.text.push_back(static_cast<char>(bytes[i]));
            ++i;
        }
        if (i < n) {
            // Two different line-end bytes in a row form one ending, while two equal ones are an
            // ending followed by an empty line. "a\r\nb" gives the spans 0 to 3 and 3 to 4; a last
            // line without an ending is still returned.
            const uint8_t first = bytes[i++];
            if (i < n && (bytes[i] == '\n' || bytes[i] == '\r') && bytes[i] != first)
                ++i;
        }
        l.end = i;
        lines.push_back(std::move(l));
    }
    return lines;
}

ConfigDirectiveId lineDirective(const std::string& text)
{
    // Blank lines and unknown names both give None. saveDirective refuses None, so such lines are
    // never mistaken for the one being edited.
    size_t next = 0;
    std::optional<std::string_view> name = nameToken(text, next);
    return name ? LookupConfigDirective(*name) : ConfigDirectiveId::None;
}

// One directive line replaced, removed or appended over the files (see
// saveConfigDirective): the per-character copy when it is there, else the
// global file; what is found in the global file then starts the copy.
void editDirective(configfiles::Files& files, ConfigDirectiveId d, const std::string& value,
                   const std::optional<std::string>& perPath, bool removeOnly)
{
    std::string source;
    std::optional<std::string> text;
    // The text is assigned inside the condition so that a copy that cannot be read falls through
    // to the global file. If neither can be read, text and source stay empty and the edit starts a
    // new file.
    if (perPath && (text = files.Read(*perPath)))
        source = *perPath;
    else if ((text = files.Read(kGlobalFile)))
        source = kGlobalFile;
    const bool sourceIsPerCharacter = perPath && source == *perPath;
    std::vector<uint8_t> bytes;
    if (text)
        bytes.assign(text->begin(), text->end());

    // The name is written as the table spells it, whatever case the old line used.
    const std::string newLine = std::string(ConfigDirectiveName(d)) + "=" + value + "\r\n";
    std::optional<LineSpan> found;
    if (text)
        for (auto& l : splitLines(bytes))
            if (lineDirective(l.text) == d) {
                found = l;
                break;
            }
    if (!found && removeOnly)
        return;

    // Where the result may go: the per-character copy first, else the global
    // file; never the per-character contents into the global file. A
    // removal edits only the file that holds the line.
    std::vector<std::string> targets;
    if (removeOnly) {
        targets.push_back(source);
    } else {
        // The offsets in found belong to the source text. The global file is a fallback only when
        // it was the source or nothing could be read, so another character's lines cannot end up
        // in it.
        if (perPath)
            targets.push_back(*perPath);
        if (!sourceIsPerCharacter)
            targets.push_back(kGlobalFile);
    }
    for (const std::string& target : targets) {
        if (perPath && target == *perPath && !files.CanMake(target))
            continue; // a new character's folder that cannot be made
        std::string out;
        if (found) {
            // Everything before and after the old line is carried over from the source. When the
            // target is a copy that does not exist yet, this gives it the full global text with
            // the one line replaced.
            out.assign(text->begin(), text->begin() + static_cast<long>(found->begin));
            if (!removeOnly)
                out += newLine;
            out.append(text->begin() + static_cast<long>(found->end), text->end());
        } else {
            // With no line to replace, text is carried over only into the file it came from. A new
            // copy made while the global file lacks the directive starts with this single line.
            if (text && target == source)
                out = *text;
            // Without this a last line lacking its ending would run into the new one: "Sound=on"
            // and "Music=off" would become "Sound=onMusic=off".
            if (!out.empty() && out.back() != '\n' && out.back() != '\r')
                out += "\r\n";
            out += newLine;
        }
        // The first target that can be used takes the edit and ends the loop, so one call writes
        // at most one file.
        files.Write(target, std::move(out));
        return;
    }
}

// Replaces or appends one directive line (see saveConfigDirective): held
// for the saver, which makes it over the files as they are then.
void saveDirective(ConfigDirectiveId d, const char* rawValue, bool allowPerCharacter)
{
    if (d == ConfigDirectiveId::None || d == ConfigDirectiveId::Count || !rawValue)
        return;
    // Control characters are removed first because a line break inside a value would start a
    // second directive in the file. A password is stripped again after the filter, whose result
    // may contain such bytes of its own.
    std::string value = StripControlCharacters(rawValue);
    if (d == ConfigDirectiveId::AcctPassword || d == ConfigDirectiveId::Password ||
        d == ConfigDirectiveId::FilterPassword)
        value = StripControlCharacters(ConfigPasswordValue(d, value, PasswordDirection::ToFile));

    std::optional<std::string> perPath = allowPerCharacter ? PerCharacterPath(kGlobalFile) : std::nullopt;
    // The login directives are never written into a character's copy, and not written at all while
    // passwords are not to be saved. In both cases the request becomes the removal of the old
    // line, and the value is left unused.
    const bool removeOnly = isPasswordDirective(d) && (perPath || CApp::dontSavePassword);
    // The key tells edits apart by directive, by kind and by path. A global save of AcctID has the
    // key "34=", while a removal for AcctPassword without a path has "36-".
    const std::string key = std::to_string(static_cast<int>(d)) + (removeOnly ? "-" : "=") + perPath.value_or("");
    // Captured by copy, since the edit may run after the caller's text is gone. The path and the
    // removal decision are also fixed now, so a later change of character does not send this edit
    // to another folder.
    configfiles::Hold(key, static_cast<int>(d), [=](configfiles::Files& files) {
        editDirective(files, d, value, perPath, removeOnly);
    });
}

std::vector<uint32_t> resolveWithNameService(const std::string& host)
{
    // An empty result is the one sign of failure. The lookup blocks the calling thread until the
    // name service answers or gives up.
    std::vector<uint32_t> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps getaddrinfo from listing the same address once per type,
    // which would upset the rotation in ResolveServerAddress.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0)
        return out;
    for (addrinfo* a = res; a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr)
            out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    ::freeaddrinfo(res);
    return out;
}

} // namespace

// The rows follow the order of the directive list, which lets ConfigDirectiveName index them by
// id. The closing row with a null name ends the search in LookupConfigDirective.
const ConfigDirective ConfigDirectiveTable[] = {
#define KS_X(name) {#name, ConfigDirectiveId::name},
    KS_CONFIG_DIRECTIVES(KS_X)
#undef KS_X
        {nullptr, ConfigDirectiveId::None},
};

ConfigDirectiveId LookupConfigDirective(std::string_view name)
{
    for (const ConfigDirective* row = ConfigDirectiveTable; row->name; ++row)
        if (ieq(name, row->name))
            return row->directive;
    return ConfigDirectiveId::None;
}

const char* ConfigDirectiveName(ConfigDirectiveId directive)
{
    const int i = static_cast<int>(directive);
    // The bounds keep the index off the closing row, whose null name would be unusable as a
    // string.
    if (i < 0 || i >= static_cast<int>(ConfigDirectiveId::Count))
        return "";
    return ConfigDirectiveTable[i].name;
}

std::span<const ConfigDirectiveId> PasswordDirectives()
{
    static constexpr ConfigDirectiveId kPassword[] = {ConfigDirectiveId::RememberAcctPW, ConfigDirectiveId::AcctPassword,
                                                      ConfigDirectiveId::NumPassTries};
    return kPassword;
}

ConfigSettings& configSettings()
{
    return M().settings;
}

ConfigHooks& configHooks()
{
    return M().hooks;
}

void SetConfigPasswordFilter(PasswordFilter filter)
{
    M().passwordFilter = std::move(filter);
}

std::string ConfigPasswordValue(ConfigDirectiveId directive, std::string_view value, PasswordDirection direction)
{
    // Without a filter the text passes unchanged in both directions. A filter must be installed
    // before the files are read, because values applied earlier are not converted afterwards.
    if (M().passwordFilter)
        return M().passwordFilter(directive, value, direction);
    return std::string(value);
}

void ApplyConfigDirective(ConfigDirectiveId d, const char* value, bool perCharacter)
{
    if (!value)
        return;
    ConfigSettings& s = M().settings;
    ConfigHooks& h = M().hooks;
    const std::string_view v(value);
    using D = ConfigDirectiveId;

    // The three tables are tried first and return at once; the switch handles what needs its own
    // word list, limits or side effects. Within one file a later line overrides an earlier one,
    // except for server lists and search paths, which are added to.
    if (uint8_t* flag = onOffSetting(d)) {
        *flag = onOff(v);
        return;
    }
    if (int32_t* color = colorSetting(d)) {
        *color = ParseColorString(value);
        // The help popup keeps its own copy of the colour, so it has to be updated along with the
        // setting.
        if (d == D::PopupHelpTextColor)
            s.helpPopupLive.textColor = *color;
        return;
    }
    if (int32_t* number = numberSetting(d)) {
        *number = decimalOrZero(value);
        return;
    }

    // The widest set of words for yes. Several cases below deliberately test a narrower one:
    // EnableMessenger and KSMessengerPing, for example, do not take "1" as yes.
    const bool onYesTrueOne = isAnyOf(v, {"on", "yes", "true", "1"});
    switch (d) {
    case D::EnableMessenger: CApp::enableMessenger = isAnyOf(v, {"on", "yes", "true"}); break;
    case D::KSMessengerPing: s.ksMessengerPing = isAnyOf(v, {"on", "yes", "true"}); break;
    case D::PopupHelpEnabled:
        s.popupHelpEnabled = onYesTrueOne;
        s.popupHelpEnabledGiven = 1;
        s.helpPopupLive.enabled = onYesTrueOne;
        break;
    case D::PopupHelpSticky:
        s.popupHelpSticky = onYesTrueOne;
        if (onYesTrueOne)
            s.helpPopupLive.sticky = 1;
        break;
    case D::TranslationServer:
        s.translationServer = onYesTrueOne;
        if (onYesTrueOne && h.enableTranslationServer)
            h.enableTranslationServer();
        break;
    case D::TranslationServerAutomatic:
        // The two translation modes are kept as opposites: automatic translates incoming text, and
        // otherwise a click does it.
        s.translationServerAutomatic = onYesTrueOne;
        CApp::translateIncoming = onYesTrueOne;
        CApp::translateOnClick = !onYesTrueOne;
        break;
    case D::AllowWindowResize:
        // A word in neither list leaves the present value alone, so a misspelt line changes
        // nothing.
        if (onYesTrueOne)
            CWinApp::allowWindowResize = 1;
        else if (isAnyOf(v, {"off", "no", "false", "0"}))
            CWinApp::allowWindowResize = 0;
        break;
    case D::PopupHelpPersistant:
        // The default is reversed here: any word outside this list, even an unknown one, counts as
        // yes for the setting.
        if (isAnyOf(v, {"no", "off", "false", "0"})) {
            s.popupHelpPersistant = 0;
            s.helpPopupLive.persistent = 0;
        } else {
            s.popupHelpPersistant = 1;
        }
        break;
    case D::GlobalQueue:
        if (onOff(v))
            CApp::globalQueue = 1;
        break;
    // MouseThread and Mouse write the same setting, so whichever line comes later in the file
    // decides. Mouse ignores words other than "slow" and "fast".
    case D::MouseThread: s.mouseThread = isAnyOf(v, {"on", "yes", "fast"}); break;
    case D::Mouse:
        if (ieq(v, "slow"))
            s.mouseThread = 0;
        else if (ieq(v, "fast"))
            s.mouseThread = 1;
        break;
    case D::PartyMessageColor:
        // The setting keeps the number as given, while the CApp copy is limited to 16 bits: -5
        // becomes 0 and 70000 becomes 65535.
        s.partyMessageColor = decimalOrZero(value);
        CApp::partyMessageColor = static_cast<uint16_t>(std::clamp<int32_t>(s.partyMessageColor, 0, 65535));
        break;
    case D::CircleTransRadius:
        s.circleTransRadius = decimalOrZero(value);
        // Hooks are optional. The setting is stored either way, so a module that installs its hook
        // later can still read the value from the settings.
        if (h.setCircleRadius)
            h.setCircleRadius(s.circleTransRadius);
        break;
    case D::ToolTipFont: s.toolTipFont = std::clamp(decimalOrZero(value), 0, 2); break;
    case D::PopupHelpTextFont: s.popupHelpTextFont = std::clamp(decimalOrZero(value), 0, 2); break;
    // Text without digits reads as 0 and so gives the lower limit of 100.
    case D::ToolTipPreDelay: s.toolTipPreDelay = std::max(decimalOrZero(value), 100); break;
    case D::PopupHelpPreDelay: s.popupHelpPreDelay = std::max(decimalOrZero(value), 100); break;
    case D::SkillReportDiff: s.skillReportDiff = std::min(decimalOrZero(value), 100); break;
    case D::LastServerID: CApp::lastServerID = std::max(decimalOrZero(value), 0); break;
    case D::DefaultChar:
        // Numbers outside 0 to 4 and text without digits keep the former choice instead of falling
        // back to 0.
        if (std::optional<int32_t> n = parseDecimal(value); n && *n >= 0 && *n <= 4)
            CApp::defaultChar = *n;
        break;
    case D::NextLoginKey:
        if (std::optional<int32_t> n = parseDecimal(value))
            CApp::nextLoginKey = static_cast<uint8_t>(static_cast<uint32_t>(*n) & 0xFF);
        break;
    // The smaller of the two sizes is used, so neither the 32-byte limit nor the real array is
    // exceeded; at most 31 characters remain.
    case D::PlayerName: copyText(CApp::playerName, std::min(kNameTextSize, sizeof CApp::playerName), v); break;
    case D::AcctID: copyText(CApp::acctID, std::min(kNameTextSize, sizeof CApp::acctID), v); break;
    case D::AcctLastName: copyText(CApp::acctLastName, std::min(kNameTextSize, sizeof CApp::acctLastName), v); break;
    case D::FullScreenRes: s.fullScreenRes = cut(v, kRadioTextSize - 1); break;
    case D::TranslationServerTranslatorName: s.translatorName = std::string(v); break;
    case D::TranslationServerSystranNFWMarker: s.translationNfwMarker = cut(v, 15); break;
    case D::TranslationServerSystranTopicalGlossaries: s.translationTopicalGlossaries = cut(v, 1); break;
    case D::TranslationServerSystranDocumentType: s.translationDocumentType = cut(v, 1); break;
    case D::Password:
        // The value goes through the filter on its way in, the reverse of what saveDirective does.
        // The temporary string it returns lives until copyText has finished with it.
        copyText(CApp::playerPassword, sizeof CApp::playerPassword,
                 ConfigPasswordValue(d, v, PasswordDirection::FromFile));
        break;
    case D::FilterPassword:
        copyText(CApp::filterPassword, sizeof CApp::filterPassword,
                 ConfigPasswordValue(d, v, PasswordDirection::FromFile));
        break;
    case D::AcctPassword:
        // While passwords are not to be saved, a password line in the file does not overwrite the
        // one in memory.
        if (!CApp::dontSavePassword)
            copyText(CApp::acctPassword, std::min(kNameTextSize, sizeof CApp::acctPassword),
                     ConfigPasswordValue(d, v, PasswordDirection::FromFile));
        break;
    case D::GamePlayWindowSize: {
        s.gamePlayWindowSize = cut(v, kRadioTextSize - 1);
        int w = 0, hgt = 0;
        // For "800x600" both numbers are read and the hook gets 800 and 600. Nine digits per
        // number cannot overflow an int. Text that does not match is still stored, but the width
        // and height stay as they were.
        if (std::sscanf(s.gamePlayWindowSize.c_str(), "%9dx%9d", &w, &hgt) == 2) {
            s.gamePlayWidth = w;
            s.gamePlayHeight = hgt;
            if (h.setGamePlayWindowSize)
                h.setGamePlayWindowSize(w, hgt);
        }
        break;
    }
    case D::LoginServerFile: s.loginServerFile = std::string(v); break;
    case D::JournalSaveFile:
        s.journalSaveFile = std::string(v);
        // Naming a journal file also turns the saving on.
        s.journalSaving = 1;
        break;
    case D::HdUsage: CApp::hdConfig = ieq(v, "max") ? 1 : 0; break;
    case D::GDIFullScreen:
        // An explicit GDIFullScreen line wins over PageFlip in either order: coming first, this
        // flag stops PageFlip from changing the value, and coming later, it overwrites what
        // PageFlip set.
        s.gdiFullScreenGiven = 1;
        s.gdiFullScreen = onOff(v);
        break;
    case D::PageFlip:
        if (!s.gdiFullScreenGiven)
            s.gdiFullScreen = 0;
        if (onOff(v)) {
            s.pageFlip = 1;
        } else {
            s.pageFlip = 0;
            // The word "gdi" turns page flipping off and GDI full screen on.
            if (ieq(v, "gdi") && !s.gdiFullScreenGiven)
                s.gdiFullScreen = 1;
        }
        break;
    case D::use565: Display::use565 = onOff(v); break;
    case D::OrderCache: {
        // The list replaces the earlier choice, so the flag is cleared first. "music, startup"
        // gives the words "music" and "startup", blanks trimmed, and sets it again; unknown and
        // empty words have no effect.
        s.orderCacheOnStartup = 0;
        size_t start = 0;
        while (start <= v.size()) {
            size_t comma = v.find(',', start);
            std::string_view word = v.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                     : comma - start);
            while (!word.empty() && word.front() == ' ')
                word.remove_prefix(1);
            while (!word.empty() && word.back() == ' ')
                word.remove_suffix(1);
            if (ieq(word, "startup"))
                s.orderCacheOnStartup = 1;
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        break;
    }
    case D::LoginServer:
        // Server lines add to a list instead of replacing a value, so applying them again for each
        // character would repeat the servers already read from the global file.
        if (perCharacter)
            break;
        addLoginServer(s.loginServers, value, "LoginServer");
        // A negative index is moved to the first server, and an index already chosen is kept.
        if (CApp::loginServerIndex < 0)
            CApp::loginServerIndex = 0;
        break;
    case D::BackupLoginServer:
        if (!perCharacter)
            addLoginServer(s.backupLoginServers, value, "BackupLoginServer");
        break;
    case D::TranslationServerIPAddress:
        // The defaults, loopback and port 28888, are set first. Text that is not a numeric address
        // therefore resets the pair instead of leaving an older address in place.
        s.translationAddress = 0x7F000001;
        s.translationPort = 28888;
        if (IsNumericAddress(value))
            parseNumericAddress(value, s.translationAddress, s.translationPort);
        break;
    case D::FileManagerAddSearchPath: FileManager::addSearchPath(value); break;
    case D::CircleTransPos: {
        int x = 0, y = 0;
        // Both numbers are needed; a text with just one leaves the position, the given flag and
        // the hook untouched.
        if (std::sscanf(value, "%9d,%9d", &x, &y) == 2) {
            s.circleTransX = x;
            s.circleTransY = y;
            s.circleTransPosGiven = 1;
            if (h.setCirclePosition)
                h.setCirclePosition(x, y);
        }
        break;
    }
    case D::CdRomDataPath: s.cdRomDataPath = cut(v, kCdRomPathSize - 1); break;
    case D::UserCentral: {
        unsigned a = 0, b = 0, c = 0, e = 0, port = 0;
        // Parts that are missing keep their 0, so a short text still stores an address. Unlike
        // IsNumericAddress this accepts ports of fewer than four digits. The width limits keep
        // each number small enough to shift after the cap of 255.
        std::sscanf(value, "%3u.%3u.%3u.%3u,%5u", &a, &b, &c, &e, &port);
        s.userCentralAddress = (std::min(a, 255u) << 24) | (std::min(b, 255u) << 16) | (std::min(c, 255u) << 8) |
                               std::min(e, 255u);
        s.userCentralPort = static_cast<uint16_t>(std::min(port, 65535u));
        break;
    }
    default: break; // recognised, without effect when read
    }
}

void CApp::readConfig(const char* fileName, bool perCharacter)
{
    std::optional<std::string> text;
    bool perCharacterTried = false;
    // A per-character read ignores the file name it was given. It takes the character's copy if
    // there is one, else the global file, and never merges the two.
    if (perCharacter) {
        if (std::optional<std::string> path = PerCharacterPath(kGlobalFile)) {
            perCharacterTried = true;
            text = configfiles::Current(*path);
        }
        if (!text)
            text = configfiles::Current(kGlobalFile);
    } else if (fileName) {
        text = configfiles::Current(fileName);
    }
    if (!text) {
        KSReport::error("File:%s, Function:CApp::readConfig: cannot open file ''.\n", kSourceName);
        return;
    }
    const std::vector<uint8_t> bytes(text->begin(), text->end());
    for (const LineSpan& l : splitLines(bytes)) {
        const std::string& line = l.text;
        size_t next = 0;
        std::optional<std::string_view> name = nameToken(line, next);
        if (!name)
            continue;
        const ConfigDirectiveId d = LookupConfigDirective(*name);
        if (d == ConfigDirectiveId::None)
            continue;
        const std::string value(valueToken(line, next, kValueDelimiters));
        // An empty password line stands for a password in the protected store;
        // the account's is looked up once the account and the login server are
        // known (the main menu does), the others here.
        const bool passwordLine = d == ConfigDirectiveId::Password || d == ConfigDirectiveId::FilterPassword;
        // A line with a name but no value, such as "Sound=", leaves the setting as it was. An
        // empty password line goes on only when a filter is installed, because the filter is what
        // can supply the password.
        if (value.empty() && !(passwordLine && M().passwordFilter))
            continue;
        if (perCharacter && perCharacterTried && globalOnly(d))
            continue;
        ApplyConfigDirective(d, value.c_str(), perCharacter);
    }
}

void CApp::LoadCharacterConfig() { readConfig(kGlobalFile, true); }

void saveConfigDirective(ConfigDirectiveId directive, const char* value)
{
    saveDirective(directive, value, true);
}

void saveGlobalConfigDirective(ConfigDirectiveId directive, const char* value)
{
    // No per-character path is formed, so the edit goes to the global file even while a character
    // is chosen.
    saveDirective(directive, value, false);
}

bool getKSCfgDirective(ConfigDirectiveId directive, std::string& value)
{
    std::optional<std::string> text;
    // Where the character's copy can be read it is the sole source: a directive missing from it is
    // reported as not found, without a look at the global file. The text is returned as stored,
    // without the password filter.
    if (std::optional<std::string> path = PerCharacterPath(kGlobalFile))
        text = configfiles::Current(*path);
    if (!text)
        text = configfiles::Current(kGlobalFile);
    if (!text)
        return false;
    bool found = false;
    const std::vector<uint8_t> bytes(text->begin(), text->end());
    for (const LineSpan& l : splitLines(bytes)) {
        size_t next = 0;
        std::optional<std::string_view> name = nameToken(l.text, next);
        if (!name)
            continue;
        KSReport::trace("getKSCfgDirective: found '%s'.\n", std::string(*name).c_str());
        if (LookupConfigDirective(*name) != directive)
            continue;
        // The value ends at the first blank here, so "Bob Smith" yields "Bob", unlike in
        // readConfig.
        std::string_view word = valueToken(l.text, next, kWordDelimiters);
        if (word.empty())
            continue;
        // The search goes on after a match, so the last non-empty line wins, as it does for a
        // plain setting in readConfig. If nothing is found the caller's text is left unchanged.
        value.assign(word);
        found = true;
    }
    return found;
}

namespace {

// Reads one line, handing each of its characters to keep; consumes the line
// ending (LF, CR, CR LF or LF CR).
template <class Keep>
void readLineInto(FILE* file, Keep keep)
{
    // Kept as an int so that the end of the file differs from every byte value.
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r')
        keep(static_cast<char>(c));
    if (c == '\n' || c == '\r') {
        int d = std::fgetc(file);
        // A different line-end byte belongs to this ending and is dropped; any other byte,
        // including a second equal one, starts the next line and is put back. Reading ahead also
        // sets the stream's end-of-file mark after the last line, so a loop on feof does not see
        // an extra empty line.
        if (d != EOF && !((d == '\n' || d == '\r') && d != c))
            std::ungetc(d, file);
        else if (d != EOF && (d = std::fgetc(file)) != EOF)
            std::ungetc(d, file); // a look ahead, so the end of the file shows at once
    }
}

} // namespace

char* ReadLine(FILE* file)
{
    // The result is never null: no file, the end of the file and a blank line all give an empty
    // text. Callers who need to tell them apart must ask the stream.
    char* line = M().line;
    size_t n = 0;
    line[0] = 0;
    if (!file)
        return line;
    readLineInto(file, [&](char c) {
        // The rest of an overlong line is read and dropped, so the next call starts on a new line.
        if (n < kMaxLineLength)
            line[n++] = c;
    });
    line[n] = 0;
    return line;
}

std::string ReadWholeLine(FILE* file)
{
    std::string line;
    if (file)
        readLineInto(file, [&](char c) { line.push_back(c); });
    return line;
}

bool IsNumericAddress(const char* text)
{
    if (!text)
        KSReport::fatal("FILE:%s, Function: IsNumericAddress: val == 0.\n", kSourceName);
    const char* p = text;
    for (int group = 0; group < 4; ++group) {
        int digits = 0;
        // A fourth digit is let through so that the check below can refuse the group. The value is
        // not tested: a group of 999 passes, and parseNumericAddress limits it to 255.
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
            ++p;
            ++digits;
        }
        if (digits < 1 || digits > 3)
            return false;
        // On a text that ends early this compares the terminator, fails and returns, so nothing
        // behind the terminator is read.
        if (*p++ != (group < 3 ? '.' : ','))
            return false;
    }
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        ++p;
        if (++digits > 5)
            return false;
    }
    // The port needs four or five digits. What follows it is not looked at, so trailing text does
    // not cause a refusal.
    return digits >= 4;
}

void SetHostResolver(HostResolver resolver)
{
    M().resolver = std::move(resolver);
}

void ResolveServerAddress(const char* text, int& a, int& b, int& c, int& d, int& port)
{
    // Everything is cleared first, so a failed lookup leaves four zeros. The port is filled in
    // before the lookup and can be non-zero even then.
    a = b = c = d = 0;
    port = 0;
    if (!text)
        return;
    std::string_view t(text);
    size_t comma = t.find(',');
    // Without a comma the whole text is the host and the port stays 0.
    std::string host = cut(t.substr(0, comma), kMaxHostLength);
    if (comma != std::string_view::npos) {
        const std::string rest(t.substr(comma + 1));
        port = std::clamp(decimalOrZero(rest.c_str()), 0, 65535);
    }
    ModuleState& m = M();
    std::vector<uint32_t> addresses = m.resolver ? m.resolver(host) : resolveWithNameService(host);
    if (addresses.empty())
        return;
    // Successive calls walk through the addresses of a host with several: with two of them the
    // calls use 0, 1 and then 0 again. The cursor is shared between hosts, so it can be past the
    // end of a shorter list and is checked before use. Failed lookups do not move it.
    if (m.resolveCursor >= addresses.size())
        m.resolveCursor = 0;
    const uint32_t address = addresses[m.resolveCursor++];
    a = static_cast<int>((address >> 24) & 255);
    b = static_cast<int>((address >> 16) & 255);
    c = static_cast<int>((address >> 8) & 255);
    d = static_cast<int>(address & 255);
}

std::string MakeSafeFileName(std::string_view name)
{
    constexpr size_t kMax = kSafeNameSize - 1;
    name = name.substr(0, std::min(name.size(), kMax));
    // strchr also finds the terminator of its list, so a zero byte would count as unsafe without
    // the second test.
    auto unsafe = [](char ch) { return std::strchr("\\/:*?\"<>|.", ch) != nullptr && ch != 0; };
    std::string out;
    if (std::none_of(name.begin(), name.end(), unsafe)) {
        out.assign(name);
        // A trailing space is replaced, not removed, so the length stays the same.
        if (!out.empty() && out.back() == ' ')
            out.back() = '_';
        return out;
    }
    std::string piece;
    // The loop runs one step past the end to flush the last piece, and the size test comes first
    // so that name[i] is not read there. "a.b" becomes "a_b_", a run of unsafe characters adds one
    // underscore at most, and "..." becomes empty.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || unsafe(name[i])) {
            if (!piece.empty())
                out += piece + "_";
            piece.clear();
        } else {
            piece.push_back(name[i]);
        }
    }
    // Underscores can make the result longer than the name: 29 characters with one unsafe one in
    // the middle give 28 plus two underscores, which is 30, so one is cut.
    return out.substr(0, std::min(out.size(), kMax));
}

std::optional<std::string> SafePathComponent(std::string_view name)
{
    std::string out(name);
    for (char& ch : out) {
        const unsigned char u = static_cast<unsigned char>(ch);
        // Separators and control characters are replaced one for one, so "a/b" becomes "a_b" and
        // stays a single folder name.
        if (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7F)
            ch = '_';
    }
    // These names would drop a level from the path or lead to another folder, so the caller gets
    // nothing instead.
    if (out.empty() || out == "." || out == "..")
        return std::nullopt;
    return out;
}

std::optional<std::string> PerCharacterPath(const char* fileName)
{
    if (!fileName || !CApp::shardName[0] || !CApp::playerName[0])
        return std::nullopt;
    std::optional<std::string> account = SafePathComponent(CApp::acctID);
    std::optional<std::string> shard = SafePathComponent(CApp::shardName);
    // MakeSafeFileName comes first and may return an empty text, for a name like "..." for
    // instance; SafePathComponent then refuses it and no path is formed. An empty account is
    // caught the same way. With account "joe", shard "Lake" and character "Al.B", ks.cfg lies at
    // "Desktop/joe/Lake/Al_B_/ks.cfg".
    std::optional<std::string> character = SafePathComponent(MakeSafeFileName(CApp::playerName));
    if (!account || !shard || !character)
        return std::nullopt;
    return "Desktop/" + *account + "/" + *shard + "/" + *character + "/" + fileName;
}

std::optional<std::string> PerCharacterPathForWriting(const char* fileName)
{
    std::optional<std::string> path = PerCharacterPath(fileName);
    // The folders are made here and not in PerCharacterPath, so that merely reading a character's
    // file leaves no empty folders behind.
    if (path && !FileManager::makeFoldersFor(path->c_str()))
        return std::nullopt;
    return path;
}

std::string StripControlCharacters(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        // The cast matters where char is signed: bytes above 0x7F would count as negative and be
        // dropped, damaging accented and multi-byte text.
        const unsigned char u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u != 0x7F)
            out.push_back(ch);
    }
    return out;
}

void ResetConfigForTesting()
{
    ModuleState& m = M();
    m.settings = ConfigSettings{};
    // Directives also write to statics outside the module state, so these are put back separately;
    // otherwise one test's values would leak into the next.
    CWinApp::fullScreenOption = 0;
    CWinApp::allowWindowResize = 1;
    Display::use565 = 0;
    m.hooks = ConfigHooks{};
    m.passwordFilter = nullptr;
    m.resolver = nullptr;
    m.resolveCursor = 0;
    configfiles::ResetForTesting();
    CApp::resetConfigValuesForTesting();
}
