/*
 * Collects the blocks of a language code file in call order and writes them only in bytes(),
 * through an IffWriter. Since add() is just a CODE chunk, correct and deliberately faulty blocks
 * share one list and can be mixed in any order.
 */
#include "support/langcode_writer.h"

#include "support/iff_writer.h"

namespace kstest {

std::vector<uint8_t> LangCodeWriter::codeData(const std::string& code, int32_t number, const std::string& name,
                                              const std::string& country)
{
    // No block is opened here, so the writer serves as a plain byte buffer and bytes() does not
    // throw.
    IffWriter w;
    w.str(code).i32(number).str(name).str(country);
    return w.bytes();
}

LangCodeWriter& LangCodeWriter::add(const std::string& code, int32_t number, const std::string& name,
                                    const std::string& country)
{
    return chunk("CODE", codeData(code, number, name, country));
}

LangCodeWriter& LangCodeWriter::chunk(const std::string& tag, const std::vector<uint8_t>& data)
{
    // The tag is not checked here: one that is not 4 bytes long throws std::logic_error only when
    // bytes() writes it.
    m_items.push_back({Item::Chunk, tag, data});
    return *this;
}

LangCodeWriter& LangCodeWriter::form(const std::string& type)
{
    m_items.push_back({Item::Form, type, {}});
    return *this;
}

LangCodeWriter& LangCodeWriter::zeroTag()
{
    m_items.push_back({Item::Zero, {}, {}});
    return *this;
}

std::vector<uint8_t> LangCodeWriter::bytes() const
{
    IffWriter w;
    w.form("DATA").form("LANG").form("WIN3");
    for (const Item& item : m_items) {
        switch (item.kind) {
        case Item::Chunk: w.chunk(item.tag, item.data); break;
        case Item::Form: w.form(item.tag).end(); break;
        // Raw bytes without a length field or a block of their own; they still count in the
        // lengths of the three enclosing forms.
        case Item::Zero: w.raw(std::vector<uint8_t>(4, 0)); break;
        }
    }
    // Closes WIN3, LANG and DATA in that order. With no items their lengths are 4, 16 and 28, and
    // the file has 36 bytes.
    w.end().end().end();
    return w.bytes();
}

} // namespace kstest
