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
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::selectServer, g_noSelectServer))
        link(serverIndex);
}

bool DeleteCharacter(int slot)
{
    auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::deleteCharacter, g_noDeleteCharacter);
    return link ? link(slot) : false;
}

void SwitchToWindowed()
{
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::switchToWindowed, g_noWindowed))
        link();
}

void SwitchToFullScreen()
{
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::switchToFullScreen, g_noFullScreen))
        link();
}

} // namespace frontend
