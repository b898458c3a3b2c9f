/*
 * Keeps the known languages, the user's choice among them and a cache of loaded text sections, and
 * turns numbered texts into strings. startup puts the built-in English record in the list, adds
 * those of langcode.iff, settles the user's language from the environment or the configuration and
 * then loads common sections. Lookups go through loadSection, which tries the cache, then the
 * remembered misses, then the file. GetClilocText maps a number to a section and an entry, and
 * FormatClilocText fills the tokens of such a text. They share the one State behind S(), which
 * holds no lock, so calls must not overlap between threads.
 */
#include "core/language.h"

#include "Iff/iff.h"
#include "LanguageSection/LanguageSection.h"
#include "core/bounds.h"
#include "core/translate.h"
#include "os/byte_order.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "unicode/unistring.h"
#include "unicode/unitext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// Also the answer of defaultCode() before startup and after shutdown, while no default record
// exists.
const char* const kDefaultCode = "enu";

// Records and sections are held by unique_ptr, so the plain pointers handed out survive the growth
// of either container. Record pointers last until shutdown; section pointers until shutdown or a
// forced reload of that section.
struct State {
    bool started = false;
    // findRecord takes the first match, so a record read from the file hides the built-in one of
    // the same code.
    std::vector<std::unique_ptr<LanguageCode>> codes; // newest first
    const LanguageCode* defaultRecord = nullptr;
    // Three letters and a closing 0; an empty string means no language is chosen yet.
    char userCode[4] = {0, 0, 0, 0};
    const LanguageCode* userRecord = nullptr;
    std::list<std::unique_ptr<LanguageSection>> cache; // newest first
    // Sections looked for and not found ("file|code|section"): each is looked
    // for once a run, so a missing one costs no search and no report again.
    // Numbered texts name blocks without end: past the bound the oldest
    // remembered miss goes, so sections not looked for yet still load.
    std::set<std::string> missing;
    // Holds the same keys as missing; every insert and erase must touch both.
    std::deque<std::string> missingOrder; // oldest first

    // A section loaded by name falls back to this manager's codes.
    State() { LanguageSection::setFallbackCodes(LanguageManager::getUserLanguageCodeString, LanguageManager::defaultCode); }
};

// Case counts in the file and section names of this key, while searchCache ignores it, so a name
// in other case is remembered as a miss of its own.
std::string MissingKey(const char* fileName, const std::string& code, const char* sectionName)
{
    return std::string(fileName) + "|" + code + "|" + sectionName;
}

BoundTally g_missedTally("LanguageManager::loadSection", "missing sections", BoundTally::Past::OldestGone);

State& S()
{
    static State s;
    return s;
}

const LanguageCode* findRecord(const char* code)
{
    const std::string c = LanguageSection::code3(code);
    if (c.empty())
        return nullptr;
    for (auto& r : S().codes)
        if (::strcasecmp(r->code, c.c_str()) == 0)
            return r.get();
    return nullptr;
}

bool same(const std::string& a, const char* b) { return b && ::strcasecmp(a.c_str(), b) == 0; }

LanguageSection* searchCache(const char* fileName, const char* code, const char* sectionName)
{
    for (auto& s : S().cache)
        if (same(s->getFileName(), fileName) && same(s->getLanguageCode(), code) &&
            same(s->getSectionName(), sectionName))
            return s.get();
    return nullptr;
}

// Reads one CODE chunk's fields from its bytes: code, number, name, country.
bool readCodeRecord(Iff& iff, const uint8_t* p, size_t n, LanguageCode& out)
{
    const char* const who = "LanguageManager::loadLanguageCodes:";
    // at never passes n: text() steps over a zero it found inside the chunk, and the number is
    // read only with 4 bytes left. So n - at can't wrap.
    size_t at = 0;
    auto text = [&](std::string& s) {
        const void* zero = at < n ? std::memchr(p + at, 0, n - at) : nullptr;
        if (!zero) {
            iff.reportProblem(who, "Text in CHUNK CODE is not terminated.", true);
            return false;
        }
        const size_t len = size_t(static_cast<const uint8_t*>(zero) - (p + at));
        s.assign(reinterpret_cast<const char*>(p + at), len);
        at += len + 1;
        return true;
    };
    std::string code;
    if (!text(code))
        return false;
    if (n - at < 4) {
        iff.reportProblem(who, "CHUNK CODE ends before its language number.", true);
        return false;
    }
    const uint32_t number = os::ReadLE32(p + at);
    at += 4;
    if (!text(out.name) || !text(out.country))
        return false;
    CopyLanguageCode(out.code, code.c_str());
    // Only the low byte is kept, and '?' (63) is stored as 0: 0x0109 gives 9.
    out.number = uint8_t(number & 0xFF) == '?' ? 0 : uint8_t(number & 0xFF);
    return true;
}

// Locale language (and territory) to the three-letter codes of the language
// list. Entries with a territory come before the language's general entry.
struct LocaleCode {
    const char* locale;
    const char* code;
};
const LocaleCode kLocaleCodes[] = {
    {"en_US", "enu"}, {"en_GB", "eng"}, {"en_AU", "ena"}, {"en_CA", "enc"}, {"en_NZ", "enz"},
    {"en_IE", "eni"}, {"en_ZA", "enl"}, {"en", "enu"},
    {"de_AT", "dea"}, {"de_CH", "des"}, {"de_LU", "del"}, {"de_LI", "dec"}, {"de", "deu"},
    {"fr_BE", "frb"}, {"fr_CA", "frc"}, {"fr_CH", "frs"}, {"fr_LU", "frl"}, {"fr", "fra"},
    {"es_MX", "esm"}, {"es", "esp"},
    {"it_CH", "its"}, {"it", "ita"},
    {"pt_BR", "ptb"}, {"pt", "ptg"},
    {"nl_BE", "nlb"}, {"nl", "nld"},
    {"sv_FI", "svf"}, {"sv", "sve"},
    {"zh_TW", "cht"}, {"zh_HK", "zhh"}, {"zh_SG", "zhi"}, {"zh_MO", "zhm"}, {"zh", "chs"},
    {"ja", "jpn"}, {"ko", "kor"}, {"da", "dan"}, {"fi", "fin"}, {"nb", "nor"}, {"no", "nor"},
    {"nn", "non"}, {"is", "isl"}, {"pl", "plk"}, {"cs", "csy"}, {"sk", "sky"}, {"sl", "slv"},
    {"hu", "hun"}, {"ro", "rom"}, {"bg", "bgr"}, {"hr", "hrv"}, {"ru", "rus"}, {"uk", "ukr"},
    {"be", "bel"}, {"et", "eti"}, {"lv", "lvi"}, {"lt", "lth"}, {"el", "ell"}, {"tr", "trk"},
    {"he", "heb"}, {"ar", "ara"}, {"fa", "far"}, {"th", "tha"}, {"vi", "vit"}, {"id", "ind"},
    {"ms", "msl"}, {"hi", "hin"}, {"ca", "cat"}, {"eu", "euq"}, {"af", "afk"},
};

void appendAscii(std::u16string& out, const char* s)
{
    // The step through uint8_t keeps bytes above 127 from being sign-extended: 0xE9 becomes U+00E9
    // and not U+FFE9.
    while (*s)
        out += char16_t(uint8_t(*s++));
}

void appendInt(std::u16string& out, int32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    appendAscii(out, buf);
}

// The error becomes the text itself, so whoever shows the string shows the error; the caller gets
// no other sign of failure.
void setError(CUnicodeString& out, const char* message, int32_t id)
{
    std::u16string text;
    appendAscii(text, message);
    appendInt(text, id);
    out.Assign(text.c_str());
}

} // namespace

void CopyLanguageCode(char (&field)[4], const char* code)
{
    // Stops after three characters or at the first 0, so "enus" gives "enu" and null an empty
    // field. code must not point into field, which is cleared before the copy.
    size_t n = 0;
    while (code && n < sizeof field - 1 && code[n])
        ++n;
    std::memset(field, 0, sizeof field);
    if (n)
        std::memcpy(field, code, n);
}

// ---- Life cycle ----

void LanguageManager::startup()
{
    State& s = S();
    if (s.started)
        return;
    KSReport::message("LanguageManager::startup: begin.\n");
    // The default record goes in before the file is read, so the default language can be found
    // even when langcode.iff is missing or broken.
    auto def = std::make_unique<LanguageCode>();
    std::memcpy(def->code, kDefaultCode, 4);
    def->number = 101;
    def->name = "English";
    def->country = "United States";
    s.defaultRecord = def.get();
    s.codes.insert(s.codes.begin(), std::move(def));
    s.started = true;

    // Must come before setLanguageDefaults, which looks the code up among the records added here.
    loadLanguageCodes();
    setLanguageDefaults();

    std::string configured;
    if (getKSCfgDirective(ConfigDirectiveId::UserLanguageCodeString, configured)) {
        setUserLanguageCodeString(configured.c_str());
        // Run again because setUserLanguageCodeString changes only the code; the record must
        // follow it, or drop to the default when the code is unknown.
        setLanguageDefaults();
    }

    LanguageTranslationServer::install();
    LanguageTranslationServer::setUserLanguageCode(s.userCode);
    preLoad();
    KSReport::trace("LanguageManager::startup: user language set to '%s'.\n", s.userCode);
}

// Returns State to what startup expects. The record pointers are cleared before the list that owns
// the records, and the emptied userCode makes the next startup ask the environment again.
void LanguageManager::shutdown()
{
    State& s = S();
    if (!s.started)
        return;
    LanguageTranslationServer::uninstall();
    s.cache.clear();
    s.missing.clear();
    s.missingOrder.clear();
    s.userRecord = nullptr;
    s.defaultRecord = nullptr;
    s.codes.clear();
    std::memset(s.userCode, 0, sizeof s.userCode);
    s.started = false;
}

bool LanguageManager::isStarted() { return S().started; }

// ---- Languages ----

bool LanguageManager::loadLanguageCodes()
{
    KSReport::trace("LanguageManager::findSupportedLanguages.\n");
    const char* name = "language\\langcode.iff";
    std::vector<uint8_t> bytes = FileManager::load(name);
    if (bytes.empty()) {
        name = "langcode.iff";
        bytes = FileManager::load(name);
    }
    if (bytes.empty()) {
        KSReport::warning("LanguageManager::loadLanguageCodes: file 'langcode.iff'. no bytes read.\n");
        return false;
    }
    return readLanguageCodes(bytes.data(), bytes.size(), name);
}

// Expects the forms DATA, LANG and WIN3 nested, then CODE chunks. Stops with false at the first
// block it can't enter or parse, and the records added until then stay in the list.
bool LanguageManager::readLanguageCodes(const void* image, size_t size, const char* fileName)
{
    const char* const who = "LanguageManager::loadLanguageCodes:";
    Iff iff(image, size);
    iff.setFileName(fileName);
    iff.setFatalReports(LanguageSection::fatalReports());
    if (!iff.enterForm(IffTagOf("DATA")) || !iff.enterForm(IffTagOf("LANG")) || !iff.enterForm(IffTagOf("WIN3")))
        return false;
    State& s = S();
    while (!iff.atEndOfBlock()) {
        if (iff.peekTag() == 0) {
            iff.reportProblem(who, "Very Strange Error. Maybe Premature EOF?", false);
            break;
        }
        const bool code = iff.isChunk(IffTagOf("CODE"));
        if (!code)
            iff.reportProblem(who, "Ignoring Unexpected FORM or CHUNK.", false);
        // Blocks other than CODE are entered and left as well, which is how they are skipped; the
        // exit below must match the kind entered.
        const bool form = iff.isForm(0);
        if (!(form ? iff.enterForm(0) : iff.enterChunk(iff.peekTag())))
            return false;
        if (code) {
            const size_t length = iff.charsLeft();
            if (length > kMaxCodeChunk) {
                iff.reportProblem(who, "Ignoring Unusually large CHUNK CODE.", false);
            } else {
                auto record = std::make_unique<LanguageCode>();
                if (!readCodeRecord(iff, iff.getCurrent(), length, *record))
                    return false;
                // In front, so of two records with the same code the later one wins.
                s.codes.insert(s.codes.begin(), std::move(record));
            }
        }
        if (form)
            iff.exitForm();
        else
            iff.exitChunk();
    }
    return true;
}

// Sets only the code; setLanguageDefaults has to follow to bring userRecord in step. A code that
// code3 refuses leaves the earlier choice as it was.
void LanguageManager::setUserLanguageCodeString(const char* code)
{
    State& s = S();
    const std::string c = LanguageSection::code3(code);
    if (c.empty()) {
        KSReport::warning("LanguageManager::setUserLanguageCodeString: ignoring '%s': not a three-letter code.\n",
                          code ? code : "");
        return;
    }
    std::memcpy(s.userCode, c.c_str(), 4);
    KSReport::trace("LanguageManager::setUserLanguageCodeString: userLanguageCodeString='%s'.\n", s.userCode);
}

void LanguageManager::setLanguageDefaults()
{
    State& s = S();
    if (!s.userCode[0]) {
        const char* fromSystem = codeFromEnvironment();
        setUserLanguageCodeString(fromSystem ? fromSystem : defaultCode());
    }
    s.userRecord = findRecord(s.userCode);
    if (!s.userRecord) {
        KSReport::warning("LanguageManager::setLanguageDefaults: Your O.S. is currently running in a language not "
                          "supported by the Translation Server. Text may not be translated for you.\n");
        // The code falls back together with the record, so later loads ask for the same language
        // that userRecord names.
        setUserLanguageCodeString(kDefaultCode);
        s.userRecord = findRecord(s.userCode);
    }
}

// Maps a locale name to a three-letter code by the first entry that fits. "de_AT.UTF-8" gives
// "dea"; "de_DE" fits no entry with a territory and ends at the plain "de", giving "deu". "C",
// "POSIX" and unlisted languages give null, and setLanguageDefaults then takes the default.
const char* LanguageManager::codeForLocale(const char* locale)
{
    if (!locale || !*locale)
        return nullptr;
    // language[_territory][.codeset][@modifier]
    std::string_view name(locale);
    name = name.substr(0, name.find_first_of(".@"));
    const size_t bar = name.find('_');
    const std::string_view language = name.substr(0, bar);
    const std::string_view territory = bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
    if (language.empty() || language == "C" || language == "POSIX")
        return nullptr;
    for (const LocaleCode& e : kLocaleCodes) {
        std::string_view key(e.locale);
        const size_t keyBar = key.find('_');
        if (keyBar == std::string_view::npos) {
            if (key == language)
                return e.code;
        } else if (key.substr(0, keyBar) == language && key.substr(keyBar + 1) == territory) {
            return e.code;
        }
    }
    return nullptr;
}

const char* LanguageManager::codeFromEnvironment()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // The first variable that is set and not empty decides, even when it maps to nothing: with
        // LC_ALL=C and LANG=de_DE the result is null and not "deu".
        if (value && *value)
            return codeForLocale(value);
    }
    return nullptr;
}

const LanguageCode* LanguageManager::getUserLanguageCode() { return S().userRecord; }

const char* LanguageManager::getUserLanguageCodeString() { return S().userCode; }

const char* LanguageManager::getLanguageName()
{
    State& s = S();
    if (s.userRecord)
        return s.userRecord->name.c_str();
    if (s.defaultRecord)
        return s.defaultRecord->name.c_str();
    KSReport::fatal("LanguageManager::getLanguageName: cannot get language name. would be returning NULL.\n");
}

// Null asks for the user's language, with 0 when none is set. A code not in the list gets the
// default language's number.
uint8_t LanguageManager::getLanguageNumber(const char* code)
{
    State& s = S();
    if (!code)
        return s.userRecord ? s.userRecord->number : 0;
    if (const LanguageCode* r = findRecord(code))
        return r->number;
    return s.defaultRecord ? s.defaultRecord->number : 101;
}

const char* LanguageManager::getDefaultFileExtension()
{
    if (!S().defaultRecord)
        KSReport::fatal("LanguageManager::getDefaultFileExtension: shouldn't really be here. perhaps "
                        "'defaultLanguageCode' was not set?\n");
    return S().defaultRecord->code;
}

const char* LanguageManager::defaultCode() { return S().defaultRecord ? S().defaultRecord->code : kDefaultCode; }

int LanguageManager::getLanguageCount() { return int(S().codes.size()); }

// Index 0 is the record added last, so an index is good only while the list doesn't change.
const LanguageCode* LanguageManager::getLanguage(int index)
{
    State& s = S();
    return index >= 0 && size_t(index) < s.codes.size() ? s.codes[size_t(index)].get() : nullptr;
}

int LanguageManager::getCachedSectionCount() { return int(S().cache.size()); }

// ---- Sections ----

void LanguageManager::preLoad()
{
    static const char* const kSections[] = {"intro",   "gt_0000", "gt_1010",  "gt_2000", "gt_2310", "gt_2400",
                                            "gt_5000", "gt_5400", "skilname", "chat",    "options"};
    // Loaded without a report, so a section that isn't there is only remembered as a miss.
    for (const char* name : kSections)
        loadSection(name, S().userCode, name, false, false, false);
}

// Looks in the cache alone and loads nothing. Tries the language asked for, then, unless exact,
// the user's and the default one, so the section returned may be in another language than asked.
LanguageSection* LanguageManager::findSection(const char* fileName, const char* language, const char* sectionName,
                                              bool exact)
{
    if (!fileName || !sectionName)
        return nullptr;
    const std::string code = LanguageSection::code3(language);
    if (LanguageSection* hit = searchCache(fileName, code.c_str(), sectionName))
        return hit;
    if (exact)
        return nullptr;
    if (LanguageSection* hit = searchCache(fileName, S().userCode, sectionName))
        return hit;
    return searchCache(fileName, defaultCode(), sectionName);
}

LanguageSection* LanguageManager::loadSection(const char* fileName, const LanguageCode* language,
                                              const char* sectionName, bool force, bool report, bool exact)
{
    return loadSection(fileName, language ? language->code : nullptr, sectionName, force, report, exact);
}

// Answers from the cache, else reads the file and caches the result; null when there is none. The
// cache owns the section, so the caller must not delete it, and the pointer ends with a forced
// reload or shutdown. Without exact, a cached copy in the user's or default language is taken
// before the file of the asked language is read.
LanguageSection* LanguageManager::loadSection(const char* fileName, const char* language, const char* sectionName,
                                              bool force, bool report, bool exact)
{
    State& s = S();
    if (!fileName || !sectionName) {
        KSReport::warning("LanguageManager::loadSection: no file or section name given.\n");
        return nullptr;
    }
    const std::string code = language ? LanguageSection::code3(language) : std::string(s.userCode);
    if (force) {
        // The copy is read again from its file; another language's copy left
        // in the cache must not stand in for it.
        KSReport::warning("LanguageManager::loadSection: forcing load of section '%s' from file '%s'\n", sectionName,
                          fileName);
        if (LanguageSection* old = findSection(fileName, code.c_str(), sectionName, false))
            s.cache.remove_if([old](const std::unique_ptr<LanguageSection>& p) { return p.get() == old; });
    } else if (LanguageSection* hit = findSection(fileName, code.c_str(), sectionName, exact)) {
        return hit;
    }
    const std::string key = MissingKey(fileName, code, sectionName);
    // With force or report a remembered miss is searched for again: force wants a fresh read, and
    // report must reach the message below.
    if (!force && !report && s.missing.count(key))
        return nullptr;
    // Forgotten in both containers; if the load fails again the key goes back in as the newest
    // miss.
    if (s.missing.erase(key))
        s.missingOrder.erase(std::find(s.missingOrder.begin(), s.missingOrder.end(), key));

    auto section = std::make_unique<LanguageSection>();
    if (section->load(fileName, code.c_str(), sectionName)) {
        // A file whose INFO names differ from the request is never found by
        // the request, so it would be loaded again on every call; keep one copy.
        if (LanguageSection* twin = searchCache(fileName, section->getLanguageCode(), section->getSectionName()))
            return twin;
        s.cache.push_front(std::move(section));
        return s.cache.front().get();
    }
    if (s.missing.insert(key).second) {
        s.missingOrder.push_back(key);
        if (s.missing.size() > bounds::kMissedSections) {
            s.missing.erase(s.missingOrder.front());
            s.missingOrder.pop_front();
            g_missedTally.Crossed(static_cast<long long>(bounds::kMissedSections));
        } else {
            g_missedTally.Held();
        }
    }
    if (report) {
        char why[1024];
        std::snprintf(why, sizeof why, "no section <%s> found for language <%s> in file <%s>.\n", sectionName,
                      s.userCode, fileName);
        KSReport::fatal("LanguageManager::loadSection: %s\n", why);
    }
    return nullptr;
}

// ---- Numbered texts ----

void GetClilocText(CUnicodeString& out, int32_t textId)
{
    // Numbers below 500000 are refused. 500000 to 999999 are entries of cliloc-1: 500123 is entry
    // 123. From 1000000 each thousand has its own name: 1042971 is entry 971 of cliloc42, and
    // 1005010 entry 10 of cliloc05.
    if (textId < 500000) {
        setError(out, "Error (TID): Line number less than zero : ", textId);
        return;
    }
    char name[32];
    int32_t number;
    if (textId < 1000000) {
        std::snprintf(name, sizeof name, "cliloc-1");
        number = textId - 500000;
    } else {
        std::snprintf(name, sizeof name, "cliloc%2.2d", (textId - 1000000) / 1000);
        number = (textId - 1000000) % 1000;
    }
    const char* user = LanguageManager::getUserLanguageCodeString();
    LanguageSection* section = LanguageManager::loadSection(name, user, name, false, false, false);
    const CUnicodeString* text = section ? section->getStr(number, true) : nullptr;
    if (!text && ::strcasecmp(user, "enu") != 0) {
        // exact is needed here: otherwise a cached copy in the user's language, which has just
        // failed to give the text, could be returned in place of the default one.
        section = LanguageManager::loadSection(name, LanguageManager::defaultCode(), name, false, false, true);
        text = section ? section->getStr(number, true) : nullptr;
    }
    // Each failure leaves an error text in out. The longest text passed on has 1023 characters.
    if (!text || !text->GetText())
        setError(out, "Error (TID): Null string : ", textId);
    else if (text->GetLength() >= 1024)
        setError(out, "Error (TID): String too Long : ", textId);
    else
        out.Assign(*text);
}

void FormatClilocText(CUnicodeString& text, const char16_t* arguments, int32_t textId)
{
    if (!arguments || !arguments[0] || !text.GetText())
        return;

    // Arguments 1, 2, ... end at the next tab; a tab at the very end adds none.
    std::vector<std::u16string_view> args;
    // The pieces are views into arguments, not copies. Two tabs in a row give an empty argument
    // between them, which keeps its number; pieces past kClilocMaxArguments are dropped.
    const std::u16string_view all(arguments, UnicodeStrLen(arguments));
    for (size_t start = 0; start < all.size() && args.size() < size_t(kClilocMaxArguments);) {
        size_t tab = all.find(u'\t', start);
        if (tab == std::u16string_view::npos)
            tab = all.size();
        args.push_back(all.substr(start, tab - start));
        start = tab + 1;
    }

    // src looks into text's own buffer, so text is assigned only when the loop is done or given
    // up.
    const std::u16string_view src(text.GetText(), std::min(size_t(text.GetLength()), kClilocMaxText));
    std::u16string out;
    auto put = [&](std::u16string_view piece) {
        // Each piece is cut to the room left, so out can't pass kClilocMaxResult and this can't
        // wrap.
        const size_t room = kClilocMaxResult - out.size();
        out.append(piece.substr(0, std::min(room, piece.size())));
    };
    // Replaces the whole text, dropping what was built so far. Token 7 of text 1042971 with fewer
    // arguments gives "Error (TID): Token Out of Range : 7 : 1042971".
    auto fail = [&](const char* message, int32_t number) {
        std::u16string error;
        appendAscii(error, message);
        appendInt(error, number);
        appendAscii(error, " : ");
        appendInt(error, textId);
        text.Assign(error.c_str());
    };

    for (size_t i = 0; i < src.size();) {
        const char16_t c = src[i];
        if (c != u'~') {
            put(src.substr(i, 1));
            ++i;
            continue;
        }
        size_t open = i + 1;
        // ~2~ stands for the second argument, ~#1042971~ for the text of that number.
        const bool numbered = open < src.size() && src[open] == u'#';
        if (numbered)
            ++open;
        // A token without a closing tilde runs to the end of the text.
        size_t close = src.find(u'~', open);
        const size_t end = close == std::u16string_view::npos ? src.size() : close;
        const size_t next = close == std::u16string_view::npos ? src.size() : close + 1;
        // The backslash was already copied as a plain character, so it stays in front of the
        // token.
        if (i > 0 && src[i - 1] == u'\\') {
            // An escaped token stays as it is, closing tilde included.
            put(src.substr(i, next - i));
            i = next;
            continue;
        }
        // The number as UnicodeAtoi reads it (saturating, so never overflowing).
        const std::u16string digits(src.substr(open, end - open));
        const int32_t n = UnicodeAtoi(digits.c_str());
        if (numbered) {
            if (n < 500000 || n > 1999999)
                return fail("Error (TID): Token Out of Range : ", n);
            CUnicodeString inserted;
            GetClilocText(inserted, n);
            if (!inserted.GetText())
                return fail("Error (TID): Null Token : ", n);
            // Inserted as it is: i moves past the token in src, so tokens within the inserted text
            // aren't filled, and two texts that name each other can't loop.
            put(std::u16string_view(inserted.GetText(), size_t(inserted.GetLength())));
        } else {
            if (n < 1 || size_t(n) > args.size())
                return fail("Error (TID): Token Out of Range : ", n);
            put(args[size_t(n - 1)]); // an empty argument inserts nothing
        }
        i = next;
    }
    text.Assign(out.c_str());
}
