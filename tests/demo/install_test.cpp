// The demo install read back through the client's own readers, file by file.
#include "demo/world.h"
#include "frontend/skills.h"
#include "net/keys.h"
#include "os/exit_list.h"
#include "platform/datastart.h"
#include "platform/language.h"
#include "platform/unistring.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/mobdraw.h"
#include "render/unifont.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "world/cache.h"
#include "world/map.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class DemoInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_install = m_dir.file("install") + "/";
        std::string error;
        demo::InstallOptions options;
        options.keysText = kstest::KeyFileText(kstest::MakeTestKeys(11));
        ASSERT_TRUE(demo::WriteInstall(m_install, options, &m_written, &error)) << error;
        const std::string settings = m_dir.write("settings", "ExePath=" + m_install + "kestrava\n");
        ::setenv("KS_SETTINGS_FILE", settings.c_str(), 1);
        m_wired.emplace();
        StartWorldDataManagers();
        OpenWorldData();
    }
    void TearDown() override
    {
        os::RunExitListForTesting();
        m_wired.reset();
        ::unsetenv("KS_SETTINGS_FILE");
    }
    bool Wrote(const std::string& name) const
    {
        return std::find(m_written.begin(), m_written.end(), name) != m_written.end();
    }
    std::string path(const std::string& name) const { return m_install + name; }

    kstest::TempDir m_dir;
    std::string m_install;
    std::vector<std::string> m_written;
    std::optional<kstest::WiredProgram> m_wired;
};

TEST_F(DemoInstallTest, TheMapAndStaticsAreTheWorldsLayout)
{
    for (const auto& [x, y] : {std::pair{32, 32}, {18, 17}, {42, 24}, {5, 5}, {20, 32}})
        EXPECT_EQ(MapManager::GetLandTileId(x, y), demo::LandAt(x, y)) << x << "," << y;
    int size = 0, extra = 0;
    EXPECT_NE(CDHDCache::GetCacheItem(1, 2, 5 * 512 + 3, &size, &extra), nullptr) << "statics of the house block";
    EXPECT_TRUE(MapManager::LoadBlockDigestFile(path("blockdigest.dat").c_str()));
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
    EXPECT_STREQ(TileData::GetArtName(demo::kChestArt, false), "wooden chest");
    EXPECT_TRUE(TileData::Item(demo::kChestArt).flags & TileFlag::Container);
    EXPECT_TRUE(TileData::Item(demo::kCoinArt).flags & TileFlag::Stackable);
    // The human's standing frames (action 4, facing south).
    bool mirror = false;
    for (int body : {demo::kHumanBody, demo::kWomanBody})
        for (int action : {0, 1, 4, 21})
            EXPECT_NE(CDHDCache::GetCacheItem(5, 6, AnimIndex(body, action, 4, &mirror), &size, &extra), nullptr)
                << body << " " << action;
    EXPECT_NE(CDHDCache::GetCacheItem(13, 14, demo::kHouseMulti, &size, &extra), nullptr);
}

TEST_F(DemoInstallTest, TheFrontEndGumpsDecode)
{
    for (int id : std::initializer_list<int>{5500, 5536, 1418, 5054, 5062, 2600, 3500, 1140, 5540, 5541, 5542, 5537, 5513, 5608, 1147, 1150,
                   demo::kChestGump, demo::kBackpackGump}) {
        const GumpArtImage img = GetGumpArt(id);
        EXPECT_TRUE(img) << id;
        EXPECT_GT(img.width, 0) << id;
    }
    EXPECT_EQ(GetGumpArt(5500).width, 640);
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

TEST(DemoWorld, WallsWaterAndTreesAreNotWalkable)
{
    EXPECT_TRUE(demo::Walkable(demo::kStart.x, demo::kStart.y));
    EXPECT_TRUE(demo::Walkable(42, 26)) << "the door";
    EXPECT_FALSE(demo::Walkable(40, 24)) << "a wall";
    EXPECT_FALSE(demo::Walkable(18, 17)) << "the pond";
    EXPECT_FALSE(demo::Walkable(24, 24)) << "a tree";
    EXPECT_FALSE(demo::Walkable(0, 10));
    EXPECT_FALSE(demo::Walkable(demo::kWorldSize - 1, 10));
}

} // namespace
