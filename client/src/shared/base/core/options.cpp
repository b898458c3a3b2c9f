/*
 * Connects option names to the variables they control, through tables that T() builds on first
 * use. Getters and setters look up a row by key and then read or write through the pointer it
 * holds. Options for the next start are the exception: their new values wait in pendingRows, while
 * the running program keeps the old ones. Saving turns the tables into a block of text and hands
 * configfiles a callback that replaces the old option lines with it. SaveConfigOptions queues
 * these rewrites and then has them written at once.
 */
#include "core/options.h"

#include "core/config.h"
#include "core/configfiles.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/display.h"
#include "unicode/unitext.h"
#include "core/app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>
#include <vector>

// Raised by a changed "$" option or a different GamePlayWindowSize. Setting the old value again
// does not lower it.
uint8_t configRestartNeeded = 0;

namespace {

// Heads the saved block and is recognised by exact comparison in IsConfigOptionLine. If the text
// changed, rulers already in files would be kept as ordinary lines.
const char* const kRuler = ";------------------------------";
const char* const kEol = "\r\n";
// Counts a terminator, so a radio value keeps at most 511 bytes.
constexpr size_t kRadioTextSize = 512;

// An option that takes effect when set. The pointer leads to the live variable.
struct CheckboxRow {
    const char* name;
    uint8_t* setting;
    uint8_t defaultValue;
};

// Setting holds the value in force for this run. The option setters read it but do not write it.
struct RestartRow {
    const char* name;
    uint8_t* setting;
    uint8_t defaultValue;
};

// A choice waiting for the next start. While pending is 0, value has no meaning and the row's
// setting counts.
struct RestartPending {
    uint8_t pending = 0;
    uint8_t value = 0;
};

struct ColorRow {
    const char* name;
    int32_t* setting;
    int32_t defaultValue;
    // Chooses the saved form: a decimal number when true, "#rrggbb" from a 5-5-5 colour when
    // false.
    bool hue;
};

// Shared by sliders and fonts, which differ only in the table they sit in.
struct NumberRow {
    const char* name;
    int32_t* setting;
    int32_t defaultValue;
};

// The default is plain text, compared with the setting by content when saving.
struct RadioRow {
    const char* name;
    std::string* setting;
    const char* defaultValue;
};

// Row order matters in these vectors, because a lookup stops at the first name that the key
// begins.
struct Tables {
    std::vector<CheckboxRow> checkbox;
    std::vector<RestartRow> restart;
    std::vector<ColorRow> color;
    std::vector<NumberRow> slider;
    std::vector<NumberRow> font;
    std::vector<RadioRow> radio;
};

// Built once over the settings, which live as long as the process.
const Tables& T()
{
    // A function-local static is initialised once, even with several threads. The rows are const
    // but the variables they point to are not, so setters can write through a const table.
    static const Tables t = [] {
        ConfigSettings& s = configSettings();
        Tables t;
        // "TranslationServer" has to stay ahead of "TranslationServerAutomatic". The shorter key
        // begins both names, so with the rows swapped it would reach the wrong option.
        t.checkbox = {
            {"Sound", &s.sound, 1},
            {"Music", &s.music, 1},
            {"Footsteps", &s.footsteps, 1},
            {"AllowPathfind", &s.allowPathfind, 1},
            {"HoldTabForCombat", &s.holdTabForCombat, 1},
            {"OffsetGumps", &s.offsetGumps, 1},
            {"AutoArrangeMinimized", &s.autoArrangeMinimized, 1},
            {"AssumePlayAsGhost", &s.assumePlayAsGhost, 0},
            {"UseCircleTrans", &s.useCircleTrans, 0},
            {"ScaleBarkTimes", &s.scaleBarkTimes, 1},
            {"FrameSkipping", &s.frameSkipping, 0},
            {"NotorietyQuery", &CApp::notorietyQuery, 1},
            {"ShowIntroAnim", &s.showIntroAnim, 0},
            {"OrderCacheOnStartup", &s.orderCacheOnStartup, 0},
            {"SaveJournal", &s.journalSaving, 0},
            {"JournalSaveUnicode", &s.journalSaveUnicode, 0},
            {"RememberAcctPW", &CApp::rememberAcctPW, 0},
            {"GlobalQueue", &CApp::globalQueue, 0},
            {"FilterPWOn", &CApp::filterPasswordOn, 0},
            {"ObscenityFilter", &CApp::obscenityFilter, 1},
            {"FullScreen", &CWinApp::fullScreenOption, 0},
            {"UseToolTips", &s.useToolTips, 1},
            {"PopupHelpEnabled", &s.popupHelpEnabled, 1},
            {"PopupHelpSticky", &s.popupHelpSticky, 0},
            {"PopupHelpPersistant", &s.popupHelpPersistant, 1},
            {"TranslationServer", &s.translationServer, 0},
            {"TranslationServerAutomatic", &s.translationServerAutomatic, 1},
            {"ColoredLighting", &s.coloredLighting, 1},
            {"ShadedFonts", &s.shadedFonts, 0},
            {"ShowIncomingNames", &s.showIncomingNames, 1},
            {"StatReport", &s.statReport, 1},
            {"DarkNights", &s.darkNights, 0},
            {"AlwaysRun", &s.alwaysRun, 0},
            {"TreeCanopies", &s.treeCanopies, 0},
            {"Desolation", &s.desolation, 1},
            {"CombatMusic", &s.combatMusic, 1},
        };
        // A row's index here is also its index in pendingRows.
        t.restart = {
            {"Sound8Bit", &s.sound8Bit, 0},
            {"ReverseSpeakers", &s.reverseSpeakers, 0},
            {"UnicodeSpeech", &CApp::unicodeSpeech, 0},
            {"MouseThread", &s.mouseThread, 1},
            {"PageFlip", &s.pageFlip, 1},
            {"GDIFullScreen", &s.gdiFullScreen, 0},
            {"Use565", &Display::use565, 0},
            {"EnableMessenger", &CApp::enableMessenger, 1},
            {"KSMessengerPing", &s.ksMessengerPing, 1},
        };
        // "ChatColorText" and "ChatColorInput" have to precede their "Background" variants, since
        // each begins the longer name too. The highlight rows also fix which array index belongs
        // to which name.
        t.color = {
            {"ChatColorInput", &CApp::chatColorInput, 31710, false},
            {"ChatColorMenuOption", &s.chatColorMenuOption, 32736, false},
            {"ChatColorName", &s.chatColorName, 15840, false},
            {"ChatColorText", &s.chatColorText, 32736, false},
            {"ChatColorMutedName", &s.chatColorMutedName, 15, false},
            {"ChatColorMutedText", &s.chatColorMutedText, 31, false},
            {"ChatColorOpsName", &s.chatColorOpsName, 15375, false},
            {"ChatColorOpsText", &s.chatColorOpsText, 31775, false},
            {"ChatColorSelfName", &s.chatColorSelfName, 15855, false},
            {"ChatColorSelfText", &s.chatColorSelfText, 32767, false},
            {"ChatColorSystemMessage", &s.chatColorSystemMessage, 992, false},
            {"ChatColorTextBackground", &s.chatColorTextBackground, 0, false},
            {"ChatColorInputBackground", &s.chatColorInputBackground, 0, false},
            {"ChatColorUserListBackground", &s.chatColorUserListBackground, 0, false},
            {"ChatColorConferenceMenuBackground", &s.chatColorConferenceMenuBackground, 3171, false},
            {"ChatColorCommandMenuBackground", &s.chatColorCommandMenuBackground, 3171, false},
            {"ChatColorDialogBackground", &s.chatColorDialogBackground, 0, false},
            {"ToolTipTextColor", &s.toolTipTextColor, 32767, false},
            {"HighlightColorInnocent", &s.highlightColor[0], 89, true},
            {"HighlightColorFriend", &s.highlightColor[1], 63, true},
            {"HighlightColorCanAttack", &s.highlightColor[2], 946, true},
            {"HighlightColorCriminal", &s.highlightColor[3], 946, true},
            {"HighlightColorEnemy", &s.highlightColor[4], 144, true},
            {"HighlightColorMurderer", &s.highlightColor[5], 34, true},
            {"PopupHelpTextColor", &s.popupHelpTextColor, 32767, false},
            // The reader's default is 368; saving compares against this one.
            {"PartyMessageColor", &s.partyMessageColor, 144, true},
        };
        t.slider = {
            {"SkillReportDiff", &s.skillReportDiff, 1},
            {"SoundVol", &s.soundVol, 255},
            {"MusicVol", &s.musicVol, 255},
            {"BarkTimeModifier", &s.barkTimeModifier, 100},
            {"CircleTransRadius", &s.circleTransRadius, 64},
            {"ToolTipPreDelay", &s.toolTipPreDelay, 1000},
            {"PopupHelpPreDelay", &s.popupHelpPreDelay, 1000},
        };
        t.font = {
            {"ChatFontNumber", &s.chatFontNumber, 2},
            {"BarkFontNumber", &s.barkFontNumber, 0},
            {"PopupHelpTextFont", &s.popupHelpTextFont, 1},
            {"ToolTipFont", &s.toolTipFont, 1},
        };
        t.radio = {
            {"FullScreenRes", &s.fullScreenRes, "640x480"},
            {"GamePlayWindowSize", &s.gamePlayWindowSize, "640x480"},
            {"Language", &s.language, "English"},
        };
        return t;
    }();
    return t;
}

// Pending values of the restart table, one per row.
std::vector<RestartPending>& pendingRows()
{
    // Sized from the restart table on first use. That table does not change afterwards, so its row
    // indexes stay valid here.
    static std::vector<RestartPending> p(T().restart.size());
    return p;
}

// The key equals the beginning of the name, character by character, with case.
bool keyBegins(std::u16string_view key, const char* name)
{
    // The key may be shorter than the name but not longer: "SoundV" matches "SoundVol",
    // "SoundVolume" does not. An empty key matches any name.
    const size_t n = std::strlen(name);
    if (key.size() > n)
        return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] != static_cast<unsigned char>(name[i]))
            return false;
    return true;
}

// Works for each row type that has a name. It returns an index, not a pointer, so that the restart
// table and pendingRows can be used together; -1 means no match.
template <class Row>
int findRow(const std::vector<Row>& rows, std::u16string_view key)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (keyBegins(key, rows[i].name))
            return static_cast<int>(i);
    return -1;
}

bool endsWithDollar(std::u16string_view key)
{
    return !key.empty() && key.back() == u'$';
}

// Call only after endsWithDollar has returned true: on an empty key, size() - 1 would wrap round
// to a huge number.
std::u16string_view withoutDollar(std::u16string_view key)
{
    return key.substr(0, key.size() - 1);
}

// The "%" keys have to match in full, unlike table keys, which may be shortened.
bool isExtraColorKey(std::u16string_view key, std::u16string_view which)
{
    return key == which;
}

// Drops the high byte of each character: U+00E9 becomes byte E9, and U+0142 becomes 42, the letter
// "B".
std::string lowBytes(std::u16string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char16_t ch : value)
        out.push_back(static_cast<char>(ch & 0xFF));
    return out;
}

int32_t numberGet(const std::vector<NumberRow>& rows, std::u16string_view key, bool wantDefault)
{
    // An unknown key gives 0 for the saved value and the default alike, so callers cannot tell it
    // from a real 0.
    int i = findRow(rows, key);
    if (i < 0)
        return 0;
    return wantDefault ? rows[static_cast<size_t>(i)].defaultValue : *rows[static_cast<size_t>(i)].setting;
}

// Writes the option block: the ruler and every row that is saved.
void appendOptionBlock(std::string& out, bool withRememberPassword)
{
    const Tables& t = T();
    // The value goes through StripControlCharacters before the line ending is added. A line break
    // left inside it would split the entry in two when the file is read back.
    auto line = [&out](const std::string& name, const std::string& value) {
        out += name + "=" + StripControlCharacters(value) + kEol;
    };
    out += std::string(kRuler) + kEol;
    // Check boxes are written whatever their value. The groups after them are written only where
    // they differ from the table default.
    for (const CheckboxRow& r : t.checkbox) {
        if (!withRememberPassword && std::strcmp(r.name, "RememberAcctPW") == 0)
            continue;
        line(r.name, *r.setting ? "on" : "off");
    }
    // The pending choice is saved in preference to the live setting, which is how it reaches the
    // next start. The name goes out without the "$".
    for (size_t i = 0; i < t.restart.size(); ++i) {
        const RestartRow& r = t.restart[i];
        const RestartPending& p = pendingRows()[i];
        const uint8_t effective = p.pending ? p.value : *r.setting;
        // Compared as on or off, so any non-zero value equals a default of 1.
        if ((effective != 0) != (r.defaultValue != 0))
            line(r.name, effective ? "on" : "off");
    }
    for (const ColorRow& r : t.color) {
        const int32_t v = *r.setting;
        if (v == r.defaultValue)
            continue;
        // Each five-bit field moves to the top of its byte, leaving the low three bits zero. The
        // colour 31710 holds 30 in all three fields and is written as "#f0f0f0".
        char text[32];
        if (r.hue)
            std::snprintf(text, sizeof text, "%d", v);
        else
            std::snprintf(text, sizeof text, "#%02x%02x%02x", (v >> 7) & 0xF8, (v >> 2) & 0xF8, (v & 0x1F) << 3);
        line(r.name, text);
    }
    for (const auto* rows : {&t.slider, &t.font})
        for (const NumberRow& r : *rows)
            if (*r.setting != r.defaultValue)
                line(r.name, std::to_string(*r.setting));
    for (const RadioRow& r : t.radio)
        if (*r.setting != r.defaultValue)
            line(r.name, *r.setting);
}

bool beginsWith(const std::string& line, const char* prefix)
{
    // compare stops at the end of the line, so a line shorter than the prefix is simply unequal.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isPasswordLine(const std::string& line)
{
    // The directive name has to stand at the very start of the line; what follows it is not
    // examined.
    return std::ranges::any_of(PasswordDirectives(),
                               [&](ConfigDirectiveId d) { return beginsWith(line, ConfigDirectiveName(d)); });
}

// The whole lines of a text, as ReadWholeLine reads them.
std::vector<std::string> wholeLines(const std::string& text)
{
    // "a\r\nb\n\nc" gives "a", "b", an empty line and "c". A line ending at the very end of the
    // text adds no empty line after it.
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = text.find_first_of("\r\n", i);
        lines.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos)
            break;
        i = end + 1;
        // Two different line characters in a row count as one ending, while two equal ones enclose
        // an empty line.
        if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != text[end])
            ++i;
    }
    return lines;
}

// The file rewritten: its lines that are not option lines, in order, without
// the trailing empty ones (and the password lines when asked), then the
// block. A file that is not there stays so.
void rewriteWithBlock(configfiles::Files& files, const std::string& name, const std::string& block,
                      bool dropPasswords, const char* who)
{
    const std::optional<std::string> text = files.Read(name);
    if (!text)
        return;
    // Option lines are dropped wherever they stand, so the new block replaces them and gathers
    // them at the end of the file.
    std::vector<std::string> kept;
    for (std::string& line : wholeLines(*text))
        if (!IsConfigOptionLine(line.c_str()))
            kept.push_back(std::move(line));
    KSReport::trace("%s: strip any trailing empty lines.\n", who);
    // Only empty lines at the end go; those between kept lines stay.
    while (!kept.empty() && kept.back().empty())
        kept.pop_back();
    std::string out;
    // Kept lines get "\r\n" whatever ending they had before.
    for (const std::string& line : kept) {
        if (dropPasswords && isPasswordLine(line))
            continue;
        out += line + kEol;
    }
    files.Write(name, out + block);
}

// Holds the rewrite of a file's option block with the values of now.
void holdBlock(const std::string& name, bool dropPasswords, bool withRememberPassword, const char* who)
{
    // The block is built now, so settings changed before the callback runs do not enter it. The
    // file's other lines, by contrast, are read when it runs.
    std::string block;
    appendOptionBlock(block, withRememberPassword);
    // The callback captures by value because it may outlive this call. Only the pointer of who is
    // copied, so it has to point to text that lasts, such as the literals passed by the callers.
    configfiles::Hold("", -1, [=](configfiles::Files& files) {
        rewriteWithBlock(files, name, block, dropPasswords, who);
    });
}

} // namespace

bool IsCheckboxConfigOption(std::u16string_view key)
{
    // The "$" alone decides the table: "MouseThread$" is found and "MouseThread" is not, since
    // that name has only a restart row.
    if (endsWithDollar(key))
        return findRow(T().restart, withoutDollar(key)) >= 0;
    return findRow(T().checkbox, key) >= 0;
}

uint8_t GetSavedCheckboxConfigOption(std::u16string_view key)
{
    if (endsWithDollar(key)) {
        int i = findRow(T().restart, withoutDollar(key));
        if (i < 0)
            return 0;
        // A pending choice is returned before the live setting, so the caller sees what was last
        // chosen and not what this run still uses.
        const RestartPending& p = pendingRows()[static_cast<size_t>(i)];
        return p.pending ? p.value : *T().restart[static_cast<size_t>(i)].setting;
    }
    int i = findRow(T().checkbox, key);
    return i < 0 ? 0 : *T().checkbox[static_cast<size_t>(i)].setting;
}

uint8_t GetDefaultCheckboxConfigOption(std::u16string_view key)
{
    if (endsWithDollar(key)) {
        int i = findRow(T().restart, withoutDollar(key));
        return i < 0 ? 0 : T().restart[static_cast<size_t>(i)].defaultValue;
    }
    int i = findRow(T().checkbox, key);
    return i < 0 ? 0 : T().checkbox[static_cast<size_t>(i)].defaultValue;
}

void SetSavedCheckboxConfigOption(std::u16string_view key, uint8_t value)
{
    ConfigSettings& s = configSettings();
    ConfigHooks& h = configHooks();
    if (endsWithDollar(key)) {
        int i = findRow(T().restart, withoutDollar(key));
        if (i < 0)
            return;
        // Only the pending entry changes here. The flag is judged against the last choice: with
        // MouseThread at 1, setting 0 raises it, and going back to 1 leaves it raised.
        RestartPending& p = pendingRows()[static_cast<size_t>(i)];
        const uint8_t current = p.pending ? p.value : *T().restart[static_cast<size_t>(i)].setting;
        if (value != current)
            configRestartNeeded = 1;
        p.pending = 1;
        p.value = value;
        return;
    }
    int i = findRow(T().checkbox, key);
    if (i < 0)
        return;
    const CheckboxRow& row = T().checkbox[static_cast<size_t>(i)];
    // Taken from the row and not from the key, so a shortened key still reaches the right branch.
    const std::string_view name = row.name;
    // Hooks are optional and run before the setting is stored, so one that reads the setting still
    // sees the old value. The popup options have a live copy that is updated along with it.
    if (name == "FullScreen" && h.setFullScreen)
        h.setFullScreen(value != 0);
    else if (name == "PopupHelpEnabled")
        s.helpPopupLive.enabled = value;
    else if (name == "PopupHelpSticky")
        s.helpPopupLive.sticky = value;
    else if (name == "PopupHelpPersistant")
        s.helpPopupLive.persistent = value;
    else if (name == "Sound" && h.enableSound)
        h.enableSound(value != 0);
    else if (name == "Music" && h.enableMusic)
        h.enableMusic(value != 0);
    *row.setting = value;
}

bool IsColorConfigOption(std::u16string_view key)
{
    // The extra keys start with "%", which no table name does, so the two kinds cannot be
    // confused.
    return findRow(T().color, key) >= 0 || key == u"%SpeechHue" || key == u"%EmoteHue" || key == u"%PartyMessageColor";
}

int32_t GetSavedColorConfigOption(std::u16string_view key)
{
    if (int i = findRow(T().color, key); i >= 0)
        return *T().color[static_cast<size_t>(i)].setting;
    if (isExtraColorKey(key, u"%SpeechHue"))
        return CApp::speechHue;
    if (isExtraColorKey(key, u"%EmoteHue"))
        return CApp::emoteHue;
    if (isExtraColorKey(key, u"%PartyMessageColor"))
        return configSettings().partyMessageColor;
    return 0;
}

int32_t GetDefaultColorConfigOption(std::u16string_view key)
{
    if (int i = findRow(T().color, key); i >= 0)
        return T().color[static_cast<size_t>(i)].defaultValue;
    // These two have no fixed default: each call draws a new hue from 1 to 1000, so a caller that
    // needs it twice has to keep the result.
    if (isExtraColorKey(key, u"%SpeechHue") || isExtraColorKey(key, u"%EmoteHue"))
        return std::rand() % 1000 + 1;
    return 0;
}

void SetSavedColorConfigOption(std::u16string_view key, int32_t value)
{
    ConfigSettings& s = configSettings();
    const int i = findRow(T().color, key);
    // The help popup has its own copy of the text colour, which is updated here; the row's setting
    // follows below.
    if (i >= 0 && std::strcmp(T().color[static_cast<size_t>(i)].name, "PopupHelpTextColor") == 0)
        s.helpPopupLive.textColor = value;
    // This key has no table row. It updates both the setting, which is what gets saved, and the
    // 16-bit copy in CApp.
    if (isExtraColorKey(key, u"%PartyMessageColor")) {
        s.partyMessageColor = value;
        CApp::partyMessageColor = static_cast<uint16_t>(value);
    }
    if (i >= 0) {
        *T().color[static_cast<size_t>(i)].setting = value;
        return;
    }
    // Guards the per-character arrays, so only slots 0 to 4 are written. With no known slot the
    // current hue still changes, but no character's entry does.
    const bool slotKnown = CApp::defaultChar >= 0 && CApp::defaultChar < 5;
    if (isExtraColorKey(key, u"%SpeechHue")) {
        CApp::speechHue = static_cast<uint16_t>(value);
        if (slotKnown)
            CApp::charSpeechHues[CApp::defaultChar] = static_cast<uint16_t>(value);
    } else if (isExtraColorKey(key, u"%EmoteHue")) {
        CApp::emoteHue = static_cast<uint16_t>(value);
        if (slotKnown)
            CApp::charEmoteHues[CApp::defaultChar] = static_cast<uint16_t>(value);
    }
}

int32_t GetSavedSliderConfigOption(std::u16string_view key)
{
    return numberGet(T().slider, key, false);
}

int32_t GetDefaultSliderConfigOption(std::u16string_view key)
{
    return numberGet(T().slider, key, true);
}

void SetSavedSliderConfigOption(std::u16string_view key, int32_t value)
{
    const int i = findRow(T().slider, key);
    if (i < 0)
        return;
    const NumberRow& row = T().slider[static_cast<size_t>(i)];
    ConfigHooks& h = configHooks();
    const std::string_view name = row.name;
    // The volume hooks get a value held to 0 through 255, so 300 arrives as 255. The setting below
    // stores the number as passed.
    if (name == "CircleTransRadius" && h.setCircleRadius)
        h.setCircleRadius(value);
    else if (name == "SoundVol" && h.setSoundVolume)
        h.setSoundVolume(std::clamp(value, 0, 255));
    else if (name == "MusicVol" && h.setMusicVolume)
        h.setMusicVolume(std::clamp(value, 0, 255));
    // PopupHelpPreDelay: the popup reads its delay from the setting.
    *row.setting = value;
}

int32_t GetSavedFontConfigOption(std::u16string_view key)
{
    return numberGet(T().font, key, false);
}

int32_t GetDefaultFontConfigOption(std::u16string_view key)
{
    return numberGet(T().font, key, true);
}

void SetSavedFontConfigOption(std::u16string_view key, int32_t value)
{
    // The help popup and the tooltips read their fonts from these settings.
    const int i = findRow(T().font, key);
    // An unknown key is ignored.
    if (i >= 0)
        *T().font[static_cast<size_t>(i)].setting = value;
}

std::string GetSavedRadioConfigOption(std::u16string_view key)
{
    const int i = findRow(T().radio, key);
    // Returns a copy of the text, empty for an unknown key.
    return i < 0 ? std::string() : *T().radio[static_cast<size_t>(i)].setting;
}

std::string GetDefaultRadioConfigOption(std::u16string_view key)
{
    const int i = findRow(T().radio, key);
    return i < 0 ? std::string() : T().radio[static_cast<size_t>(i)].defaultValue;
}

void SetSavedRadioConfigOption(std::u16string_view key, std::u16string_view value)
{
    const int i = findRow(T().radio, key);
    if (i < 0)
        return;
    ConfigHooks& h = configHooks();
    const RadioRow& row = T().radio[static_cast<size_t>(i)];
    std::string text = lowBytes(value);
    // Cut before the comparisons below, so they judge exactly the text that will be stored.
    if (text.size() > kRadioTextSize - 1)
        text.resize(kRadioTextSize - 1);
    const std::string_view name = row.name;
    // Case is ignored here: "800X600" in place of "800x600" asks for no restart. The sizes are
    // compared too because strcasecmp stops at a zero byte.
    if (name == "GamePlayWindowSize" &&
        (text.size() != row.setting->size() || ::strcasecmp(text.c_str(), row.setting->c_str()) != 0))
        configRestartNeeded = 1;
    // Worked out before the setting is overwritten, since afterwards the two texts would always be
    // equal.
    const bool resolutionChanged = name == "FullScreenRes" && text != *row.setting;
    *row.setting = text;
    // When already in full screen, the mode is left and entered again, by which time the setting
    // holds the new resolution.
    if (resolutionChanged && h.isFullScreen && h.isFullScreen() && h.setFullScreen) {
        h.setFullScreen(false);
        h.setFullScreen(true);
    }
}

bool IsConfigOptionLine(const char* line)
{
    if (!line)
        return false;
    if (std::strcmp(line, kRuler) == 0)
        return true;
    const std::string_view text(line);
    // Leading blanks and "=" are skipped, so "  SoundVol=200" yields the token "SoundVol". A line
    // with nothing else is rejected here, which keeps an empty key, one that would match any row,
    // from being looked up.
    const size_t b = text.find_first_not_of(" \t\n\r\f=");
    if (b == std::string_view::npos)
        return false;
    const size_t e = text.find_first_of(" \t\n\r\f=", b);
    const std::u16string key = UnicodeWiden(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    const Tables& t = T();
    // Tokens follow the same rule as keys, so a line starting with a shortened name counts as an
    // option line too.
    if (findRow(t.checkbox, key) >= 0 || IsColorConfigOption(key) || findRow(t.slider, key) >= 0 ||
        findRow(t.font, key) >= 0 || findRow(t.radio, key) >= 0)
        return true;
    // Restart names are looked up without "$" because the block writes them that way.
    return findRow(t.restart, key) >= 0; // the key with "$" added
}

void SaveConfigOptionsOldWay()
{
    const bool noPassword = CApp::dontSavePassword != 0;
    // When passwords are not to be saved, their lines are removed from the file and RememberAcctPW
    // is left out of the block.
    holdBlock("ks.cfg", noPassword, !noPassword, "SaveConfigOptionsOldWay");
}

void SaveConfigOptions()
{
    KSReport::trace("SaveConfigOptionsOldWay Start ---.\n");
    SaveConfigOptionsOldWay();
    KSReport::trace("SaveConfigOptionsOldWay End ---.\n");
    KSReport::trace("SaveConfigOptions: save character specific info.\n");
    CApp::SaveCharData();
    KSReport::trace("SaveConfigOptions: saved character specific info.\n");

    // The per-character copy is written without password lines and without RememberAcctPW,
    // whatever CApp::dontSavePassword says. If there is no path, only this copy is skipped; the
    // changes already held are still written below.
    if (std::optional<std::string> path = PerCharacterPath("ks.cfg"))
        holdBlock(*path, true, false, "SaveConfigOptions");
    else
        KSReport::message("Servername or CApp::name no good, returning.\n");
    // The player's save: written now, with every change held before it.
    configfiles::SaveNow();
}

void ResetOptionsForTesting()
{
    // Entries are cleared in place, as the vector has to keep one entry for each restart row.
    for (RestartPending& p : pendingRows())
        p = RestartPending{};
    configRestartNeeded = 0;
    ResetConfigForTesting();
}
