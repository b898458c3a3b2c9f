/*
 * Exercises chat text boxes, menus, borders and scroll bars inside a window that records each
 * message they send it. The fixtures install a small made-up font and plain arts, so that line
 * heights, scroll ranges and ink widths can be worked out by hand. Tests change a control directly
 * or through simulated keys and mouse, then read its fields, the window's records or the drawn
 * pixels. A box lays out its picture when a frame is drawn, so pixel checks need DrawFrame first.
 * Drawing is also compared with a simpler whole-box layout and with a stored golden picture.
 */
#include "gumps/chattext.h"

#include "gumps/bark.h"
#include "gumps/button.h"
#include "gumps/chatbase.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/thumb.h"
#include "os/clock.h"
#include "os/keys.h"
#include "core/config.h"
#include "render/unifont.h"
#include "unicode/unitext.h"
#include "support/control_fixture.h"
#include "support/golden.h"
#include "support/unifont_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A chat-style window that records what its controls tell it.
class RecordingWindow : public ChatGumpBase {
public:
    // The window brings its own plain frame of w by h pixels, so it needs no background art, and
    // it is added without a parent.
    RecordingWindow(int x, int y, int w, int h) : ChatGumpBase(x, y, nullptr, nullptr, 1, w, h)
    {
        stride = w;
        AllocFrame(0, w, h);
        AddGump(nullptr);
    }
    void OnScrollRange(int offset, int range, int boxId) override
    {
        scrolls.push_back({offset, range, boxId});
    }
    // The return value decides what becomes of the edit line: 0 leaves the text and caret alone, 1
    // lets the box start a new line.
    int OnTextSubmit(const char16_t* text, CGump*) override
    {
        submitted.emplace_back(text);
        return accept;
    }
    // The text is copied into a string, so the record does not depend on how long the sender keeps
    // its buffer. The sender is kept as a bare pointer, good only for comparing while the control
    // exists.
    void OnChildNotify(const char16_t* value, CGump* sender) override
    {
        notified.emplace_back(value);
        notifier = sender;
    }
    void OnScrollStep(int direction, CGump*) override { steps.push_back(direction); }

    struct Scroll {
        int offset, range, id;
    };
    std::vector<Scroll> scrolls;
    std::vector<std::u16string> submitted, notified;
    std::vector<int> steps;
    CGump* notifier = nullptr;
    int accept = 1;
};

class ChatTextTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        // UniBlock's first two numbers are the glyph's width and height, and the last is how far
        // down it starts. Only a to z, '_' and '$' get glyphs, which is why typing '!' can be
        // refused later.
        for (char16_t c = u'a'; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
        glyphs[u'_'] = kstest::UniBlock(4, 1, 0, 15);
        glyphs[u'$'] = kstest::UniBlock(3, 10, 0, 5);
        unifont = kstest::UnifontFileBytes(glyphs);
        // The font bytes live in a member, so they stay valid until after TearDown has reset the
        // fonts.
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        configSettings().chatFontNumber = 0;
        configSettings().chatSpaceWidth = 3;
        window = new RecordingWindow(10, 10, 200, 120);
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        UnicodeResetFontsForTesting();
    }
    // Follows the list from firstLine, so the texts come out oldest first.
    static std::vector<std::u16string> Texts(const ChatTextBox* box)
    {
        std::vector<std::u16string> out;
        for (ChatTextBox::Line* l = box->firstLine; l; l = l->next)
            out.push_back(l->text);
        return out;
    }
    // Makes a box without word wrap that reports scrolling under id 7. With the window at (10,
    // 10), its 100 by 60 pixels start at screen (14, 14). Each new box takes the same place, over
    // any made before it.
    ChatTextBox* Box(int maxLines, int highlight = 0, int background = 0)
    {
        auto* box = new ChatTextBox(window, 0, highlight, maxLines, 7, background);
        box->Resize(4, 4, 100, 60);
        return box;
    }

    std::vector<uint8_t> unifont;
    RecordingWindow* window = nullptr;
};

TEST_F(ChatTextTest, ABoxKeepsItsLastLinesAndAViewAtTheBottomStaysThere)
{
    ChatTextBox* box = Box(3);
    box->Resize(4, 4, 100, 30); // shorter than three lines
    // The limit is three lines, so adding "four" drops "one". The -1, -1 pair gives a line no
    // coloured range.
    for (const char16_t* t : {u"one", u"two", u"three", u"four"})
        box->AddText(t, 0x7FFF, 0, -1, -1, "enu");
    EXPECT_EQ(Texts(box), (std::vector<std::u16string>{u"two", u"three", u"four"}));
    EXPECT_EQ(box->lineCount, 3);
    // The range is the height of the content less that of the box: three 18-pixel lines in 30
    // pixels give 54 - 30 = 24.
    EXPECT_EQ(box->range, 3 * 18 - 30);
    EXPECT_EQ(box->scrollOffset, box->range); // at the bottom
    ASSERT_FALSE(window->scrolls.empty());
    EXPECT_EQ(window->scrolls.back().offset, box->range);
    EXPECT_EQ(window->scrolls.back().id, 7);
    EXPECT_STREQ(box->lastLine->language, "enu");
}

TEST_F(ChatTextTest, AViewScrolledUpStaysOnItsContentAndScrollsByLines)
{
    ChatTextBox* box = Box(100);
    for (int i = 0; i < 6; ++i)
        box->AddText(u"line", 0x7FFF, 0, -1, -1, nullptr);
    EXPECT_EQ(box->range, 6 * 18 - 60);
    // Leaves the bottom on purpose: a view at the bottom would follow the next line, while this
    // one must stay at 0 as the range grows from 48 to 66.
    box->SetScrollOffset(0);
    box->AddText(u"more", 0x7FFF, 0, -1, -1, nullptr);
    EXPECT_EQ(box->scrollOffset, 0);
    EXPECT_EQ(box->range, 7 * 18 - 60);

    // Upward at the top: nothing, and nothing reported.
    const size_t reports = window->scrolls.size();
    box->ScrollLine(0);
    EXPECT_EQ(window->scrolls.size(), reports);
    box->ScrollLine(1);
    EXPECT_EQ(box->scrollOffset, 18);
    // Ten more steps would reach 18 + 180 = 198, but the offset stops at the range, 66.
    for (int i = 0; i < 10; ++i)
        box->ScrollLine(1);
    EXPECT_EQ(box->scrollOffset, box->range);

    // An empty line is 18 pixels and counts 18 in the range.
    const int before = box->range;
    box->AddText(u"", 0x7FFF, 0, -1, -1, nullptr);
    EXPECT_EQ(box->lastLine->height, 18);
    EXPECT_EQ(box->range, before + 18);

    // Entries are removed by their text. Seven of the eight lines remain, the range falls from 84
    // to 66 and the offset is pulled back with it.
    box->RemoveEntry(u"more");
    EXPECT_EQ(box->lineCount, 7);
    EXPECT_EQ(box->scrollOffset, box->range); // it was at the bottom
    box->Clear();
    EXPECT_EQ(box->lineCount, 0);
    EXPECT_EQ(box->scrollOffset, 0);
    // The range is not held at zero: no content in a 60-pixel box gives 0 - 60 = -60, while the
    // offset is reset to 0.
    EXPECT_EQ(box->range, -60);
}

TEST_F(ChatTextTest, TypingIntoAnEditLineThroughTextInputEvents)
{
    ChatTextBox* box = Box(1);
    // Typing needs a line to go into, so an empty one is added, and a caret of 0 or more makes it
    // the edit line.
    box->AddText(u"", 0x7FFF, 0, -1, -1, nullptr);
    box->caret = 0;
    // Keys go to the gump that has the focus, so this must come before Type.
    CGumpManager::SetFocusGump(box);
    Type("helo");
    EXPECT_EQ(box->GetText(), u"helo");
    // The caret moves from 4 to 3, between "hel" and "o", so the added l makes "hello".
    KeyDown(os::vk::Left);
    Type("l");
    EXPECT_EQ(box->GetText(), u"hello");
    // End takes the caret past the o, so the backspace (character 8) removes that letter and not
    // the l before the caret.
    KeyDown(os::vk::End);
    Char(8);
    EXPECT_EQ(box->GetText(), u"hell");
    Type("!"); // no glyph: refused
    EXPECT_EQ(box->GetText(), u"hell");

    // Declined: the line and the caret stay.
    window->accept = 0;
    // Character 13 is Enter. The text is submitted even when the window declines it, so the record
    // gains an entry either way.
    Char(13);
    EXPECT_EQ(window->submitted, std::vector<std::u16string>{u"hell"});
    EXPECT_EQ(box->GetText(), u"hell");
    EXPECT_EQ(box->caret, 4);
    // Accepted: a new empty line replaces it in a one-line box.
    window->accept = 1;
    Char(13);
    EXPECT_EQ(box->GetText(), u"");
    EXPECT_EQ(box->lineCount, 1);
    EXPECT_EQ(box->caret, 0);

    // Escape, through the window procedure, ends the edit.
    Char(27);
    EXPECT_EQ(CGumpManager::GetFocusGump(), nullptr);
    // A caret of -1 means that no edit is going on.
    EXPECT_EQ(box->caret, -1);
}

TEST_F(ChatTextTest, AnEditLineHoldsAtMost1023Characters)
{
    ChatTextBox* box = Box(1);
    // Starts one short of the limit: b becomes character 1023 and is kept, and c would be number
    // 1024 and is refused.
    box->AddText(std::u16string(1022, u'a').c_str(), 0x7FFF, 0, -1, -1, nullptr);
    box->MoveCaretToEnd();
    box->HandleKey('b');
    box->HandleKey('c');
    EXPECT_EQ(box->GetText().size(), 1023u);
    EXPECT_EQ(box->GetText().back(), u'b');
}

TEST_F(ChatTextTest, ATextEndingInADollarIsSubmittedWithoutIt)
{
    ChatTextBox* box = Box(1);
    box->AddText(u"", 0x7FFF, 0, -1, -1, nullptr);
    // No Enter is needed: the closing dollar submits the line at once and is cut from what the
    // window receives.
    box->SetText(u"go$");
    EXPECT_EQ(window->submitted, std::vector<std::u16string>{u"go"});
    box->SetText(u"");
    box->AppendText(u"ab");
    EXPECT_EQ(window->submitted.size(), 1u);
    // The dollar submits the whole line, "ab" and "c" together, and not just the part appended
    // here.
    box->AppendText(u"c$");
    EXPECT_EQ(window->submitted.back(), u"abc");
}

TEST_F(ChatTextTest, InHighlightModeAClickReportsTheLineUnderThePointer)
{
    ChatTextBox* box = Box(100, 1);
    box->AddText(u"alpha", 0x7FFF, 0, -1, -1, nullptr);
    box->AddText(u"beta", 0x7FFF, 0, -1, -1, nullptr);
    // Two lines fill 36 of 60 rows, so the range is -24. At that offset they would rest on the
    // bottom of the box; offset 0 lifts them to rows 0 to 35, where the clicks expect them.
    box->SetScrollOffset(0); // the content is shorter than the box: lines at its top
    // The box's screen origin is (14, 14); line 2 spans box rows 18..35.
    Click(30, 14 + 20);
    EXPECT_EQ(window->notified, std::vector<std::u16string>{u"beta"});
    EXPECT_EQ(window->notifier, box);
    // Row 50 is inside the box but past row 35, so no line is hit and the window hears nothing.
    Click(30, 14 + 50); // below the last line
    EXPECT_EQ(window->notified.size(), 1u);
}

TEST_F(ChatTextTest, AMissingBackgroundArtTurnsTheBoxBlack)
{
    ChatTextBox* box = Box(10, 0, -9999);
    WindowBitmap* bmp = box->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    // ASSERT stops at the first wrong pixel instead of logging thousands of failures.
    for (int i = 0; i < bmp->width * bmp->height; ++i)
        ASSERT_EQ(WindowBitmapPixels(bmp)[i], 0);
    ChatTextBox* blue = Box(10, 0, 0x001F);
    // A background of 0x001F is a plain colour, and it reaches the bitmap only when the box is
    // drawn.
    DrawFrame();
    EXPECT_EQ(WindowBitmapPixels(blue->CurrentBitmap())[0], 0x001F);
}

// A box lays its picture out when it is drawn, in the font that was in force
// when the change was made: the popup help's lines keep the help font though
// the frame is drawn after the help has put the chat font back.
TEST_F(ChatTextTest, ABoxIsLaidOutWhenDrawnInTheFontOfItsLastChange)
{
    std::map<char16_t, kstest::UniGlyph> wide;
    // These letters are 9 pixels wide against 3 in the chat font, so the ink's width alone shows
    // which font was used.
    for (char16_t c = u'a'; c <= u'z'; ++c)
        wide[c] = kstest::UniBlock(9, 8, 0, 10);
    const std::vector<uint8_t> helpFont = kstest::UnifontFileBytes(wide);
    UnicodeSetFontBytes(1, helpFont.data(), helpFont.size());
    configSettings().popupHelpTextFont = 1;

    // Columns of the box on screen that hold ink of the text colour.
    auto inkColumns = [] {
        int n = 0;
        // Scans the box's own area, columns 14 to 113 and rows 14 to 73. Gaps between letters hold
        // no ink and are not counted, so the result is the sum of the glyph widths.
        for (int x = 14; x < 114; ++x) {
            bool ink = false;
            for (int y = 14; y < 74 && !ink; ++y)
                ink = Screen(x, y) == 0x7FFF;
            n += ink ? 1 : 0;
        }
        return n;
    };
    ChatTextBox* chat = Box(10, 0, 0x0842);
    chat->AddText(u"ab", 0x7FFF, 0, -1, -1, nullptr);
    chat->SetScrollOffset(0);
    // The background 0x0842 is not zero, so a 0 here shows that the box has not painted it yet.
    EXPECT_EQ(WindowBitmapPixels(chat->CurrentBitmap())[0], 0) << "laid out before it was drawn";
    DrawFrame();
    EXPECT_EQ(inkColumns(), 6); // two 3-pixel glyphs of the chat font

    chat->Clear();
    // The flag is static and so shared by every box. It is on only while this box is changed, and
    // goes off before the frame is drawn, so the box must have remembered the font.
    ChatTextBox::useHelpFont = true;
    chat->AddText(u"ab", 0x7FFF, 0, -1, -1, nullptr);
    chat->SetScrollOffset(0);
    ChatTextBox::useHelpFont = false;
    DrawFrame();
    EXPECT_EQ(inkColumns(), 18); // two 9-pixel glyphs of the help font
}

TEST_F(ChatTextTest, NamedLinesJoinTheNameAndTheText)
{
    ChatTextBox* box = Box(10);
    struct Case {
        const char16_t* name;
        const char16_t* text;
        const char16_t* line; // nullptr: nothing added
    } cases[] = {
        {u"bob", u"hi", u"bob: hi"}, {u"", u"hi", u"hi"}, {u"bob", u"", u"bob"},
        {u"", u"", nullptr},         {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The box is kept from case to case, so cases that add nothing are checked against the
        // count just before the call.
        const int before = box->lineCount;
        AddChatLineCallback(box, 0, c.name, c.text);
        if (!c.line) {
            EXPECT_EQ(box->lineCount, before);
            continue;
        }
        EXPECT_EQ(box->lastLine->text, c.line);
        // The caller passes no colour; the line takes the configured chat text colour.
        EXPECT_EQ(box->lastLine->colour, configSettings().chatColorText);
    }
    AddChatLineCallback(nullptr, 0, u"bob", u"hi"); // no box: nothing
}

// The picture of a box with a plain background laid out over the whole box:
// every line drawn into a scratch as large as the box, outlined and copied.
std::vector<uint16_t> WholeBoxPicture(const ChatTextBox& box)
{
    // Font, space width and spacing are global settings. They are saved here and put back at the
    // end, so that building the reference does not alter how later text is drawn.
    const int font = UnicodeGetFont(), spaceWidth = UnicodeGetSpaceWidth();
    const uint8_t compact = UnicodeGetCompactSpacing();
    UnicodeSetFont(configSettings().chatFontNumber);
    UnicodeSetSpaceWidth(configSettings().chatSpaceWidth);
    UnicodeSetCompactSpacing(configSettings().chatAntiAlias ? 1 : 0);
    const int w = box.width, h = box.height;
    // The result starts as plain background. The scratch starts at 0, which stands for no ink, so
    // the two can be merged afterwards.
    std::vector<uint16_t> out(static_cast<size_t>(w) * h, ChatColour(box.background)), ink(out.size(), 0);
    const Surface scratch = Surface::Plain(ink.data(), w, h);
    // Two columns on each side are kept free of text, which is also why the wrap width is w - 4.
    const Rect clip{2, 0, w - 2, h};
    // In the scratch 0 means empty and 1 means outline, so real ink is raised to at least 2.
    // Otherwise black text would vanish or be taken for outline.
    auto inkColour = [](int c) { return std::max<uint16_t>(ChatColour(c), 2); };
    // Range plus box height is the full content height, so this is the row just below the last
    // line. Two lines in a 200-row box have range 36 - 200 = -164; at that offset yy starts at 200
    // and the last line at row 182.
    int yy = box.range + h - box.scrollOffset;
    for (const ChatTextBox::Line* l = box.lastLine; l; l = l->previous) {
        yy -= l->height;
        // The walk goes from the last line upward, and lines that start below the box are passed
        // over without being drawn.
        if (yy < h && box.wordWrap)
            UnicodeDrawTextSelected(scratch, w - 4, l->text.c_str(), 2, yy, inkColour(l->colour), clip,
                                    inkColour(l->rangeColour), l->rangeStart, l->rangeEnd);
        else if (yy < h)
            UnicodeDrawLineSelected(scratch, l->text.c_str(), 2, yy, inkColour(l->colour), clip,
                                    inkColour(l->rangeColour), l->rangeStart, l->rangeEnd);
        // Once a line starts above row 0, the lines before it lie higher still. A line starting at
        // exactly 0 does not stop the walk, so one more is drawn above it.
        if (yy < 0)
            break;
    }
    // Outlining waits until all lines are in the scratch, so it can follow the ink of neighbouring
    // lines where their glyphs meet.
    OutlineGlyphPixels(ink.data(), w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const uint16_t p = ink[static_cast<size_t>(y) * w + x];
            // Outline pixels come out black, other ink keeps its colour, and empty pixels leave
            // the background as it was.
            if (p != 0)
                out[static_cast<size_t>(y) * w + x] = p == 1 ? 0 : p;
        }
    UnicodeSetFont(font);
    UnicodeSetSpaceWidth(spaceWidth);
    UnicodeSetCompactSpacing(compact);
    return out;
}

// A box inks only the band its lines in view cover, which must still hold
// glyphs that reach above or below their line and the outline around them.
TEST_F(ChatTextTest, ABoxDrawsItsLinesAsALayoutOverTheWholeBoxWould)
{
    std::map<char16_t, kstest::UniGlyph> glyphs;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
    // A negative last number starts the glyph above its line: 9 rows from -7 reach down to row 1.
    glyphs[u'^'] = kstest::UniBlock(2, 9, 0, -7); // reaches above its line
    glyphs[u'v'] = kstest::UniBlock(2, 12, 0, 14); // reaches below its line
    glyphs[u'|'] = kstest::UniBlock(1, 40, 0, -10); // taller than a line, both ways
    const std::vector<uint8_t> font = kstest::UnifontFileBytes(glyphs);
    UnicodeSetFontBytes(0, font.data(), font.size());

    struct Case {
        const char* name;
        int wrap, width, height;
        std::vector<const char16_t*> lines;
        int scroll; // added to the offset of a view at the bottom: above 0 the lines move up
        bool compact;
    } cases[] = {
        {"two lines at the bottom of a tall box", 0, 100, 200, {u"ab cd", u"efg"}, 0, false},
        {"a glyph above the top line", 0, 100, 120, {u"a^b", u"cd"}, 0, false},
        {"a glyph below the last line, cut by the box", 0, 100, 60, {u"ab", u"a v"}, 0, false},
        {"a glyph below the last line, over the gap under it", 0, 100, 90, {u"ab", u"a v"}, 30, false},
        {"a glyph through the box's top, scrolled half out", 0, 100, 30, {u"|a", u"bc"}, 0, false},
        {"wrapped lines with tall glyphs", 1, 40, 150, {u"abc abc ab|c abc v", u"^ab"}, 0, false},
        {"a wrapped line's glyphs above and below it", 1, 40, 150, {u"a|c abc abc abc v"}, 40, false},
        {"lines filling the box", 0, 60, 40, {u"a", u"b^", u"c", u"dv", u"e"}, 0, false},
        {"scrolled up, the last line half out below", 0, 100, 100, {u"ab", u"cd", u"ef"}, -10, false},
        {"scrolled down, a gap below the lines", 0, 100, 100, {u"ab", u"cd"}, 60, false},
        {"compact spacing's faint first pixels", 0, 100, 80, {u"ab", u"c|d"}, 0, true},
        {"a box two rows high", 0, 50, 2, {u"ab"}, 0, false},
        {"an empty line only", 0, 100, 50, {u""}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This setting turns on compact spacing. The reference picture reads it too, so it has to
        // keep its value until the comparison is done.
        configSettings().chatAntiAlias = c.compact ? 1 : 0;
        auto* box = new ChatTextBox(window, c.wrap, 0, 20, 7, 0x0842);
        box->Resize(4, 4, c.width, c.height);
        // Odd lines are drawn in 0x0003, close to the values kept for empty and outline, and every
        // line carries a coloured range, so both kinds of ink are compared.
        for (size_t i = 0; i < c.lines.size(); ++i)
            box->AddText(c.lines[i], i % 2 ? 0x0003 : 0x7FFF, 0x7C00, 1, 2, nullptr);
        // With two lines in 90 rows the offset at the bottom is 36 - 90 = -54. Adding 30 gives
        // -24, so the last line ends at row 60 with 30 empty rows below it.
        if (c.scroll)
            box->SetScrollOffset(box->scrollOffset + c.scroll);
        DrawFrame();
        const WindowBitmap* bmp = box->CurrentBitmap();
        ASSERT_NE(bmp, nullptr);
        const std::vector<uint16_t> got(WindowBitmapPixels(bmp),
                                        WindowBitmapPixels(bmp) + static_cast<size_t>(c.width) * c.height);
        EXPECT_EQ(got, WholeBoxPicture(*box));
        // The next case puts its box in the same place, so this one must go first.
        delete box;
    }
    // The settings outlive the test, so the spacing is switched off again for those that follow.
    configSettings().chatAntiAlias = 0;
}

// ---------------------------------------------------------------- menus and bars

class ChatControlsTest : public ChatTextTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it makes the font and window that these controls use.
        // The arts are added next, and UseArts follows once all of them are in.
        ChatTextTest::SetUp();
        AddArt(2700, 8, 4, 0x4210);  // horizontal border
        AddArt(2701, 4, 8, 0x4210);  // vertical border
        AddArt(250, 10, 10, 0x03E0); // arrows
        AddArt(251, 10, 10, 0x03E0);
        AddArt(252, 10, 10, 0x03E0);
        AddArt(253, 10, 10, 0x03E0);
        AddArt(254, 10, 8, 0x7C00);  // thumb
        AddArt(256, 10, 16, 0x2108); // track
        UseArts();
    }
};

TEST_F(ChatControlsTest, MenusAreSizedByTheirItemsAndTheirWindow)
{
    std::vector<std::u16string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(u"item" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    std::vector<ChatMenuItem> items;
    // The items hold bare pointers into the strings, so the loop takes each name by reference.
    // Copies would die at the end of each pass, and growing names later could also leave the
    // pointers dangling.
    for (const std::u16string& n : names)
        items.push_back({n.c_str(), 0});
    auto* tall = new RecordingWindow(10, 10, 200, 230);
    auto* menu = new ChatMenu(tall, items.data(), 20, 0);
    // Eleven 18-pixel rows take 198 pixels, and 4 more above and below make 206, which fits the
    // 230-pixel window. The other nine items are reached by scrolling.
    EXPECT_EQ(menu->height, 2 * (4 + 99)); // 11 items shown
    EXPECT_EQ(menu->textBox->lineCount, 20);
    EXPECT_GT(menu->textBox->range, 0); // it scrolls
    EXPECT_EQ(menu->textBox->scrollOffset, 0);

    auto* small = new ChatMenu(window, items.data(), 3, 0);
    // The sum, 36, is a lower bound and not the exact height; three rows of text alone take 54.
    EXPECT_GE(small->height, 8 + 2 * 4 + 2 * 10);

    auto* narrow = new RecordingWindow(280, 0, 30, 120);
    auto* cut = new ChatMenu(narrow, items.data(), 3, 0);
    EXPECT_EQ(cut->width, 30);

    // A chosen item reaches the window as the menu's notification.
    tall->BringToFront(0);
    // The menu's position is relative to its window, so 10 is added for the window's origin. Then
    // 4 passes the border and, across, 10 the scroll bar; the rest lands a little way inside the
    // first item.
    const int sx = menu->x + 10 + 4 + 10 + 5, sy = menu->y + 10 + 4 + 2; // first item
    MoveTo(sx, sy);
    Click(sx, sy);
    EXPECT_EQ(tall->notified, std::vector<std::u16string>{u"itema"});
    // The sender is the menu itself, not the text box inside it that took the click.
    EXPECT_EQ(tall->notifier, menu);
}

TEST_F(ChatControlsTest, ScrollBarsPlaceTheirThumbStepAndRepeatWhileHeld)
{
    auto* bar = new ChatScrollBar(window);
    bar->Resize({0, 0, 100});
    EXPECT_EQ(bar->width, 10);
    // The lower arrow is 10 pixels high and ends with the bar: 100 - 10 = 90.
    EXPECT_EQ(bar->downButton->y, 90);
    // The arguments are offset and range. A range of 0 must not upset the placing: the thumb lands
    // where an offset beyond the range puts it, at the lower end.
    bar->SetPosition(5, 0);
    const int highY = bar->thumb->y;
    bar->SetPosition(5, 1);
    EXPECT_EQ(bar->thumb->y, highY);
    bar->SetPosition(0, 1);
    EXPECT_LT(bar->thumb->y, highY);
    bar->Resize({0, 0, 80});
    int thumbs = 0;
    // Resize makes a new thumb, so the children are counted to see that the old one was removed. A
    // pointer to the thumb taken before Resize must not be used after it.
    for (CGump* c = bar->firstChild; c; c = c->next)
        thumbs += c->IsThumbGump();
    EXPECT_EQ(thumbs, 1); // the old one went
    // The top of the track, directly under the 10-pixel upper arrow.
    EXPECT_EQ(bar->thumb->y, 10);

    auto* gm = new GMChatScrollBar(window);
    gm->Resize({20, 0, 80});
    EXPECT_EQ(gm->width, bar->width + 2);
    EXPECT_EQ(gm->IsGMChatControl(), 1);
    EXPECT_EQ(gm->IsChatStyleGump(), 0);

    // The thumb sits at the top: a press on the track below it steps down
    // at once and keeps stepping while held.
    bar->SetPosition(0, 1);
    // The thumb is at 10 and is 8 high, so the press is at screen y 10 + 10 + 8 + 10 = 38, on the
    // track and clear of both the thumb and the lower arrow.
    const int tx = 10 + 5, ty = 10 + bar->thumb->y + bar->thumb->height + 10;
    Press(tx, ty);
    EXPECT_EQ(window->steps, std::vector<int>{1});
    for (int i = 0; i < 8; ++i)
        Tick();
    // Only the fact of repeating is checked, so the number of steps in eight ticks is left open.
    EXPECT_GT(window->steps.size(), 1u);
    Release(tx, ty);
    const size_t held = window->steps.size();
    for (int i = 0; i < 8; ++i)
        Tick();
    EXPECT_EQ(window->steps.size(), held);
}

TEST_F(ChatControlsTest, GoldenChatWindow)
{
    // A window of borders, a scroll bar and a text box with a coloured range.
    auto* top = new ChatBorder(window);
    auto* bottom = new ChatBorder(window);
    auto* left = new ChatBorder(window);
    auto* right = new ChatBorder(window);
    // The first argument is 0 for a horizontal border and 1 for a vertical one, and the last is
    // its length. The 4-pixel strips close a 120 by 80 frame: the bottom one covers rows 76 to 79,
    // and the sides run from 4 to 75 between the two.
    top->Place(0, 2700, 0, 0, 120);
    bottom->Place(0, 2700, 0, 76, 120);
    left->Place(1, 2701, 0, 4, 72);
    right->Place(1, 2701, 116, 4, 72);
    auto* bar = new ChatScrollBar(window);
    bar->Resize({4, 4, 72});
    auto* box = new ChatTextBox(window, 1, 0, 50, 0, 0x0842);
    // The box starts where the 10-pixel bar ends, at 4 + 10 = 14, and its 102 pixels reach 116,
    // where the right border begins.
    box->Resize(14, 4, 102, 72);
    box->AddText(u"hello there", 0x7FFF, 0, -1, -1, nullptr);
    box->AddText(u"a long line that wraps over two lines", 0x03FF, 0x7C00, 2, 5, nullptr);
    box->AddText(u"bye", 0x7FE0, 0, -1, -1, nullptr);
    // Cuts the 200 by 120 window down to the framed area, which is what gets copied from the
    // screen.
    window->width = 120;
    window->height = 80;
    DrawFrame();
    std::vector<uint16_t> picture;
    // The window is at (10, 10), so its 120 by 80 pixels are read row by row from there, in the
    // order the golden picture is compared.
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 130; ++x)
            picture.push_back(Screen(x, y));
    EXPECT_TRUE(kstest::MatchesGolden("chat_window", picture.data(), 120, 80));
}

} // namespace
