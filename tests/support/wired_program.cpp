/*
 * The constructor wires the program's modules together, and the destructor undoes it by resetting
 * the links and clearing the hooks one by one. Those hooks outlive the object, so an instance
 * should span exactly the part of a test that needs them.
 */
#include "support/wired_program.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/tooltip.h"
#include "core/config.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "app/linkregistry.h"
#include "render/lights.h"
#include "core/unavailable.h"
#include "app/winmain.h"
#include "render/land.h"
#include "render/rle.h"
#include "world/map.h"
#include "world/pathfind.h"
#include "world/walk.h"

namespace kstest {

WiredProgram::WiredProgram() { WireModules(); }

WiredProgram::~WiredProgram()
{
    // A hook newly set by WireModules needs its own reset in this list, or it stays set for
    // whichever test runs next.
    ResetLinks();
    FileManager::setInstallValueReader(nullptr);
    SetArtSource(nullptr);
    SetTooltipTextRenderer(TooltipTextRenderer());
    SetTooltipTextSource(nullptr);
    SetConfigPasswordFilter(nullptr);
    Display::SetHueRampSource(nullptr);
    Display::SetRingStartSource(nullptr);
    Display::SetEmptyDirtyList(nullptr);
    Display::SetInvalidateScreen(nullptr);
    MapManager::SetBlockReportSender(nullptr);
    MapManager::SetOutOfWorldTest(nullptr);
    SetLandGhostTest(nullptr);
    PathManager::SetStepTest(nullptr);
    SetPlayerStepOffsetSource(nullptr);
    ResetUnavailableReports();
    ResetInputLineForTesting();
}

} // namespace kstest
