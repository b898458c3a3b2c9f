/*
 * Fills two tables of callbacks that join the GM services to the windows. The first is built
 * locally and handed over whole by SetGmsLinks; the second is filled in place through the
 * reference gmsPageLinks returns. Callbacks that need a window or the socket look it up when
 * called, so neither has to exist at wiring time.
 */
#include "app/wiring_gms.h"

#include "gumps/gmchat.h"
#include "gumps/gumpmgr.h"
#include "services/gmchatpages.h"
#include "services/gms.h"
#include "services/gmslinks.h"
#include "services/helpqueue.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/webpage.h"

#include <string>

namespace {

// The web page window, when open, shows what the GM services send.
WebPageGump* OpenWebPage()
{
    // A set pointer is not enough: IsLive must accept it too, or callers get null and drop the
    // page.
    CGump* g = CGumpManager::webPageGump;
    return g && CGumpManager::IsLive(g) ? static_cast<WebPageGump*>(g) : nullptr;
}

} // namespace

void WireGmsLinks()
{
    GmsLinks gms;
    gms.showPage = [](const std::u16string& page) {
        if (WebPageGump* w = OpenWebPage())
            w->SetPage(page.c_str());
    };
    gms.pageFailed = [] {
        if (WebPageGump* w = OpenWebPage())
            w->SetPage(u"Cannot load the requested page.");
    };
    gms.gmChatEnded = EndGMChat;
    gms.gmChatRequested = AskForGMChat;
    gms.gmChatLine = [](const std::u16string& text) {
        // Without a current chat window the line is dropped.
        if (GMChatGump* window = CurrentGMChatWindow())
            window->AddMessage(text.c_str(), 0, -1, -1, nullptr);
    };
    gms.addressBook = ReceiveAddressBook;
    gms.messageList = ReceiveMessageList;
    gms.messageBody = ReceiveMessageText;
    gms.setMessengerState = [](int state) { MessageStore::state = state; };
    SetGmsLinks(gms);

    GmsPageLinks& pages = gmsPageLinks();
    pages.sendLine = GmsSendLine;
    pages.messengerUserNumber = [] { return static_cast<int32_t>(messengerUserNumber); };
    // Testing the pointer first makes a missing socket answer 0, like an unconnected one.
    pages.connected = [] { return gmsSocket && gmsSocket->connected() ? 1 : 0; };
    pages.openGMChatWindow = OpenRequestedGMChat;
    pages.helpQueueCaller = [] { return helpQueueEntry.customer; };
}

