#pragma once
// Builds language code files ("langcode.iff"): FORM DATA holding FORM LANG
// holding FORM WIN3 with one CHUNK CODE per language (code, little-endian
// number, name, country). Faulty files add unexpected blocks or a zero tag.
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

class LangCodeWriter {
public:
    LangCodeWriter& add(const std::string& code, int32_t number, const std::string& name,
                        const std::string& country);
    // A chunk of any tag and contents inside WIN3 (an unexpected one, or a
    // CODE chunk with faulty contents).
    LangCodeWriter& chunk(const std::string& tag, const std::vector<uint8_t>& data);
    // An empty nested FORM of the given type inside WIN3.
    LangCodeWriter& form(const std::string& type);
    // Four zero bytes where the next block's tag would be.
    LangCodeWriter& zeroTag();

    std::vector<uint8_t> bytes() const;

    // The contents of a CODE chunk.
    static std::vector<uint8_t> codeData(const std::string& code, int32_t number, const std::string& name,
                                         const std::string& country);

private:
    struct Item {
        enum Kind { Chunk, Form, Zero } kind;
        std::string tag;
        std::vector<uint8_t> data;
    };
    std::vector<Item> m_items;
};

} // namespace kstest
