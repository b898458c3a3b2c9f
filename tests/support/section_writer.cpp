/*
 * Collects the parts of a language section and writes them out as nested IFF forms only when
 * bytes() is called. The table methods flatten their rows into 32-bit integers and, like the text,
 * pass through chunk(), which keeps the order of calls, so a table given twice is written twice.
 * INFO is built from the stored values at the end, so its setters may be called before or after
 * the tables.
 */
#include "support/section_writer.h"

#include "support/iff_writer.h"

namespace kstest {

namespace {

std::vector<uint8_t> ints(const std::vector<int32_t>& values)
{
    IffWriter w;
    for (int32_t v : values)
        w.i32(v);
    return w.bytes();
}

} // namespace

SectionWriter::SectionWriter(std::string languageCode, std::string sectionName, int32_t characterSize)
    : m_languageCode(std::move(languageCode)), m_sectionName(std::move(sectionName)),
      m_storedCharacterSize(characterSize), m_characterSize(characterSize)
{
}

// Leaves m_characterSize alone, so text() goes on encoding at the constructor's size: built with 2
// and set to 1 here, the file has 16-bit strings under an INFO that says 1.
SectionWriter& SectionWriter::characterSize(int32_t size)
{
    m_storedCharacterSize = size;
    return *this;
}

SectionWriter& SectionWriter::count(int32_t count)
{
    m_count = count;
    return *this;
}

SectionWriter& SectionWriter::infoValues(int32_t first, int32_t second)
{
    m_info1 = first;
    m_info2 = second;
    return *this;
}

SectionWriter& SectionWriter::infoExtra(const std::vector<uint8_t>& bytes)
{
    m_infoExtra = bytes;
    return *this;
}

// With size 2 each unit goes out low byte first, so "A" becomes 41 00 00 00 with its terminator;
// any other size gives 41 00. An empty string still writes its terminator, which keeps the indexes
// of later strings in place.
std::vector<uint8_t> SectionWriter::textData(const std::vector<std::u16string>& strings, int32_t characterSize)
{
    std::vector<uint8_t> out;
    for (const std::u16string& s : strings) {
        for (char16_t c : s) {
            out.push_back(uint8_t(c & 0xFF));
            if (characterSize == 2)
                out.push_back(uint8_t(c >> 8));
        }
        out.push_back(0);
        if (characterSize == 2)
            out.push_back(0);
    }
    return out;
}

SectionWriter& SectionWriter::text(const std::vector<std::u16string>& strings)
{
    // Becomes the INFO count when count() was not called. A second text() call replaces the
    // number, it does not add to it.
    m_stringsWritten = int32_t(strings.size());
    return chunk("TEXT", textData(strings, m_characterSize));
}

SectionWriter& SectionWriter::colors(const std::vector<std::array<int32_t, 3>>& rgb)
{
    std::vector<int32_t> v;
    for (auto& c : rgb)
        v.insert(v.end(), c.begin(), c.end());
    return chunk("COLR", ints(v));
}

SectionWriter& SectionWriter::fonts(const std::vector<int32_t>& fonts) { return chunk("FONT", ints(fonts)); }

SectionWriter& SectionWriter::positions(const std::vector<std::pair<int32_t, int32_t>>& xy)
{
    std::vector<int32_t> v;
    for (auto& p : xy) {
        v.push_back(p.first);
        v.push_back(p.second);
    }
    return chunk("POSN", ints(v));
}

SectionWriter& SectionWriter::times(const std::vector<std::pair<int32_t, int32_t>>& frames)
{
    std::vector<int32_t> v;
    for (auto& p : frames) {
        v.push_back(p.first);
        v.push_back(p.second);
    }
    return chunk("TIME", ints(v));
}

SectionWriter& SectionWriter::keys(const std::vector<KeyEntry>& entries)
{
    std::vector<int32_t> v;
    for (const KeyEntry& e : entries) {
        v.push_back(e.stringIndex);
        // Index 5 with keys 7 and 9 gives 5, 2, 7, 9; a declaredCount of 3 changes only the 2.
        v.push_back(e.declaredCount ? *e.declaredCount : int32_t(e.keys.size()));
        v.insert(v.end(), e.keys.begin(), e.keys.end());
    }
    return chunk("TKEY", ints(v));
}

SectionWriter& SectionWriter::chunk(const std::string& tag, const std::vector<uint8_t>& data)
{
    m_chunks.emplace_back(tag, data);
    return *this;
}

SectionWriter& SectionWriter::zeroTag()
{
    m_chunks.emplace_back(std::string(), std::vector<uint8_t>(4, 0));
    return *this;
}

std::vector<uint8_t> SectionWriter::bytes() const
{
    IffWriter w;
    w.form("DATA").form("LANG");
    w.chunk("INFO")
        .str(m_languageCode)
        .i32(m_storedCharacterSize)
        .i32(m_info1)
        .str(m_sectionName)
        .i32(m_info2)
        .i32(m_count ? *m_count : m_stringsWritten)
        .raw(m_infoExtra)
        .end();
    for (auto& [tag, data] : m_chunks) {
        // A zeroTag() entry goes out bare, without a tag or size of its own.
        if (tag.empty())
            w.raw(data);
        else
            w.chunk(tag, data);
    }
    w.end().end();
    return w.bytes();
}

} // namespace kstest
