#pragma once
// Builds the numbered-text files of one language: "cliloc-1.<code>" holds the
// ids 500000-999999, "cliloc<NN>.<code>" the ids 1000000 + NN * 1000 and the
// 999 after it. Each is a section named like its file, with 16-bit strings;
// keyed files map each string's number within the file through TKEY, others
// place it at that position (the gaps filled with empty strings).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kstest {

// File name (without folder) -> file bytes.
std::map<std::string, std::vector<uint8_t>> ClilocFiles(const std::map<int32_t, std::u16string>& texts,
                                                        const std::string& languageCode, bool keyed = true);

} // namespace kstest
