/*
 * Keeps the journal's linked list of lines, writes them to the log file and tells the registered
 * views about them. System messages leave through the JournalLinks functions, and a bubble's text
 * comes in through AddBubbleText or AddBubbleUnicodeText. These compose the line from lineKind and
 * barkTextBuffer, so both must be set before the bubble is made. The line is then appended, logged
 * and shown, in that order. The list, the views and the log handle are shared without a lock, so
 * calls belong on one thread.
 */
#include "world/journal.h"

#include "core/bounds.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "unicode/unitext.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

JournalLine* TextManager::lineList = nullptr;
JournalLine* TextManager::lastLine = nullptr;
uint8_t TextManager::lineKind = TextManager::kSystemLine;
bool TextManager::suppressJournal = false;
std::string barkTextBuffer;

namespace {

JournalLinks g_links;

// Equals the number of nodes reachable from lineList; code that links or deletes a line must
// change it too.
int g_count = 0;
// Not owned. Each view takes itself out in its destructor.
std::vector<JournalView*> g_views;
FILE* g_log = nullptr;
// Meaningful only while g_log is open; counted up after each write, so the size is measured just
// once per open.
long long g_logBytes = 0; // the log file's size
// Unreported change per skill, in tenths. Emptying the journal leaves these sums alone.
int8_t g_skillSums[kSkillTableSize] = {};

void FreeAllLines()
{
    JournalLine* line = TextManager::lineList;
    while (line) {
        JournalLine* next = line->next;
        delete line;
        line = next;
    }
    TextManager::lineList = nullptr;
    TextManager::lastLine = nullptr;
    g_count = 0;
    // The views stay registered but must not keep pointers to deleted lines. They are not told to
    // redraw here.
    for (JournalView* v : g_views)
        v->firstShown = nullptr;
}

void DropOldest()
{
    JournalLine* oldest = TextManager::lineList;
    if (!oldest)
        return;
    // Must run before the delete: a view starting at the oldest line moves on to the next one, or
    // to null when that was the only line.
    for (JournalView* v : g_views)
        if (v->firstShown == oldest)
            v->firstShown = oldest->next;
    TextManager::lineList = oldest->next;
    if (TextManager::lineList)
        TextManager::lineList->previous = nullptr;
    else
        TextManager::lastLine = nullptr;
    delete oldest;
    --g_count;
}

// Links are grouped by area, so the font check and both measuring calls share one report object.
UnavailableFeature g_noBark("the journal's bubbles");
UnavailableFeature g_noFonts("the journal's fonts");
UnavailableFeature g_noSkills("the journal's skill table");

bool FontLoaded(int font)
{
    auto link = LinkOrReport(g_links, &JournalLinks::hasFont, g_noFonts);
    return link ? link(font) : false;
}

// Reports a system line; false when its font is not loaded.
bool StartSystemLine(int font, const char* text)
{
    // The text reaches the report even when the missing font then stops the message.
    KSReport::message("ShowSystemMessage: %s\n", text ? text : "");
    if (!FontLoaded(font))
        return false;
    TextManager::lineKind = TextManager::kSystemLine;
    return true;
}

bool UnicodeFontsReady()
{
    auto link = LinkOrReport(g_links, &JournalLinks::unicodeFontsLoaded, g_noFonts);
    return link ? link() : false;
}

void MeasureText(int font, const char* text, int* width, int* height, int* baseline)
{
    if (auto link = LinkOrReport(g_links, &JournalLinks::measureText, g_noFonts))
        link(font, text, width, height, baseline);
}

void MeasureUnicodeText(const char16_t* text, int* width, int* height, int* baseline)
{
    if (auto link = LinkOrReport(g_links, &JournalLinks::measureUnicodeText, g_noFonts))
        link(text, width, height, baseline);
}

uint16_t ValueOfSkill(int skill)
{
    auto link = LinkOrReport(g_links, &JournalLinks::skillValue, g_noSkills);
    return link ? link(skill) : 0;
}

const char* NameOfSkill(int skill)
{
    auto link = LinkOrReport(g_links, &JournalLinks::skillName, g_noSkills);
    const char* name = link ? link(skill) : nullptr;
    return name ? name : "";
}

// The journal window lays lines out by these measures: 8-bit lines in font
// 9, UTF-16 lines in the current Unicode font (one line is 18 pixels high;
// the journal does not load the Unicode fonts itself).
void Measure(JournalLine& line)
{
    int width = 0, height = 0, baseline = 0;
    if (line.unicode) {
        // Stands when the Unicode fonts are not loaded, giving such a line height 18 and baseline
        // 0; otherwise the measuring call may replace it.
        height = 18;
        if (UnicodeFontsReady())
            MeasureUnicodeText(line.utext.c_str(), &width, &height, &baseline);
    } else {
        MeasureText(9, line.text.c_str(), &width, &height, &baseline);
    }
    line.height = height;
    line.baseline = baseline;
}

// Takes ownership of the line, which must come from new. Room is made first, so the list never
// exceeds kMaxLines. That limit must be at least 1, or the loop would spin on an empty list.
void Append(JournalLine* line)
{
    while (g_count >= TextManager::kMaxLines)
        DropOldest();
    Measure(*line);
    line->previous = TextManager::lastLine;
    if (TextManager::lastLine)
        TextManager::lastLine->next = line;
    else
        TextManager::lineList = line;
    TextManager::lastLine = line;
    ++g_count;
}

// Asked again for each line. Turning saving off stops the writing but leaves an open log open
// until CloseLog, and a changed file name takes effect only at the next open.
bool LoggingOn()
{
    const ConfigSettings& s = configSettings();
    return s.journalSaving && s.journalSaveFile && !s.journalSaveFile->empty();
}

// Opens the log on the first logged line; a file that cannot be opened is
// tried again with the next line.
FILE* Log()
{
    if (!g_log) {
        g_log = FileManager::openAbsolute(configSettings().journalSaveFile->c_str(), "a+");
        g_logBytes = 0;
        if (g_log && FileManager::seek(g_log, 0, SEEK_END) == 0)
            g_logBytes = std::max(0L, std::ftell(g_log));
    }
    return g_log;
}

// Before a line of the given size: a log that it would take past its bound
// goes aside as the ".old" file (an older one goes) and a new one starts.
void RollLogFor(size_t lineBytes)
{
    // The test for zero lets a line longer than the whole bound into an empty log; rolling would
    // gain nothing there.
    if (!g_log || g_logBytes + static_cast<long long>(lineBytes) <= bounds::kJournalFileBytes || g_logBytes == 0)
        return;
    const std::string path = *configSettings().journalSaveFile;
    // Closed before the rename, because Windows does not normally rename a file that is open.
    FileManager::close(g_log);
    g_log = nullptr;
    if (std::rename(path.c_str(), (path + ".old").c_str()) != 0) {
        KSReport::warning("TextManager: the journal log %s could not be put aside; it starts again.\n", path.c_str());
        // Opening with "w" cuts the file to nothing, so the log stays bounded even when the old
        // text cannot be kept.
        if (FILE* emptied = FileManager::openAbsolute(path.c_str(), "w"))
            FileManager::close(emptied);
    }
    Log();
}

void WriteBytes(const std::vector<uint8_t>& bytes)
{
    RollLogFor(bytes.size());
    // Read only after the roll, which may have replaced the handle or left it null.
    FILE* f = g_log;
    if (!f)
        return;
    const size_t written = FileManager::write(bytes.data(), 1, bytes.size(), f);
    g_logBytes += static_cast<long long>(written);
    if (written != bytes.size() || std::fflush(f) != 0) {
        // Tried again, from a fresh open, with the next line.
        static bool told = false;
        if (!told)
            KSReport::warning("TextManager: a line could not be written to the journal log.\n");
        told = true;
        FileManager::close(f);
        g_log = nullptr;
    }
}

void WriteUnits(const std::u16string& units)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2 + 4);
    // Low byte first, whatever the machine's byte order: the letter A (0x0041) is written as 41
    // 00. The line ends with the units 0x000A and 0x000D, in that order.
    for (char16_t u : units) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    const uint8_t end[4] = {0x0A, 0x00, 0x0D, 0x00};
    bytes.insert(bytes.end(), end, end + 4);
    WriteBytes(bytes);
}

std::string Narrow(const std::u16string& text)
{
    // One byte per UTF-16 unit and one for the terminator.
    std::vector<char> buffer(text.size() + 1);
    UnicodeToAsciiStrip(buffer.data(), buffer.size(), text.c_str());
    return buffer.data();
}

void LogLine(const JournalLine& line)
{
    if (!LoggingOn())
        return;
    // Opens the log before anything is written, so that g_logBytes is known when RollLogFor
    // compares it with the bound.
    if (!Log())
        return;
    if (configSettings().journalSaveUnicode) {
        WriteUnits(line.unicode ? line.utext : UnicodeWiden(line.text));
    } else {
        const std::string text = line.unicode ? Narrow(line.utext) : line.text;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back('\n');
        WriteBytes(bytes);
    }
}

void RefreshViews()
{
    // A view may close itself while refreshing: walk a copy.
    std::vector<JournalView*> views = g_views;
    // The search in the live list skips a view that an earlier one removed or destroyed during
    // this pass, whose pointer in the copy may be dead.
    for (JournalView* v : views)
        if (std::find(g_views.begin(), g_views.end(), v) != g_views.end())
            v->OnJournalChanged();
}

void FinishBubble()
{
    TextManager::lineKind = TextManager::kSystemLine;
    barkTextBuffer.clear();
}

} // namespace

JournalView::~JournalView()
{
    TextManager::RemoveView(this);
}

void TextManager::startup()
{
    KSReport::message("TextManager::startup: begin.\n");
    FreeAllLines();
}

void TextManager::shutdown()
{
    FreeAllLines();
}

void TextManager::AddLine(const char* text, uint16_t hue)
{
    auto* line = new JournalLine;
    line->text = text ? text : "";
    line->hue = hue;
    Append(line);
}

void TextManager::AddUnicodeLine(const char16_t* text, uint16_t hue)
{
    auto* line = new JournalLine;
    line->utext = text ? text : u"";
    line->unicode = true;
    line->hue = hue;
    Append(line);
}

void TextManager::AddText(const char* text, uint16_t hue)
{
    if (suppressJournal)
        return;
    AddLine(text, hue);
    // lastLine is the line just added. Logging comes before the refresh, because a view's handler
    // could change the list.
    LogLine(*lastLine);
    RefreshViews();
}

void TextManager::AddUnicodeText(const char16_t* text, uint16_t hue)
{
    if (suppressJournal)
        return;
    AddUnicodeLine(text, hue);
    LogLine(*lastLine);
    RefreshViews();
}

std::string TextManager::ComposeBubbleLine(const char* text)
{
    const std::string body = text ? text : "";
    switch (lineKind) {
    case kSpeechLine: return barkTextBuffer + ": " + body;
    case kNameLabelLine: return "You see: " + body;
    // lineKind is a plain byte, so a value outside the enum also gives the text alone.
    default: return body;
    }
}

std::u16string TextManager::ComposeBubbleUnicodeLine(const char16_t* text)
{
    const std::u16string body = text ? text : u"";
    switch (lineKind) {
    case kSpeechLine: return UnicodeWiden(barkTextBuffer) + u": " + body;
    case kNameLabelLine: return u"You see: " + body;
    default: return body;
    }
}

void TextManager::AddBubbleText(const char* text, uint16_t hue)
{
    const std::string line = ComposeBubbleLine(text);
    AddText(line.c_str(), hue);
    // Runs even when the journal is suppressed, so a speaker's name cannot carry over to the next
    // bubble.
    FinishBubble();
}

void TextManager::AddBubbleUnicodeText(const char16_t* text, uint16_t hue)
{
    const std::u16string line = ComposeBubbleUnicodeLine(text);
    AddUnicodeText(line.c_str(), hue);
    FinishBubble();
}

void TextManager::AddView(JournalView* view)
{
    // A view registered twice would be refreshed twice for each line.
    if (view && std::find(g_views.begin(), g_views.end(), view) == g_views.end())
        g_views.push_back(view);
}

void TextManager::RemoveView(JournalView* view)
{
    g_views.erase(std::remove(g_views.begin(), g_views.end(), view), g_views.end());
}

void TextManager::CloseLog()
{
    // Not final: the next logged line opens the file again and appends.
    if (g_log) {
        FileManager::close(g_log);
        g_log = nullptr;
    }
}

bool TextManager::LogOpen()
{
    return g_log != nullptr;
}

int TextManager::lineCount()
{
    return g_count;
}

void ShowSystemMessage(uint16_t hue, int font, const char* text)
{
    if (!StartSystemLine(font, text))
        return;
    if (auto link = LinkOrReport(g_links, &JournalLinks::showBark, g_noBark))
        link(nullptr, text, hue, font);
}

void ShowCentredSystemMessage(uint16_t hue, int font, const char* text, int centreX, int centreY)
{
    if (!StartSystemLine(font, text))
        return;
    if (auto link = LinkOrReport(g_links, &JournalLinks::showCentredBark, g_noBark))
        link(text, hue, font, centreX, centreY);
}

void ShowUnicodeSystemMessage(uint16_t hue, int font, const char16_t* text, const char* language)
{
    // Unlike the 8-bit messages, this one does no font check before setting the kind.
    TextManager::lineKind = TextManager::kSystemLine;
    ShowUnicodeBark(nullptr, text, hue, font, language, nullptr);
}

void ShowUnicodeBark(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language, CGump* over)
{
    if (auto link = LinkOrReport(g_links, &JournalLinks::showUnicodeBark, g_noBark))
        link(speaker, text, hue, font, language, over);
}

// Replaces the whole set, so a link left null in the new one is unset even if it was wired before.
void SetJournalLinks(const JournalLinks& links) { g_links = links; }

const JournalLinks& CurrentJournalLinks() { return g_links; }

void ShowSkillChange(int skill, int newValue)
{
    if (skill < 0 || skill >= kSkillTableSize) {
        KSReport::error("ShowSkillChange: skill %d out of range.\n", skill);
        return;
    }
    // Compares with the value still in the skill table, so the caller must store the new one
    // afterwards.
    const int difference = newValue - static_cast<int>(ValueOfSkill(skill));
    if (difference == 0)
        return;
    int8_t& sum = g_skillSums[skill];
    // Added as unsigned bytes and read back as signed: a sum of 3 and a change of -5 give 3 + 251
    // = 254, which is -2.
    sum = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(sum) + static_cast<uint8_t>(difference)));
    // With skillReportDiff at 5, a rise of 2 stays quiet, and a further rise of 3 brings the sum
    // to 5 and shows the message.
    if (sum < configSettings().skillReportDiff)
        return;
    sum = 0;
    char text[256];
    // Values are in tenths, so 505 prints as 50.5%. An overlong skill name is cut to fit the
    // buffer.
    std::snprintf(text, sizeof text,
                  difference > 0 ? "Your skill in %s has increased by %.1f%%.  It is now %.1f%%."
                                 : "Your skill in %s has decreased by %.1f%%.  It is now %.1f%%.",
                  NameOfSkill(skill), std::abs(difference) / 10.0, newValue / 10.0);
    ShowSystemMessage(0x58, 3, text);
}

// Views are forgotten, not deleted, and the links stay wired.
void ResetJournalForTesting()
{
    FreeAllLines();
    g_views.clear();
    TextManager::CloseLog();
    TextManager::lineKind = TextManager::kSystemLine;
    TextManager::suppressJournal = false;
    barkTextBuffer.clear();
    std::fill(std::begin(g_skillSums), std::end(g_skillSums), int8_t{0});
}
