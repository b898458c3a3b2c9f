#include "gumps/gmchat.h"

#include "gumps/chattext.h"
#include "gumps/gumpmgr.h"
#include "platform/config.h"
#include "render/unifont.h"
#include "services/gms.h"
#include "support/control_fixture.h"
#include "support/unifont_writer.h"
#include "support/wired_program.h"

#include <gtest/gtest.h>

#include <map>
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
        unifont = kstest::UnifontFileBytes(glyphs);
        UnicodeSetFontBytes(0, unifont.data(), unifont.size());
        configSettings().chatFontNumber = 0;
        gmsSocket = new CGMSSock(); // unconnected: lines stay in its send buffer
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

} // namespace
