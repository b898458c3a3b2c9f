/*
 * Brings up the managers that the world's data needs in one fixed order, calling the program's own
 * optional steps at set points between them. Shutdowns are put on the exit list as the starts are
 * made, and since that list runs in reverse, the file manager, started first, stops last.
 */
#include "app/datastart.h"

#include "os/exit_list.h"
#include "files/filemgr.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/lights.h"
#include "render/rle.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/cache.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/objmgr.h"

#include <string>

namespace {

// The pointer belongs to s and is good only while s lives; an empty path becomes null.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

} // namespace

void StartWorldDataManagers(const ProgramManagerSteps& program)
{
    auto step = [](void (*start)()) {
        if (start)
            start();
    };
    FileManager::startup();
    os::AtExit(FileManager::shutdown);
    step(program.afterFileManager);
    // Both paths are held in named strings so that the pointers OrNull takes from them last
    // through the startup call.
    const std::string palette = FileManager::findPath("palette.mul"), animInfo = FileManager::findPath("animinfo.mul");
    GraphicManager::startup(OrNull(palette), OrNull(animInfo));
    os::AtExit(GraphicManager::shutdown);
    DrawMapThingie::Clear();
    DrawManager::startup();
    step(program.afterDrawManager);
    MapManager::startup();
    SkipDrawHandler::startup();
    step(program.afterSkipDraw);
    HueManager::startup(OrNull(FileManager::findPath("hues.mul")));
    step(program.afterHueManager);
    CObjectManager::startup();
    os::AtExit(CObjectManager::shutdown);
    step(program.afterObjectManager);
    CDHDCache::startup();
    os::AtExit(CDHDCache::shutdown);
    CApp::startup();
    // Registered even if startup returned early; shutdown checks the started flag itself.
    os::AtExit(CApp::shutdown);
    step(program.afterApp);
    MruvuVanager::startup();
    step(program.afterMultis);
    animCrap::Load();
    thelightthingie::startup();
    os::AtExit(thelightthingie::shutdown);
}

void OpenWorldData()
{
    CDHDCache::Init();
    LoadVersionFile();
}
