/*
 * Tests tooltips, minimised windows, the resize outline, whole presented frames and the help
 * requests sent to the server. The early tests call the gump code with a fixed cell measure, while
 * later ones put the program's own wiring in place to reach language files, packets and the
 * Unicode font. Much of the state is global: screen size, the grid of minimised cells, the gump
 * list, the socket pointer and the video window. Tests that open a window or set the socket
 * therefore undo it in a set order before they end.
 */
#include "gump_test_util.h"

#include "gumps/mapgump.h"
#include "os/window.h"
#include "support/scoped_env.h"

using namespace gtest_gumps;

TEST_F(GumpFixture, TooltipWrapEndsForShortAndLongTexts)
{
    CApp::screenWidth = 640;
    static const uint16_t kShort[] = {'a', 0};
    static const uint16_t kWord[] = {'w', 'o', 'r', 'd', 's', 0};
    std::vector<uint16_t> longText(200, 'x');
    longText.push_back(0);
    struct Case {
        const uint16_t* text;
        int wantW, wantH; // with the 8 x 12 cell measure
    } cases[] = {
        {kShort, 8, 12},  // never reaches the ratio: stops on one line
        {kWord, 40, 12},  // one line, ratio 3.3
        {longText.data(), 184, 108}, // first wrap width 8 + 16k past the ratio
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        TooltipWrapWidth(1, c.text, &w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
    // A long text is more than 1.6 times as wide as high.
    int w = 0, h = 0;
    TooltipWrapWidth(1, longText.data(), &w, &h);
    EXPECT_GT(w * 10, h * 16);

    auto* tip = new ToolTipGump(5, 5, kWord);
    EXPECT_EQ(CGumpManager::gumpList, tip);
    EXPECT_EQ(tip->width, 40 + 2 + 8);
    EXPECT_EQ(tip->height, 12 + 2 + 8);
    EXPECT_EQ(tip->IsToolTipGump(), 1);
    // The pointer in tip is dead after this call, so only the gump list is looked at.
    tip->HandleMouseMoveAway(); // deletes itself
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
}

TEST_F(GumpFixture, MinimisedGridOnTheStandardScreen)
{
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    std::vector<std::pair<int, int>> cells;
    // Each call takes the cell it returns. When none is left the two variables keep their zeros,
    // which ends the loop; no real cell lies at 0, 0.
    for (;;) {
        int x = 0, y = 0;
        FindFreeMinimizedCell(&x, &y);
        if (x == 0 && y == 0)
            break;
        cells.emplace_back(x, y);
    }
    ASSERT_EQ(cells.size(), 36u); // 6 columns of 6
    EXPECT_EQ(cells[0], (std::pair<int, int>{16, 16}));
    // Cells fill downwards first, 64 apart, then move to the next column, 96 further right.
    EXPECT_EQ(cells[5], (std::pair<int, int>{16, 336}));
    EXPECT_EQ(cells[6], (std::pair<int, int>{112, 16}));
    EXPECT_EQ(cells[35], (std::pair<int, int>{496, 336}));
    // Gives back the eighth cell, the second of the second column. It is then the only free one,
    // so the next search has to find it.
    ReleaseMinimizedCell(112, 80);
    int x = 0, y = 0;
    FindFreeMinimizedCell(&x, &y);
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, 80);
    // Too narrow a screen has no grid.
    ResetMinimizedGrid();
    CApp::screenWidth = 128;
    x = y = 0;
    FindFreeMinimizedCell(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(MinimizedCellCount(), 0);
}

TEST_F(GumpFixture, MinimiseAndRestore)
{
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    auto* a = new TestGump(300, 200, 40, 40, 1);
    auto* b = new TestGump(100, 100, 40, 40, 2);
    // Takes the first grid cell and remembers 300, 200 for the way back.
    a->Minimize();
    EXPECT_EQ(a->minimized, 1);
    EXPECT_EQ(a->x, 16);
    EXPECT_EQ(a->y, 16);
    a->x = 30; // the picture is dragged
    a->y = 40;
    // Restoring frees the cell and also stores where the picture was dropped, which the second
    // Minimize of a uses.
    a->Restore();
    EXPECT_EQ(a->minimized, 0);
    EXPECT_EQ(a->x, 300);
    EXPECT_EQ(a->y, 200);
    EXPECT_EQ(MinimizedCellCount(), 0);
    b->Minimize(); // takes the freed first cell
    EXPECT_EQ(b->x, 16);
    a->Minimize(); // back where it was dropped, no new cell
    EXPECT_EQ(a->x, 30);
    EXPECT_EQ(a->y, 40);
    EXPECT_EQ(MinimizedCellCount(), 1);
    delete a; // holds no cell: b's stays
    EXPECT_EQ(MinimizedCellCount(), 1);
    // Deleting a minimised gump gives its cell back, otherwise the grid would slowly fill up with
    // places nobody uses.
    delete b;
    EXPECT_EQ(MinimizedCellCount(), 0);

    // Without automatic arranging the grid is left alone: the gump keeps its position and the
    // count stays 0.
    configSettings().autoArrangeMinimized = 0;
    auto* c = new TestGump(200, 150, 40, 40, 3);
    c->Minimize(); // in place
    EXPECT_EQ(c->x, 200);
    EXPECT_EQ(c->y, 150);
    EXPECT_EQ(MinimizedCellCount(), 0);
}

TEST_F(GumpFixture, ResizeOutlineLimitsAndResult)
{
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    auto* win = new TestGump(10, 20, 301, 300, 1);
    // The anchor is where the window was gripped. A pointer at 301, 300 therefore means no change
    // in size, and one at y 250 means 50 less height.
    win->dragAnchorX = 301;
    win->dragAnchorY = 300;
    BeginResizeSkillWindow(win);
    auto* outline = dynamic_cast<ResizeOutlineGump*>(CGumpManager::gumpList);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(MouseManager::GetCapture(), outline);
    EXPECT_EQ(outline->curWidth, 302); // odd widths become even
    EXPECT_EQ(outline->maxHeight, 480 - 20 - 20);
    struct Case {
        int x, y, w, h;
    } cases[] = {{50, 10, 302, 220}, {400, 1000, 302, 440}, {301, 250, 302, 250}};
    for (const Case& c : cases) {
        outline->HandleMouseMoveCaptured(c.x, c.y);
        EXPECT_EQ(outline->curWidth, c.w);
        EXPECT_EQ(outline->curHeight, c.h);
    }
    // The edge lines are 2 thick and lie inside the outline: 302 - 2 = 300 and 250 - 2 = 248.
    EXPECT_EQ(outline->edges[1]->x, 300);
    EXPECT_EQ(outline->edges[2]->y, 248);
    // The inside of the outline takes no hits. It receives the mouse through the capture alone.
    EXPECT_FALSE(outline->HitTest(5, 5));
    outline->OnLButtonUp(0, 0); // deletes itself
    // The window gets the size from the last captured move; the 0, 0 passed with the release has
    // no influence on it.
    EXPECT_EQ(win->resized, (std::vector<int>{302, 250, 0}));
    EXPECT_EQ(CGumpManager::gumpList, win);
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);

    // A free outline with odd limits.
    auto* o = new ResizeOutlineGump(0, 0, 10, 10, 93, 98, 201, 300, nullptr, 1);
    EXPECT_EQ(o->minWidth, 94);
    EXPECT_EQ(o->maxWidth, 202);
    EXPECT_EQ(o->curWidth, 94);
    EXPECT_EQ(o->curHeight, 98);
    delete o;
}

TEST_F(GumpFixture, WorldViewAndAGumpInAHeadlessFrame)
{
    ASSERT_TRUE(os::InitVideo());
    ASSERT_TRUE(os::CreateMainWindow("gump test", 64, 48, [](os::Message&) -> intptr_t { return 0; }));
    // Comes after the window exists, so that the manager gets a back buffer; noBackBuffer at 0
    // confirms it before anything is drawn.
    CGumpManager::RecreateMemoryDC();
    ASSERT_EQ(CGumpManager::noBackBuffer, 0);
    auto* world = new CMapGump();
    auto* win = new TestGump(8, 8, 10, 10, 0x7C00);
    PaintWorld();
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 1);
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPresentedPixels(shown, &w, &h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    auto argb = [](uint16_t p) {
        // Spreads each 5-bit channel over 0 to 255, so 31 becomes 255, and sets full alpha.
        return 0xFF000000u | ((p >> 10 & 31u) * 255 / 31) << 16 | ((p >> 5 & 31u) * 255 / 31) << 8 | (p & 31u) * 255 / 31;
    };
    // The mask keeps the upper five bits of each colour channel. Those are the same however the
    // lower three were filled when the pixel was widened. Point 10, 10 lies on the gump, which
    // covers 8 to 17, and 30, 30 on the bare world.
    EXPECT_EQ(shown[10 * 64 + 10] & 0xFFF8F8F8u, argb(0x7C00) & 0xFFF8F8F8u);
    EXPECT_EQ(shown[30 * 64 + 30] & 0xFFF8F8F8u, argb(World(30, 30)) & 0xFFF8F8F8u);
    // The world image is whole again for the next frame.
    EXPECT_EQ(Screen(10, 10), World(10, 10));
    delete win;
    delete world;
    // The manager is ended and started afresh while the video is still up, so the next test does
    // not inherit a back buffer from this window.
    CGumpManager::shutdown();
    CGumpManager::startup();
    os::ShutdownVideo();
}

#include "render/mobdraw.h"
#include "world/objects.h"

namespace {

TEST_F(GumpFixture, AnimationsStepOncePerPresentedFrameNotPerGumpUpdate)
{
    ASSERT_TRUE(os::InitVideo());
    ASSERT_TRUE(os::CreateMainWindow("gump test", 64, 48, [](os::Message&) -> intptr_t { return 0; }));
    CGumpManager::RecreateMemoryDC();
    ASSERT_EQ(CGumpManager::noBackBuffer, 0);
    CMobile m(12, 21);
    m.PlayAnimation(5, 3, 0, 1, 0, 0); // delay 0: a frame lasts two steps of the list
    for (int i = 0; i < 4; ++i)
        CGumpManager::Update();
    EXPECT_EQ(m.GetCurrentFrame(), 0) << "the gump update does not step animations";
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 0);
    EXPECT_EQ(m.GetCurrentFrame(), 0) << "a piece of a frame is not a frame";
    // The last argument marks a whole frame. Two of these make the two steps that one animation
    // frame lasts.
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 1);
    CGumpManager::DrawAllGumps({0, 0, 64, 48}, 1);
    EXPECT_EQ(m.GetCurrentFrame(), 1);
    // The mobile is a local variable, so it must leave the animation list before it goes out of
    // scope.
    RemoveAnimatingMobile(&m, false);
    CGumpManager::shutdown();
    CGumpManager::startup();
    os::ShutdownVideo();
}

} // namespace

#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "core/install_fixture.h"
#include "core/language.h"
#include "LanguageSection/LanguageSection.h"
#include "support/section_writer.h"
#include "support/wired_program.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Tooltip texts and popup help in the program's own wiring, with the
// language sections of a generated install.
class WiredHelpTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        LanguageSection::setFatalReports(false);
        wired.emplace();
        // The settings file names the generated install as the program's folder, and the variable
        // set below leads the program to it.
        const std::string settings = tmp.write("settings", "ExePath=" + hdDir() + "client\n");
        settingsFile.Set(settings);
    }
    void TearDown() override
    {
        // Undoes SetUp from the inside out: the language data goes first, then the wiring, and the
        // install folder last. Fatal reports are a global switch and are turned on again for other
        // tests.
        LanguageManager::shutdown();
        LanguageSection::setFatalReports(true);
        wired.reset();
        InstallTest::TearDown();
    }
    void writeSection(const std::string& name, const kstest::SectionWriter& w) { tmp.write("hd/" + name, w.bytes()); }
    // Copies up to the terminating zero. A null pointer gives an empty string, so a missing text
    // fails a comparison instead of crashing.
    static std::u16string Text(const uint16_t* t)
    {
        std::u16string s;
        for (; t && *t; ++t)
            s.push_back(static_cast<char16_t>(*t));
        return s;
    }
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
    // An optional, so that SetUp and TearDown decide when the wiring begins and ends instead of
    // the fixture's own lifetime.
    std::optional<kstest::WiredProgram> wired;
};

TEST_F(WiredHelpTest, TooltipTextsComeFromTheirLanguageSections)
{
    // The sections are on disk before the two managers start. Ids map to a section and an entry
    // counted from 0: 2405 is entry 5 of gt_2400, and 100001 is entry 1 of tooltips.
    writeSection("language/gt_2400.enu",
                 kstest::SectionWriter("enu", "gt_2400").text({u"a", u"b", u"c", u"d", u"e", u"Close the window"}));
    writeSection("language/tooltips.enu", kstest::SectionWriter("enu", "tooltips").text({u"zero", u"Drag to move"}));
    FileManager::startup();
    LanguageManager::startup();
    EXPECT_EQ(Text(GetTooltipText(2405)), u"Close the window");
    EXPECT_EQ(Text(GetTooltipText(100001)), u"Drag to move");
    EXPECT_EQ(GetTooltipText(2499), nullptr); // no such entry
    EXPECT_EQ(GetTooltipText(-1), nullptr);
}

TEST_F(WiredHelpTest, PopupHelpIsAskedForWithTheUsersLanguage)
{
    CClientSock sock;
    CApp::pClientSock = &sock;
    // Four bytes, to carry the terminating zero along with the letters.
    std::memcpy(CApp::languageCode, "deu", 4);
    const MouseLinks& links = MouseManager::Links();
    ASSERT_TRUE(links.sendHelpTextRequest);
    links.sendHelpTextRequest(0x01020304);
    // Nine bytes in all: the command, the id with its high byte first, a zero, and the three
    // letters without a terminator.
    EXPECT_EQ(std::vector<uint8_t>(sock.m_sendBuf, sock.m_sendBuf + sock.m_sendCount),
              (std::vector<uint8_t>{0xB6, 0x01, 0x02, 0x03, 0x04, 0, 'd', 'e', 'u'}));
    // The global would otherwise keep pointing at a local socket.
    CApp::pClientSock = nullptr;
    std::memcpy(CApp::languageCode, "enu", 4);
}

} // namespace

namespace {

TEST_F(WiredHelpTest, AHelpRequestIsOnePacketWithAnEmptyText)
{
    CClientSock sock;
    CApp::pClientSock = &sock;
    SendHelpRequest();
    // The packet has a fixed length: the command byte and 257 zeros, sent in full although there
    // is no text.
    std::vector<uint8_t> expected(258, 0);
    expected[0] = 0x9B;
    EXPECT_EQ(std::vector<uint8_t>(sock.m_sendBuf, sock.m_sendBuf + sock.m_sendCount), expected);
    CApp::pClientSock = nullptr;
}

} // namespace

#include "os/clock.h"
#include "app/update.h"

namespace {

// The program's frame (the wired frame steps and hooks): the gumps are on
// the frame that reaches the screen.
TEST_F(GumpFixture, TheProgramsFrameShowsTheGumpsOnTheScreen)
{
    ASSERT_TRUE(os::InitVideo());
    ASSERT_TRUE(os::CreateMainWindow("gump test", 64, 48, [](os::Message&) -> intptr_t { return 0; }));
    std::optional<kstest::WiredProgram> wired;
    wired.emplace();
    CGumpManager::RecreateMemoryDC();
    ASSERT_EQ(CGumpManager::noBackBuffer, 0);
    // Time moves only through advance, so the 80 given before each Update decides the pace,
    // whatever the speed of the machine.
    os::FakeClock clock(10000);
    ResetUpdateForTesting();
    CClientSock sock;
    CApp::pClientSock = &sock;
    auto* win = new TestGump(8, 8, 10, 10, 0x7C00);
    // Several frames are checked because the gumps have to be drawn into each one, not just the
    // first.
    for (int frame = 0; frame < 3; ++frame) {
        clock.advance(80);
        CApp::Update(0);
        std::vector<uint32_t> shown;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPresentedPixels(shown, &w, &h));
        ASSERT_EQ(w, 64);
        // The mask drops alpha and the low bits. Full red in 0x7C00 leaves 0xF8 in the red channel
        // and nothing elsewhere.
        EXPECT_EQ(shown[10 * 64 + 10] & 0x00F8F8F8u, 0x00F80000u) << "frame " << frame;
    }
    delete win;
    CApp::pClientSock = nullptr;
    ResetUpdateForTesting();
    wired.reset();
    CGumpManager::shutdown();
    CGumpManager::startup();
    os::ShutdownVideo();
}

} // namespace

#include "gumps/bark.h"
#include "render/unifont.h"
#include "support/unifont_writer.h"

#include <map>

namespace {

// Tooltips in the program's Unicode font: the wrap starts at the widest
// character of the text (not at the font's widest letters), and the text is
// outlined in colour 1.
TEST_F(GumpFixture, TheProgramsTooltipWrapsFromTheTextsWidestCharacterAndOutlinesIt)
{
    CApp::screenWidth = 640;
    std::map<char16_t, kstest::UniGlyph> glyphs;
    glyphs[u'i'] = kstest::UniBlock(10, 8, 0, 4);
    glyphs[u'W'] = kstest::UniBlock(30, 8);
    glyphs[u'M'] = kstest::UniBlock(30, 8);
    glyphs[u' '] = kstest::UniBlock(1, 1);
    const std::vector<uint8_t> font = kstest::UnifontFileBytes(glyphs);
    ASSERT_TRUE(UnicodeSetFontBytes(configSettings().toolTipFont, font.data(), font.size()));
    std::optional<kstest::WiredProgram> wired;
    wired.emplace();

    static const uint16_t kText[] = {'i', ' ', 'i', ' ', 'i', ' ', 'i', ' ', 'i', ' ', 'i', ' ', 'i', ' ', 'i', 0};
    const int saved = UnicodeGetFont();
    // Character widths are measured in the current font, so the tooltip font is selected for the
    // measuring and the former one put back before the wrap is computed.
    UnicodeSetFont(configSettings().toolTipFont);
    const int narrow = std::max(UnicodeCharWidth('i'), UnicodeCharWidth(' '));
    const int wide = std::max(UnicodeCharWidth('W'), UnicodeCharWidth('M'));
    UnicodeSetFont(saved);
    int w = 0, h = 0;
    const int wrap = TooltipWrapWidth(configSettings().toolTipFont, kText, &w, &h);
    // Widths grow in steps of 16. If the two starts differed by a multiple of 16, both would pass
    // through the same widths and the next check could not tell them apart.
    ASSERT_NE((wide - narrow) % 16, 0) << "the two starts lead to different wraps";
    EXPECT_EQ((wrap - narrow) % 16, 0) << "the wrap grows from the widest character of the text, " << wrap;
    EXPECT_GT(w * 10, h * 16);

    auto* tip = new ToolTipGump(0, 0, kText);
    WindowBitmap* bmp = tip->CurrentBitmap();
    ASSERT_NE(bmp, nullptr);
    const uint16_t* px = WindowBitmapPixels(bmp);
    const uint16_t ink = static_cast<uint16_t>(configSettings().toolTipTextColor);
    int inked = 0, outlined = 0;
    // The outermost rows and columns are left out so that the pixels to the left and above can be
    // read without leaving the bitmap.
    for (int y = 1; y + 1 < bmp->height; ++y)
        for (int x = 1; x + 1 < bmp->width; ++x) {
            if (px[y * bmp->width + x] != ink)
                continue;
            ++inked;
            // Only ink with outline on both sides counts, as at the upper left corner of a letter,
            // so a single match is enough.
            if (px[y * bmp->width + x - 1] == 1 && px[(y - 1) * bmp->width + x] == 1)
                ++outlined;
        }
    EXPECT_GT(inked, 0);
    EXPECT_GT(outlined, 0) << "the text's pixels have the outline beside and above them";
    delete tip;
    wired.reset();
    // Runs while the bytes handed to UnicodeSetFontBytes are still alive.
    UnicodeResetFontsForTesting();
}

} // namespace
