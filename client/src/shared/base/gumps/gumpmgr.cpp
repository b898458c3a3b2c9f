#include "gumps/gumpmgr.h"

#include "platform/display.h"
#include "platform/report.h"

CGump* CGumpManager::focusGump = nullptr;
std::vector<uint16_t> CGumpManager::screenCopy;

void CGumpManager::startup()
{
    KSReport::message("CGumpManager::startup(): begin.\n");
    screenCopy.assign(640 * 480, 0);
    focusGump = nullptr;
}

void CGumpManager::shutdown()
{
    focusGump = nullptr;
    DeleteBackBuffer();
    screenCopy.clear();
    screenCopy.shrink_to_fit();
}

void CGumpManager::RecreateMemoryDC()
{
    DeleteBackBuffer();
    CreateBackBuffer();
}

void CGumpManager::SaveDesktop() { KSReport::trace("CGumpManager::SaveDesktop: no gumps to save yet\n"); }

CGump* CGumpManager::OpenGump(void*, int type, CGump*, int, int)
{
    KSReport::trace("CGumpManager::OpenGump: type %d not available yet\n", type);
    return nullptr;
}
