#include "frontend/frontendlinks.h"

#include "core/unavailable.h"

namespace {

UnavailableFeature g_noSelectServer("The server choice request");
UnavailableFeature g_noDeleteCharacter("The character delete request");
UnavailableFeature g_noWindowed("The switch out of full screen");
UnavailableFeature g_noFullScreen("The switch into full screen");

} // namespace

FrontEndLinks& frontEndLinks()
{
    static FrontEndLinks links;
    return links;
}

namespace frontend {

void SelectServer(uint16_t serverIndex)
{
    if (frontEndLinks().selectServer)
        return frontEndLinks().selectServer(serverIndex);
    g_noSelectServer.report();
}

bool DeleteCharacter(int slot)
{
    if (frontEndLinks().deleteCharacter)
        return frontEndLinks().deleteCharacter(slot);
    g_noDeleteCharacter.report();
    return false;
}

void SwitchToWindowed()
{
    if (frontEndLinks().switchToWindowed)
        return frontEndLinks().switchToWindowed();
    g_noWindowed.report();
}

void SwitchToFullScreen()
{
    if (frontEndLinks().switchToFullScreen)
        return frontEndLinks().switchToFullScreen();
    g_noFullScreen.report();
}

} // namespace frontend
