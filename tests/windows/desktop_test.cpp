// Saving and restoring the desktop as a player meets it: the save macro
// writes the character's files, the world entry reads the right desktop file,
// and windows, option values and the screen come back as they were.
#include "session/desktop.h"

#include "LanguageSection/LanguageSection.h"
#include "render/graphic.h"
#include "os/messages.h"
#include "os/window.h"
#include "support/config_writer.h"
#include "app/mainloop.h"
#include "core/display.h"
#include "gumps/areaedge.h"
#include "net/charlist.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "core/options.h"
#include "core/mainwindow.h"
#include "app/wndproc.h"
#include "services/messenger.h"
#include "support/macros_writer.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "render/unifont.h"
#include "support/temp_dir.h"
#include "support/unifont_writer.h"
#include "windows/options.h"
#include "windows/skills.h"
#include "windows/spellbook.h"
#include "windows/status.h"
#include "windows/window_fixture.h"
#include "session/macros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Serial of the backpack the fallback test gives the player; it differs from the container serial
// 0x40009999 in that test's default file, so the restore queue shows which of the two was used.
constexpr uint32_t kDesktopPack = 0x40000100;

// Desktop file bytes, little-endian.
struct DesktopBytes {
    explicit DesktopBytes(uint32_t serial) { u32(serial); }
    // Keeps the low 8 bits only; the wider appenders and the record helpers rely on that cut.
    DesktopBytes& u8(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Lowest byte first: 0x777 is appended as 77 07 00 00. A negative int passed in arrives as its
    // two's complement bytes.
    DesktopBytes& u32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
    // The first u8 drops the high byte and the second gets it shifted down, so 300 (0x012C)
    // becomes 2C 01.
    DesktopBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    // Kind 1, 10 bytes in all: the kind, x and y as four bytes each, and a closing zero byte.
    DesktopBytes& status(int x, int y) { return u8(1).u32(x).u32(y).u8(0); }
    // Kind 8. The spell number in the file counts from one: the repeated-records test writes 3 and
    // finds spellIndex 2.
    DesktopBytes& icon(int x, int y, int spell) { return u8(8).u32(x).u32(y).u8(spell); }
    // Kind 2, 14 bytes in all. Width and height have only 16 bits each, so 0xFFFF is the largest
    // size a file can ask for.
    DesktopBytes& journal(int x, int y, int width, int height) { return u8(2).u32(x).u32(y).u8(0).u16(width).u16(height); }
    Bytes bytes;
};

// Base fixture for the desktop tests. The desktop state, screen size, login flag and full-screen
// flag are globals that outlive a test, so they are reset or put back around each one; what else a
// test changes it must restore itself.
class DesktopTest : public kstest::WindowWorld {
protected:
    void SetUp() override
    {
        WindowWorld::SetUp();
        Desktop::Reset();
        // Remembered here because LargeScreen and the world entry change the screen size; TearDown
        // writes it back.
        screen[0] = CApp::screenWidth, screen[1] = CApp::screenHeight;
    }
    void TearDown() override
    {
        CApp::screenWidth = screen[0], CApp::screenHeight = screen[1];
        CGumpManager::CloseAllGumps();
        Desktop::Reset();
        CApp::loggedIn = 0;
        CWinApp::fullScreen = 0;
        WindowWorld::TearDown();
    }
    // Null when the player has no status window, which the "no file at all" case relies on.
    CGump* StatusBar() const { return CGumpManager::FindGumpForObject(player, 0, 0, CGumpManager::gumpList, 1); }
    // Walks the open window list and returns the first options window, or null when none is open.
    static CGump* Options()
    {
        for (CGump* g = CGumpManager::gumpList; g; g = g->next)
            if (g->IsOptionsGump())
                return g;
        return nullptr;
    }
    // A screen larger than the game area, as a resized window gives.
    static void LargeScreen() { CApp::screenWidth = 800, CApp::screenHeight = 600; }
    int screen[2] = {};
};

// Runs the macro step itself instead of calling the save function, so the link from the step's
// name to all the files it writes is covered too.
TEST_F(DesktopTest, TheSaveMacroAlsoWritesTheMacrosSkillGroupsAndOptionsAndEmptiesTheMessenger)
{
    kstest::TempDir tmp;
    kstest::UseEmptyInstall(tmp);
    FileManager::startup();
    // The key names must be in place before LoadMacros, which has to make sense of the "F2" in the
    // macros file.
    tmp.write("hd/keynames.txt", kstest::ClientKeyNamesText());
    tmp.write("hd/macros.txt", kstest::MacrosText({{"F2", 0, 0, 0, {"Bow"}}}));
    tmp.write("hd/ks.cfg", std::string("AcctID=acct\r\n"));
    CApp::LoadMacros();
    // The macros were loaded from the shared hd folder before this character was chosen, so
    // finding them in the character's folder later proves that the save wrote them there.
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    CApp::loggedIn = 1;
    skillGroupCount = 2;
    // Group 1 is the first one whose name the file holds: the check below finds "Crafts" straight
    // after the four-byte count.
    std::snprintf(skillGroupNames[1], sizeof skillGroupNames[1], "%s", "Crafts");
    SetSavedColorConfigOption(u"ChatColorText", 0x7C00);
    MessageStore::state = 1;

    MacroRecord macro;
    // Parsing fills the step with data that FreeMacroStep must release after the run, as this
    // record is a local one and not in the program's macro list.
    ASSERT_TRUE(ParseMacroStep("SaveDesktop", macro.steps[0]));
    macro.stepCount = 1;
    CApp::ExecuteMacroStep(&macro, 0);
    FreeMacroStep(macro.steps[0]);

    const std::filesystem::path dir = tmp.path() / "hd" / "Desktop" / "acct" / "Harbour" / "Hero";
    EXPECT_TRUE(std::filesystem::exists(dir / "desktop.kss"));
    const Bytes macros = kstest::ReadFileBytes((dir / "macros.txt").string());
    EXPECT_NE(std::string(macros.begin(), macros.end()).find("F2 0 0 0\nBow"), std::string::npos);
    const Bytes groups = kstest::ReadFileBytes((dir / "skillgrp.mul").string());
    // Guards the reads below: four bytes of count and at least one name of fixed size must be
    // there before the data is indexed.
    ASSERT_GE(groups.size(), 4u + kSkillGroupNameSize);
    EXPECT_EQ(groups[0], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(groups.data() + 4), "Crafts");
    const Bytes config = kstest::ReadFileBytes(tmp.file("hd/ks.cfg"));
    // 0x7C00 is pure red with five bits per channel: 31 shifted left by 3 is 248, or f8, hence
    // #f80000.
    EXPECT_NE(std::string(config.begin(), config.end()).find("ChatColorText=#f80000\r\n"), std::string::npos);
    EXPECT_EQ(MessageStore::state, 3) << "the messenger's stores are reset after the save";

    // Macros, skill groups, options and the messenger state are globals the base fixture does not
    // clear, so they would leak into the next test.
    CApp::FreeMacros();
    ResetSkillGroupsForTesting();
    ResetOptionsForTesting();
    MessageStore::state = 0;
    kstest::DropEmptyInstall();
}

TEST_F(DesktopTest, ASaveThatCannotMakeTheCharactersDirectoryWritesTheSlotsFile)
{
    kstest::TempDir tmp;
    kstest::UseEmptyInstall(tmp);
    FileManager::startup();
    // A plain file with the directory's name blocks the creation of every folder below it, which
    // forces the save onto its fallback path.
    tmp.write("hd/Desktop", std::string("a file where the directory should be"));
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    // Slots count from zero but the file extension from one, so slot 2 saves to desktop.ks3.
    CApp::defaultChar = 2;
    CApp::loggedIn = 1;
    auto* bar = new CStatusGump(player, 0);
    bar->AddGump(nullptr);
    // An x set by hand, to be recognised after the reload.
    bar->x = 70;
    CGumpManager::SaveDesktop();
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "hd" / "desktop.ks3"));

    // The bar must be gone before the load; otherwise the lookup below could find the old one and
    // pass without any file being read.
    CGumpManager::CloseAllGumps();
    characterScreenLinks().loadDesktop(); // and the next world entry finds it there
    ASSERT_NE(StatusBar(), nullptr);
    EXPECT_EQ(StatusBar()->x, 70);
    CApp::defaultChar = 0;
    CApp::FreeMacros();
    ResetSkillGroupsForTesting();
    kstest::DropEmptyInstall();
}

// A new character's first save on a fresh install, by each of the savers the
// program calls without the desktop (the options window, the full-screen
// switch): each file lands in the character's own folder, which it makes.
TEST_F(DesktopTest, ANewCharactersFirstSaveWritesEachFileIntoItsOwnFolder)
{
    // Each case starts with nothing in the character's folder and calls one saver alone, so no
    // saver can lean on a folder that another one made.
    struct Case {
        const char* what;
        const char* file;
        std::function<void()> save;
    } cases[] = {
        {"the macros", "macros.txt", [] { CApp::SaveMacros(); }},
        {"the skill groups", "skillgrp.mul", [] { EXPECT_TRUE(SaveSkillGroups()); }},
        {"the character data", "chardata.mul", [] { CApp::SaveCharData(); }},
        {"the options, with the character data", "chardata.mul", [] { SaveConfigOptions(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kstest::TempDir tmp;
        kstest::UseEmptyInstall(tmp);
        FileManager::startup();
        // Capturing starts before the save, so an error reported while the folder is being made is
        // counted below.
        kstest::ReportCapture reports;
        {
            // The character is chosen only for the length of this block; the checks that follow
            // look at the disk alone.
            kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
            c.save();
        }
        const std::filesystem::path hd = tmp.path() / "hd";
        EXPECT_TRUE(std::filesystem::is_regular_file(hd / "Desktop/acct/Harbour/Hero" / c.file));
        EXPECT_FALSE(std::filesystem::exists(hd / c.file)) << "the shared file is not the character's";
        EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
        ResetSkillGroupsForTesting();
        ResetOptionsForTesting();
        kstest::DropEmptyInstall();
    }
}

// The world entry reads the character's file, else the slot's, else the
// default desktop, which fits any character and opens the player's backpack.
TEST_F(DesktopTest, TheWorldEntryFallsBackFromTheCharactersFileToTheSlotsToTheDefault)
{
    // Each file puts the status bar at a different x, so the x found after the load tells which
    // file was read. The cases remove the preferred file one at a time.
    struct Case {
        const char* name;
        bool character, slot, fallback;
        int expectedX; // -1: no status bar
    } cases[] = {
        {"the character's file", true, true, true, 10},
        {"the slot's file", false, true, true, 20},
        {"the default desktop", false, false, true, 30},
        {"no file at all", false, false, false, -1},
    };
    // One backpack serves all the cases. The test keeps its own reference and gives it up with
    // Release at the end.
    auto* pack = new CContainerObj(kDesktopPack, kBag, 0);
    ASSERT_TRUE(player->SetLayerItem(21, pack));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kstest::TempDir tmp;
        kstest::UseEmptyInstall(tmp);
        FileManager::startup();
        kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
        // Slot 1 is the one whose file is desktop.ks2, written below.
        CApp::defaultChar = 1;
        if (c.character)
            tmp.write("hd/Desktop/acct/Harbour/Hero/desktop.kss", DesktopBytes(player->serial).status(10, 5).bytes);
        if (c.slot)
            tmp.write("hd/desktop.ks2", DesktopBytes(player->serial).status(20, 5).bytes);
        // Someone else's serial and a container of its own: the default fits everyone.
        if (c.fallback)
            tmp.write("hd/desktop.nwb",
                      DesktopBytes(0x777).status(30, 5).u8(3).u32(40).u32(50).u32(0x40009999).u8(0).bytes);
        characterScreenLinks().loadDesktop(); // the world entry's call in the program's wiring
        CGump* bar = StatusBar();
        if (c.expectedX < 0) {
            EXPECT_EQ(bar, nullptr);
        } else {
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->x, c.expectedX);
        }
        // Only the default desktop queues a container, and it must be the player's own backpack,
        // not the 0x40009999 named in the file.
        if (c.expectedX == 30)
            EXPECT_EQ(Desktop::RestoreQueue(), std::vector<uint32_t>{kDesktopPack});
        else
            EXPECT_TRUE(Desktop::RestoreQueue().empty());
        CGumpManager::CloseAllGumps();
        // Empties the restore queue, so a backpack queued in one case cannot show up in the next.
        Desktop::Reset();
        CApp::FreeMacros();
        CApp::defaultChar = 0;
        kstest::DropEmptyInstall();
    }
    // The backpack is taken off the player before the release, so the layer no longer refers to it
    // when the test gives up its reference.
    player->SetLayerItem(21, nullptr);
    pack->Release();
}

TEST_F(DesktopTest, ThePaperdollTheServerOpensAfterTheLoadTakesItsSavedPlace)
{
    // The server's packet opens the paperdoll, so the window exists only once this has been
    // handled. The load can therefore do no more than ask for it and hold the saved place until
    // the answer comes.
    Receive(kstest::ServerPacket(0x88).u32(player->serial).field("Lord Tester", 60).u8(0));
    CGump* doll = CGumpManager::FindGumpForObject(player, 1, 0, CGumpManager::gumpList, 0);
    ASSERT_NE(doll, nullptr);
    // MoveGump takes a distance, not a position; subtracting the present place lands the window at
    // exactly 50, 40.
    doll->MoveGump(50 - doll->x, 40 - doll->y);
    const Bytes file = Desktop::SaveToBytes();
    CGumpManager::CloseAllGumps();

    // Drops what was sent earlier, so the front packet below is the first one the load sends.
    ClearSent();
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    // The bytes are the packet number 0x06 and a big-endian serial, here 1 with its top bit set:
    // 0x80000001.
    EXPECT_EQ(SentPackets().front(), (Bytes{0x06, 0x80, 0x00, 0x00, 0x01})) << "the player's paperdoll is asked for";
    Receive(kstest::ServerPacket(0x88).u32(player->serial).field("Lord Tester", 60).u8(0));
    doll = CGumpManager::FindGumpForObject(player, 1, 0, CGumpManager::gumpList, 0);
    ASSERT_NE(doll, nullptr);
    EXPECT_EQ(doll->x, 50);
    EXPECT_EQ(doll->y, 40);
    // The place is used once: a paperdoll opened later goes where the server puts it.
    CGumpManager::CloseAllGumps();
    Receive(kstest::ServerPacket(0x88).u32(player->serial).field("Lord Tester", 60).u8(0));
    doll = CGumpManager::FindGumpForObject(player, 1, 0, CGumpManager::gumpList, 0);
    ASSERT_NE(doll, nullptr);
    // With no saved place left, the window goes against the right edge of the screen.
    EXPECT_EQ(doll->x, CApp::screenWidth - doll->width);
}

// A desktop file is outside input: the journal it opens is never larger than
// the screen, whatever size the file gives.
TEST_F(DesktopTest, TheJournalComesBackAtItsSavedSizeButNeverLargerThanTheScreen)
{
    LargeScreen();
    CGump* open = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0);
    ASSERT_NE(open, nullptr);
    // The journal's natural width is measured, not written down, so the first two cases ask for a
    // width it already has and test the height alone.
    const int ownWidth = open->width;
    CGumpManager::CloseAllGumps();
    struct Case {
        int width, height, wantWidth, wantHeight;
    };
    // With the screen at 800 x 600, a height of 300 is kept, 0xFFFF is cut to 600, and in the last
    // case both sides are cut.
    const Case cases[] = {
        {ownWidth, 300, ownWidth, 300},
        {ownWidth, 0xFFFF, ownWidth, 600},
        {0xFFFF, 0xFFFF, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Bytes file = DesktopBytes(player->serial).journal(10, 0, c.width, c.height).bytes;
        ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
        CGump* journal = CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0); // the open one
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(journal->width, c.wantWidth);
        EXPECT_EQ(journal->height, c.wantHeight);
        CGumpManager::CloseAllGumps();
    }
}

TEST_F(DesktopTest, TheOptionsWindowAndItsTwoValuesComeBack)
{
    // The window's filter page types with the Unicode font; its layout section may be missing.
    std::map<char16_t, kstest::UniGlyph> glyphs;
    // Covers the printable ASCII characters from '!' to '~', all with the same 5 x 8 block, as the
    // test needs text that can be drawn but not its shape.
    for (char16_t c = u'!'; c < 0x7F; ++c)
        glyphs[c] = kstest::UniBlock(5, 8);
    const Bytes unifont = kstest::UnifontFileBytes(glyphs);
    for (int f = 0; f < 3; ++f)
        UnicodeSetFontBytes(f, unifont.data(), unifont.size());
    // Turned off while the options window is opened without its layout section, and turned on
    // again at the end.
    LanguageSection::setFatalReports(false);
    LargeScreen();
    CGump* options = CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0);
    ASSERT_NE(options, nullptr);
    options->MoveGump(12 - options->x, 8 - options->y);
    OptionsGump::desktopValues[0] = 7;
    // A negative value checks that the sign survives the four bytes in the file.
    OptionsGump::desktopValues[1] = -3;
    const Bytes file = Desktop::SaveToBytes();
    // The two values are the last record.
    ASSERT_GE(file.size(), 9u);
    // Kind 9, then 7 and -3 as little-endian 32-bit values; -3 is 0xFFFFFFFD, so its bytes are FD
    // FF FF FF.
    EXPECT_EQ(Bytes(file.end() - 9, file.end()), (Bytes{9, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

    CGumpManager::CloseAllGumps();
    // Both values are cleared, so the 7 and -3 found after the load can only have come from the
    // file.
    OptionsGump::desktopValues[0] = OptionsGump::desktopValues[1] = 0;
    ASSERT_TRUE(Desktop::LoadFromBytes(file.data(), file.size(), false));
    options = Options();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->x, 12);
    EXPECT_EQ(options->y, 8);
    EXPECT_EQ(OptionsGump::desktopValues[0], 7);
    EXPECT_EQ(OptionsGump::desktopValues[1], -3);
    OptionsGump::desktopValues[0] = OptionsGump::desktopValues[1] = 0;
    CGumpManager::CloseAllGumps();
    LanguageSection::setFatalReports(true);
    UnicodeResetFontsForTesting();
}

// The game area's record in its two forms; the older one has no maximised
// byte, so the status bar after it is read from the right place.
TEST_F(DesktopTest, TheGameAreaComesBackInAWindowAndStaysAtTheCornerInFullScreen)
{
    struct Case {
        const char* name;
        int kind;
        int fullScreen;
        int expectedX, expectedY;
    } cases[] = {
        {"windowed", 16, 0, 30, 20},
        {"older form, windowed", 11, 0, 30, 20},
        {"full screen", 16, 1, 0, 0},
    };
    LargeScreen();
    // The room left beside the game area limits how far it can be moved. For a game area of 640 x
    // 480 on this screen that is 160 by 120, enough for the 30, 20 in the file.
    const int roomX = CApp::screenWidth - GraphicManager::getGameplayWindowPixelWidth();
    const int roomY = CApp::screenHeight - GraphicManager::getGameplayWindowPixelHeight();
    ASSERT_GE(roomX, 30) << "the test screen leaves room to move the game area";
    ASSERT_GE(roomY, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopBytes file(player->serial);
        file.u8(c.kind).u32(30).u32(20).u32(0).u32(0).u32(CApp::screenWidth).u32(CApp::screenHeight);
        // Only kind 16 has this byte. A reader that expected it in kind 11 would swallow the kind
        // byte of the status record and read everything after it one byte off.
        if (c.kind == 16)
            file.u8(0);
        file.status(70, 80);
        CWinApp::fullScreen = c.fullScreen;
        // Starts from 5, 5, which no case expects, so a load that leaves the position alone fails
        // in full screen as well.
        CApp::gameAreaX = CApp::gameAreaY = 5;
        ASSERT_TRUE(Desktop::LoadFromBytes(file.bytes.data(), file.bytes.size(), false));
        EXPECT_EQ(CApp::gameAreaX, c.expectedX);
        EXPECT_EQ(CApp::gameAreaY, c.expectedY);
        CGump* bar = StatusBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->x, 70);
        EXPECT_EQ(bar->y, 80);
        CGumpManager::CloseAllGumps();
    }
    CApp::gameAreaX = CApp::gameAreaY = 0;
}

// The file is outside input: a file full of status and spell icon records
// opens the player's one status window and one icon per spell, where the
// first record of each puts it.
TEST_F(DesktopTest, RepeatedStatusAndSpellIconRecordsOpenEachWindowOnce)
{
    DesktopBytes file(player->serial);
    // The first record of each window has its own place; the flood after it uses others, so a
    // later record that moved a window would be seen.
    file.status(70, 80).icon(10, 20, 3).icon(30, 40, 5);
    for (int k = 0; k < 20000; ++k)
        file.status(k, k).icon(k, k, 3).icon(k, k, 5);
    // The file is 4 + 30 + 20000 x 30 = 600034 bytes. It must stay within the size limit, so that
    // the load gets as far as the repeated records.
    ASSERT_LE(file.bytes.size(), Desktop::kMaxFileBytes);
    kstest::ReportCapture reports;
    ASSERT_TRUE(Desktop::LoadFromBytes(file.bytes.data(), file.bytes.size(), false));
    int bars = 0;
    std::map<int, std::pair<int, int>> icons;
    // Counted apart from the map, because two icons for the same spell would share one map entry
    // and hide the duplicate.
    int iconCount = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (g->IsStatusGump())
            ++bars;
        if (g->IsSpellIconGump()) {
            ++iconCount;
            icons[static_cast<CSpellIconGump*>(g)->spellIndex] = {g->x, g->y};
        }
    }
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(iconCount, 2);
    EXPECT_EQ(icons[2], std::make_pair(10, 20));
    EXPECT_EQ(icons[4], std::make_pair(30, 40));
    CGump* bar = StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->x, 70);
    EXPECT_EQ(bar->y, 80);
    // Three repeated records in each of 20000 rounds give 60000, and they are reported in a single
    // warning, not one each.
    EXPECT_EQ(reports.count(KSReport::Warning, "60000 records for windows already open were skipped"), 1);
}


// The world entry with a real (hidden) main window: what the loaded desktop
// asks of the window, and the character's own full-screen size.
class EnterWorldDisplayTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        os::ResetMessagesForTesting();
        configSettings().mouseThread = 0;
        kstest::UseEmptyInstall(tmp);
        FileManager::startup();
        ASSERT_TRUE(CreateMainWindow(0, 1));
        // Handles the messages left by the window's creation, so they do not mix with those of the
        // test.
        drain();
    }
    void TearDown() override
    {
        // Full screen is left while the window still exists; the window, the cursor timer, the
        // edges and the video follow, and the base fixture is torn down last.
        if (CWinApp::fullScreen)
            ReleaseFullScreenDisplay();
        if (os::MainWindowExists()) {
            CWinApp::fullScreenSwitching = 1; // leave without quitting
            os::DestroyMainWindow();
            CWinApp::fullScreenSwitching = 0;
        }
        CWinApp::hWnd = nullptr;
        KillCursorTimer();
        DeleteGameAreaEdgeGumps();
        os::ShutdownVideo();
        os::ResetMessagesForTesting();
        CWinApp::fullScreen = CWinApp::fullScreenOption = 0;
        configSettings().mouseThread = 1;
        CApp::inGame = 0;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        CApp::FreeMacros();
        ResetSkillGroupsForTesting();
        ResetOptionsForTesting();
        kstest::DropEmptyInstall();
        DesktopTest::TearDown();
    }
    static void drain()
    {
        int code = -1;
        DrainMessageQueue(&code, nullptr);
    }
    // True only when every edge has been made and its window is still live; one missing or closed
    // edge is enough for false.
    static bool EdgesUp()
    {
        for (GameAreaEdgeGump* e : GameAreaEdgeGump::edges)
            if (!e || !CGumpManager::IsLive(e))
                return false;
        return true;
    }
    // Writes a desktop with one game area record of kind 16: the game area's place, the window's
    // place, the saved size and the maximised byte, in that order.
    void WriteDesktop(int gx, int gy, int wx, int wy, int sw, int sh, int maximized)
    {
        DesktopBytes file(player->serial);
        file.u8(16).u32(gx).u32(gy).u32(wx).u32(wy).u32(sw).u32(sh).u8(maximized);
        tmp.write("hd/Desktop/acct/Harbour/Hero/desktop.kss", file.bytes);
    }
    // As members these folders last until after TearDown, so the shutdown still finds them on
    // disk.
    kstest::TempDir runtime, tmp;
};

TEST_F(EnterWorldDisplayTest, TheWindowTakesTheLayoutTheDesktopAsksFor)
{
    const os::WorkArea area = os::GetWorkArea();
    ASSERT_GT(area.width, 900) << "the test display is larger than any saved window";
    const int W = GraphicManager::getGameplayWindowPixelWidth(), H = GraphicManager::getGameplayWindowPixelHeight();
    // The fields up to maximized go into the file; the rest is what the entry must give. The y
    // values and the saved height are the same for all cases and are passed in the loop.
    struct Case {
        const char* what;
        int gx, wx, sw, maximized;
        int x, y, w, h; // the client area after the entry
        int gameAreaX;
        bool edges; // made again
    } cases[] = {
        // A window saved larger (a larger game area then, say) comes back at
        // the game area's size, the game area in it where it must be.
        {"the saved place at the game area's size", 30, 50, 800, 0, 50, 40, W, H, 0, false},
        {"a window saved at the game area's size", 0, 50, 640, 0, 50, 40, W, H, 0, false},
        {"a saved size this desktop cannot hold", 0, 50, 20000, 0, 0, 0, W, H, 0, false},
        // Maximised: the frame holds the game area, which the window shows
        // scaled, from its corner.
        {"maximised", 30, 50, 800, 1, area.x, area.y, wndproc::RoundUpTo4(area.width),
         wndproc::RoundUpTo4(area.height - 30), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no edges at the start, EdgesUp is true afterwards only if the entry made them.
        DeleteGameAreaEdgeGumps();
        // A starting place other than the 50, 40 and the 0, 0 of the windowed cases shows that the
        // entry moved the window.
        SetMainWindowPlacement(300, 200, 640, 480);
        drain();
        CApp::gameAreaX = CApp::gameAreaY = 0;
        kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
        WriteDesktop(c.gx, 0, c.wx, 40, c.sw, 600, c.maximized);
        EnterWorld();
        drain();
        int x = -1, y = -1, w = -1, h = -1;
        GetMainWindowPosition(&x, &y);
        os::GetClientSize(&w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // The screen stays at the game area's size even when maximised, where the client area is
        // larger and the picture is scaled to it.
        EXPECT_EQ(CApp::screenWidth, W);
        EXPECT_EQ(CApp::screenHeight, H);
        // The saved 30 is not kept: the screen is exactly as wide as the game area, so there is no
        // room to move it and 0 is the only place that fits.
        EXPECT_EQ(CApp::gameAreaX, c.gameAreaX);
        EXPECT_EQ(EdgesUp(), c.edges);
        CGumpManager::CloseAllGumps();
        Desktop::Reset();
    }
}

// A character whose own game area is 800 x 600 enters in a window of 640 x
// 480 with edges made for that: the window grows to the game area, the back
// buffer with it, and the edges frame the new game area.
TEST_F(EnterWorldDisplayTest, ACharactersLargerGameAreaGrowsTheWindowAndMovesTheEdges)
{
    SetMainWindowPlacement(300, 200, 640, 480);
    drain();
    ASSERT_EQ(CApp::screenWidth, 640);
    // Makes the edges for the old size first; the check at 640 proves that the later 800 is a
    // change made by the entry.
    RecreateGameAreaEdgeGumps();
    ASSERT_EQ(GameAreaEdgeGump::edges[GameAreaEdgeGump::kRight]->x, 640);
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    kstest::ConfigWriter().set("GamePlayWindowSize", "800x600").writeTo(tmp, "hd/Desktop/acct/Harbour/Hero/ks.cfg");
    EnterWorld();
    drain();
    ASSERT_EQ(GraphicManager::getGameplayWindowPixelWidth(), 800);
    int w = -1, h = -1;
    os::GetClientSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(CApp::screenWidth, 800);
    EXPECT_EQ(CApp::screenHeight, 600);
    EXPECT_EQ(BackBufferPixelCount(), 800u * 600u);
    ASSERT_TRUE(EdgesUp());
    EXPECT_EQ(GameAreaEdgeGump::edges[GameAreaEdgeGump::kRight]->x, 800);
    EXPECT_EQ(GameAreaEdgeGump::edges[GameAreaEdgeGump::kBottom]->y, 600);
    // The top edge spans the game area and both side edges; with sides 4 wide that would be 808.
    EXPECT_EQ(GameAreaEdgeGump::edges[GameAreaEdgeGump::kTop]->width,
              800 + 2 * GameAreaEdgeGump::edges[GameAreaEdgeGump::kLeft]->width);
    // The game area's size is a global that the fixtures do not reset, so it is set back for the
    // tests that follow.
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
}

TEST_F(EnterWorldDisplayTest, InFullScreenTheCharactersOwnSizeIsTakenAndTheModeKept)
{
    kstest::ConfigWriter().set("FullScreen", "on").writeTo(tmp, "hd/ks.cfg");
    CApp::LoadCharacterConfig(); // the start-up read: no character yet
    SwitchToFullScreen();        // as the start-up window does for the option
    drain();
    ASSERT_EQ(CWinApp::fullScreen, 1);
    ASSERT_EQ(CApp::screenWidth, 640) << "outside the world the full screen is 640 x 480";
    // Taken before the character enters, to show that its own "off" and 800x600 are not written
    // into the global file.
    const Bytes started = kstest::ReadFileBytes(tmp.file("hd/ks.cfg"));

    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    kstest::ConfigWriter().set("GamePlayWindowSize", "800x600").set("FullScreen", "off").writeTo(
        tmp, "hd/Desktop/acct/Harbour/Hero/ks.cfg");
    // The desktop asks for a moved game area and a maximised window; in full screen the game area
    // must still sit at the corner.
    WriteDesktop(30, 20, 50, 40, 800, 600, 1);
    EnterWorld();
    drain();
    EXPECT_EQ(CWinApp::fullScreen, 1);
    EXPECT_EQ(CWinApp::fullScreenOption, 1) << "the mode is the global file's";
    EXPECT_EQ(CApp::screenWidth, 800);
    EXPECT_EQ(CApp::screenHeight, 600);
    EXPECT_EQ(BackBufferPixelCount(), 800u * 600u);
    EXPECT_EQ(CApp::gameAreaX, 0);
    EXPECT_TRUE(EdgesUp());
    EXPECT_EQ(kstest::ReadFileBytes(tmp.file("hd/ks.cfg")), started) << "the round trip saves nothing";
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
}

// Full screen holds the game area, whatever the full-screen resolution: a
// smaller one would cut it, a larger one leave it in a corner.
TEST_F(EnterWorldDisplayTest, FullScreenHoldsTheGameAreaWhateverTheResolution)
{
    kstest::ChosenCharacter hero("acct", "Harbour", "Hero");
    // One resolution is smaller than the 800 x 600 game area and one larger; both must give the
    // game area's size.
    struct Case {
        const char* res;
        int width, height;
    } cases[] = {{"640x480", 800, 600}, {"1024x768", 800, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        kstest::ConfigWriter().set("GamePlayWindowSize", "800x600").set("FullScreenRes", c.res).writeTo(
            tmp, "hd/Desktop/acct/Harbour/Hero/ks.cfg");
        EnterWorld();
        drain();
        SwitchToFullScreen();
        drain();
        ASSERT_EQ(CWinApp::fullScreen, 1);
        EXPECT_EQ(CApp::screenWidth, c.width);
        EXPECT_EQ(CApp::screenHeight, c.height);
        EXPECT_EQ(BackBufferPixelCount(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        // Back to a window, with inGame cleared, so the next case enters the world from the same
        // state as the first.
        SwitchToWindowed();
        drain();
        CApp::inGame = 0;
    }
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
}

} // namespace
