#pragma once
// Builds language section files: FORM DATA holding FORM LANG with CHUNK INFO
// first, then the chunks in the order they were added. The INFO count is the
// number of strings unless set; every table is written as given, so faulty
// files come from counts, keys and raw chunks that do not agree.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

class SectionWriter {
public:
    struct KeyEntry {
        int32_t stringIndex = 0;
        std::vector<int32_t> keys;
        std::optional<int32_t> declaredCount; // written instead of keys.size()
    };

    // characterSize 1 writes 8-bit strings (each character's low byte), 2 16-bit ones.
    SectionWriter(std::string languageCode, std::string sectionName, int32_t characterSize = 2);

    SectionWriter& characterSize(int32_t size); // the INFO value only
    SectionWriter& count(int32_t count);
    SectionWriter& infoValues(int32_t first, int32_t second);
    // Bytes appended to INFO after the count.
    SectionWriter& infoExtra(const std::vector<uint8_t>& bytes);

    SectionWriter& text(const std::vector<std::u16string>& strings);
    SectionWriter& colors(const std::vector<std::array<int32_t, 3>>& rgb);
    SectionWriter& fonts(const std::vector<int32_t>& fonts);
    SectionWriter& positions(const std::vector<std::pair<int32_t, int32_t>>& xy);
    SectionWriter& times(const std::vector<std::pair<int32_t, int32_t>>& frames);
    SectionWriter& keys(const std::vector<KeyEntry>& entries);
    SectionWriter& chunk(const std::string& tag, const std::vector<uint8_t>& data);
    // Four zero bytes where the next chunk's tag would be.
    SectionWriter& zeroTag();

    std::vector<uint8_t> bytes() const;

    // The contents of a TEXT chunk for the given character size.
    static std::vector<uint8_t> textData(const std::vector<std::u16string>& strings, int32_t characterSize);

private:
    std::string m_languageCode;
    std::string m_sectionName;
    int32_t m_storedCharacterSize;
    int32_t m_characterSize;
    std::optional<int32_t> m_count;
    int32_t m_stringsWritten = 0;
    int32_t m_info1 = 0;
    int32_t m_info2 = 0;
    std::vector<uint8_t> m_infoExtra;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_chunks; // an empty tag is a zero tag
};

} // namespace kstest
