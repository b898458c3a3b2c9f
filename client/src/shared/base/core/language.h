#pragma once
// The language manager: the list of known languages ("language\langcode.iff"),
// the user's language, the cache of loaded language sections, and the
// numbered texts (text ids of 500000 and above) with their argument tokens.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

class CUnicodeString;
class LanguageSection;

struct LanguageCode {
    char code[4] = {0, 0, 0, 0}; // three letters and a 0; the section files' extension
    uint8_t number = 0;          // a number of 63 ("?") is stored as 0
    std::string name;            // "English"
    std::string country;         // "United States"
};

// A language code put in a field of three letters and a 0: its first three
// characters (fewer when it is shorter, none for null), the rest of the field 0.
void CopyLanguageCode(char (&field)[4], const char* code);

class LanguageManager {
public:
    static constexpr size_t kMaxCodeChunk = 1024;

    static void startup();
    static void shutdown();
    static bool isStarted();

    // Reads "language\langcode.iff", else "langcode.iff"; false when neither
    // gives bytes or the file is refused.
    static bool loadLanguageCodes();
    // The records of a code file held in memory, pushed at the head of the list.
    static bool readLanguageCodes(const void* image, size_t size, const char* fileName);
    // Decides the user's language: the environment when no code is set yet,
    // then the record of that code; a code without a record becomes "enu".
    static void setLanguageDefaults();
    static void setUserLanguageCodeString(const char* code);
    static void preLoad();

    // The cached section, or the one loaded now. The language is a record or
    // a text beginning with the three-letter code; null means the user's.
    // force replaces a cached copy; report makes a missing section fatal;
    // exact searches the cache for this language only (else also for the
    // user's and the default language).
    static LanguageSection* loadSection(const char* fileName, const LanguageCode* language, const char* sectionName,
                                        bool force = false, bool report = false, bool exact = false);
    static LanguageSection* loadSection(const char* fileName, const char* language, const char* sectionName,
                                        bool force = false, bool report = false, bool exact = false);
    static LanguageSection* findSection(const char* fileName, const char* language, const char* sectionName,
                                        bool exact);

    static const LanguageCode* getUserLanguageCode();
    static const char* getUserLanguageCodeString(); // "" before a language is decided
    static const char* getLanguageName();
    static uint8_t getLanguageNumber(const char* code);
    static const char* getDefaultFileExtension();
    // The default record's code, or "enu" without one; never reports.
    static const char* defaultCode();
    // The records, newest first (the default record last).
    static int getLanguageCount();
    static const LanguageCode* getLanguage(int index);
    static int getCachedSectionCount();

    // The three-letter code of a locale name such as "de_AT.UTF-8"; null for
    // "C", "POSIX", an empty name or a language without a code.
    static const char* codeForLocale(const char* locale);
    // The code of the first set one of LC_ALL, LC_MESSAGES and LANG, or null.
    static const char* codeFromEnvironment();
};

// The numbered text of a text id in the user's language (falling back to the
// default language), or an error text ending in the id.
void GetClilocText(CUnicodeString& out, int32_t textId);

// Arguments are the argument text cut at tabs; at most this many count.
constexpr int kClilocMaxArguments = 64;
// Characters of the text that are scanned; the rest is cut.
constexpr size_t kClilocMaxText = 511;
// Characters the filled-in text may hold; further output is dropped.
constexpr size_t kClilocMaxResult = 2047;

// Fills the tokens of a numbered text: "~n~" inserts argument n, "~#id~" the
// numbered text id, "\~" keeps a literal tilde. An empty or null argument
// text leaves the text as it is; a bad token turns it into an error text.
void FormatClilocText(CUnicodeString& text, const char16_t* arguments, int32_t textId);
