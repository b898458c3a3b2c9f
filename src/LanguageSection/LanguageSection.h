#pragma once
// One section of localised texts read from a language file: a numbered list
// of strings with optional colours, fonts, positions, frame ranges and a key
// table mapping text numbers to strings.
//
// A section file is FORM DATA holding FORM LANG: first CHUNK INFO (language
// code, character size, a value, section name, a value, string count), then,
// each at most once and in any order, TEXT, COLR, FONT, POSN, TIME and TKEY.
// Integers are little-endian. Every count and index is checked against the
// chunk that holds it before anything is allocated or read.
#include "unicode/unistring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Iff;

class LanguageSection {
public:
    static constexpr int32_t kMaxKeysPerEntry = 1000;
    static constexpr size_t kInfoTextSize = 512; // INFO texts, terminator included

    LanguageSection();
    ~LanguageSection();
    LanguageSection(const LanguageSection&) = delete;
    LanguageSection& operator=(const LanguageSection&) = delete;

    // Structural problems in section files end the program (the default).
    // Switched off, they are logged at error level and the load fails.
    // The language manager's code-list reader follows the same switch.
    static void setFatalReports(bool on);
    static bool fatalReports();

    // The user's and the default language code that load falls back to. Until
    // the language manager names its own they are none and "enu".
    using CodeSource = const char* (*)();
    static void setFallbackCodes(CodeSource userCode, CodeSource defaultCode);
    // The first three characters of a language code; empty unless they are
    // letters, so a code never adds anything but an extension to a file name.
    static std::string code3(const char* code);

    // Finds the file under "<name>.<code>" and "language\<name>.<code>", with
    // the requested code, then the user's, then the default one, and reads
    // the first that loads. Only the first three characters of the code count.
    bool load(const char* fileName, const char* languageCode, const char* sectionName);
    // Reads a section from an image already in memory; fileName is the name
    // the section was requested by (kept, and shown in reports).
    bool loadImage(const void* image, size_t size, const char* fileName);

    bool isLoaded() const { return m_loaded; }
    const char* getFileName() const { return m_fileName.c_str(); }
    const char* getLanguageCode() const { return m_languageCode.c_str(); }
    const char* getSectionName() const { return m_sectionName.c_str(); }
    int32_t getCharacterSize() const { return m_characterSize; }
    int32_t getInfoValue1() const { return m_infoValue1; }
    int32_t getInfoValue2() const { return m_infoValue2; }
    int32_t getStringCount() const { return m_stringCount; }

    // With a key table: the string of the first entry holding the key number.
    // Without: the string at that position. Null when there is none (logged
    // unless quiet).
    const CUnicodeString* getStr(int32_t number, bool quiet = false) const;
    // The first string whose frame range holds the frame, and its index;
    // null and -1 when none does or the section has no frame ranges.
    const CUnicodeString* getStrForFrame(int32_t frame, int32_t& index) const;

    // The optional per-string tables; false when the section has none or the
    // index is outside 0..count-1.
    bool getColor(int32_t index, uint32_t& rgb) const;
    bool getFont(int32_t index, int32_t& font) const;
    bool getPosition(int32_t index, int32_t& x, int32_t& y) const;
    bool getFrameRange(int32_t index, int32_t& first, int32_t& last) const;
    bool hasKeyTable() const { return !m_keyEntries.empty(); }

private:
    struct KeyEntry {
        int32_t stringIndex = 0;
        std::vector<int32_t> keys;
    };

    void clear();
    bool readInfo(Iff& iff);
    bool loadText(Iff& iff);
    template <typename Ch> bool loadText(Iff& iff, const uint8_t* data, size_t size);
    bool loadTable(Iff& iff, const char* name, int32_t perString, std::vector<int32_t>& out);
    bool loadKeyTable(Iff& iff);

    bool m_loaded = false;
    std::string m_fileName;
    std::string m_languageCode;
    std::string m_sectionName;
    int32_t m_characterSize = 0;
    int32_t m_infoValue1 = 0;
    int32_t m_infoValue2 = 0;
    int32_t m_stringCount = 0;
    std::vector<CUnicodeString> m_strings;
    std::vector<int32_t> m_frames;    // first, last per string
    std::vector<int32_t> m_positions; // x, y per string
    std::vector<uint32_t> m_colors;   // 0xRRGGBB per string
    std::vector<int32_t> m_fonts;
    std::vector<KeyEntry> m_keyEntries;
    std::unordered_map<int32_t, int32_t> m_keyIndex; // key -> string of its first entry
};
