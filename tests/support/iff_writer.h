#pragma once
// Builds IFF images for tests. Blocks nest; a block's big-endian length is
// filled in when it ends and an odd block gets its pad byte (counted in its
// parent). Faulty files come from the explicit-length and no-pad endings, or
// from raw bytes and cutting the result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kstest {

class IffWriter {
public:
    enum class ByteOrder { Little, Big };

    // Tags are exactly 4 bytes (std::logic_error otherwise).
    IffWriter& form(std::string_view type);
    IffWriter& chunk(std::string_view tag);
    // A whole chunk holding the given bytes.
    IffWriter& chunk(std::string_view tag, const std::vector<uint8_t>& data);

    // Ends the innermost block.
    IffWriter& end();
    // Ends it but records the given length instead of the true one.
    IffWriter& endWithLength(uint32_t length);
    // Ends it without the pad byte an odd length calls for.
    IffWriter& endWithoutPad();

    IffWriter& i32(int32_t value, ByteOrder order = ByteOrder::Little);
    // 8-bit text and its 0 byte.
    IffWriter& str(std::string_view text);
    // 16-bit little-endian text and its 0 character.
    IffWriter& str16(std::u16string_view text);
    IffWriter& raw(const std::vector<uint8_t>& bytes);
    IffWriter& raw(std::string_view bytes);

    // The image; every block must have ended (std::logic_error otherwise).
    std::vector<uint8_t> bytes() const;
    size_t size() const { return m_out.size(); }

private:
    void begin(std::string_view tag, std::string_view type);
    void finish(bool lengthGiven, uint32_t length, bool pad);

    std::vector<uint8_t> m_out;
    std::vector<size_t> m_open; // offsets of the open blocks' length fields
};

} // namespace kstest
