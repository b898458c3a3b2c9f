/*
 * Groups the texts into sections, then writes each section as one file of the same name. The first
 * pass turns an id into a section and a number within it; the second lays the strings out keyed or
 * by position.
 */
#include "support/cliloc_writer.h"

#include "support/section_writer.h"

#include <cstdio>
#include <stdexcept>

namespace kstest {

std::map<std::string, std::vector<uint8_t>> ClilocFiles(const std::map<int32_t, std::u16string>& texts,
                                                        const std::string& languageCode, bool keyed)
{
    // Section name -> (number within the section -> text).
    std::map<std::string, std::map<int32_t, std::u16string>> sections;
    for (auto& [id, text] : texts) {
        if (id < 500000)
            throw std::logic_error("ClilocFiles: text ids start at 500000");
        char name[32];
        int32_t number;
        if (id < 1000000) {
            std::snprintf(name, sizeof name, "cliloc-1");
            number = id - 500000;
        } else {
            // Id 1003005 gives cliloc03 and number 5.
            std::snprintf(name, sizeof name, "cliloc%2.2d", (id - 1000000) / 1000);
            number = (id - 1000000) % 1000;
        }
        sections[name][number] = text;
    }
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& [name, strings] : sections) {
        SectionWriter w(languageCode, name);
        std::vector<std::u16string> list;
        if (keyed) {
            std::vector<SectionWriter::KeyEntry> entries;
            for (auto& [number, text] : strings) {
                // The key holds the string's place in the list, so numbers 5 and 900 take places 0
                // and 1 with no gap.
                entries.push_back({int32_t(list.size()), {number}, std::nullopt});
                list.push_back(text);
            }
            w.text(list).keys(entries);
        } else {
            // The map is ordered, so its last key is the highest number; numbers 0 and 3 make a
            // list of four.
            list.resize(size_t(strings.rbegin()->first) + 1);
            for (auto& [number, text] : strings)
                list[size_t(number)] = text;
            w.text(list);
        }
        files[name + "." + languageCode] = w.bytes();
    }
    return files;
}

} // namespace kstest
