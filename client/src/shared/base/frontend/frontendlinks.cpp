/*
 * Forwards front-end requests to function pointers held in one shared table. Each wrapper has
 * LinkOrReport fetch its pointer and calls it only when it is set; wrappers with a result return
 * false or 0 otherwise.
 */
#include "frontend/frontendlinks.h"

#include "core/unavailable.h"

namespace {

UnavailableFeature g_noSelectServer("The server choice request");
UnavailableFeature g_noDeleteCharacter("The character delete request");
UnavailableFeature g_noWindowed("The switch out of full screen");
UnavailableFeature g_noFullScreen("The switch into full screen");
UnavailableFeature g_noConnect("The login connection");
// Shared by the account, play and create requests, unlike the other entries, which serve one link
// each.
UnavailableFeature g_noLoginRequests("The login requests");

} // namespace

// The table is built on first use, so it can be filled at any point during start-up; its pointers
// begin as null.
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

// False can mean either an unset link or a refused slot, so callers cannot tell the two apart.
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

// An unset link gives the same 0 as a connection whose every try failed.
int Connect()
{
    auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::connect, g_noConnect);
    return link ? link() : 0;
}

void LoginAccount(const char* account, const char* password, uint8_t loginKey)
{
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::loginAccount, g_noLoginRequests))
        link(account, password, loginKey);
}

void PlayCharacter(const char* name, const char* password, int slot)
{
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::playCharacter, g_noLoginRequests))
        link(name, password, slot);
}

// Nothing is returned, so the caller does not learn whether the request went out.
void CreateCharacter(const CharacterCreation& choices)
{
    if (auto link = LinkOrReport(frontEndLinks(), &FrontEndLinks::createCharacter, g_noLoginRequests))
        link(choices);
}

} // namespace frontend
