#pragma once
// "keynames.txt" (one key name a line, line n naming scan code n) and
// "macros.txt" (a key line "name ctrl alt shift", step lines, "########").
#include <string>
#include <vector>

namespace kstest {

std::string KeyNamesText(const std::vector<std::string>& names);
// "keynames.txt" naming every scan code as the client itself names it.
std::string ClientKeyNamesText();

struct MacroText {
    std::string key;
    int ctrl = 0, alt = 0, shift = 0;
    std::vector<std::string> steps;
};
std::string MacrosText(const std::vector<MacroText>& macros);

} // namespace kstest
