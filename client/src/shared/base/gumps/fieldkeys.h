#pragma once
// The keys the 8-bit and the Unicode text fields handle alike (keys arrive
// as a character, or 0xE000 plus a virtual-key code). A locked field takes
// none. Tab, Enter and Escape go to the parent. In number mode backspace and
// delete drop the last digit, and a digit is taken while the number stays
// within the maximum. In text mode Home, Left and Right move the caret; End
// goes to the end of the text (of the number's decimal form in number mode).
//
// What differs is left to the field: deleteText(key) for backspace and
// delete outside number mode, typeCharacter(key) for any other key below
// 0xE000 outside number mode.
#include "gumps/gump.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace FieldKeys {

constexpr int kTab = 9, kEnter = 13, kEscape = 27, kBackspace = 8;
constexpr int kDelete = 0xE02E, kHome = 0xE024, kEnd = 0xE023, kLeft = 0xE025, kRight = 0xE027;
// The arrows as the lists and choice screens take them.
constexpr int kUp = 0xE026, kDown = 0xE028;

// Field: a text field with locked, mode, caret, firstShown, number and
// maximum, Redraw and ScrollToCaret; length: its text's length now.
template <class Field, class DeleteText, class TypeCharacter>
void Handle(Field& f, int key, bool numberMode, int length, DeleteText deleteText, TypeCharacter typeCharacter)
{
    if (f.locked)
        return;
    const bool textMode = f.mode == Field::kText;
    auto changed = [&f] {
        f.Redraw();
        if (f.parent)
            f.parent->OnChildChanged(&f);
    };
    switch (key) {
    case kTab:
        if (f.parent)
            f.parent->OnTab();
        return;
    case kEnter:
        if (f.parent)
            f.parent->OnEnter();
        return;
    case kEscape:
        if (f.parent)
            f.parent->OnEscape();
        return;
    case kBackspace:
    case kDelete:
        if (!numberMode) {
            deleteText(key);
            return;
        }
        f.number /= 10;
        if (f.caret > 1)
            --f.caret;
        changed();
        return;
    case kHome:
        if (textMode && (f.caret > 0 || f.firstShown > 0)) {
            f.caret = f.firstShown = 0;
            f.Redraw();
        }
        return;
    case kEnd:
        f.caret = numberMode ? static_cast<int>(std::to_string(f.number).size()) : length;
        if (!numberMode)
            f.ScrollToCaret();
        f.Redraw();
        return;
    case kLeft:
        if (textMode && f.caret > 0) {
            --f.caret;
            if (f.caret < f.firstShown)
                f.firstShown = std::max(f.firstShown - 8, 0);
            f.Redraw();
        }
        return;
    case kRight:
        if (textMode && f.caret < length) {
            ++f.caret;
            f.ScrollToCaret();
            f.Redraw();
        }
        return;
    default:
        break;
    }
    if (key <= 0 || key >= 0xE000)
        return;
    if (!numberMode) {
        typeCharacter(key);
        return;
    }
    if (key < '0' || key > '9')
        return;
    const int64_t next = static_cast<int64_t>(f.number) * 10 + (key - '0');
    if (next > f.maximum)
        return;
    f.number = static_cast<int>(next);
    ++f.caret;
    changed();
}

} // namespace FieldKeys
