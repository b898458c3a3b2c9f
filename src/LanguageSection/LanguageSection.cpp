/*
 * Loads one language section, strings with optional colours, fonts, positions, frame ranges and
 * keys, and answers lookups in it. load() finds a file by language code and hands its bytes to
 * loadImage(), which enters the nested FORMs DATA and LANG, has readInfo() read the INFO chunk and
 * then takes the other chunks in whatever order they come. INFO has to be first because its string
 * count and character size fix the size of what follows. A refused image leaves the section
 * cleared, so index lookups find empty tables. The report level and the fallback code sources are
 * shared by all sections.
 */
#include "LanguageSection/LanguageSection.h"

#include "Iff/iff.h"
#include "os/byte_order.h"
#include "files/filemgr.h"
#include "report/report.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#ifdef __FILE_NAME__
#define KS_SECTION_SOURCE __FILE_NAME__
#else
#define KS_SECTION_SOURCE "LanguageSection.cpp"
#endif

namespace {

bool g_fatalReports = true;
const char* NoCode() { return ""; }
const char* EnglishCode() { return "enu"; }
LanguageSection::CodeSource g_userCode = NoCode;
LanguageSection::CodeSource g_defaultCode = EnglishCode;

const char* const kLoad = "LanguageSection::load:";
const char* const kLoadText = "LanguageSection::loadText:";

// Steps over the block at the current position; false when it cannot be
// entered (the reader has reported why).
bool skipBlock(Iff& iff)
{
    if (iff.isForm(0)) {
        if (!iff.enterForm(0))
            return false;
        // Leaving goes by the block's own length, so nothing inside a skipped block is read or
        // checked.
        iff.exitForm();
        return true;
    }
    if (!iff.enterChunk(iff.peekTag()))
        return false;
    iff.exitChunk();
    return true;
}

} // namespace

LanguageSection::LanguageSection() = default;

LanguageSection::~LanguageSection() = default;

// Takes effect at the next loadImage(), which copies the setting into its reader.
void LanguageSection::setFatalReports(bool on) { g_fatalReports = on; }

bool LanguageSection::fatalReports() { return g_fatalReports; }

// Gives the first three characters, or an empty string unless all three are ASCII letters: "enu-x"
// gives "enu", while "en" fails at its terminator, which also ends the reading there. Null gives
// an empty string too, and load() skips empty codes.
std::string LanguageSection::code3(const char* code)
{
    std::string s;
    for (int i = 0; code && i < 3; ++i) {
        const char c = code[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return {};
        s += c;
    }
    return s;
}

// Null puts the built-in source back. The functions are kept and called on each load, so a changed
// user code counts from the next load on.
void LanguageSection::setFallbackCodes(CodeSource userCode, CodeSource defaultCode)
{
    g_userCode = userCode ? userCode : NoCode;
    g_defaultCode = defaultCode ? defaultCode : EnglishCode;
}

// Empties everything taken from an image but keeps m_fileName. Pointers handed out by getStr() and
// getStrForFrame() end here, as the strings they point to are destroyed.
void LanguageSection::clear()
{
    m_loaded = false;
    m_languageCode.clear();
    m_sectionName.clear();
    m_characterSize = 0;
    m_infoValue1 = m_infoValue2 = 0;
    m_stringCount = 0;
    m_strings.clear();
    m_frames.clear();
    m_positions.clear();
    m_colors.clear();
    m_fonts.clear();
    m_keyEntries.clear();
    m_keyIndex.clear();
}

bool LanguageSection::load(const char* fileName, const char* languageCode, const char* sectionName)
{
    (void)sectionName; // the cache compares the request with the INFO names
    if (!fileName) {
        KSReport::warning("LanguageSection::load: no file name given.\n");
        return false;
    }
    // Order of preference: the requested code, the user's, then the default. With the built-in
    // sources, file "x" and code "deu" are tried as x.deu, language\x.deu, x.enu and
    // language\x.enu.
    const std::string codes[3] = {code3(languageCode), code3(g_userCode()), code3(g_defaultCode())};
    std::vector<std::string> tried;
    for (const std::string& code : codes) {
        if (code.empty())
            continue;
        for (const char* folder : {"", "language\\"}) {
            std::string name = std::string(folder) + fileName + "." + code;
            bool seen = false;
            for (auto& t : tried)
                seen = seen || ::strcasecmp(t.c_str(), name.c_str()) == 0;
            // Two codes may be equal or differ only in case, as "ENU" and "enu" do; the same name
            // is not loaded twice.
            if (seen)
                continue;
            tried.push_back(name);
            std::vector<uint8_t> bytes = FileManager::load(name.c_str());
            if (bytes.empty())
                continue;
            // The first file with any bytes decides the result. If its image is refused, load()
            // fails without trying the remaining names.
            return loadImage(bytes.data(), bytes.size(), fileName);
        }
    }
    KSReport::warning("LanguageSection::load: cannot load from file '%s'.\n", fileName);
    return false;
}

bool LanguageSection::loadImage(const void* image, size_t size, const char* fileName)
{
    // Cleared before parsing, so a reload cannot mix old tables with new ones and a failed one
    // does not keep the old section.
    clear();
    m_fileName = fileName ? fileName : "";
    Iff iff(image, size);
    iff.setFileName(m_fileName.c_str());
    iff.setFatalReports(g_fatalReports);
    if (!iff.enterForm(IffTagOf("DATA")) || !iff.enterForm(IffTagOf("LANG")) || !readInfo(iff)) {
        clear();
        return false;
    }

    bool seen[6] = {};
    // The position in this array is the index into seen and the case number in the switch below,
    // so the three must change together.
    const IffTag tags[6] = {IffTagOf("TEXT"), IffTagOf("COLR"), IffTagOf("FONT"),
                            IffTagOf("POSN"), IffTagOf("TIME"), IffTagOf("TKEY")};
    while (!iff.atEndOfBlock()) {
        // A 0 means fewer than 4 bytes left or four zero bytes. Either ends the loop with a
        // warning, and the load still succeeds with the chunks read so far.
        const IffTag tag = iff.peekTag();
        if (tag == 0) {
            iff.reportProblem(kLoad, "Very Strange Error. Maybe Premature EOF?", false);
            break;
        }
        int which = -1;
        for (int i = 0; i < 6; ++i)
            if (tag == tags[i])
                which = i;
        // A repeated chunk is skipped like an unknown one, so the first of each kind counts.
        if (which < 0 || seen[which]) {
            iff.reportProblem(kLoad, "Ignoring Unexpected FORM or CHUNK.", false);
            if (!skipBlock(iff)) {
                clear();
                return false;
            }
            continue;
        }
        seen[which] = true;
        bool ok = false;
        std::vector<int32_t> rgb;
        switch (which) {
        case 0: ok = loadText(iff); break;
        case 1:
            ok = loadTable(iff, "COLR", 3, rgb);
            if (ok) {
                m_colors.resize(size_t(m_stringCount));
                for (size_t i = 0; i < m_colors.size(); ++i)
                    m_colors[i] = uint32_t(rgb[3 * i]) * 65536u + uint32_t(rgb[3 * i + 1]) * 256u +
                                  uint32_t(rgb[3 * i + 2]);
            }
            break;
        case 2: ok = loadTable(iff, "FONT", 1, m_fonts); break;
        case 3: ok = loadTable(iff, "POSN", 2, m_positions); break;
        case 4: ok = loadTable(iff, "TIME", 2, m_frames); break;
        default: ok = loadKeyTable(iff); break;
        }
        if (!ok) {
            clear();
            return false;
        }
    }
    // A section without TEXT has empty strings; the count was bounded by the
    // size of the section when INFO was read.
    if (m_strings.empty()) {
        m_strings.reserve(size_t(m_stringCount));
        for (int32_t i = 0; i < m_stringCount; ++i)
            m_strings.emplace_back();
    }
    m_loaded = true;
    return true;
}

bool LanguageSection::readInfo(Iff& iff)
{
    if (!iff.enterChunk(IffTagOf("INFO")))
        return false;
    // Each read is checked first, so a short or unterminated field stops the
    // load instead of shifting the fields after it.
    auto readInt = [&](int32_t& out) {
        // readInt32() gives 0 on failure, which could pass for a stored value, so the room is
        // tested first and the call on the short path serves only its report.
        if (iff.charsLeft() < 4) {
            iff.readInt32(); // reports the short chunk
            return false;
        }
        out = iff.readInt32();
        return true;
    };
    auto readText = [&](std::string& out) {
        char text[kInfoTextSize];
        const size_t left = iff.charsLeft();
        // These are the two conditions under which readString() fails without moving. Once they
        // are ruled out, a false result from it can only mean a cut text, and that is accepted.
        if (left < 4 || !std::memchr(iff.getCurrent(), 0, left)) {
            iff.readString(text, sizeof text); // reports it
            return false;
        }
        iff.readString(text, sizeof text); // a longer text is cut, with a warning
        out = text;
        return true;
    };
    // This is the order of the fields in the chunk; as texts vary in length, each field is found
    // only by reading those before it.
    if (!readText(m_languageCode) || !readInt(m_characterSize) || !readInt(m_infoValue1) ||
        !readText(m_sectionName) || !readInt(m_infoValue2) || !readInt(m_stringCount))
        return false;
    if (!iff.atEndOfBlock()) {
        iff.reportProblem(kLoad, "Extra data in CHUNK INFO.", true);
        return false;
    }
    if (m_characterSize != 1 && m_characterSize != 2) {
        iff.reportProblem(kLoad, "Illegal character size.", true);
        return false;
    }
    if (m_stringCount <= 0) {
        iff.reportProblem(kLoad, "stringCount <= 0.", true);
        return false;
    }
    // INFO has to be left before the check below, since charsLeft() would otherwise measure INFO,
    // which is used up, and not the rest of LANG.
    iff.exitChunk(IffTagOf("INFO"), true);
    // Every string takes at least its terminator in TEXT, so the section
    // cannot hold more strings than this; the bound keeps every table small.
    if (size_t(m_stringCount) > iff.charsLeft() / size_t(m_characterSize)) {
        iff.reportProblem(kLoad, "stringCount larger than the section can hold.", true);
        return false;
    }
    return true;
}

bool LanguageSection::loadText(Iff& iff)
{
    if (!iff.enterChunk(IffTagOf("TEXT")))
        return false;
    // The template reads through this pointer and leaves the reader's cursor at the start of the
    // chunk. That is why the exit below does not ask for a check of unread data; the template
    // compares the sizes itself.
    const uint8_t* data = iff.getCurrent();
    const size_t size = iff.charsLeft();
    bool ok = m_characterSize == 1 ? loadText<char>(iff, data, size) : loadText<char16_t>(iff, data, size);
    if (!ok)
        return false;
    iff.exitChunk(IffTagOf("TEXT"));
    return true;
}

template <typename Ch> bool LanguageSection::loadText(Iff& iff, const uint8_t* data, size_t size)
{
    constexpr size_t unit = sizeof(Ch);
    // Refuses a count that cannot fit before any memory is reserved for it.
    if (size_t(m_stringCount) > size / unit) {
        iff.reportProblem(kLoadText, "NOT ENOUGH DATA! Check string count.", true);
        return false;
    }
    std::vector<CUnicodeString> strings;
    strings.reserve(size_t(m_stringCount));
    std::u16string text;
    size_t at = 0;
    for (int32_t i = 0; i < m_stringCount; ++i) {
        text.clear();
        for (;;) {
            // at never passes size, so the subtraction cannot wrap, and a last string without its
            // terminator ends here and not beyond the chunk.
            if (size - at < unit) {
                iff.reportProblem(kLoadText, "NOT ENOUGH DATA! Check string count.", true);
                return false;
            }
            // Single bytes are widened unsigned, so 0xE9 becomes U+00E9.
            const char16_t c = unit == 1 ? char16_t(data[at]) : char16_t(os::ReadLE16(data + at));
            at += unit;
            if (c == 0)
                break;
            text += c;
        }
        strings.emplace_back(text.c_str());
    }
    // The strings must fill the chunk exactly: two strings "Yes" and "No" of 1-byte characters
    // take 4 + 3 = 7 bytes, and an eighth byte refuses the section.
    if (at != size) {
        iff.reportProblem(kLoadText, "TOO MUCH DATA! Check string count.", true);
        return false;
    }
    m_strings = std::move(strings);
    return true;
}

bool LanguageSection::loadTable(Iff& iff, const char* name, int32_t perString, std::vector<int32_t>& out)
{
    // The caller has already matched the tag, so whatever stands here is entered; name serves only
    // the message.
    if (!iff.enterChunk(iff.peekTag()))
        return false;
    const uint8_t* data = iff.getCurrent();
    const size_t values = size_t(m_stringCount) * size_t(perString);
    // No partial tables: 10 strings with 3 values each need exactly 30 values, 120 bytes. The
    // getters rely on this when they turn a string's index into an offset.
    if (iff.charsLeft() != values * 4) {
        std::string msg = std::string("CHUNK ") + name + " does not hold " + std::to_string(perString) +
                          " values for each of " + std::to_string(m_stringCount) + " strings.";
        iff.reportProblem(kLoad, msg.c_str(), true);
        return false;
    }
    out.resize(values);
    // The values are little-endian, unlike the block lengths around them.
    for (size_t i = 0; i < values; ++i)
        out[i] = int32_t(os::ReadLE32(data + 4 * i));
    iff.exitChunk();
    return true;
}

// An entry is a string index, a key count and then that many keys, each 4 bytes: 4, 2, 100, 101
// makes keys 100 and 101 stand for string 4. Entries collect in a local vector and reach the
// members only when the whole chunk has passed.
bool LanguageSection::loadKeyTable(Iff& iff)
{
    if (!iff.enterChunk(IffTagOf("TKEY")))
        return false;
    std::vector<KeyEntry> entries;
    auto refuse = [&](const std::string& msg) {
        iff.reportProblem(kLoad, msg.c_str(), true);
        return false;
    };
    // Every value is taken through the reader, so its cursor stands at the
    // chunk's end when the whole table has been read.
    while (iff.charsLeft() > 0) {
        if (entries.size() == size_t(m_stringCount))
            return refuse("CHUNK TKEY holds more entries than the section has strings.");
        if (iff.charsLeft() < 8)
            return refuse("CHUNK TKEY ends inside an entry.");
        KeyEntry e;
        e.stringIndex = iff.readInt32();
        const int32_t count = iff.readInt32();
        // getStr() indexes m_strings with this value unchecked, so it must be proved in range
        // here.
        if (e.stringIndex < 0 || e.stringIndex >= m_stringCount)
            return refuse("TKEY string index " + std::to_string(e.stringIndex) + " out of range (0-" +
                          std::to_string(m_stringCount - 1) + ").");
        if (count < 0 || count > kMaxKeysPerEntry)
            return refuse("TKEY key count " + std::to_string(count) + " out of range (0-" +
                          std::to_string(kMaxKeysPerEntry) + ").");
        // Checked before the resize and the reads, so each key read below is known to be there.
        if (size_t(count) > iff.charsLeft() / 4)
            return refuse("TKEY key count " + std::to_string(count) + " runs past the end of the chunk.");
        e.keys.resize(size_t(count));
        for (int32_t& key : e.keys)
            key = iff.readInt32();
        entries.push_back(std::move(e));
    }
    if (!iff.exitChunk(IffTagOf("TKEY"), true))
        return false;
    m_keyEntries = std::move(entries);
    for (const KeyEntry& e : m_keyEntries)
        for (int32_t key : e.keys)
            m_keyIndex.emplace(key, e.stringIndex); // the first entry holding a key wins
    return true;
}

const CUnicodeString* LanguageSection::getStr(int32_t number, bool quiet) const
{
    // With key entries the number is a key and not a position, and there is no falling back to
    // positions for an unknown key. A TKEY chunk without entries leaves positions in use.
    if (!m_keyEntries.empty()) {
        auto it = m_keyIndex.find(number);
        if (it == m_keyIndex.end()) {
            if (!quiet)
                KSReport::error("LanguageSection::getStr:string number (%d) is NULL !\n", number);
            return nullptr;
        }
        return &m_strings[size_t(it->second)];
    }
    if (number < 0 || number >= int32_t(m_strings.size())) {
        if (!quiet)
            KSReport::warning("FILE:%s, Function:LanguageSection::getStr: given string number (%d) out of range (0-%d)\n",
                              KS_SECTION_SOURCE, number, m_stringCount - 1);
        return nullptr;
    }
    return &m_strings[size_t(number)];
}

// Both ends of a range count, and the first match wins: with ranges 0-50 and 40-90, frame 45 gives
// index 0 and frame 60 gives index 1. A frame in no range gives null and index -1 without a
// report.
const CUnicodeString* LanguageSection::getStrForFrame(int32_t frame, int32_t& index) const
{
    index = -1;
    if (m_frames.empty()) {
        KSReport::error("FILE:%s, Function:LanguageSection::getStrForFrame: no frame timing information\n",
                        KS_SECTION_SOURCE);
        return nullptr;
    }
    const size_t n = std::min(m_frames.size() / 2, m_strings.size());
    for (size_t i = 0; i < n; ++i)
        if (m_frames[2 * i] <= frame && frame <= m_frames[2 * i + 1]) {
            index = int32_t(i);
            return &m_strings[i];
        }
    return nullptr;
}

// Takes a string's position, not a TKEY key. A section without COLR has an empty table, so every
// index gives false and rgb keeps its value.
bool LanguageSection::getColor(int32_t index, uint32_t& rgb) const
{
    if (index < 0 || size_t(index) >= m_colors.size())
        return false;
    rgb = m_colors[size_t(index)];
    return true;
}

bool LanguageSection::getFont(int32_t index, int32_t& font) const
{
    if (index < 0 || size_t(index) >= m_fonts.size())
        return false;
    font = m_fonts[size_t(index)];
    return true;
}

bool LanguageSection::getPosition(int32_t index, int32_t& x, int32_t& y) const
{
    if (index < 0 || size_t(index) >= m_positions.size() / 2)
        return false;
    // x and y lie side by side, so string 3 has elements 6 and 7.
    x = m_positions[2 * size_t(index)];
    y = m_positions[2 * size_t(index) + 1];
    return true;
}

// Reads the same pairs that getStrForFrame() searches; both outputs stay untouched when there is
// no range for the index.
bool LanguageSection::getFrameRange(int32_t index, int32_t& first, int32_t& last) const
{
    if (index < 0 || size_t(index) >= m_frames.size() / 2)
        return false;
    first = m_frames[2 * size_t(index)];
    last = m_frames[2 * size_t(index) + 1];
    return true;
}
