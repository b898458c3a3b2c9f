// The demo install read back through the client's own readers, file by file.
#include "demo/texts.h"
#include "demo/world.h"
#include "frontend/creationparts.h"
#include "frontend/credits.h"
#include "frontend/professiongump.h"
#include "gumps/gumpmgr.h"
#include "gumps/huecontrol.h"
#include "media/music.h"
#include "files/filemgr.h"
#include "support/report_capture.h"
#include "LanguageSection/LanguageSection.h"
#include "world/skills.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "wire/keys.h"
#include "os/exit_list.h"
#include "app/datastart.h"
#include "core/language.h"
#include "unicode/unistring.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/animframes.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "render/surface.h"
#include "support/demo_install_cache.h"
#include "support/golden.h"
#include "render/unifont.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "world/cache.h"
#include "world/map.h"
#include "world/tiledata.h"
#include "world/animdata.h"
#include "render/graphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <strings.h>

namespace {

// The install is written once for all the tests (and test processes), which
// only read it.
class DemoInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        demo::InstallOptions options;
        options.keysText = kstest::KeyFileText(kstest::MakeTestKeys(11));
        s_written = new std::vector<std::string>;
        s_install = kstest::SharedDemoInstall(options, s_written, &s_error);
        s_ok = !s_install.empty();
    }
    static void TearDownTestSuite()
    {
        delete s_written;
        s_written = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ok) << s_error;
        m_install = s_install;
        const std::string settings = m_dir.write("settings", "ExePath=" + m_install + "kestrava\n");
        m_settingsFile.Set(settings);
        m_wired.emplace();
        StartWorldDataManagers();
        OpenWorldData();
    }
    void TearDown() override
    {
        os::RunExitListForTesting();
        m_wired.reset();
    }
    bool Wrote(const std::string& name) const
    {
        return std::find(s_written->begin(), s_written->end(), name) != s_written->end();
    }
    std::string path(const std::string& name) const { return m_install + name; }

    static std::string s_install, s_error;
    static std::vector<std::string>* s_written;
    static bool s_ok;
    kstest::TempDir m_dir;
    kstest::ScopedEnv m_settingsFile{"KS_SETTINGS_FILE"};
    std::string m_install;
    std::optional<kstest::WiredProgram> m_wired;
};

std::string DemoInstallTest::s_install, DemoInstallTest::s_error;
std::vector<std::string>* DemoInstallTest::s_written = nullptr;
bool DemoInstallTest::s_ok = false;

TEST_F(DemoInstallTest, TheMapAndStaticsAreTheWorldsLayout)
{
    for (const auto& [x, y] : {std::pair{32, 32}, {18, 17}, {42, 24}, {5, 5}, {20, 32}})
        EXPECT_EQ(MapManager::GetLandTileId(x, y), demo::LandAt(x, y)) << x << "," << y;
    int size = 0, extra = 0;
    EXPECT_NE(CDHDCache::GetCacheItem(1, 2, 5 * 512 + 3, &size, &extra), nullptr) << "statics of the house block";
    EXPECT_TRUE(MapManager::LoadBlockDigestFile(path("blockdigest.dat").c_str()));

    // West and north of the meadow the surface wraps round (to x 5119, y
    // 4095): sea there, and at the map's far corner, each block in the
    // files and matching its digest (the check on, as the server's 0xC6 turns it).
    kstest::ReportCapture reports;
    const bool checkWas = MapManager::mapCheckEnabled;
    MapManager::mapCheckEnabled = true;
    MapManager::checkedBlocks.clear();
    const int reportsBefore = MapManager::blockReports;
    for (const auto& [x, y] : {std::pair{5119, 35}, {30, 4095}, {MapManager::kMapWidth - 1, MapManager::kMapHeight - 1}}) {
        EXPECT_EQ(MapManager::GetLandTileId(x, y), demo::kWater) << x << "," << y;
        EXPECT_EQ(MapManager::GetCellZ(x, y), 0) << x << "," << y;
        EXPECT_TRUE(MapManager::checkedBlocks.count((x >> 3) * MapManager::kBlocksDown + (y >> 3))) << x << "," << y;
        CDHDCache::GetCacheItem(1, 2, (x >> 3) * MapManager::kBlocksDown + (y >> 3), &size, &extra);
    }
    const int blockReports = MapManager::blockReports - reportsBefore;
    MapManager::mapCheckEnabled = checkWas;
    MapManager::checkedBlocks.clear();
    EXPECT_EQ(blockReports, 0);
    EXPECT_EQ(reports.texts(KSReport::Warning), std::vector<std::string>{});
}

// The shard lets the player stand exactly where the map and statics the
// client reads show land it can enter: over the whole meadow and the sea
// round it, across the map's seam to the west and north.
TEST_F(DemoInstallTest, TheShardWalksWhereTheMapAndStaticsShowPassableGround)
{
    auto blocked = [](int x, int y) {
        const int mx = (x + MapManager::kWrapWidth) % MapManager::kWrapWidth;
        const int my = (y + MapManager::kMapHeight) % MapManager::kMapHeight;
        if (TileData::Land(MapManager::GetLandTileId(mx, my)).flags & 0x40)
            return true;
        int size = 0, extra = 0;
        const uint8_t* p = CDHDCache::GetCacheItem(1, 2, (mx >> 3) * MapManager::kBlocksDown + (my >> 3), &size, &extra);
        for (int i = 0; p && i + 7 <= size; i += 7)
            if (p[i + 2] == (mx & 7) && p[i + 3] == (my & 7) && (TileData::Item(p[i] | p[i + 1] << 8).flags & 0x40))
                return true;
        return false;
    };
    for (int y = -2; y < demo::kWorldSize + 2; ++y)
        for (int x = -2; x < demo::kWorldSize + 2; ++x)
            EXPECT_EQ(demo::Walkable(x, y), !blocked(x, y)) << x << "," << y;
}

TEST_F(DemoInstallTest, EveryArtBodyAndTileIsThere)
{
    int size = 0, extra = 0;
    for (int land : std::initializer_list<int>{demo::kGrass, demo::kDirt, demo::kWater, demo::kStone})
        EXPECT_NE(CDHDCache::GetCacheItem(3, 4, land, &size, &extra), nullptr) << land;
    for (int item : std::initializer_list<int>{demo::kWallArt, demo::kRoofArt, demo::kTreeArt, demo::kChestArt, demo::kBackpackArt,
                     demo::kCoinArt, demo::kCoinArt + 2, demo::kAppleArt, demo::kGemArt}) {
        EXPECT_NE(CDHDCache::GetCacheItem(3, 4, 0x4000 + item, &size, &extra), nullptr) << item;
        EXPECT_GT(TileData::Item(item).height, 0) << item;
    }
    // Each heap of coins is solid: no row has a gap to see, and press, through.
    for (int i = 0; i < 3; ++i) {
        const SkipArtImage coins = GetArt(0x4000 + demo::kCoinArt + i);
        ASSERT_TRUE(coins) << i;
        for (int y = 0; y < coins.height; ++y) {
            int first = -1, last = -1, set = 0;
            for (int x = 0; x < coins.width; ++x)
                if (GetSkipPixel(&coins, x, y)) {
                    first = first < 0 ? x : first;
                    last = x;
                    ++set;
                }
            EXPECT_EQ(set, first < 0 ? 0 : last - first + 1) << "coins " << i << ", row " << y;
        }
    }
    EXPECT_STREQ(TileData::GetArtName(demo::kChestArt, false), "wooden chest");
    EXPECT_TRUE(TileData::Item(demo::kChestArt).flags & TileFlag::Container);
    EXPECT_TRUE(TileData::Item(demo::kCoinArt).flags & TileFlag::Stackable);
    // The clothes: worn on their layers, pictured on the paperdoll by their animation.
    EXPECT_EQ(TileData::Item(demo::kShirtArt).quality, demo::kShirtLayer);
    EXPECT_EQ(TileData::Item(demo::kShirtArt).animation, demo::kShirtAnimation);
    EXPECT_EQ(TileData::Item(demo::kTrousersArt).quality, demo::kTrousersLayer);
    EXPECT_EQ(TileData::Item(demo::kTrousersArt).animation, demo::kTrousersAnimation);
    // Every action the client draws a person on foot with, in every
    // direction: walking and running (a cycle of ten frames, of which the
    // client shows the first nine), standing and idling, the war stances and
    // the war walk, the falls.
    bool mirror = false;
    const struct {
        int action, frames;
    } actions[] = {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 1}, {5, 5}, {6, 5},
                   {7, 1},  {8, 1},  {15, 10}, {21, 6}, {22, 6}};
    for (int body : {demo::kHumanBody, demo::kWomanBody})
        for (const auto& a : actions)
            for (int direction = 0; direction < 8; ++direction) {
                int count = 0;
                const int anim = AnimIndex(body, a.action, direction, &mirror);
                EXPECT_TRUE(GetAnimFrame(anim, a.frames - 1, &count)) << body << " " << a.action << " " << direction;
                EXPECT_EQ(count, a.frames) << body << " " << a.action << " " << direction;
            }
    EXPECT_NE(CDHDCache::GetCacheItem(13, 14, demo::kHouseMulti, &size, &extra), nullptr);
}

TEST_F(DemoInstallTest, TheFrontEndGumpsDecode)
{
    for (int id : std::initializer_list<int>{5500, 5536, 1418, 5054, 5062, 2600, 3500, 1140, 5540, 5541, 5542, 5537, 5513, 5608, 1147, 1150,
                   2363, 2364, 2365, 2366, 2367, 2368, 2369, 2370, 2371,
                   demo::kChestGump, demo::kBackpackGump}) {
        const GumpArtImage img = GetGumpArt(id);
        EXPECT_TRUE(img) << id;
        EXPECT_GT(img.width, 0) << id;
    }
    EXPECT_EQ(GetGumpArt(5500).width, 640);
}

// The art the in-game windows draw, window by window, read back through
// the client's gump-art reader.
TEST_F(DemoInstallTest, TheInGameWindowsGumpsDecode)
{
    auto range = [](int first, int last) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> ids;
        for (const auto& p : parts)
            ids.insert(ids.end(), p.begin(), p.end());
        return ids;
    };
    const struct {
        const char* window;
        std::vector<int> ids;
    } windows[] = {
        {"paperdoll", join({range(2000, 2002), range(2006, 2033),
                            {10, 11, 12, 13, 4001, 50000 + demo::kBackpackAnimation, 50000 + demo::kShirtAnimation,
                             60000 + demo::kShirtAnimation, 50000 + demo::kTrousersAnimation}})},
        {"status", join({range(2050, 2057), {40, 41, 2360, 2361, 2362}})},
        {"target bar", {4200, 4201}},
        {"amount picker", {2140, 2141, 2142, 2117, 2118, 2076}},
        {"colour picker", {2310, 2311, 2312, 2313, 2117, 2118, 120}},
        {"yes/no question", range(2070, 2076)},
        {"journal", join({range(2080, 2085), range(2092, 2096), {31}})},
        {"skills", join({range(2086, 2087), range(2100, 2106), range(2435, 2438), range(8000, 8003), {2091, 2092}})},
        {"tips", {2506, 2507, 2508, 2509, 2510, 2511, 2514, 2515}},
        {"profile", {92, 93, 94, 2516}},
        {"options", join({range(202, 203), range(208, 216), range(217, 232), range(234, 257), range(2450, 2455),
                          range(2460, 2474), range(2600, 2608)})},
        {"spellbook", join({range(2220, 2232), range(2234, 2236), range(2240, 2303), {2101}})},
        {"book", range(510, 512)},
        {"bulletin board", {2170, 5411, 2180, 2182, 55, 56}},
        {"shop and bill", join({range(2160, 2163), range(55, 59), {2088}})},
        {"trade", join({range(2150, 2154), {82}})},
        {"party", join({range(4008, 4010), range(4014, 4019), range(4029, 4031), range(2700, 2703), {1141}})},
        {"radar and course", join({range(5010, 5011), range(5016, 5018), range(5020, 5021)})},
        {"quest arrow", range(4500, 4507)},
        {"server menus", {2320, 1140, 1143, 1144, 1147, 5042, 5043, 5200, 5201}},
        {"containers", {demo::kChestGump, demo::kBackpackGump, 80}},
        {"character creation",
         join({{1419, 1417, 5504, 5506, 5545, 4506, 4509, 4510, 1812, 1836, 1841, 1848, 1849, 5528, 1209, 1210, 1280},
               range(3600, 3608), range(1800, 1810), range(1839, 1847), range(1870, 1871), range(1873, 1877),
               range(1879, 1892), range(5550, 5561)})},
    };
    for (const auto& w : windows)
        for (int id : w.ids) {
            const GumpArtImage img = GetGumpArt(id);
            EXPECT_TRUE(img) << w.window << " " << id;
            EXPECT_GT(img.width, 0) << w.window << " " << id;
        }
    // The sizes the windows lay their controls out on.
    const struct {
        int id, width, height;
    } sizes[] = {{2000, 262, 300}, {2050, 270, 140}, {2140, 200, 64}, {2310, 262, 172}, {2080, 272, 40}, {2220, 360, 200},
                 {510, 400, 230}, {2240, 24, 24}, {8000, 345, 40}, {1417, 120, 64}, {3004, 240, 240},
                 {3001, 245, 4}, {3003, 4, 244}, {3000, 4, 4}};
    for (const auto& z : sizes) {
        const GumpArtImage img = GetGumpArt(z.id);
        EXPECT_EQ(img.width, z.width) << z.id;
        EXPECT_EQ(img.height, z.height) << z.id;
    }
}

// The message box's one button (the box the player gets when the
// connection is lost) as the demo art draws it: it reads OK.
TEST_F(DemoInstallTest, TheMessageBoxButtonReadsOK)
{
    MouseManager::startup();
    CGumpManager::startup();
    auto* box = new CWaitingGump(-1, -1, "Connection lost", nullptr, 0, 1, kBoxBackToShardList, 0);
    ASSERT_NE(box->Button(), nullptr);
    const int art = box->Button()->artId;
    delete box;
    CGumpManager::shutdown();
    MouseManager::shutdown();
    const GumpArtImage img = GetGumpArt(art);
    ASSERT_TRUE(img) << art;
    std::vector<uint16_t> sheet(static_cast<size_t>(img.width) * img.height, 0x0842);
    DrawGump(SpanCopyTransparent, art, 0, 0, Surface::Plain(sheet.data(), img.width, img.height));
    EXPECT_TRUE(kstest::MatchesGolden("demo_message_box_button", sheet.data(), img.width, img.height));
}

// A long text wraps inside the message box's frame, in the tall and the
// small form, whatever the size of the frame's corner pieces.
TEST_F(DemoInstallTest, AMessageBoxsLongTextStaysInsideItsFrame)
{
    MouseManager::startup();
    CGumpManager::startup();
    const auto fonts = kstest::ReadFileBytes(path("fonts.mul"));
    ASSERT_GT(FontManager::LoadFontsFromBytes(fonts.data(), fonts.size()), 1);
    ASSERT_TRUE(HueManager::LoadFile(path("hues.mul").c_str()));
    int cw = 0, ch = 0;
    GetGumpSize(CWaitingGump::kFrameArt, &cw, &ch);
    ASSERT_GT(cw, 0);
    const char* text = "Either the Account Name or Password you provided were incorrect.  If this is a new account "
                       "your account may not be active yet.  Please try again shortly.";
    for (int tall : {1, 0}) {
        auto* box = new CWaitingGump(-1, -1, text, nullptr, 0, tall, 0, 0);
        box->Update(); // the box is painted when it is first updated, hit or drawn
        ASSERT_EQ(box->frameCount, 2);
        const uint16_t* shown = WindowBitmapPixels(box->frames[0].pBMP);
        const uint16_t* plain = WindowBitmapPixels(box->frames[1].pBMP);
        int inked = 0, outside = 0;
        for (int y = 0; y < box->height; ++y)
            for (int x = 0; x < box->width; ++x) {
                const size_t i = static_cast<size_t>(y) * box->width + x;
                if (shown[i] == plain[i])
                    continue;
                ++inked;
                outside += x < cw || x >= box->width - cw || y < ch || (tall && y >= box->height - ch);
            }
        EXPECT_GT(inked, 0) << "tall " << tall;
        EXPECT_EQ(outside, 0) << "tall " << tall << ": text pixels on or past the frame";
        // The button stands below the text area, not over the text.
        EXPECT_GE(box->Button()->y, ch + (tall ? 124 : 33)) << "tall " << tall;
        delete box;
    }
    // The options' restart notice (text 0 of their section) shows whole in the
    // small box it is given: two lines of font 1 in its 115 x 33 text area.
    LanguageManager::startup();
    const LanguageSection* options = LanguageManager::loadSection("options", static_cast<const char*>(nullptr), "options");
    ASSERT_NE(options, nullptr);
    const CUnicodeString* notice = options->getStr(0);
    ASSERT_NE(notice, nullptr);
    std::string text8;
    for (int i = 0; i < notice->GetLength(); ++i)
        text8.push_back(static_cast<char>(*notice->CharAt(i) & 0xFF));
    int w = 0, h = 0;
    FontManager::CalcInfoWrap(1, text8.c_str(), 115, &w, &h, nullptr, 0);
    EXPECT_LE(h, 33) << text8;
    LanguageManager::shutdown();
    CGumpManager::shutdown();
    MouseManager::shutdown();
}

// A sheet of the windows' pieces as the client draws them: the options'
// tabs and buttons, the spellbook, the skills' pieces, a book's corners,
// the bulletin board's buttons, the trade boxes and the quest arrow.
TEST_F(DemoInstallTest, TheWindowsPiecesAsDrawn)
{
    std::vector<uint16_t> sheet(640 * 480, 0x0842);
    const Surface s = Surface::Plain(sheet.data(), 640, 480);
    const struct {
        int id, x, y;
    } pieces[] = {
        {217, 4, 4},     {218, 64, 4},    {225, 124, 4},   {226, 184, 4},   {2220, 250, 4},  {243, 4, 72},
        {239, 88, 72},   {246, 4, 100},   {249, 88, 100},  {2472, 4, 128},  {2466, 130, 128}, {208, 4, 156},
        {209, 22, 156},  {210, 40, 156},  {211, 58, 156},  {250, 76, 156},  {252, 94, 156},  {254, 112, 156},
        {2100, 4, 180},  {2106, 120, 180}, {2103, 206, 184}, {2086, 222, 182}, {2087, 240, 182}, {2435, 258, 182},
        {2437, 276, 182}, {2092, 294, 183}, {2225, 250, 210}, {2226, 270, 210}, {2232, 290, 210}, {2240, 320, 210},
        {2247, 348, 210}, {2303, 376, 210}, {2235, 410, 210}, {2236, 426, 210}, {511, 450, 210}, {512, 470, 210},
        {2180, 4, 210},  {2182, 60, 210},  {2151, 120, 212}, {2152, 136, 212}, {2153, 152, 212}, {2154, 168, 212},
        {4500, 4, 240},  {4502, 38, 240}, {4505, 72, 240},  {2096, 110, 244}, {2105, 186, 244}, {2030, 262, 244},
        {2070, 4, 280},  {2160, 190, 280}, {2161, 380, 250},
    };
    for (const auto& p : pieces)
        DrawGump(SpanCopyTransparent, p.id, p.x, p.y, s);
    EXPECT_TRUE(kstest::MatchesGolden("demo_window_pieces", sheet.data(), 640, 480));
}

TEST_F(DemoInstallTest, FontsHuesTextsKeysAndSkillsLoad)
{
    const auto fonts = kstest::ReadFileBytes(path("fonts.mul"));
    EXPECT_GE(FontManager::LoadFontsFromBytes(fonts.data(), fonts.size()), 10);
    for (int font : {0, 1, 2, 5, 9}) {
        EXPECT_TRUE(FontManager::HasGlyph(font, 'A')) << font;
        EXPECT_GT(FontManager::GetStringWidthN(font, 5, "Hello"), 20) << font;
    }
    for (const char* name : {"unifont.mul", "unifont1.mul", "unifont2.mul"}) {
        const auto uni = kstest::ReadFileBytes(path(name));
        ASSERT_TRUE(UnicodeSetFontBytes(0, uni.data(), uni.size())) << name;
        UnicodeSetFont(0);
        EXPECT_TRUE(UnicodeHasGlyph('g')) << name;
        EXPECT_GT(UnicodeStringWidth(u"Hello"), 20) << name;
        UnicodeResetFontsForTesting();
    }
    EXPECT_TRUE(HueManager::LoadFile(path("hues.mul").c_str()));
    EXPECT_TRUE(ProtocolKeys::LoadFile(path("keys.cfg").c_str()));
    ProtocolKeys::Unload();
    CUnicodeString text;
    GetClilocText(text, 500000);
    ASSERT_NE(text.GetText(), nullptr);
    EXPECT_EQ(std::u16string(text.GetText()), u"Welcome to the demo world.");
    LoadSkillNames();
    EXPECT_STREQ(SkillName(0), "Alchemy");
    EXPECT_TRUE(Wrote("music/theme1.mid"));
    EXPECT_TRUE(Wrote("soundidx.mul"));
}

// The appearance screen's skin grid takes its swatches from the install's
// hues: every cell a skin tone, red over green over blue, pale to dark.
TEST_F(DemoInstallTest, TheSkinGridShowsSkinTones)
{
    ASSERT_TRUE(HueManager::LoadFile(path("hues.mul").c_str()));
    const bool was565 = GraphicManager::use565;
    GraphicManager::use565 = false;
    CHueControlGump grid(0, 0, 125, 280, 0, nullptr, 3604, false);
    int brightest = 0, darkest = 31 * 3;
    for (int i = 0; i < grid.rows; ++i)
        for (int j = 0; j < grid.columns; ++j) {
            const uint16_t c = HueSwatchColour(grid.HueAt(i, j));
            const int r = c >> 10 & 31, g = c >> 5 & 31, b = c & 31;
            EXPECT_TRUE(r >= g && g >= b && r > b) << "cell " << i << "," << j << ": " << r << " " << g << " " << b;
            brightest = std::max(brightest, r + g + b);
            darkest = std::min(darkest, r + g + b);
        }
    EXPECT_GT(brightest - darkest, 10);
    GraphicManager::use565 = was565;
}

// The clothes' grid (shirt, trousers) in order: along each row the colours
// step round the colour wheel, each cell near its neighbour (but for the few
// hues the texts and buttons keep), and a row holds many colours.
TEST_F(DemoInstallTest, TheClothesGridStepsRoundTheColourWheelAlongEachRow)
{
    ASSERT_TRUE(HueManager::LoadFile(path("hues.mul").c_str()));
    const bool was565 = GraphicManager::use565;
    GraphicManager::use565 = false;
    CHueControlGump grid(0, 0, 125, 280, 3, nullptr, 3604, false);
    ASSERT_EQ(grid.columns, 20);
    for (int i = 0; i < grid.rows; ++i) {
        int previous[3] = {-1, -1, -1}, reds = 0, blues = 0, apart = 0;
        for (int j = 0; j < grid.columns; ++j) {
            const uint16_t c = HueSwatchColour(grid.HueAt(i, j));
            const int rgb[3] = {c >> 10 & 31, c >> 5 & 31, c & 31};
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(rgb[k] - previous[k]) <= 5;
            apart += j > 0 && !near;
            std::copy(rgb, rgb + 3, previous);
            reds += rgb[0] > rgb[1] && rgb[0] > rgb[2];
            blues += rgb[2] > rgb[0] && rgb[2] > rgb[1];
        }
        EXPECT_LE(apart, 4) << "row " << i;
        EXPECT_GT(reds, 0) << "row " << i;
        EXPECT_GT(blues, 0) << "row " << i;
    }
    GraphicManager::use565 = was565;
}

// The profession file as the profession screen reads it: every record, the
// category's children linked, each skill a keyword of the skill table, and
// the stats and skill values adding up to the sliders' totals.
TEST_F(DemoInstallTest, TheProfessionFileReadsAsTheScreenReadsIt)
{
    FILE* f = FileManager::open("prof.txt", "rt");
    ASSERT_NE(f, nullptr);
    std::vector<ProfessionRecord*> records = ParseProfessionFile(f);
    std::fclose(f);
    ASSERT_EQ(records.size(), demo::ProfessionPictures().size());
    int topLevel = 0, categories = 0;
    for (const ProfessionRecord* r : records) {
        EXPECT_FALSE(r->name.empty());
        topLevel += r->topLevel;
        EXPECT_TRUE(GetGumpArt(r->picture)) << r->name << " picture " << r->picture;
        EXPECT_TRUE(GetGumpArt(r->picture + 1)) << r->name << " pressed picture";
        if (r->category) {
            ++categories;
            EXPECT_FALSE(r->children.empty()) << r->name;
            continue;
        }
        EXPECT_EQ(r->strength + r->dexterity + r->intelligence, 65) << r->name;
        ASSERT_EQ(r->skills.size(), 3u) << r->name;
        int sum = 0;
        for (const auto& k : r->skills) {
            EXPECT_GE(k.number, 0) << r->name;
            EXPECT_TRUE(IsSkillOffered(k.number)) << r->name;
            sum += k.value;
        }
        EXPECT_EQ(sum, 100) << r->name;
        EXPECT_NE(r->skills[0].number, r->skills[1].number);
        EXPECT_NE(r->skills[1].number, r->skills[2].number);
        EXPECT_NE(r->skills[0].number, r->skills[2].number);
    }
    // The top level's buttons (one more for the custom choice), 79 pixels
    // apart from 500,100, end above the back and next buttons at y 445.
    EXPECT_GE(topLevel, 1);
    EXPECT_LE(100 + 79 * topLevel + GumpArtHeight(1417), 445);
    EXPECT_EQ(categories, 2);
    for (const ProfessionRecord* r : records)
        for (const std::string& child : r->children) {
            const auto it = std::find_if(records.begin(), records.end(), [&](auto* c) { return c->name == child; });
            ASSERT_NE(it, records.end()) << child;
            EXPECT_EQ((*it)->parent, r);
        }
    for (ProfessionRecord* r : records)
        delete r;
}

// The language sections the front end and the windows read: the profession
// titles and descriptions, each start city's text, the tooltips.
TEST_F(DemoInstallTest, TheSectionsOfTheScreensAndTooltipsRead)
{
    LanguageManager::startup();
    ASSERT_GE(LanguageManager::getLanguageCount(), 1) << "language/langcode.iff";
    EXPECT_STREQ(LanguageManager::getLanguage(0)->code, "ENU");
    // Titles, one empty text, the descriptions: every record's description is there.
    const int count = CreationSectionCount("professn");
    int empty = -1;
    for (int i = 0; i < count && empty < 0; ++i)
        if (CreationSectionText("professn", i).empty())
            empty = i;
    ASSERT_EQ(empty, int(demo::ProfessionPictures().size()) + 1);
    EXPECT_EQ(count, 2 * empty + 2); // the two descriptions with no profession, then one for each
    EXPECT_EQ(CreationSectionText("professn", 1), "Warrior");
    // One block of city text for each of the nine cities.
    int blocks = 0;
    for (int i = 0; i < CreationSectionCount("citytext"); ++i)
        blocks += CreationSectionText("citytext", i) == ".END";
    EXPECT_EQ(blocks, 10);
    // The options' Language item offers the install's languages alone: a
    // choice without texts of its own would change nothing.
    std::string offered;
    for (int i = 0; i < CreationSectionCount("options"); ++i)
        if (const std::string t = CreationSectionText("options", i); t.ends_with("%Language"))
            offered = t;
    ASSERT_TRUE(offered.starts_with("#RADIO[")) << offered;
    const std::string choices = offered.substr(7, offered.find(']') - 7);
    for (size_t at = 0; at <= choices.size();) {
        const size_t end = std::min(choices.find('|', at), choices.size());
        const std::string choice = choices.substr(at, end - at);
        bool installed = false;
        for (int i = 0; i < LanguageManager::getLanguageCount(); ++i)
            installed = installed || strcasecmp(LanguageManager::getLanguage(i)->code, choice.c_str()) == 0;
        EXPECT_TRUE(installed) << "the options offer " << choice << ", which the install has no texts for";
        at = end + 1;
    }
    // Tooltips: the front end's and the windows' (by art number).
    const struct {
        int number;
        const char16_t* text;
    } tips[] = {{100008, u"Log in"}, {100025, u"Make a new character"}, {2000, u"Your paperdoll: double-click an item to use it"},
                {2050, u"Your status"}, {2080, u"The journal"}, {2507, u"The tip of the day"}, {2515, u"A notice"},
                {60, u"Your backpack"}, {2310, u"Click a colour"}, {5528, u"Click a city to start there"},
                // The locked "Save Password" box says how it is unlocked.
                {1053, u"Save the password here: RememberAcctPW=on in ks.cfg allows it"}};
    for (const auto& t : tips) {
        const uint16_t* text = GetTooltipText(t.number);
        ASSERT_NE(text, nullptr) << t.number;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), t.text) << t.number;
    }
    EXPECT_EQ(GetTooltipText(5500), nullptr) << "the main menu's picture has none";
    // Every message box is drawn on art 2600: a tooltip of its own would follow
    // the pointer over the whole screen while a tall box is up.
    EXPECT_EQ(GetTooltipText(2600), nullptr);
    for (const char* name : {"intro", "gt_0000", "gt_1010", "gt_2000", "gt_2310", "gt_2400", "gt_4000", "gt_5000",
                             "gt_5400", "tooltips", "skilname", "chat", "options", "professn", "citytext"})
        EXPECT_NE(LanguageManager::loadSection(name, static_cast<const char*>(nullptr), name), nullptr) << name;
    const LanguageSection* intro = LanguageManager::loadSection("intro", static_cast<const char*>(nullptr), "intro");
    ASSERT_NE(intro, nullptr);
    int32_t index = -1;
    EXPECT_NE(intro->getStrForFrame(100, index), nullptr);
    EXPECT_EQ(index, 1);
    LanguageManager::shutdown();
}

TEST_F(DemoInstallTest, TheCreditsSongsAndSoundsAreThere)
{
    CreditsScreen credits;
    ASSERT_TRUE(credits.Parse());
    ASSERT_GE(credits.lines.size(), 10u);
    EXPECT_EQ(credits.lines[0].text, u"Kestrava");
    EXPECT_EQ(credits.songs.count, 2);
    for (int song = 0; song < MusicManager::kSongCount; ++song)
        EXPECT_FALSE(FileManager::findPath((std::string("music/") + MusicManager::SongFile(song)).c_str()).empty())
            << MusicManager::SongFile(song);
    // Footsteps, the containers' sounds, a refusal, a page, the snow.
    for (int sound : {22, 44, 45, 46, 47, 72, 79, 81, 85, 88, 297, 298, 299, 300}) {
        int size = 0, extra = 0;
        EXPECT_NE(CDHDCache::GetCacheItem(7, 8, sound, &size, &extra), nullptr) << sound;
        EXPECT_GT(size, 40) << sound;
    }
    LoadSkillNames();
    EXPECT_EQ(skillCount, 49);
    EXPECT_STREQ(SkillName(40), "Swordsmanship");
}

// Standing at the meadow's east edge, the view reads the blocks beyond it:
// they are in the map (sea), and nothing is read past the files' ends.
TEST_F(DemoInstallTest, TheMapRunsOnPastTheMeadowsEdge)
{
    kstest::ReportCapture report;
    MapManager::SetCenter(62, 32, 0, 0);
    MapManager::SetCenter(62, 62, 0, 0);
    EXPECT_EQ(MapManager::GetLandTileId(70, 30), demo::kWater);
    EXPECT_EQ(MapManager::GetLandTileId(80, 60), demo::kWater);
    int size = 0, extra = 0;
    for (int block = 4099; block <= 4104; ++block)
        CDHDCache::GetCacheItem(1, 2, block, &size, &extra); // statics of the sea: none, but an entry each
    EXPECT_EQ(report.count("lies beyond"), 0) << report.all();
}

// The animation tables are whole files: the client reads them without a
// word about a short file.
TEST_F(DemoInstallTest, TheAnimationTablesAreWholeFiles)
{
    kstest::ReportCapture report;
    EXPECT_TRUE(animCrap::Load());
    GraphicManager::LoadAnimInfoFile(path("animinfo.mul").c_str());
    EXPECT_EQ(report.count("holds"), 0) << report.all();
    EXPECT_EQ(report.count("items_read"), 0) << report.all();
}

TEST(DemoWorld, WallsWaterAndTreesAreNotWalkable)
{
    EXPECT_TRUE(demo::Walkable(demo::kStart.x, demo::kStart.y));
    EXPECT_TRUE(demo::Walkable(42, 26)) << "the door";
    EXPECT_FALSE(demo::Walkable(40, 24)) << "a wall";
    EXPECT_FALSE(demo::Walkable(18, 17)) << "the pond";
    EXPECT_FALSE(demo::Walkable(24, 24)) << "a tree";
    EXPECT_TRUE(demo::Walkable(0, 10)) << "the meadow's edge";
    EXPECT_TRUE(demo::Walkable(demo::kWorldSize - 1, 10)) << "the meadow's edge";
    EXPECT_FALSE(demo::Walkable(-1, 10)) << "the sea";
    EXPECT_FALSE(demo::Walkable(demo::kWorldSize, 10)) << "the sea";
}

} // namespace
