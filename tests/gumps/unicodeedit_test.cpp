/*
 * Tests Unicode text fields, alone and as rows of a scrolling list, by clicking and typing into
 * them. A click gives a field the focus, and characters and keys then go to the focused gump and
 * change its text, number and caret. The list reacts to its rows: it adds an empty one, drops an
 * emptied one, moves the focus and scrolls. The fixture's font is part of the input rules, since a
 * character without a glyph is refused.
 */
#include "gumps/unicodeedit.h"

#include "control_test_util.h"
#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "os/keys.h"
#include "render/unifont.h"
#include "support/control_fixture.h"
#include "support/unifont_writer.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kUnicodeeditListArt = 3300;

// Unicode fields typed into as the player does: presses through the mouse
// manager, characters through the window procedure.
class UnicodeEditTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // Only a to z, the digits, the underscore and one accented letter exist, which leaves the
        // exclamation mark as a character the fields must refuse.
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
        for (char16_t c = u'0'; c <= u'9'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
        glyphs[u'_'] = kstest::UniBlock(4, 1, 0, 15);
        glyphs[u'\u00e9'] = kstest::UniBlock(3, 8, 0, 6);
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        AddArt(kUnicodeeditListArt, 160, 130, 0x2108);
        AddArt(kUnicodeeditListArt - 1, 160, 130, 0x3DEF);
        UseArts();
        CApp::unicodeSpeech = 1;
    }
    void TearDown() override
    {
        // The fixture's cleanup runs while the font is still set, and the fonts are reset after
        // it. The unifont member outlives both steps.
        ControlFixture::TearDown();
        UnicodeResetFontsForTesting();
    }
    // The list is put on screen before it gets its rows. Row texts are single letters that start
    // again at a after 26 rows, so texts are unique only in short lists.
    CUnicodeEditListGump* List(int rows, int maxRows = 80, int maxLength = 30)
    {
        auto* list = new CUnicodeEditListGump(20, 20, 0, 0, kUnicodeeditListArt, maxRows, maxLength);
        list->AddGump(nullptr);
        for (int i = 0; i < rows; ++i)
            list->AddRow(std::u16string(1, static_cast<char16_t>(u'a' + i % 26)).c_str(), i);
        return list;
    }
    // Follows the row chain from the top, so rows scrolled out of view are included.
    static std::vector<std::u16string> Texts(const CUnicodeEditListGump* list)
    {
        std::vector<std::u16string> out;
        for (auto* r = list->firstRow; r; r = r->next)
            out.push_back(r->control->text);
        return out;
    }
    // Counts along the chain and gives null when the list is shorter than index.
    static CUnicodeInputControlGump* RowAt(const CUnicodeEditListGump* list, int index)
    {
        auto* r = list->firstRow;
        while (r && index-- > 0)
            r = r->next;
        return r ? r->control : nullptr;
    }
    // A press at the end of a row's text (screen coordinates).
    void ClickRow(const CUnicodeEditListGump* list, int index)
    {
        // The index must name a row that exists and is in view, because the press goes to the
        // row's place on screen.
        CUnicodeInputControlGump* row = RowAt(list, index);
        Click(list->x + row->x + row->width - 4, list->y + row->y + 10);
    }

    std::vector<uint8_t> unifont;
};

TEST_F(UnicodeEditTest, AListTakesRowsUpToItsMaximum)
{
    CUnicodeEditListGump* list = List(80);
    EXPECT_EQ(list->rowCount, 80);
    // The list is already full, so this row is dropped and the count stays at 80.
    list->AddRow(u"more", 0);
    EXPECT_EQ(list->rowCount, 80);
    EXPECT_TRUE(list->downButton->visible); // rows below the view
    EXPECT_FALSE(list->upButton->visible);
    // Four rows fit in the view, indexes 0 to 3.
    EXPECT_TRUE(RowAt(list, 3)->visible);
    EXPECT_FALSE(RowAt(list, 4)->visible);
}

TEST_F(UnicodeEditTest, TypingIntoTheLastRowAddsAnEmptyRowBelowIt)
{
    CUnicodeEditListGump* list = List(0);
    list->AddRow(u"", 0);
    ClickRow(list, 0);
    EXPECT_EQ(CGumpManager::GetFocusGump(), RowAt(list, 0));
    Type("h");
    // The new row appears with the first character only. After that the typed row is no longer the
    // last, so further typing adds nothing below it.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"h", u""}));
    // Type takes UTF-8: the two bytes c3 a9 arrive as one character.
    Type("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"h\u00e9t\u00e9", u""}));
    Type("!"); // no glyph in the font
    EXPECT_EQ(RowAt(list, 0)->text, u"h\u00e9t\u00e9");
}

TEST_F(UnicodeEditTest, EmptyingAMiddleRowRemovesItAndFocusesTheRowAbove)
{
    CUnicodeEditListGump* list = List(3);
    list->AddRow(u"", 0);
    ClickRow(list, 1);
    ASSERT_EQ(CGumpManager::GetFocusGump(), RowAt(list, 1));
    // Kept as a pointer, to show that the focus lands on this same control once the row below it
    // is gone.
    CUnicodeInputControlGump* above = RowAt(list, 0);
    // Backspace removes the only letter of row b, and the emptied row goes with it. The caret
    // lands at 1, the end of the text a above.
    Char(8);
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"a", u"c", u""}));
    EXPECT_EQ(CGumpManager::GetFocusGump(), above);
    EXPECT_EQ(above->caret, 1);
    // The first row starts at 7 and each row takes 29, so the former third row now stands at 36.
    EXPECT_EQ(RowAt(list, 1)->y, 7 + 29); // the rows below moved up
}

TEST_F(UnicodeEditTest, TabInTheLastVisibleRowScrollsTheListDownOneRow)
{
    CUnicodeEditListGump* list = List(6);
    ClickRow(list, 3);
    ASSERT_EQ(CGumpManager::GetFocusGump(), RowAt(list, 3));
    Char(9);
    // Row 4 was hidden. The view has to move to rows 1 to 4 for the focus to be on something
    // visible.
    EXPECT_EQ(CGumpManager::GetFocusGump(), RowAt(list, 4));
    EXPECT_EQ(list->firstVisibleIndex, 1);
    EXPECT_FALSE(RowAt(list, 0)->visible);
    EXPECT_TRUE(RowAt(list, 4)->visible);
    EXPECT_TRUE(list->upButton->visible);
    list->ScrollUp();
    EXPECT_EQ(list->firstVisibleIndex, 0);
    EXPECT_FALSE(list->upButton->visible);
}

TEST_F(UnicodeEditTest, TypingEditsAtTheCaretAndTheEditingKeysMoveIt)
{
    auto* win = new gtest_controls::Window(20, 20, 240, 60);
    auto* field = new CUnicodeInputControlGump(10, 10, win, 200, 20, CUnicodeInputControlGump::kText, 30, 0, 902, 1,
                                               0, 0);
    field->AddGump(win);
    Click(35, 35);
    ASSERT_EQ(CGumpManager::GetFocusGump(), field);
    Type("hello");
    EXPECT_EQ(field->text, u"hello");
    EXPECT_EQ(field->caret, 5);
    Char(8);
    EXPECT_EQ(field->text, u"hell");
    KeyDown(os::vk::Left);
    KeyDown(os::vk::Left);
    // The caret went from 4 to 2, so the letter at index 1, the e, is removed and the caret
    // follows to 1.
    Char(8); // the character before the caret
    EXPECT_EQ(field->text, u"hll");
    EXPECT_EQ(field->caret, 1);
    KeyDown(os::vk::Delete); // the character at the caret; the caret steps back
    EXPECT_EQ(field->text, u"hl");
    EXPECT_EQ(field->caret, 0);
    // Remembers how many reports there were, because a key that changes nothing must not send
    // another.
    const size_t changes = win->changed.size();
    Char(8); // at the start nothing goes, and the window hears nothing
    EXPECT_EQ(field->text, u"hl");
    EXPECT_EQ(win->changed.size(), changes);
    KeyDown(os::vk::End);
    EXPECT_EQ(field->caret, 2);
    KeyDown(os::vk::Delete); // at the end: nothing
    EXPECT_EQ(field->text, u"hl");
    KeyDown(os::vk::Home);
    EXPECT_EQ(field->caret, 0);
    Type("\u00e9");
    EXPECT_EQ(field->text, u"\u00e9hl");
    // The caret stands at 1 after the accented letter. Two steps reach the end at 3, and the third
    // has no effect.
    KeyDown(os::vk::Right);
    KeyDown(os::vk::Right);
    KeyDown(os::vk::Right); // already at the end
    EXPECT_EQ(field->caret, 3);
    KeyDown(os::vk::Up); // nothing
    EXPECT_EQ(field->text, u"\u00e9hl");
    // Enter and Tab leave the text alone and are passed to the window, once each.
    Char(13);
    Char(9);
    EXPECT_EQ(win->Count("enter"), 1);
    EXPECT_EQ(win->Count("tab"), 1);
    field->locked = 1;
    Type("x");
    Char(8);
    EXPECT_EQ(field->text, u"\u00e9hl") << "a locked field takes no key";
}

TEST_F(UnicodeEditTest, ANumberFieldRefusesDigitsAboveItsMaximum)
{
    auto* field = new CUnicodeInputControlGump(10, 10, nullptr, 60, 20, CUnicodeInputControlGump::kNumber, 255, 0,
                                               902, 1, 0, 0);
    field->AddGump(nullptr);
    Click(15, 15);
    ASSERT_EQ(CGumpManager::GetFocusGump(), field);
    // The 9 would make 259, above 255, so that digit alone is refused and 25 remains. The 5 that
    // follows gives exactly 255, which is allowed.
    Type("259");
    EXPECT_EQ(field->number, 25);
    Type("5");
    EXPECT_EQ(field->number, 255);
    Char(8);
    EXPECT_EQ(field->number, 25);
}

TEST_F(UnicodeEditTest, AFieldTakesExactlyItsMaximumLength)
{
    auto* field = new CUnicodeInputControlGump(10, 10, nullptr, 200, 20, CUnicodeInputControlGump::kText, 30, 0,
                                               902, 1, 0, 0);
    field->AddGump(nullptr);
    Click(15, 15);
    // Ten characters more than fit; the surplus is dropped and the first 30 stay.
    Type(std::string(40, 'x'));
    EXPECT_EQ(field->text.size(), 30u);
    KeyDown(os::vk::Home);
    Type("a"); // full: refused at the front too
    EXPECT_EQ(field->text.front(), u'x');
    // Removes the first x and brings the length to 29, which makes room for one letter at the
    // front.
    KeyDown(os::vk::Delete);
    Type("a");
    EXPECT_EQ(field->text.front(), u'a');
    EXPECT_EQ(field->text.size(), 30u);

    // Losing the focus ends the edit: no caret is drawn.
    CGumpManager::KillFocusGump();
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
}

TEST_F(UnicodeEditTest, APickListMarksTheSelectedRowAndDeleteRemovesIt)
{
    auto* list = new CUnicodeEditListGump(20, 20, 0, 0, kUnicodeeditListArt, 10, 30);
    list->AddGump(nullptr);
    // Turns the list into a pick list before any row is added: a click then selects a row, and the
    // list itself holds the focus and receives Delete.
    list->listFlag = 1;
    list->AddRow(u"one", 1);
    list->AddRow(u"two", 2);
    list->AddRow(u"(new)", 0);
    ClickRow(list, 0);
    EXPECT_EQ(RowAt(list, 0)->hue, CUnicodeEditListGump::kSelectedHue);
    EXPECT_EQ(CGumpManager::GetFocusGump(), list); // rows of a pick list are not editable
    KeyDown(os::vk::Delete);
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"two", u"(new)"}));
    ClickRow(list, 1); // the last row stays
    // The last row can be selected but not deleted, so the count stays at 2.
    KeyDown(os::vk::Delete);
    EXPECT_EQ(list->rowCount, 2);
    // Losing the focus also ends the selection: the row gets its normal hue back and selectedRow
    // becomes null.
    CGumpManager::KillFocusGump();
    EXPECT_EQ(RowAt(list, 1)->hue, CUnicodeEditListGump::kRowHue);
    EXPECT_EQ(list->selectedRow, nullptr);
}

} // namespace
