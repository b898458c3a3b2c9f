#pragma once
// The player's word-list files:
// "ksobscene.lst": each word's UTF-16 units, little-endian, then a line feed,
// every unit raised by the file's shift;
// "ignore.lst": 34-byte records of a 30-byte zero-padded name and a
// little-endian 32-bit serial.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

std::vector<uint8_t> ObsceneListBytes(const std::vector<std::u16string>& words, uint16_t shift);
std::vector<uint8_t> IgnoreListBytes(const std::vector<std::pair<std::string, uint32_t>>& entries);

} // namespace kstest
