/*
 * Checks how the user's language is chosen, how text sections are loaded and cached, and how
 * numbered texts are found and their tokens filled. The fixture gives a test its own install
 * directory, clears the locale variables and keeps section faults from ending the process. Most
 * tests write files with the shared writers, start LanguageManager, ask for sections or numbered
 * texts, and compare the answers and the captured reports. Files meant for the language list or
 * the startup sections must exist before the start. The manager's state is shared by the process,
 * so TearDown shuts it down.
 */
#include "core/language.h"

#include "core/bounds.h"

#include "install_fixture.h"

#include "LanguageSection/LanguageSection.h"
#include "core/translate.h"
#include "unicode/unistring.h"
#include "support/cliloc_writer.h"
#include "support/langcode_writer.h"
#include "support/section_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using kstest::LangCodeWriter;
using kstest::SectionWriter;
using Level = KSReport::Level;

// A string without a buffer becomes "<null>", since a std::u16string must not be built from a null
// pointer; the comparison then fails with something readable.
std::u16string text(const CUnicodeString& s) { return s.GetText() ? std::u16string(s.GetText()) : u"<null>"; }

// Widens the digits one by one, which is enough because ASCII digits have the same values in
// UTF-16.
std::u16string Number(int n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Saves and restores the locale variables around the install fixture, so that the language of the
// machine running the tests has no say in the results.
class LanguageTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        // A section that fails to load must be reported and not end the test process. The tests
        // that want the fatal behaviour run it in a child process.
        LanguageSection::setFatalReports(false);
        for (const char* var : kVars) {
            const char* v = std::getenv(var);
            // The value is copied before the variable is unset, and a variable that was not set is
            // kept as nullopt, so TearDown can tell it from an empty one.
            saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(var);
        }
    }
    void TearDown() override
    {
        // Goes before InstallTest::TearDown, which shuts down the file manager and takes away the
        // install values the language code works with.
        LanguageManager::shutdown();
        LanguageSection::setFatalReports(true);
        for (size_t i = 0; i < std::size(kVars); ++i) {
            if (saved[i])
                ::setenv(kVars[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(kVars[i]);
        }
        InstallTest::TearDown();
    }

    // The name is relative to "hd". The default puts the list in the language folder; a plain
    // "langcode.iff" puts it in the install root.
    void writeLangCodes(const LangCodeWriter& w, const std::string& name = "language/langcode.iff")
    {
        tmp.write("hd/" + name, w.bytes());
    }
    void writeSection(const std::string& name, const SectionWriter& w) { tmp.write("hd/" + name, w.bytes()); }
    // One call may write several files, since the ids decide which file a text belongs to. With
    // keyed false a text is found by its position in the file and not by a stored id.
    void writeCliloc(const std::map<int32_t, std::u16string>& texts, const std::string& code, bool keyed = true)
    {
        for (auto& [name, bytes] : kstest::ClilocFiles(texts, code, keyed))
            tmp.write("hd/language/" + name, bytes);
    }
    // LANG decides here because SetUp removed the two variables that come before it. A start while
    // the manager is running does nothing, so a test that changes language has to call shutdown
    // first.
    void startWithLanguage(const char* locale)
    {
        ::setenv("LANG", locale, 1);
        LanguageManager::startup();
    }

    // saved runs parallel to this list: saved[i] is the old value of kVars[i].
    static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

LangCodeWriter germanAndFrench()
{
    // 63 is the character code of '?', which the reader stores as 0; 7 is an ordinary number that
    // is kept.
    LangCodeWriter w;
    w.add("deu", 7, "German", "Germany").add("fra", 63, "French", "France");
    return w;
}

TEST_F(LanguageTest, StartupReadsTheLanguageListNewestFirst)
{
    LangCodeWriter w = germanAndFrench();
    // Mixes good records with ones to be passed over. An oversized chunk, an unknown chunk and an
    // unknown form must not stop the reading, as "ita" after them is still found; the zero tag
    // does stop it.
    w.chunk("CODE", std::vector<uint8_t>(1025, 'x')) // too large: skipped
        .chunk("JUNK", {1, 2, 3})
        .form("WHAT")
        .add("ita", 16, "Italian", "Italy")
        .zeroTag()
        .add("esp", 10, "Spanish", "Spain"); // after the zero tag: never read
    writeLangCodes(w);
    startWithLanguage("de_DE.UTF-8");

    // Three records are accepted, deu, fra and ita, and the built-in English entry makes four. New
    // records go to the front, so the file's order is reversed and the default stays last.
    ASSERT_EQ(LanguageManager::getLanguageCount(), 4);
    EXPECT_STREQ(LanguageManager::getLanguage(0)->code, "ita");
    EXPECT_STREQ(LanguageManager::getLanguage(1)->code, "fra");
    EXPECT_STREQ(LanguageManager::getLanguage(2)->code, "deu");
    const LanguageCode* def = LanguageManager::getLanguage(3);
    EXPECT_STREQ(def->code, "enu");
    EXPECT_EQ(def->number, 101);
    EXPECT_EQ(def->name, "English");
    EXPECT_EQ(def->country, "United States");
    EXPECT_EQ(LanguageManager::getLanguage(4), nullptr);
    EXPECT_TRUE(reports.contains(Level::Warning, "Ignoring Unusually large CHUNK CODE."));
    EXPECT_TRUE(reports.contains(Level::Warning, "Ignoring Unexpected FORM or CHUNK."));
    EXPECT_TRUE(reports.contains(Level::Warning, "Very Strange Error. Maybe Premature EOF?"));

    EXPECT_STREQ(LanguageManager::getUserLanguageCodeString(), "deu");
    ASSERT_NE(LanguageManager::getUserLanguageCode(), nullptr);
    EXPECT_STREQ(LanguageManager::getUserLanguageCode()->code, "deu");
    EXPECT_STREQ(LanguageManager::getLanguageName(), "German");
    EXPECT_STREQ(LanguageTranslationServer::getUserLanguageCode(), "deu");
    EXPECT_TRUE(LanguageTranslationServer::isInstalled());

    // Codes match without regard to case. A code that is not in the list gets the default
    // language's 101, and null stands for the user's language, German here.
    EXPECT_EQ(LanguageManager::getLanguageNumber("DEU"), 7);
    EXPECT_EQ(LanguageManager::getLanguageNumber("fra"), 0); // "?" is stored as 0
    EXPECT_EQ(LanguageManager::getLanguageNumber("xyz"), 101);
    EXPECT_EQ(LanguageManager::getLanguageNumber(nullptr), 7);
    EXPECT_STREQ(LanguageManager::getDefaultFileExtension(), "enu");

    LanguageManager::startup(); // a second start does nothing
    EXPECT_EQ(LanguageManager::getLanguageCount(), 4);
    LanguageManager::shutdown();
    EXPECT_FALSE(LanguageTranslationServer::isInstalled());
    EXPECT_EQ(LanguageManager::getLanguageCount(), 0);
}

TEST_F(LanguageTest, LanguageListFallsBackToTheInstallRootAndMayBeMissing)
{
    writeLangCodes(germanAndFrench(), "langcode.iff");
    LanguageManager::startup();
    EXPECT_EQ(LanguageManager::getLanguageCount(), 3);
    LanguageManager::shutdown();

    std::filesystem::remove(tmp.path() / "hd/langcode.iff");
    // Both managers are down before the second start, so it has to look for the list again and
    // finds none.
    FileManager::shutdown();
    reports.clear();
    LanguageManager::startup();
    EXPECT_TRUE(
        reports.saw(Level::Warning, "LanguageManager::loadLanguageCodes: file 'langcode.iff'. no bytes read.\n"));
    EXPECT_EQ(LanguageManager::getLanguageCount(), 1);
    EXPECT_STREQ(LanguageManager::getUserLanguageCodeString(), "enu");
    EXPECT_STREQ(LanguageManager::getLanguageName(), "English");
}

TEST_F(LanguageTest, FaultyLanguageCodeChunksAreRefused)
{
    LangCodeWriter w;
    // The chunk has the four bytes of the code field and then two bytes, too few for the number.
    // One bad chunk makes the whole load return false, although the German record before it is
    // good.
    w.add("deu", 7, "German", "Germany").chunk("CODE", {'p', 't', 'b', 0, 1, 0}); // ends inside the number
    writeLangCodes(w);
    EXPECT_FALSE(LanguageManager::loadLanguageCodes());
    EXPECT_TRUE(reports.contains(Level::Error, "CHUNK CODE ends before its language number."));
    auto unterminated = LangCodeWriter::codeData("ptb", 1, "Portuguese", "Brazil");
    // Drops the zero that ends "Brazil", so the reader would run past the chunk if it looked for
    // the terminator without a bound.
    unterminated.pop_back();
    auto bytes = LangCodeWriter().chunk("CODE", unterminated).bytes();
    EXPECT_FALSE(LanguageManager::readLanguageCodes(bytes.data(), bytes.size(), "mem"));
    EXPECT_TRUE(reports.contains(Level::Error, "Text in CHUNK CODE is not terminated."));
    // A short last text is read whole, even within 4 bytes of the chunk's end.
    bytes = LangCodeWriter().add("kor", 18, "Korean", "").bytes();
    EXPECT_TRUE(LanguageManager::readLanguageCodes(bytes.data(), bytes.size(), "mem"));
    // The newest record stands at index 0, so Korean is found there whatever the reads before it
    // left in the list.
    EXPECT_EQ(LanguageManager::getLanguage(0)->name, "Korean");
    EXPECT_EQ(LanguageManager::getLanguage(0)->country, "");
}

TEST(LanguageLocale, LocaleNamesMapToLanguageCodes)
{
    // Encoding and modifier, the parts after '.' and '@', do not count. The region picks a variant
    // where there is one, as in de_AT to dea, and otherwise the plain language is used, as in
    // en_IN to enu. "C", "POSIX", an unknown language and a missing one give null.
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {
        {"en_US.UTF-8", "enu"}, {"en_GB", "eng"},       {"en", "enu"},       {"en_IN", "enu"},
        {"de_DE.UTF-8", "deu"}, {"de_AT.UTF-8", "dea"}, {"fr_CA", "frc"},    {"pt_BR", "ptb"},
        {"pt_PT", "ptg"},       {"zh_TW.Big5", "cht"},  {"zh_CN", "chs"},    {"ja_JP.eucJP", "jpn"},
        {"ko_KR", "kor"},       {"sv_SE@euro", "sve"},  {"C", nullptr},      {"C.UTF-8", nullptr},
        {"POSIX", nullptr},     {"", nullptr},          {"xx_YY", nullptr},  {"_US", nullptr},
    };
    for (auto& c : cases) {
        const char* got = LanguageManager::codeForLocale(c.locale);
        if (c.code)
            EXPECT_STREQ(got, c.code) << c.locale;
        else
            EXPECT_EQ(got, nullptr) << c.locale;
    }
    EXPECT_EQ(LanguageManager::codeForLocale(nullptr), nullptr);
}

TEST(LanguageCodeField, TheFirstThreeLettersAndZerosFillTheField)
{
    const struct {
        const char* code;
        const char* want;
    } cases[] = {
        {"enu", "enu"}, {"de", "de"}, {"", ""}, {"enu-US", "enu"}, {nullptr, ""},
    };
    for (auto& c : cases) {
        // Starts full of 'x' and is compared over all four bytes, so a byte left unwritten shows:
        // "de" has to become d, e, 0, 0. A null code counts as an empty one.
        char field[4] = {'x', 'x', 'x', 'x'};
        CopyLanguageCode(field, c.code);
        EXPECT_EQ(std::string(field, sizeof field), std::string(c.want) + std::string(4 - std::strlen(c.want), '\0'))
            << (c.code ? c.code : "(null)");
    }
}

// The variables are set from the weakest to the strongest, so each new one has to win over those
// already there.
TEST_F(LanguageTest, EnvironmentOrderIsAllThenMessagesThenLang)
{
    ::setenv("LANG", "fr_FR", 1);
    EXPECT_STREQ(LanguageManager::codeFromEnvironment(), "fra");
    ::setenv("LC_MESSAGES", "de_DE", 1);
    EXPECT_STREQ(LanguageManager::codeFromEnvironment(), "deu");
    ::setenv("LC_ALL", "ja_JP", 1);
    EXPECT_STREQ(LanguageManager::codeFromEnvironment(), "jpn");
    ::setenv("LC_ALL", "", 1); // empty counts as unset
    EXPECT_STREQ(LanguageManager::codeFromEnvironment(), "deu");
}

TEST_F(LanguageTest, UnsupportedLanguagesBecomeTheDefault)
{
    const char* const warning = "LanguageManager::setLanguageDefaults: Your O.S. is currently running in a language "
                                "not supported by the Translation Server. Text may not be translated for you.\n";
    // Italian maps to a code the list lacks, and this is what brings the warning. "xx_YY" and "C"
    // map to no code at all and become the default silently.
    const struct {
        const char* locale;
        bool warned;
    } cases[] = {{"it_IT", true}, {"xx_YY", false}, {"C", false}, {"de_DE", false}};
    writeLangCodes(germanAndFrench());
    for (auto& c : cases) {
        reports.clear();
        startWithLanguage(c.locale);
        const bool german = std::string(c.locale) == "de_DE";
        EXPECT_STREQ(LanguageManager::getUserLanguageCodeString(), german ? "deu" : "enu") << c.locale;
        EXPECT_STREQ(LanguageManager::getUserLanguageCode()->code, german ? "deu" : "enu") << c.locale;
        EXPECT_EQ(reports.saw(Level::Warning, warning), c.warned) << c.locale;
        LanguageManager::shutdown();
    }
}

TEST_F(LanguageTest, ConfiguredLanguageOverridesTheEnvironment)
{
    writeLangCodes(germanAndFrench());
    // The value is cut to three letters with its case kept, so "FRAnce" gives "FRA", which still
    // finds the French record. A well-formed code without a record leads to the default and not
    // back to the environment's German; a value that is no code is ignored and the environment
    // decides.
    const struct {
        const char* line;
        const char* code;
    } cases[] = {
        {"UserLanguageCodeString=FRAnce\n", "FRA"},
        {"UserLanguageCodeString fra\nUserLanguageCodeString=deu\n", "deu"}, // the last line wins
        {"UserLanguageCodeString=ita\n", "enu"},                             // no record
        {"UserLanguageCodeString=../\n", "deu"},                             // not a code: ignored
        {"Sound=on\n", "deu"},
    };
    for (auto& c : cases) {
        writeHd("ks.cfg", c.line);
        startWithLanguage("de_DE");
        EXPECT_STREQ(LanguageManager::getUserLanguageCodeString(), c.code) << c.line;
        LanguageManager::shutdown();
        // With both managers down, the next round starts from the ks.cfg it has just written.
        FileManager::shutdown();
    }
}

TEST_F(LanguageTest, PreLoadCachesTheStartupSections)
{
    writeSection("language/options.enu", SectionWriter("enu", "options").text({u"Options"}));
    writeSection("intro.enu", SectionWriter("enu", "intro").text({u"Welcome"}).times({{0, 10}}));
    LanguageManager::startup();
    // Just these two startup sections have files, one in the language folder and one in the root,
    // and both places are searched.
    EXPECT_EQ(LanguageManager::getCachedSectionCount(), 2);
    LanguageSection* intro = LanguageManager::findSection("intro", "enu", "intro", true);
    ASSERT_NE(intro, nullptr);
    // Starts at -1, which is no valid index, so the 0 expected below must have been set by the
    // call. Frame 5 falls in the first entry's time.
    int32_t index = -1;
    ASSERT_NE(intro->getStrForFrame(5, index), nullptr);
    EXPECT_EQ(index, 0);
}

TEST_F(LanguageTest, SectionsAreCachedReplacedOnForceAndMatchedWithoutExactness)
{
    writeLangCodes(germanAndFrench());
    writeSection("language/chat.enu", SectionWriter("enu", "chat").text({u"Chat"}));
    startWithLanguage("de_DE");
    // Pre-loaded from the default file: the user has no German chat file.
    LanguageSection* chat = LanguageManager::loadSection("chat", LanguageManager::getUserLanguageCode(), "chat");
    ASSERT_NE(chat, nullptr);
    EXPECT_STREQ(chat->getLanguageCode(), "enu");
    const int cached = LanguageManager::getCachedSectionCount();
    // Without the exact flag a cached section of another language satisfies the request, so the
    // English copy answers for "deu". An exact search does not accept it.
    EXPECT_EQ(LanguageManager::loadSection("CHAT", "deu", "Chat"), chat); // names match without case
    EXPECT_EQ(LanguageManager::findSection("chat", "deu", "chat", true), nullptr);

    // A German file appears: exact requests load it, inexact ones keep the cached copy.
    writeSection("language/chat.deu", SectionWriter("deu", "chat").text({u"Plaudern"}));
    EXPECT_EQ(LanguageManager::loadSection("chat", "deu", "chat"), chat);
    // The last three arguments are force, report and exact. The exact request passes over the
    // English copy, loads the German file and caches it beside the English one, hence one section
    // more.
    LanguageSection* german = LanguageManager::loadSection("chat", "deu", "chat", false, false, true);
    ASSERT_NE(german, nullptr);
    EXPECT_NE(german, chat);
    EXPECT_EQ(LanguageManager::getCachedSectionCount(), cached + 1);

    writeSection("language/chat.deu", SectionWriter("deu", "chat").text({u"Neu"}));
    // Force reads the file again even though a German copy is cached and puts the new one in its
    // place, so the count stays the same. The old pointer in german is not used after this.
    LanguageSection* forced = LanguageManager::loadSection("chat", "deu", "chat", true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(std::u16string(forced->getStr(0)->GetText()), u"Neu");
    EXPECT_EQ(LanguageManager::getCachedSectionCount(), cached + 1);
    EXPECT_TRUE(reports.saw(Level::Warning,
                            "LanguageManager::loadSection: forcing load of section 'chat' from file 'chat'\n"));

    EXPECT_EQ(LanguageManager::loadSection("none", "deu", "none"), nullptr);
    EXPECT_EQ(LanguageManager::loadSection(nullptr, "deu", "none"), nullptr);
}

TEST_F(LanguageTest, LoadingPrefersTheRequestedThenTheUserThenTheDefaultCode)
{
    writeLangCodes(germanAndFrench());
    writeSection("tooltips.enu", SectionWriter("enu", "tooltips").text({u"default"}));
    writeSection("language/tooltips.deu", SectionWriter("deu", "tooltips").text({u"user"}));
    writeSection("tooltips.fra", SectionWriter("fra", "tooltips").text({u"root"}));
    writeSection("language/tooltips.fra", SectionWriter("fra", "tooltips").text({u"folder"}));
    startWithLanguage("de_DE");
    // Loads straight into a section object, so the manager's cache cannot answer and the search
    // order for files shows.
    LanguageSection s;
    ASSERT_TRUE(s.load("tooltips", "fra", "tooltips"));
    // Both places hold a French file, and the one in the install root wins over the one in the
    // language folder.
    EXPECT_EQ(std::u16string(s.getStr(0)->GetText()), u"root");
    // There is no Italian file, so the user's German one is taken; once that is removed, the
    // English default is.
    ASSERT_TRUE(s.load("tooltips", "ita", "tooltips"));
    EXPECT_EQ(std::u16string(s.getStr(0)->GetText()), u"user");
    std::filesystem::remove(tmp.path() / "hd/language/tooltips.deu");
    FileManager::shutdown();
    ASSERT_TRUE(s.load("tooltips", "ita", "tooltips"));
    EXPECT_EQ(std::u16string(s.getStr(0)->GetText()), u"default");
}

TEST_F(LanguageTest, AFileWithOtherInfoNamesIsCachedOnce)
{
    // The file is called "professn" but names itself "professions" inside. If the cache went by
    // the inner name alone, each request would miss it and add another copy.
    writeSection("professn.enu", SectionWriter("enu", "professions").text({u"Warrior"}));
    LanguageManager::startup();
    LanguageSection* first = LanguageManager::loadSection("professn", "enu", "professn");
    ASSERT_NE(first, nullptr);
    const int cached = LanguageManager::getCachedSectionCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LanguageManager::loadSection("professn", "enu", "professn"), first);
    EXPECT_EQ(LanguageManager::getCachedSectionCount(), cached);
}

TEST_F(LanguageTest, MissingSectionWithReportIsFatal)
{
    LanguageManager::startup();
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the
    // tests. The last text is matched against what the child writes to stderr.
    EXPECT_EXIT(LanguageManager::loadSection("citytext", "enu", "citytext", false, true, false),
                ::testing::ExitedWithCode(1),
                "LanguageManager::loadSection: no section <citytext> found for language <enu> in file <citytext>.");
}

TEST_F(LanguageTest, TextIdsSelectTheirFileAndString)
{
    writeCliloc({{500000, u"first"}, {999999, u"last"}, {1000000, u"zero"}, {1000999, u"nine"}}, "enu");
    // The id 1005123 belongs to the block that starts at 1005000, so the text has position 123.
    // Position 122 exists and is empty, while 124 lies past the end and counts as missing.
    writeCliloc({{1005123, u"five"}}, "enu", false); // by position
    // Stands on the limit: 1024 letters are refused as too long, and the same text with one letter
    // less is returned whole.
    std::u16string tooLong(1024, u'x');
    writeCliloc({{1010000, tooLong}, {1010001, tooLong.substr(1)}}, "enu");
    LanguageManager::startup();
    // Ids below 500000 are refused before a file is looked for. From there to 999999 the texts
    // share one file, and from 1000000 on each thousand has its own. The largest int32_t must come
    // out as a missing text, without overflow.
    const struct {
        int32_t id;
        std::u16string expected;
    } cases[] = {
        {499999, u"Error (TID): Line number less than zero : 499999"},
        {-1, u"Error (TID): Line number less than zero : -1"},
        {500000, u"first"},
        {999999, u"last"},
        {500001, u"Error (TID): Null string : 500001"},
        {1000000, u"zero"},
        {1000999, u"nine"},
        {1005123, u"five"},
        {1005122, u""}, // a gap of a file without keys is an empty string
        {1005124, u"Error (TID): Null string : 1005124"},
        {1999999, u"Error (TID): Null string : 1999999"},
        {1010000, u"Error (TID): String too Long : 1010000"},
        {1010001, tooLong.substr(1)},
        {2147483647, u"Error (TID): Null string : 2147483647"},
    };
    for (auto& c : cases) {
        CUnicodeString out;
        GetClilocText(out, c.id);
        EXPECT_EQ(text(out), c.expected) << c.id;
    }
}

// The program reads numbered texts with every load fault fatal: a keyed
// file as the shared writer makes it is read to its end, with no fault.
TEST_F(LanguageTest, KeyedTextFilesLoadWithFaultsFatalAsInTheProgram)
{
    writeCliloc({{500000, u"first"}, {500007, u"eighth"}, {1042971, u"~1_NOTHING~"}}, "enu");
    // Runs in the child process of EXPECT_EXIT, so turning fatal reports on does not reach the
    // other tests. Exit code 2 marks a wrong text and so differs from the 1 with which a fatal
    // section report ends the process.
    const auto readAll = [] {
        LanguageSection::setFatalReports(true);
        LanguageManager::startup();
        CUnicodeString a, b, c;
        GetClilocText(a, 500007);
        GetClilocText(b, 1042971);
        GetClilocText(c, 500001);
        const bool ok = text(a) == u"eighth" && text(b) == u"~1_NOTHING~" &&
                        text(c) == u"Error (TID): Null string : 500001";
        std::exit(ok ? 0 : 2);
    };
    EXPECT_EXIT(readAll(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LanguageTest, MissingTextsComeFromTheDefaultLanguage)
{
    writeLangCodes(germanAndFrench());
    writeCliloc({{500000, u"Hallo"}}, "deu");
    writeCliloc({{500000, u"Hello"}, {500001, u"World"}}, "enu");
    startWithLanguage("de_DE");
    CUnicodeString out;
    GetClilocText(out, 500000);
    EXPECT_EQ(text(out), u"Hallo");
    // The German file exists but lacks this id, so the lookup goes on to the English one. 500002
    // is in neither and gives the error text.
    GetClilocText(out, 500001);
    EXPECT_EQ(text(out), u"World");
    GetClilocText(out, 500002);
    EXPECT_EQ(text(out), u"Error (TID): Null string : 500002");
    // The fallback is cached under its own code, next to the German section of the same name, and
    // does not replace it.
    LanguageSection* fallback = LanguageManager::findSection("cliloc-1", "enu", "cliloc-1", true);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->getLanguageCode(), "enu");
    EXPECT_NE(LanguageManager::findSection("cliloc-1", "deu", "cliloc-1", true), fallback);
}

TEST_F(LanguageTest, TokensAreFilledFromTheArguments)
{
    writeCliloc({{500000, u"numbered"}}, "enu");
    LanguageManager::startup();
    const int32_t id = 500123;
    std::u16string many;
    // Builds 70 arguments, v1 to v9, v0, v1 and so on, each ended by a tab. Number 64 is "v4"
    // since 64 % 10 = 4, and it is the last that can be used: 65 is out of range although it was
    // supplied.
    for (int i = 1; i <= 70; ++i)
        many += u"v" + std::u16string(1, char16_t(u'0' + i % 10)) + u"\t";
    // A token's number ends at the first character that is not a digit, so "~1_NAME~" is token 1,
    // and "~~" counts as 0. A number too large is held at 2147483647. "~#id~" inserts a numbered
    // text. An empty argument between tabs counts, but a tab at the end starts no further one. A
    // backslash keeps its token unfilled and stays in the text. Null or empty arguments leave the
    // text as it was.
    const struct {
        const char16_t* text;
        const char16_t* args;
        std::u16string expected;
    } cases[] = {
        {u"~1~ and ~2~", u"a\tb", u"a and b"},
        {u"~1_NAME~ has ~2_AMOUNT~ gold", u"a\tb", u"a has b gold"},
        {u"~3~", u"a\tb", u"Error (TID): Token Out of Range : 3 : 500123"},
        {u"~0~", u"a\tb", u"Error (TID): Token Out of Range : 0 : 500123"},
        {u"~~", u"a\tb", u"Error (TID): Token Out of Range : 0 : 500123"},
        {u"~-1~", u"a\tb", u"Error (TID): Token Out of Range : -1 : 500123"},
        {u"~99999999999999~", u"a\tb", u"Error (TID): Token Out of Range : 2147483647 : 500123"},
        {u"\\~1~ is ~1~", u"a\tb", u"\\~1~ is a"},
        {u"[~#500000~]", u"a\tb", u"[numbered]"},
        {u"~#500001~", u"a\tb", u"Error (TID): Null string : 500001"},
        {u"~#2000000~", u"a\tb", u"Error (TID): Token Out of Range : 2000000 : 500123"},
        {u"~#499999~", u"a\tb", u"Error (TID): Token Out of Range : 499999 : 500123"},
        {u"[~2~]~3~", u"a\t\tc", u"[]c"},
        {u"~1~", u"\tb", u""},
        {u"~2~", u"a\t", u"Error (TID): Token Out of Range : 2 : 500123"},
        {u"x~1", u"a", u"xa"},
        {u"~1~", u"", u"~1~"},
        {u"~1~", nullptr, u"~1~"},
        {u"~64~", many.c_str(), u"v4"},
        {u"~65~", many.c_str(), u"Error (TID): Token Out of Range : 65 : 500123"},
    };
    for (auto& c : cases) {
        CUnicodeString s(c.text);
        // The string is both input and result, so each case builds a fresh one.
        FormatClilocText(s, c.args, id);
        EXPECT_EQ(text(s), c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST_F(LanguageTest, TokenTextAndResultAreBounded)
{
    // The text is cut to kClilocMaxText although it has no token to fill.
    CUnicodeString longText(std::u16string(600, u'x').c_str());
    FormatClilocText(longText, u"a", 500000);
    EXPECT_EQ(longText.GetLength(), int32_t(kClilocMaxText));

    const std::u16string big(1500, u'y');
    // Three tokens ask for 1500 letters each, 4500 together, which is more than the result may
    // hold; the end is cut and the beginning kept.
    CUnicodeString twice(u"~1~~1~~1~");
    FormatClilocText(twice, big.c_str(), 500000);
    EXPECT_EQ(twice.GetLength(), int32_t(kClilocMaxResult));
    EXPECT_EQ(twice.GetText()[0], u'y');
}

} // namespace

namespace {

// A section the install does not have is looked for once a run: the next
// requests find it missing at once, without a search or a report; a forced
// load looks again.
TEST_F(LanguageTest, AMissingSectionIsLookedForOncePerRun)
{
    writeLangCodes(germanAndFrench());
    startWithLanguage("en_US");
    reports.clear();
    EXPECT_EQ(LanguageManager::loadSection("gt_5400", "enu", "gt_5400"), nullptr);
    // Counts the warnings and traces of the first, real search. The repeated requests must leave
    // the sum unchanged, which shows that they did not search or report again.
    const size_t first = reports.texts(Level::Warning).size() + reports.texts(Level::Trace).size();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LanguageManager::loadSection("gt_5400", "enu", "gt_5400"), nullptr);
    EXPECT_EQ(reports.texts(Level::Warning).size() + reports.texts(Level::Trace).size(), first);

    writeSection("language/gt_5400.enu", SectionWriter("enu", "gt_5400").text({u"Tip"}));
    // The file exists now, but the remembered miss still answers until a forced load looks at the
    // disk.
    EXPECT_EQ(LanguageManager::loadSection("gt_5400", "enu", "gt_5400"), nullptr);
    EXPECT_NE(LanguageManager::loadSection("gt_5400", "enu", "gt_5400", true), nullptr);
}

// A server naming numbered texts of ever new blocks: each block is looked
// for once; past the bound the oldest remembered miss goes and one line says
// so, blocks the install has still load and the texts known still show.
TEST_F(LanguageTest, NumberedTextsOfEverNewBlocksForgetTheOldestMissAtTheBound)
{
    // 300 blocks more than the bound of 1024, 1324 in all, so the first ones are sure to be
    // forgotten. The block of real comes right after the last missing one, at 1000000 + 1000 *
    // 1325 = 2325000.
    const int blocks = static_cast<int>(bounds::kMissedSections) + 300;
    const int32_t real = 1000000 + 1000 * (blocks + 1);
    writeCliloc({{1000001, u"known"}, {real, u"real"}}, "enu");
    startWithLanguage("en_US");
    CUnicodeString out;
    GetClilocText(out, 1000001);
    EXPECT_EQ(text(out), u"known");
    // Ends any run that startup may have begun at a bound, and the reports are cleared after it,
    // so the counts below belong to this test alone.
    EndBoundRuns();
    reports.clear();
    const char* const searchLine = "LanguageSection::load: cannot load from file";
    for (int block = 1; block <= blocks; ++block) {
        GetClilocText(out, 1000000 + 1000 * block);
        EXPECT_EQ(text(out), u"Error (TID): Null string : " + Number(1000000 + 1000 * block)) << block;
    }
    // One search line for each block: forgetting old misses must not cause a second search while
    // the ids keep rising.
    EXPECT_EQ(reports.count(Level::Warning, searchLine), blocks);
    EXPECT_EQ(reports.count(Level::Warning, "more than 1024 missing sections; the oldest ones go"), 1);
    // Remembering misses at the bound must not keep a section that does exist from being loaded.
    GetClilocText(out, real);
    EXPECT_EQ(text(out), u"real");
    GetClilocText(out, 1000001);
    EXPECT_EQ(text(out), u"known");

    // The newest miss is still remembered, the oldest is looked for again.
    GetClilocText(out, 1000000 + 1000 * blocks);
    EXPECT_EQ(reports.count(Level::Warning, searchLine), blocks);
    // Block 1 was the first miss of the loop and has been dropped, so asking for it searches the
    // disk once more and adds one line.
    GetClilocText(out, 1000000 + 1000);
    EXPECT_EQ(reports.count(Level::Warning, searchLine), blocks + 1);
    // Ending the run writes the closing line, which sums up the sections dropped since the bound
    // was reached.
    EndBoundRuns();
    EXPECT_EQ(reports.count(Level::Warning, "missing sections went for newer ones at the bound of 1024"), 1);
}

} // namespace
