/*
 * Carries a GM chat request from question to window to closing notice. AskForGMChat keeps the
 * session and name in one static record, because the answer comes later; OpenRequestedGMChat reads
 * them back, and EndGMChat puts a notice in the window's place.
 */
#include "services/gmchatpages.h"

#include "gumps/gmchat.h"
#include "gumps/gumpmgr.h"
#include "render/graphic.h"
#include "services/gms.h"
#include "services/webpage.h"
#include "core/app.h"

#include <algorithm>

namespace {

struct Request {
    uint32_t session = 0;
    std::u16string gmName;
};

Request& Kept()
{
    static Request r;
    return r;
}

} // namespace

void AskForGMChat(int session, const std::u16string& gmName)
{
    if (CurrentGMChatWindow())
        return;
    Kept() = Request{static_cast<uint32_t>(session), gmName};
    // Centres the page: in a game window 800 wide at gameAreaX 0, x is (800 - 150) / 2 = 325. A
    // window smaller than the page can give a negative place, which max lifts to 0.
    const int x = CApp::gameAreaX + (GraphicManager::getGameplayWindowPixelWidth() - kGMChatPageWidth) / 2;
    const int y = CApp::gameAreaY + (GraphicManager::getGameplayWindowPixelHeight() - kGMChatPageHeight) / 2;
    new QuestionPageGump(nullptr, std::max(x, 0), std::max(y, 0), kGMChatPageWidth, kGMChatPageHeight,
                         HTMLGump::kGMChat, u"A GM is requesting a chat session.");
}

void OpenRequestedGMChat()
{
    if (GMChatGump* open = CurrentGMChatWindow()) {
        open->BringToFront(0);
        return;
    }
    if (gmsSocket && gmsSocket->connected())
        OpenGMChatWindow(Kept().session, Kept().gmName.c_str());
}

void EndGMChat()
{
    GMChatGump* window = CurrentGMChatWindow();
    if (!window)
        return;
    // The box is copied before the window is deleted, since the notice is centred on it.
    const Rect box = window->ScreenBox();
    const int x = (box.left + box.right - kGMChatPageWidth) / 2, y = (box.top + box.bottom - kGMChatPageHeight) / 2;
    new NoticePageGump(nullptr, std::max(x, 0), std::max(y, 0), kGMChatPageWidth, kGMChatPageHeight, 0,
                       u"The GM has ended this chat session.");
    delete window;
}

uint32_t RequestedGMChatSession() { return Kept().session; }
const std::u16string& RequestedGMChatName() { return Kept().gmName; }
