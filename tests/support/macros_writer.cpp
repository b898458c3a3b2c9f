/*
 * Builds the text of both files by appending newline-ended lines to a string, so an empty list
 * gives an empty string.
 */
#include "support/macros_writer.h"

#include "session/macros.h"

namespace kstest {

std::string KeyNamesText(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += n + "\n";
    return out;
}

std::string ClientKeyNamesText()
{
    std::vector<std::string> names;
    // A name's position in the list carries its scan code, starting at 0, so none may be skipped
    // or reordered.
    for (int i = 0; i < kMacroKeyNameCount; ++i)
        names.push_back(MacroKeyNameForScanCode(i));
    return KeyNamesText(names);
}

std::string MacrosText(const std::vector<MacroText>& macros)
{
    std::string out;
    for (const MacroText& m : macros) {
        out += m.key + " " + std::to_string(m.ctrl) + " " + std::to_string(m.alt) + " " + std::to_string(m.shift) +
               "\n";
        for (const std::string& s : m.steps)
            out += s + "\n";
        out += "########\n";
    }
    return out;
}

} // namespace kstest
