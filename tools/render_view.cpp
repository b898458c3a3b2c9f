// Draws the world view of an install around a map position to a PNG file,
// through the client's own start-up of the data files, so a person can look
// at what the renderer makes of them.
//   render_view [--install DIR] --at X,Y[,Z] [--size WxH] [--night] [--season N] [--multi ID] out.png
// DIR defaults to the directory of the settings file's "ExePath". A multi
// (a house or boat of "multi.mul") can be placed at the point, as a server
// would place one.
#include "os/exit_list.h"
#include "os/settings.h"
#include "app/datastart.h"
#include "core/display.h"
#include "report/report.h"
#include "app/winmain.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/lights.h"
#include "render/roof.h"
#include "world/season.h"
#include "support/golden.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string install;
    int x = -1, y = -1, z = 0;
    bool haveZ = false;
    int width = 800, height = 600;
    bool night = false;
    int season = 1;
    int multi = -1;
    std::string out;
};

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s [--install DIR] --at X,Y[,Z] [--size WxH] [--night] [--season N] [--multi ID] out.png\n",
                 self);
    return 2;
}

// Whole decimal numbers split by sep, all within [lo, hi].
bool ParseList(const char* text, char sep, std::vector<int>* out, int lo, int hi)
{
    out->clear();
    const char* p = text;
    while (true) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < lo || v > hi)
            return false;
        out->push_back(static_cast<int>(v));
        if (*end == 0)
            return true;
        if (*end != sep)
            return false;
        p = end + 1;
    }
}

bool Parse(int argc, char** argv, Options* o)
{
    std::vector<int> v;
    bool haveAt = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--install" && more) {
            o->install = argv[++i];
        } else if (a == "--at" && more) {
            if (!ParseList(argv[++i], ',', &v, -128, MapManager::kMapWidth - 1) || v.size() < 2 || v.size() > 3 ||
                v[0] < 0 || v[1] < 0 || v[1] >= MapManager::kMapHeight)
                return false;
            o->x = v[0];
            o->y = v[1];
            o->haveZ = v.size() == 3;
            o->z = o->haveZ ? v[2] : 0;
            if (o->z > 127)
                return false;
            haveAt = true;
        } else if (a == "--size" && more) {
            if (!ParseList(argv[++i], 'x', &v, 64, 4096) || v.size() != 2)
                return false;
            o->width = v[0];
            o->height = v[1];
        } else if (a == "--night") {
            o->night = true;
        } else if (a == "--season" && more) {
            if (!ParseList(argv[++i], ',', &v, 0, 4) || v.size() != 1)
                return false;
            o->season = v[0];
        } else if (a == "--multi" && more) {
            if (!ParseList(argv[++i], ',', &v, 0, 0x3FFF) || v.size() != 1)
                return false;
            o->multi = v[0];
        } else if (!a.empty() && a[0] != '-' && o->out.empty()) {
            o->out = a;
        } else {
            return false;
        }
    }
    return haveAt && !o->out.empty();
}

// Errors and fatal reports reach stderr as the client words them.
void EchoReports()
{
    KSReport::setListener([](KSReport::Level level, const char* caption, const char* text) {
        if (level <= KSReport::Error)
            std::fprintf(stderr, "%s%s", caption ? caption : "", text ? text : "");
    });
    KSReport::setMessageBoxHook([](const char*, const char*) {});
}

// The install named on the command line: a settings file of this run whose
// "ExePath" names it, read as the client reads its own.
std::string g_settingsDir;

void RemoveSettings()
{
    std::error_code ec;
    std::filesystem::remove_all(g_settingsDir, ec);
}

bool UseInstall(const std::string& dir)
{
    char pattern[] = "/tmp/render_view.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::fprintf(stderr, "render_view: cannot make a settings directory\n");
        return false;
    }
    g_settingsDir = pattern;
    os::AtExit(RemoveSettings);
    os::SettingsStore settings(g_settingsDir + "/settings");
    const std::string exe = (dir.back() == '/' ? dir : dir + "/") + "kestrava";
    if (!settings.Set("ExePath", exe) || !settings.Save()) {
        std::fprintf(stderr, "render_view: cannot name the install %s\n", dir.c_str());
        RemoveSettings();
        return false;
    }
    ::setenv("KS_SETTINGS_FILE", settings.path().c_str(), 1);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, &o))
        return Usage(argv[0]);
    EchoReports();
    WireModules();
    if (!o.install.empty() && !UseInstall(o.install))
        return 1;
    StartWorldDataManagers();
    if (!CApp::isStarted())
        os::Exit(1); // the install is missing; CApp said so
    OpenWorldData();

    if (!GraphicManager::setGameplayWindowPixelWidthAndHeight(o.width, o.height))
        os::Exit(2); // the graphic manager named the sizes it draws
    CApp::screenWidth = o.width;
    CApp::screenHeight = o.height;
    CreateBackBuffer();
    os::AtExit(DeleteBackBuffer);
    Season::current = o.season;

    // A player in the world at the point: the map, the statics and the roof
    // cut are made around it. It has no body to draw.
    const int cellZ = o.haveZ ? o.z : MapManager::GetCellZ(o.x, o.y);
    CApp::playerSerial = 1;
    CApp::LoadPlayerFile();
    CPlayerMobile* player = CApp::pPlayer;
    player->AddToWorld(o.x, o.y, cellZ);
    CApp::inGame = 1;
    MapManager::SetCenter(o.x, o.y, cellZ, 0);
    if (o.multi >= 0)
        CObjectManager::HandleMove(0x40000001, 0x4000 + o.multi, 0, 1, o.x, o.y, cellZ, 0, 0, 0);
    if (o.night)
        lightLevelGlobal = 26; // as a server's 0x4F sets it
    UpdateRoofCut();

    // The player's cell at the middle of the view, as the client places it.
    DrawManager::viewOffsetX =
        (o.x - o.y + MapManager::kMapWidth) * 22 - (GraphicManager::getGameplayWindowHalfWidth() - 1);
    DrawManager::viewOffsetY =
        (o.x + o.y) * 22 - cellZ * 4 - (GraphicManager::getGameplayWindowHalfHeight() - 23);
    DrawManager::ForceInvalidateScreen();
    DrawManager::RedrawDirtyRects();

    const Surface ring = DrawManager::RingSurface();
    if (!ring.valid()) {
        std::fprintf(stderr, "render_view: no back buffer\n");
        os::Exit(1);
    }
    std::vector<uint16_t> px(static_cast<size_t>(o.width) * o.height);
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x)
            px[static_cast<size_t>(y) * o.width + x] = ring.pixels[ring.indexOf(x, y)];
    if (!kstest::WritePng555(o.out, px.data(), o.width, o.height)) {
        std::fprintf(stderr, "render_view: cannot write %s\n", o.out.c_str());
        os::Exit(1);
    }
    std::printf("wrote %s (%dx%d) around (%d, %d, %d)\n", o.out.c_str(), o.width, o.height, o.x, o.y, cellZ);
    os::Exit(0);
}
