/*
 * Forwards each call to a function pointer in one shared table, and gives a fixed default while
 * that pointer is unset.
 */
#include "services/gmslinks.h"

// The table is made on first use, so wiring that runs during static initialisation can already
// fill it.
GmsPageLinks& gmsPageLinks()
{
    static GmsPageLinks links;
    return links;
}

void SendGmsPageLine(int kind, const char16_t* text)
{
    if (gmsPageLinks().sendLine)
        gmsPageLinks().sendLine(kind, text ? text : u"");
}

int32_t MessengerUserNumber() { return gmsPageLinks().messengerUserNumber ? gmsPageLinks().messengerUserNumber() : -1; }

bool GmsConnected() { return gmsPageLinks().connected && gmsPageLinks().connected() != 0; }

void OpenGMChatWindow()
{
    if (gmsPageLinks().openGMChatWindow)
        gmsPageLinks().openGMChatWindow();
}

uint32_t HelpQueueCaller() { return gmsPageLinks().helpQueueCaller ? gmsPageLinks().helpQueueCaller() : 0xFFFFFFFFu; }
