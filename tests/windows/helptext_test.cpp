// Popup help as a player meets it: the server's help text (0xB7) about an
// object reaches the client's handler on the game stream and opens the
// popup at the cursor; the player drags it, and the settings decide whether
// a second text replaces it and where the next one stands.
#include "net/dialogpackets.h"
#include "core/config.h"
#include "core/language.h"
#include "LanguageSection/LanguageSection.h"
#include "gumps/chattext.h"
#include "session/desktop.h"
#include "render/unifont.h"
#include "services/helptext.h"
#include "support/golden.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "support/gumpart_writer.h"
#include "support/unifont_writer.h"
#include "windows/window_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fixture that sets up flat-colour window art, a small font, a language manager on an empty
// install and one coin on the ground. Tests feed 0xB7 packets through Receive and then look at the
// popup held in the manager's slot. The settings are shared by the process, so SetUp and TearDown
// both write them.
class HelpTextTest : public kstest::WindowWorld {
protected:
    static constexpr uint32_t kCoinSerial = 0x40000077;

    void buildMap(kstest::MapWriter& map) override
    {
        WindowWorld::buildMap(map);
        // The art sizes set the layout the first test measures: 4-pixel borders and a 10-pixel
        // scroll bar put the text box at x 14 with a width of 142.
        auto set = [&](int art, int w, int h, uint16_t colour) {
            std::vector<uint16_t> px(static_cast<size_t>(w * h), colour);
            world.gumps.set(art, kstest::GumpArtFromPixels(w, h, px), kstest::GumpExtra(w, h));
        };
        set(2700, 8, 4, 0x4210); // horizontal border
        set(2701, 4, 8, 0x4210); // vertical border
        for (int a = 250; a <= 253; ++a)
            set(a, 10, 10, 0x03E0); // arrows
        set(254, 10, 8, 0x7C00);    // thumb
        set(256, 10, 16, 0x2108);   // track
    }
    void SetUp() override
    {
        WindowWorld::SetUp();
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            glyphs[c] = kstest::UniBlock(3, 8, 0, 6);
        unifont = kstest::UnifontFileBytes(glyphs);
        // The font bytes live in a member, so they outlast these calls, and TearDown resets the
        // fonts before that member is destroyed.
        for (int f = 0; f < 3; ++f)
            UnicodeSetFontBytes(f, unifont.data(), unifont.size());
        RegisterDialogPacketHandlers();
        // The program starts the language manager long before any help text.
        LanguageSection::setFatalReports(false);
        // The empty install must be in place before the language manager starts. TearDown undoes
        // the three steps in reverse: shutdown, drop the install, fatal reports on again.
        kstest::UseEmptyInstall(installDir);
        LanguageManager::startup();
        ConfigSettings& cfg = configSettings();
        cfg.popupHelpEnabled = 1;
        // With this at 1 popupHelpEnabled decides; at 0 the language would, and most tests would
        // hang on its name.
        cfg.popupHelpEnabledGiven = 1;
        cfg.popupHelpPersistant = 0;
        cfg.popupHelpSticky = 0;
        ResetHelpTextLanguageCheck();
        // A help text opens a popup only if its serial belongs to a known object, so the coin has
        // to exist first.
        Ground(kCoinSerial, kCoin, 21, 20);
    }
    void TearDown() override
    {
        ConfigSettings& cfg = configSettings();
        cfg.popupHelpEnabled = 1;
        cfg.popupHelpEnabledGiven = 0;
        cfg.popupHelpPersistant = 1;
        cfg.popupHelpSticky = 0;
        ResetHelpTextLanguageCheck();
        LanguageManager::shutdown();
        kstest::DropEmptyInstall();
        LanguageSection::setFatalReports(true);
        WindowWorld::TearDown();
        UnicodeResetFontsForTesting();
    }
    // Builds the serial as 32 bits followed by one 16-bit unit per character, with no terminator:
    // "a coin" adds 12 bytes after the 4 of the serial.
    static kstest::ServerPacket Help(uint32_t serial, const std::u16string& text)
    {
        kstest::ServerPacket p(0xB7);
        p.u32(serial);
        for (char16_t c : text)
            p.u16(c);
        return p;
    }
    // Counts popups in the window list itself rather than through the manager's slot, so one left
    // behind after a replacement would show.
    static int Popups()
    {
        int n = 0;
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            n += dynamic_cast<CHelpTextGump*>(g) != nullptr;
        return n;
    }
    // Null when the slot is empty, since a dynamic_cast of null gives null.
    static CHelpTextGump* Popup() { return dynamic_cast<CHelpTextGump*>(CGumpManager::helpTextGump); }
    // With PopupHelpSticky: a popup at (100, 100) dragged by its top border.
    CHelpTextGump* OpenStickyAndDrag(int dx, int dy)
    {
        configSettings().popupHelpSticky = 1;
        Move(100, 100);
        Frame(10);
        Receive(Help(kCoinSerial, u"drag me"));
        CHelpTextGump* popup = Popup();
        if (popup) {
            // One pixel down is still inside the 4-pixel top border, clear of the text box and the
            // scroll bar.
            const int gx = popup->x + 2, gy = popup->y + 1;
            Drag(gx, gy, gx + dx, gy + dy);
        }
        return popup;
    }

    std::vector<uint8_t> unifont;
    kstest::TempDir installDir;
};

TEST_F(HelpTextTest, AHelpTextOpensAPopupCentredOnTheCursor)
{
    Move(200, 150);
    Frame(10);
    Receive(Help(kCoinSerial, u"a coin"));
    CHelpTextGump* popup = Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(CGumpManager::gumpList, popup); // on top
    EXPECT_EQ(popup->width, 160);
    EXPECT_EQ(popup->height, 100);
    EXPECT_EQ(popup->x, 200 - 80);
    EXPECT_EQ(popup->y, 150 - 50);
    ASSERT_NE(popup->textBox, nullptr);
    ASSERT_NE(popup->textBox->lastLine, nullptr);
    EXPECT_EQ(popup->textBox->lastLine->text, u"a coin");
    EXPECT_EQ(popup->textBox->lastLine->colour, configSettings().popupHelpTextColor);
    // The text box sits right of the scroll bar, inside the borders.
    EXPECT_EQ(popup->textBox->x, 4 + 10);
    // Both borders take 8 and the scroll bar 10, leaving 142; from x 14 that ends at 156, where
    // the right border starts. Child positions are relative to the popup.
    EXPECT_EQ(popup->textBox->width, 160 - 8 - 10);
    EXPECT_EQ(popup->scrollBar->x, 4);
    EXPECT_EQ(popup->bottom->y, 100 - 4);
}

TEST_F(HelpTextTest, TextsAboutUnknownObjectsAndShortPacketsOpenNothing)
{
    Receive(Help(0x40001234, u"nobody"));
    EXPECT_EQ(Popup(), nullptr);
    kstest::ServerPacket cut(0xB7);
    // Two bytes where the serial needs four.
    cut.u16(7); // no room for the serial
    Receive(cut);
    EXPECT_EQ(Popup(), nullptr);
}

TEST_F(HelpTextTest, ASecondTextReplacesThePopupUnlessPersistant)
{
    Receive(Help(kCoinSerial, u"first"));
    CHelpTextGump* first = Popup();
    ASSERT_NE(first, nullptr);
    Receive(Help(kCoinSerial, u"second"));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popups(), 1);
    EXPECT_EQ(Popup()->textBox->lastLine->text, u"second");

    configSettings().popupHelpPersistant = 1;
    CHelpTextGump* kept = Popup();
    Receive(Help(kCoinSerial, u"third"));
    // The same window with its old text: a persistant popup drops the new text instead of taking
    // it over.
    EXPECT_EQ(Popup(), kept);
    EXPECT_EQ(kept->textBox->lastLine->text, u"second");

    // Closing the popup clears the manager's slot.
    delete kept;
    EXPECT_EQ(CGumpManager::helpTextGump, nullptr);
}

TEST_F(HelpTextTest, ADraggedPopupIsWhereTheNextStickyOneOpens)
{
    CHelpTextGump* popup = OpenStickyAndDrag(30, 20);
    ASSERT_NE(popup, nullptr);
    // Copied now because the next text replaces this popup, after which the pointer must not be
    // used.
    const int leftX = popup->x, leftY = popup->y;
    EXPECT_NE(leftX, 100);
    EXPECT_EQ(CHelpTextGump::rememberedX, leftX);
    EXPECT_EQ(CHelpTextGump::rememberedY, leftY);

    // Centring on this pointer position would give (-70, -40), so a match below can only come from
    // the remembered place.
    Move(10, 10);
    Frame(10);
    Receive(Help(kCoinSerial, u"again"));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popups(), 1);
    EXPECT_EQ(Popup()->textBox->lastLine->text, u"again");
    EXPECT_EQ(Popup()->x, leftX);
    EXPECT_EQ(Popup()->y, leftY);
}

TEST_F(HelpTextTest, WhereThePopupWasLeftIsSavedWithTheDesktop)
{
    CHelpTextGump* popup = OpenStickyAndDrag(40, 25);
    ASSERT_NE(popup, nullptr);
    const int leftX = popup->x, leftY = popup->y;
    const std::vector<uint8_t> file = Desktop::SaveToBytes();
    delete popup;

    // The next run starts with no place and reads the desktop at world entry.
    CHelpTextGump::rememberedX = CHelpTextGump::rememberedY = 0;
    Desktop::Reset();
    // The remembered place was zeroed just above, so the position checked below has to come from
    // the saved bytes.
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    Move(10, 10);
    Frame(10);
    Receive(Help(kCoinSerial, u"again"));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popup()->x, leftX);
    EXPECT_EQ(Popup()->y, leftY);
    Desktop::Reset();
}

TEST_F(HelpTextTest, WithoutTheDirectiveOnlyUsersOfOtherLanguagesGetPopups)
{
    ConfigSettings& cfg = configSettings();
    cfg.popupHelpEnabledGiven = 0;
    // The test follows whichever language the manager reports, so it holds for English and for
    // others.
    const bool english = strcasecmp(LanguageManager::getLanguageName(), "english") == 0;
    Receive(Help(kCoinSerial, u"hello"));
    EXPECT_EQ(Popup() != nullptr, !english);
    // The language check writes its answer back into the setting.
    EXPECT_EQ(cfg.popupHelpEnabled, english ? 0 : 1);

    // The directive, when given, decides.
    cfg.popupHelpEnabledGiven = 1;
    cfg.popupHelpEnabled = 0;
    ResetHelpTextLanguageCheck();
    // Outside English the first text left a popup open, which would make the last check fail; in
    // English the slot is null and the delete does nothing.
    delete CGumpManager::helpTextGump;
    Receive(Help(kCoinSerial, u"hello"));
    EXPECT_EQ(Popup(), nullptr);
}

TEST_F(HelpTextTest, GoldenHelpPopup)
{
    Move(100, 80);
    Frame(10);
    Receive(Help(kCoinSerial, u"a small coin of gold that wraps over lines"));
    ASSERT_NE(Popup(), nullptr);
    const std::vector<uint16_t> shot = Shot(Popup());
    EXPECT_TRUE(kstest::MatchesGolden("help_popup", shot.data(), 160, 100));
}

} // namespace
