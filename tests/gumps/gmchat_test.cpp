#include "gumps/gmchat.h"

#include "gumps/chattext.h"
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "core/translate.h"
#include "os/instance_lock.h"
#include "core/config.h"
#include "render/unifont.h"
#include "services/gms.h"
#include "core/app.h"
#include "support/control_fixture.h"
#include "support/golden.h"
#include "support/temp_dir.h"
#include "support/translation_peer.h"
#include "support/unifont_writer.h"
#include "support/wired_program.h"
#include "app/wiring_gumps.h"

#include "os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <optional>
#include <string>

namespace {

// Bytes a GM-services line of this text takes in the send buffer.
size_t LineBytes(const std::u16string& line) { return 2 * (line.size() + 1); }

class GMChatTest : public kstest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            glyphs[c] = kstest::UniBlock(4, 10, 0, 4);
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        configSettings().chatFontNumber = 0;
        AddArt(2700, 8, 4, 0x4210);  // horizontal border
        AddArt(2701, 4, 8, 0x4210);  // vertical border
        AddArt(250, 10, 10, 0x03E0); // scroll arrows
        AddArt(251, 10, 10, 0x03E0);
        AddArt(252, 10, 10, 0x03E0);
        AddArt(253, 10, 10, 0x03E0);
        AddArt(254, 10, 8, 0x7C00);  // thumb
        AddArt(256, 10, 16, 0x2108); // track
        AddArt(2708, 9, 9, kstest::FramedPixels(9, 9, 0x001F, 0x7FFF)); // close
        AddArt(2709, 9, 9, 0x001F);
        AddArt(2710, 9, 9, kstest::FramedPixels(9, 9, 0x03FF, 0x7FFF)); // minimize
        AddArt(2711, 9, 9, 0x03FF);
        AddArt(2703, 8, 8, 0x7C1F);  // resize handle
        AddArt(2642, 30, 20, kstest::FramedPixels(30, 20, 0x7FE0, 0x4200)); // minimized picture
        UseArts();
        gmsSocket = new CGMSSock(); // unconnected: lines stay in its send buffer
        WireLowerModuleLinks();
    }
    void TearDown() override
    {
        delete CurrentGMChatWindow();
        delete gmsSocket;
        wired.reset();
        ControlFixture::TearDown();
        UnicodeResetFontsForTesting();
    }
    std::vector<uint8_t> unifont;
    std::optional<kstest::WiredProgram> wired;
};

TEST_F(GMChatTest, TheWindowAnnouncesItselfSendsTypedLinesAndItsClosing)
{
    OpenGMChatWindow(42, u"Ray");
    GMChatGump* window = CurrentGMChatWindow();
    ASSERT_NE(window, nullptr);
    size_t expected = LineBytes(u"/i 42 Ray\r\n");
    EXPECT_EQ(gmsSocket->pendingSend(), expected);
    EXPECT_EQ(window->history->lineCount, 1); // the welcome line
    ASSERT_NE(window->input->lastLine, nullptr);
    EXPECT_EQ(window->input->lastLine->colour, CApp::chatColorInput); // typed text shows

    // A second request only raises the open window.
    OpenGMChatWindow(43, u"Other");
    EXPECT_EQ(CurrentGMChatWindow(), window);
    EXPECT_EQ(gmsSocket->pendingSend(), expected);

    CGumpManager::SetFocusGump(window);
    Type("hi");
    Char(13);
    expected += LineBytes(u"/m 42 Ray hi\r\n");
    EXPECT_EQ(gmsSocket->pendingSend(), expected);
    EXPECT_EQ(window->history->lineCount, 1); // the client does not echo its own line
    EXPECT_EQ(window->input->GetText(), u"");

    delete window;
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);
    EXPECT_EQ(gmsSocket->pendingSend(), expected + LineBytes(u"/e 42 Ray\r\n"));
}

TEST_F(GMChatTest, TheServersLinesReachTheWindowAndItsEndClosesIt)
{
    wired.emplace();
    auto handle = [](const std::u16string& m) { GmsHandleMessage(m.data(), m.size()); };
    handle(u"/m  nobody listens"); // no window: dropped
    OpenGMChatWindow(7, u"Ray");
    GMChatGump* window = CurrentGMChatWindow();
    handle(u"/m  hello player");
    ASSERT_EQ(window->history->lineCount, 2);
    EXPECT_EQ(window->history->lastLine->text, u"hello player");
    EXPECT_EQ(window->history->lastLine->colour, configSettings().chatColorText);
    handle(u"/e");
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);
}

TEST_F(GMChatTest, GoldenWindow)
{
    auto* window = new GMChatGump(10, 10, 200, 180, 9, u"Ray");
    window->AddMessage(u"hello there player", 0, -1, -1, nullptr);
    window->input->SetText(u"typing");
    DrawFrame();
    std::vector<uint16_t> picture;
    for (int y = 10; y < 190; ++y)
        for (int x = 10; x < 210; ++x)
            picture.push_back(Screen(x, y));
    EXPECT_TRUE(kstest::MatchesGolden("gm_chat_window", picture.data(), 200, 180));
}

// Its buttons act on the window: minimize shows only the picture, a double
// click restores it, close ends the session.
TEST_F(GMChatTest, TheButtonsMinimizeAndCloseAndADoubleClickRestores)
{
    auto* window = new GMChatGump(10, 10, 200, 180, 9, u"Ray");
    const size_t opened = gmsSocket->pendingSend();
    Click(window->x + 200 - 4 - 9 - 9 + 4, window->y + 4 + 4); // minimize, left of close
    ASSERT_EQ(window->minimized, 1);
    DrawFrame();
    const int mx = window->x, my = window->y;
    EXPECT_EQ(Screen(mx + 15, my + 10), 0x7FE0); // the picture
    EXPECT_EQ(Screen(mx + 31, my + 10), 0);      // nothing beside it
    EXPECT_EQ(CGumpManager::GetGumpAt(mx + 15, my + 10), window);

    Press(mx + 15, my + 10);
    Release(mx + 15, my + 10);
    Press(mx + 15, my + 10);
    Release(mx + 15, my + 10);
    EXPECT_EQ(window->minimized, 0);
    EXPECT_EQ(window->x, 10);
    DrawFrame();
    EXPECT_EQ(Screen(10 + 2, 10 + 1), 0x4210); // the top border again

    // A press on a border grabs the window: moves move it at once.
    Press(10 + 100, 10 + 1);
    MoveTo(10 + 130, 10 + 21);
    Release(10 + 130, 10 + 21);
    EXPECT_EQ(window->x, 40);
    EXPECT_EQ(window->y, 30);

    Click(window->x + 200 - 4 - 9 + 4, window->y + 4 + 4); // close
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);
    EXPECT_EQ(gmsSocket->pendingSend(), opened + LineBytes(u"/e 9 Ray\r\n"));
}

// A click on the picture and then a second press dragged slowly, a pixel a
// frame: past 4 pixels the picture follows the pointer, and the release
// restores nothing.
TEST_F(GMChatTest, ASlowDragOfTheMinimizedWindowMovesItAndRestoresNothing)
{
    os::FakeClock clock{1000};
    auto* window = new GMChatGump(10, 10, 200, 180, 9, u"Ray");
    Click(window->x + 200 - 4 - 9 - 9 + 4, window->y + 4 + 4); // minimize
    ASSERT_EQ(window->minimized, 1);
    const int mx = window->x, my = window->y;
    ClickThenSlowDrag(clock, mx + 15, my + 10, 10);
    EXPECT_EQ(window->x, mx + 10) << "the picture followed the pointer";
    EXPECT_EQ(window->y, my);
    EXPECT_EQ(window->minimized, 1) << "a drag is no double click";
    delete window;
}

TEST_F(GMChatTest, TheDesktopKeepsTheWindowsPlaceAndTheNextChatOpensThere)
{
    Desktop::Reset();
    OpenGMChatWindow(42, u"Ray"); // never saved: the default place
    GMChatGump* window = CurrentGMChatWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->y, 0);
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 480);
    Press(100, 1); // the top border
    MoveTo(140, 31);
    Release(140, 31);
    window->OnResize(200, 150, 0); // the resize outline's end
    Click(window->x + 200 - 4 - 9 - 9 + 4, window->y + 4 + 4); // minimize
    ASSERT_EQ(window->minimized, 1);

    std::vector<uint8_t> file = Desktop::SaveToBytes();
    // The window's record comes first: its open place, size, minimised and open.
    ASSERT_GE(file.size(), 4u + 25u);
    EXPECT_EQ(file[4], 12);
    auto field = [&](int n) {
        const size_t at = 5 + 4 * static_cast<size_t>(n);
        return static_cast<int32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    EXPECT_EQ((std::vector<int32_t>{field(0), field(1), field(2), field(3), field(4), field(5)}),
              (std::vector<int32_t>{40, 30, 200, 150, 1, 1}));
    delete window;
    Desktop::Reset();

    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), true));
    EXPECT_EQ(CurrentGMChatWindow(), nullptr) << "the GM chat is not reopened by the desktop";
    OpenGMChatWindow(43, u"Ray"); // the next chat a GM asks for
    window = CurrentGMChatWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimized, 1);
    EXPECT_EQ(window->restoreX, 40);
    EXPECT_EQ(window->restoreY, 30);
    EXPECT_EQ(window->width, 200);
    EXPECT_EQ(window->height, 150);

    // Closed, its place is still written, as not open.
    delete window;
    file = Desktop::SaveToBytes();
    ASSERT_GE(file.size(), 4u + 25u);
    EXPECT_EQ(file[4], 12);
    EXPECT_EQ((std::vector<int32_t>{field(0), field(1), field(4), field(5)}), (std::vector<int32_t>{40, 30, 1, 0}));
    Desktop::Reset();
}

// With translation on click, a click on a history line in another language
// asks the local translation server; the answer is added to the history.
TEST_F(GMChatTest, AClickedLineInAnotherLanguageIsTranslatedIntoTheHistory)
{
    kstest::RunningTranslationServer server;
    ASSERT_TRUE(server.ready());
    kstest::TranslationPeer& peer = server.peer();
    const uint8_t onClick = CApp::translateOnClick;
    CApp::translateOnClick = 1;

    auto* window = new GMChatGump(10, 10, 200, 180, 9, u"Ray");
    window->AddMessage(u"guten tag", 0, -1, -1, "deu");
    const ChatTextBox::Line* line = window->history->lastLine;
    // The newest line sits at the bottom of the history.
    const int hx = window->x + window->history->x + 20;
    const int hy = window->y + window->history->y + window->history->height - line->height / 2;
    MoveTo(hx, hy);
    Click(hx, hy);
    kstest::TranslationPeer::Request r;
    ASSERT_TRUE(peer.ReadRequest(&r));
    EXPECT_EQ(r.text, u"guten tag");
    ASSERT_TRUE(peer.Send(kstest::TranslationPeer::Reply(r.id, u"good day")));
    kstest::RunningTranslationServer::PumpUntil([&] { return window->history->lineCount >= 3; });
    ASSERT_EQ(window->history->lineCount, 3);
    EXPECT_EQ(window->history->lastLine->text, u"good day");

    // A line in the user's language is not sent.
    MoveTo(hx, hy);
    Click(hx, hy);
    EXPECT_FALSE(peer.ReadRequest(&r, 50));

    CApp::translateOnClick = onClick;
}

TEST_F(GMChatTest, AResizeLaysTheWindowOutAgainWithTheInputLineAtTheBottom)
{
    auto* window = new GMChatGump(0, 0, 200, 180, 9, u"Ray");
    window->OnResize(300, 260, 0);
    EXPECT_EQ(window->width, 300);
    EXPECT_EQ(window->input->y, 260 - 120 + 4);
    EXPECT_EQ(window->input->width, 300 - 8);
    // Too short for the input area: the history keeps its 90 pixels.
    window->OnResize(120, 100, 0);
    EXPECT_EQ(window->input->y, 90 + 4);
    EXPECT_GE(window->input->height, 1);
    DrawFrame(); // every box still draws
}

} // namespace
