/*
 * Appends IFF blocks to one growing buffer and fills in each length once the block's size is
 * known. begin() writes the tag, reserves the length field and stacks its offset; the ending calls
 * go through finish(), which pops the newest offset. Begins and ends must therefore balance before
 * bytes() hands out a copy of the image.
 */
#include "support/iff_writer.h"

#include <stdexcept>

namespace kstest {

namespace {

void putBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

void checkTag(std::string_view tag)
{
    if (tag.size() != 4)
        throw std::logic_error("IffWriter: a tag has 4 bytes");
}

} // namespace

void IffWriter::begin(std::string_view tag, std::string_view type)
{
    checkTag(tag);
    raw(tag);
    // Taken after the tag and before the four placeholder bytes, so the offset points at the
    // length field itself. A type written below comes after that field and so counts towards the
    // length.
    m_open.push_back(m_out.size());
    m_out.resize(m_out.size() + 4);
    if (!type.empty()) {
        checkTag(type);
        raw(type);
    }
}

IffWriter& IffWriter::form(std::string_view type)
{
    // Checked here, before begin() writes the tag, so that a bad type throws with the image
    // unchanged.
    checkTag(type);
    begin("FORM", type);
    return *this;
}

IffWriter& IffWriter::chunk(std::string_view tag)
{
    begin(tag, {});
    return *this;
}

IffWriter& IffWriter::chunk(std::string_view tag, const std::vector<uint8_t>& data)
{
    return chunk(tag).raw(data).end();
}

void IffWriter::finish(bool lengthGiven, uint32_t length, bool pad)
{
    if (m_open.empty())
        throw std::logic_error("IffWriter: no block to end");
    size_t at = m_open.back();
    m_open.pop_back();
    // The length leaves out the tag, the length field and the pad. A chunk of 5 data bytes records
    // 5 but adds 4 + 4 + 5 + 1 = 14 bytes to the block around it.
    size_t actual = m_out.size() - at - 4;
    putBE32(m_out, at, lengthGiven ? length : uint32_t(actual));
    // The true size decides on the pad, even when another length was recorded, so the next block
    // still starts on an even offset from this one.
    if (pad && (actual & 1))
        m_out.push_back(0);
}

IffWriter& IffWriter::end()
{
    finish(false, 0, true);
    return *this;
}

IffWriter& IffWriter::endWithLength(uint32_t length)
{
    finish(true, length, true);
    return *this;
}

IffWriter& IffWriter::endWithoutPad()
{
    finish(false, 0, false);
    return *this;
}

IffWriter& IffWriter::i32(int32_t value, ByteOrder order)
{
    uint32_t v = uint32_t(value);
    if (order == ByteOrder::Big) {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_out.push_back(uint8_t(v >> shift));
    } else {
        for (int shift = 0; shift <= 24; shift += 8)
            m_out.push_back(uint8_t(v >> shift));
    }
    return *this;
}

IffWriter& IffWriter::str(std::string_view text)
{
    raw(text);
    m_out.push_back(0);
    return *this;
}

IffWriter& IffWriter::str16(std::u16string_view text)
{
    for (char16_t c : text) {
        m_out.push_back(uint8_t(c & 0xFF));
        m_out.push_back(uint8_t(c >> 8));
    }
    m_out.push_back(0);
    m_out.push_back(0);
    return *this;
}

IffWriter& IffWriter::raw(const std::vector<uint8_t>& bytes)
{
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    return *this;
}

IffWriter& IffWriter::raw(std::string_view bytes)
{
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> IffWriter::bytes() const
{
    if (!m_open.empty())
        throw std::logic_error("IffWriter: a block is still open");
    return m_out;
}

} // namespace kstest
