/*
 * Finds break points in single lines and pushes the overflow down through the following ones.
 * Reflow asks FlowBreak about one line at a time, with the text carried from the line above
 * already in front, and moves the caret along.
 */
#include "windows/lineflow.h"

#include "render/font.h"

#include <algorithm>

size_t FlowBreak(const FlowRules& rules, const std::string& text)
{
    const int n = static_cast<int>(text.size());
    if (n <= rules.maxChars && FontManager::GetStringWidthN(rules.font, n, text.c_str()) <= rules.width)
        return text.size();
    // Fitting counts widths strictly below its limit; a line may fill the width.
    int cut = FontManager::GetFittingLength(rules.font, text.c_str(), rules.width + 1);
    // At least one character stays, so a very narrow width still makes progress.
    cut = std::clamp(cut, 1, std::max(rules.maxChars, 1));
    // If 8 characters of "hello world" fit, the space at index 5 gives 6: "hello " stays and
    // "world" moves on.
    for (int k = cut - 1; k >= std::max(rules.firstSpace, 1); --k)
        if (text[static_cast<size_t>(k)] == ' ')
            return static_cast<size_t>(k + 1);
    return static_cast<size_t>(cut);
}

bool Reflow(const FlowRules& rules, FlowLines& lines, int from, FlowCaret* caret)
{
    FlowCaret unused;
    if (!caret)
        caret = &unused;
    const int capacity = lines.Capacity();
    std::string carry;
    bool caretInCarry = false;
    int caretOffset = 0;
    for (int i = std::max(from, 0); i < capacity; ++i) {
        std::string text = carry + lines.Get(i);
        if (caretInCarry) {
            *caret = FlowCaret{i, caretOffset};
            caretInCarry = false;
        } else if (caret->line == i) {
            caret->column += static_cast<int>(carry.size());
        }
        const bool carried = !carry.empty();
        carry.clear();
        const size_t cut = FlowBreak(rules, text);
        if (cut < text.size()) {
            carry = text.substr(cut);
            text.resize(cut);
            // A caret exactly at the cut stays at this line's end. With a cut of 6, column 9
            // becomes column 3 of the next line.
            if (caret->line == i && caret->column > static_cast<int>(cut)) {
                caretInCarry = true;
                caretOffset = caret->column - static_cast<int>(cut);
            }
        }
        if (carried || !carry.empty())
            lines.Set(i, text);
        if (carry.empty())
            return false;
    }
    if (caretInCarry && capacity > 0)
        *caret = FlowCaret{capacity - 1, static_cast<int>(lines.Get(capacity - 1).size())};
    return true;
}
