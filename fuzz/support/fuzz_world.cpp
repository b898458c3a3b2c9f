#include "support/fuzz_world.h"

#include "quiet_report.h"

#include "app/popupmenu.h"
#include "app/winmain.h"
#include "gumps/choice.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/receive.h"
#include "os/clock.h"
#include "os/keys.h"
#include "os/messages.h"
#include "files/filemgr.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "gumps/effectseq.h"
#include "render/font.h"
#include "render/lights.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "render/surface.h"
#include "world/season.h"
#include "render/unifont.h"
#include "support/anim_writer.h"
#include "support/art_writer.h"
#include "support/fonts_writer.h"
#include "support/light_writer.h"
#include "support/multi_writer.h"
#include "support/unifont_writer.h"
#include "support/world_fixture.h"
#include "windows/party.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/obj_mem.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/pathfind.h"
#include "world/tiledata.h"
#include "gumps/weather.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ksfuzz {

namespace {

// Set while the land and statics around (20, 20) are loaded as ShowHome
// left them (with the window block they were loaded for).
constexpr uint32_t kStartTick = 1000000;
constexpr std::time_t kStartWall = 1700000000;

bool g_homeShown = false;
int g_homeBlockX = 0, g_homeBlockY = 0;
size_t g_homeStatics = 0;
int g_homeLand = 0;
// Set when other statics are served: the home's are loaded again, its land stays.
bool g_reloadStatics = false;

bool IsMapStatic(const CObj* o) { return !o->IsDynamic() && !o->IsMultiComponent(); }

// Land tiles in the table: a step away and back leaves the view at home but
// keeps the land the step made.
int LandTiles() { return MapTilePoolStats().inUse + StretchedMapTilePoolStats().inUse; }

size_t MapStatics()
{
    size_t n = 0;
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        n += IsMapStatic(o) ? 1 : 0;
    return n;
}

bool AtHome()
{
    return MapManager::centerX == 20 && MapManager::centerY == 20 && MapManager::centerZ == 0 &&
           MapManager::windowBlockX == g_homeBlockX && MapManager::windowBlockY == g_homeBlockY &&
           !MapManager::mapCheckEnabled && !g_reloadStatics && LandTiles() == g_homeLand &&
           MapStatics() == g_homeStatics;
}

// Purges the cells beyond the home's land radius that hold something. The
// walk over the table is the world's own, the same for every input: it goes
// without the coverage instrumentation, whose comparison hooks cost it more
// than its work (the purges are the program's and stay instrumented).
__attribute__((no_sanitize("coverage"))) void PurgeAwayFromHome()
{
    const int r = MapManager::kLandRadius;
    for (int y = 0; y < DrawMapThingie::kSize; ++y)
        for (int x = 0; x < DrawMapThingie::kSize; ++x)
            if ((std::abs(x - 20) > r || std::abs(y - 20) > r) && DrawMapThingie::Head(x, y))
                DrawMapThingie::PurgeCell(x, y);
}

// The land and statics around (20, 20), where every input of the world
// targets starts: made once. After an input that moved the view, the view is
// moved back (which makes the land and statics it lacks) and the land made
// away from home is dropped; only when that does not give the home again (a
// step over the map's edge, a change of season or statics, the map check) is
// everything remade.
void ShowHome()
{
    if (g_homeShown && AtHome())
        return;
    if (g_homeShown && !MapManager::mapCheckEnabled) {
        MapManager::centerX = MapManager::centerY = 20;
        MapManager::centerZ = 0;
        MapManager::UpdateLandTiles();
        PurgeAwayFromHome();
        if (AtHome())
            return;
    }
    kstest::ReleaseAllWorldObjects(); // the statics of wherever the view went
    // A view at home holds the home's land, one tile a cell, or less where a
    // cell was emptied to be made again (under the map check): the load
    // makes what is missing. More than the home's land is remade whole.
    const bool homeLand = g_homeShown && MapManager::centerX == 20 && MapManager::centerY == 20 &&
                          LandTiles() <= g_homeLand;
    if (!homeLand)
        DrawMapThingie::PurgeAllCells();
    MapManager::windowBlockX = MapManager::windowBlockY = -9999;
    std::fill(std::begin(MapManager::loadedBlocks), std::end(MapManager::loadedBlocks), -1);
    MapManager::centerX = MapManager::centerY = 20;
    MapManager::centerZ = 0;
    MapManager::UpdateLandTiles();
    g_homeBlockX = MapManager::windowBlockX;
    g_homeBlockY = MapManager::windowBlockY;
    g_homeStatics = MapStatics();
    g_homeLand = LandTiles();
    g_homeShown = true;
    g_reloadStatics = false;
}

// Releases every object but the map's statics, which stay for the next input.
void ReleaseAllButTheMap()
{
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        if (IsMapStatic(o))
            o->DeleteOverheadTexts();
    // Components are released as world objects, not again by their lists.
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (CMultiCompList* list = d->MultiList())
            list->SetKeep(true);
    // A release may take others with it: the walk starts again after each.
    for (CObj* o = WorldListHead(); o;) {
        if (IsMapStatic(o)) {
            o = o->worldNext;
            continue;
        }
        o->Release();
        o = WorldListHead();
    }
    kstest::ReleaseOwnerlessDynamicObjects();
}

// The program may drop or replace its game connection (a return to the main
// menu, a relay it cannot attach): the run's connection is then deleted or
// retired, and what the program made in its place is the input's to free.
// The run's connection is kept, or made anew when the program deleted it.
void KeepTheGameConnection(FuzzWorld& live)
{
    CClientSock* const sock = live.sock;
    const bool kept = CApp::pClientSock == sock || CApp::pRetiredClientSock == sock;
    for (CClientSock** made : {&CApp::pClientSock, &CApp::pRetiredClientSock})
        if (*made && *made != sock) {
            CClientSock* other = *made;
            *made = nullptr;
            delete other;
        }
    CApp::pRetiredClientSock = nullptr;
    if (!kept) {
        live.sock = new CClientSock();
        live.sock->m_gameConnection = 1;
    }
    CApp::pClientSock = live.sock;
}

// Everything that stays for the whole run.
struct Install {
    kstest::WorldFixture world{320, 240}; // a small view: a season change clears it whole
    std::vector<uint8_t> lightIndex, lightShapes;
    std::vector<uint8_t> fonts, unifont;
    std::vector<uint8_t> staticsIndex, staticsData; // the install's own
    // The files an input writes (settings, saved windows) and reads back:
    // in memory, and emptied after every input, so that no input finds what
    // an earlier one saved and no input waits on the disk.
    FileManager::MemoryFiles files;
    // The settings file every input starts with: a saved setting edits a
    // line that is there or adds one, as in an install that has run before.
    const std::string settings = "; settings\r\nAcctID=fuzz\r\nLastServerID=1\r\nDefaultChar=0\r\n"
                                 "ShowTips=1\r\nRememberAcctPW=0\r\nPlayerName=Fuzz\nNextLoginKey=0\r\n";
    // Every input starts at the same time: a timer, a double click or a
    // timeout then takes the same branch whichever input ran before.
    os::FakeClock clock{kStartTick, kStartWall};
    FuzzWorld live;
    // The input entered the world, so that its program held the run's
    // connection (a target that makes its own connections never does).
    bool entered = false;

    Install()
    {
        FileManager::useMemoryFilesForTesting(&files);
        // Inputs open and close the same windows: each input makes its
        // windows' pictures in the memory of the last one's.
        KeepWindowBitmapsForTesting(true);
        files["ks.cfg"].assign(settings.begin(), settings.end());
        world.tiles.land(3, {0, 0, "grass"});
        world.tiles.item(kCrateArt, {0, 0, 0, 0, 0, 0, 0, 3, "crate"});
        world.tiles.item(kBagArt, {TileFlag::Container, 3, 0, 0, 0, 0, 0, 2, "bag"});
        world.tiles.item(kPackArt, {TileFlag::Container, 3, 21, 0, 0x3C, 0, 0, 2, "backpack"});
        world.tiles.item(kLampArt, {TileFlag::LightSource, 2, 1, 0, 0, 0, 1, 4, "lantern"});
        world.tiles.item(kCoinArt, {TileFlag::Stackable | TileFlag::ArticleA, 0, 0, 0, 0, 0, 0, 0, "gold coin%s%"});
        world.tiles.item(kTreeArt, {TileFlag::Foliage | TileFlag::BlocksSight, 255, 0, 0, 0, 0, 0, 20, "tree"});
        world.tiles.item(kCorpseArt, {TileFlag::Container, 255, 0, 0, 0, 0, 0, 2, "corpse"});
        world.tiles.item(kMapItemArt, {TileFlag::MapItem, 0, 0, 0, 0, 0, 0, 1, "map"});
        world.tiles.item(0x0001, {0, 255, 0, 0, 0, 0, 0, 10, "wall"});
        world.tiles.item(0x0002, {0, 255, 0, 0, 0, 0, 0, 0, "floor"});

        // Bodies: one frame for every direction of the first actions.
        const std::vector<uint8_t> pixels(4 * 6, 7);
        const std::vector<uint8_t> frame = kstest::AnimEntry(kstest::IdentityPalette(),
                                                             {kstest::AnimFrameFromPixels(4, 6, 2, pixels)});
        for (int body : {kHumanBody, kAnimalBody})
            for (int action = 0; action < 4; ++action)
                for (int d = 0; d < 5; ++d)
                    world.anim.set(AnimIndex(body, action, d, nullptr), frame);

        // Multis 1 and 2: a wall square with a floor, and a single wall.
        kstest::MultiWriter multis;
        multis.add(1, {{0x0002, 0, 0, 0, 0},
                       {0x0001, -1, -1, 0, 1},
                       {0x0001, 1, -1, 0, 1},
                       {0x0001, -1, 1, 0, 1},
                       {0x0001, 1, 1, 0, 1},
                       {0x0002, 0, 0, 0, 1}});
        multis.add(2, {{0x0001, 0, 0, 0, 0}, {0x0001, 0, 0, 0, 1}});
        world.cache.put(13, multis.index());
        world.cache.put(14, multis.data());

        kstest::MapWriter map(kMapCells / 8);
        map.fill(3, 0);
        map.addStatic(22, 20, 0, kTreeArt).addStatic(18, 21, 0, 0x0001);
        map.addStatic(95, 4095, 0, kCrateArt); // the statics index covers every block a view loads
        world.load(map);
        staticsIndex = map.statics().index();
        staticsData = map.statics().data();

        kstest::LightWriter lights;
        lights.flat(0, 8, 8, 12).flat(1, 16, 12, 20);
        lightIndex = lights.indexBytes();
        lightShapes = lights.shapeBytes();
        thelightthingie::setViewsForTesting(lightIndex.data(), lightIndex.size(), lightShapes.data(),
                                            lightShapes.size());

        // Fonts: speech, labels and system lines are laid out as in the client.
        kstest::FontSpec font;
        for (int c = 32; c <= 255; ++c)
            font.glyphs[c] = kstest::SolidGlyph(3, 5, 0, 0x7FFF);
        fonts = kstest::FontsFileBytes(std::vector<kstest::FontSpec>(10, font));
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        std::map<char16_t, kstest::UniGlyph> glyphs;
        for (char16_t c = u'!'; c <= u'~'; ++c)
            glyphs[c] = kstest::UniBlock(3, 5);
        unifont = kstest::UnifontFileBytes(glyphs);
        for (int f = 0; f < kUnicodeFontCount; ++f)
            UnicodeSetFontBytes(f, unifont.data(), unifont.size());

        live.sock = new CClientSock();
        live.sock->m_gameConnection = 1;
        CApp::pClientSock = live.sock;
    }
};

Install* g_install = nullptr;

// The install's values: its directory is the private one, whatever the
// user's settings say.
void ReadFuzzInstallValues()
{
    const std::string exe = (QuietDir() / "client").string();
    FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "ExePath")
            return exe;
        return std::nullopt;
    });
}

} // namespace

FuzzWorld& InstallFuzzWorld(const char* tag)
{
    if (!g_install) {
        QuietReport(tag);
        ::setenv("PATH", (QuietDir() / "no-programs").c_str(), 1); // a followed link starts no browser
        ReadFuzzInstallValues();
        g_install = new Install();
        // Every link as the program wires it, after the install (whose
        // fixture's reset empties the map's links); then what differs here.
        WireModules();
        ReadFuzzInstallValues(); // not the user's settings
        SetArtSource(&kstest::FakeArtCache::Lookup); // the install's art is the fixture's, not a data cache
        // The program's pop-up menu waits for a person's choice: here it reads
        // what is queued and then an Esc, which closes it.
        os::SetPopupMenuChooser([](int x, int y, const std::vector<os::PopupMenuItem>& items) {
            os::PostMessage(os::msg::KeyDown, os::vk::Escape);
            return RunPopupMenu(x, y, items);
        });
    }
    return g_install->live;
}

FuzzWorld& EnterFuzzWorld(const char* tag)
{
    InstallFuzzWorld(tag);
    ShowHome();
    // The view's frame state, whatever the last input left: a full redraw
    // pending over a clear back buffer and nothing else in the dirty list
    // (the targets never draw the world, which would take them).
    DrawManager::deathFadeCounter = 0;
    DrawManager::ForceInvalidateScreen();
    auto* player = new CPlayerMobile(kFuzzPlayer, kHumanBody);
    CApp::pPlayer = player;
    CApp::playerSerial = kFuzzPlayer;
    player->AddToWorld(20, 20, 0);
    CApp::pClientSock = g_install->live.sock;
    g_install->entered = true;
    g_install->live.record = NewConnectionRecord("fuzz", g_install->live.sock);
    CApp::currentConnection = g_install->live.record;
    CApp::inGame = 1;
    return g_install->live;
}

void AdvanceFuzzClock(uint32_t ms)
{
    InstallFuzzWorld("clock");
    g_install->clock.advance(ms);
}

void CloseAllWindows()
{
    // A shard list the player closes goes back to the main menu (a new
    // screen, the world cleared) or shows the connecting box: not when the
    // reset closes it.
    const ShardListLinks wired = CurrentShardListLinks();
    ShardListLinks quiet = wired;
    quiet.backToMainMenu = [] {};
    quiet.showConnecting = [] {};
    SetShardListLinks(quiet);
    while (CGumpManager::gumpList)
        delete CGumpManager::gumpList;
    SetShardListLinks(wired);
}

void ResetFuzzWorld(Home home)
{
    CApp::currentConnection = nullptr;
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        if (IsMapStatic(o))
            o->DeleteOverheadTexts();
    CloseAllWindows();
    CGumpManager::bankBoxGump = nullptr;
    // The journal's lines: a journal window of the next input would show
    // them, and every input that added one would count as a leak to check.
    TextManager::shutdown();
    TextManager::lineKind = TextManager::kSystemLine;
    TextManager::suppressJournal = false;
    barkTextBuffer.clear();
    delete CApp::pPlayer;
    CApp::pPlayer = nullptr;
    CApp::playerSerial = 0;
    delete CSequence::current;
    CSequence::current = nullptr;
    CSequence::recording = 0;
    ReleaseAllButTheMap();
    // The texts kept for objects that left range come back with them: none
    // is kept for the next input (each call ages them all; the fifth drops
    // the last).
    while (CObjectManager::SavedOverheadTextCount() > 0)
        CObjectManager::ExpireOverheadTexts();
    partyList.Clear();
    PathManager::FreeLists(); // the nodes of the paths the input walked
    CObjectManager::dragInProgress = 0;
    CObjectManager::draggedSerial = 0;
    CApp::inGame = 0;
    if (g_install) {
        // Kept, with its contents put back, where an input changed them: an
        // entry made anew here would be freed by the next input.
        auto& files = g_install->files;
        for (auto it = files.begin(); it != files.end();)
            it = it->first == "ks.cfg" ? std::next(it) : files.erase(it);
        files["ks.cfg"].assign(g_install->settings.begin(), g_install->settings.end());
        g_install->clock.set(kStartTick);
        g_install->clock.setWall(kStartWall);
        if (g_install->entered)
            KeepTheGameConnection(g_install->live);
        g_install->entered = false;
        g_install->live.sock->m_sendCount = 0;
        if (g_install->live.record)
            FreeConnectionRecord(g_install->live.record);
        g_install->live.record = nullptr;
    }
    // A change of season remade the view in the new season's art, which
    // differs for land only in season 3.
    if (Season::current == 3) {
        DrawMapThingie::PurgeAllCells();
        g_homeShown = false;
    }
    Season::current = 1;
    WeatherManager::Clear();
    lightLevelGlobal = lightLevelPersonal = 0;
    // The map check digests and reports the blocks it loads and changes no
    // land: what loaded under it stays, and a later input's check reads only
    // the blocks it loads itself, as on a home made without the check.
    MapManager::mapCheckEnabled = false;
    MapManager::checkedBlocks.clear();
    // The home is made again now, not by the next input: an input that moved
    // the view then frees the land it made, and counts as no leak.
    if (g_install && home == Home::Remake)
        ShowHome();
    ReuseKeptWindowBitmapsForTesting();
}

void ServeStatics(const uint8_t* index, size_t indexSize, const uint8_t* data, size_t dataSize)
{
    InstallFuzzWorld("statics");
    g_install->world.cache.view(1, index, indexSize).view(2, data, dataSize).init();
    g_reloadStatics = true;
}

void RestoreStatics()
{
    InstallFuzzWorld("statics");
    auto& own = *g_install;
    own.world.cache.view(1, own.staticsIndex.data(), own.staticsIndex.size())
        .view(2, own.staticsData.data(), own.staticsData.size())
        .init();
    g_reloadStatics = true;
}

void KeepOnTheHomeSpan(std::vector<uint8_t>& packet, size_t xAt, int last)
{
    const int span = last + 1 - kHomeFirst;
    for (size_t at : {xAt, xAt + 2})
        if (packet.size() >= at + 2) {
            packet[at] = 0;
            packet[at + 1] = static_cast<uint8_t>(kHomeFirst + (packet[at + 1] + span * 16 - kHomeFirst) % span);
        }
}

} // namespace ksfuzz
