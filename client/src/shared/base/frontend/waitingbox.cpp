/*
 * Keeps at most one login box in CGumpManager::waitingGump: each function that opens one deletes
 * the old box through CloseWaitingBox, then stores the new one there. ShowLoginMessage first
 * compares the open box with the one asked for, and leaves it alone when they match.
 */
#include "frontend/waitingbox.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/msgbox.h"

#include <cstdio>
#include <cstring>

namespace {

// The hidden front-end screen that asked for a box: it is shown again when
// the box closes.
CGump* askingScreen()
{
    // The first live screen in this order becomes the owner, so the order decides when more than
    // one exists.
    for (CGump* g : {CGumpManager::loginGump, CGumpManager::shardMapGump, CGumpManager::acctLoginGump})
        if (g && CGumpManager::IsLive(g))
            return g;
    return nullptr;
}

} // namespace

void CloseWaitingBox()
{
    if (CGump* g = CGumpManager::GetWaitingGump())
        delete g;
    CGumpManager::waitingGump = nullptr;
}

void OpenWaitingBox(const char* text)
{
    CloseWaitingBox();
    auto* box = new CWaitingGump(-1, -1, text, askingScreen(), 1, 0, kBoxConnectionGuard, 0);
    box->AddGump(nullptr);
    CGumpManager::waitingGump = box;
}

void OpenWaitingMessage(const char* text, int value)
{
    CloseWaitingBox();
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump(text, nullptr, 1, value, 0);
}

void ShowLoginMessage(const char* text, int tall)
{
    CGump* owner = askingScreen();
    if (CGump* g = CGumpManager::GetWaitingGump(); g && g->IsWaitingGump()) {
        const auto* box = static_cast<CWaitingGump*>(g);
        char same[CWaitingGump::kTextCapacity];
        // Cut to the box's capacity before comparing; an uncut long text would not match the
        // shortened one, and the same box would be rebuilt on each call.
        std::snprintf(same, sizeof same, "%s", text ? text : ""); // as the box keeps it
        if (!box->cancel && box->tall && !box->unicode && box->value == tall && box->ownerGump.Get() == owner &&
            std::strcmp(box->Text(), same) == 0)
            return; // it shows this already
    }
    CloseWaitingBox();
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump(text, owner, 1, tall, 0);
}
