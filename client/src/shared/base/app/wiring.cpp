#include "app/wiring.h"

#include "frontend/appearance.h"
#include "frontend/charselect.h"
#include "frontend/mainmenu.h"
#include "frontend/shardmap.h"
#include "gumps/choice.h"
#include "gumps/gumpmgr.h"
#include "gumps/msgbox.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/serverping.h"
#include "core/unavailable.h"
#include "render/graphic.h"
#include "core/app.h"
#include "net/login.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void ShowAccountLogin(int visible)
{
    if (CGump* g = CGumpManager::acctLoginGump; g && CGumpManager::IsLive(g))
        g->visible = visible;
}

// An account without characters: the selection stays (hidden) for going back.
void ShowCharacterCreation()
{
    if (!CGumpManager::loginGump)
        ShowCharacterSelection();
    OnNewCharacter(CGumpManager::loginGump);
}

// The older combined list's server choice: a modal scrolling choice of the
// stored servers, whose pick selects the shard as the shard list's does.
void ShowServerChoice()
{
    // A repeated list replaces the open choice, whose pick would be stale.
    if (auto* open = dynamic_cast<CScrollChoiceGump*>(CGumpManager::GetModalGump());
        open && !open->target && std::strcmp(open->entries.label, kServerChoiceSortLabel) == 0)
        delete open;
    auto* list = new CScrollChoiceGump(nullptr, 3500, 100, 100, 100, 100, nullptr, 0, 0);
    for (int k = 0; k < CApp::serverCount; ++k) {
        const ShardListItem item = ServerListItem(k);
        list->AddItem(item.value, item.text.c_str(), item.hue);
    }
    std::snprintf(list->entries.label, sizeof list->entries.label, "%s", kServerChoiceSortLabel);
    list->AddGump(nullptr);
    list->Redraw();
    CGumpManager::modalGump = list;
}

// The character that no longer exists leaves the open selection.
void RemoveCharacter(int slot)
{
    if (CGump* g = CGumpManager::loginGump; g && CGumpManager::IsLive(g))
        static_cast<CLoginGump*>(g)->RemoveCharacter(slot);
}

void HandOverLost()
{
    CloseCharacterSelection();
    characterSelection().open = false;
    CloseWaitingBox();
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump("Connection lost", nullptr, 1, kBoxBackToShardList, 0);
}

} // namespace

void WireFrontEnd()
{
    SetWaitingBoxCancel(OnWaitingGumpCancel);

    ShardListLinks shardList;
    shardList.selectShard = [](int value, const char*) { SelectShard(value); };
    shardList.pingServers = [] { PingServers(); };
    shardList.backToMainMenu = ShardListClosed;
    shardList.showConnecting = ShowShardConnecting;
    SetShardListLinks(shardList);

    CharacterScreenLinks& screens = characterScreenLinks();
    screens.showAccountLogin = ShowAccountLogin;
    screens.showCharacterSelection = ShowCharacterSelection;
    screens.showCharacterCreation = ShowCharacterCreation;
    screens.showServerChoice = ShowServerChoice;
    screens.removeCharacter = RemoveCharacter;
    screens.closeCharacterSelection = CloseCharacterSelection;
    screens.refillCharacterSelection = RefillCharacterSelection;
    screens.closeCreationScreens = CloseCreationScreens;
    // loadDesktop keeps its stand-in until the desktop exists.

    connectionLossLinks().handOverLost = HandOverLost;
    connectionLossLinks().gameServerUnreachable = GameServerUnreachable;

    FrameHooks frame = CurrentFrameHooks();
    frame.openMainMenu = OpenMainMenu;
    SetFrameHooks(frame);
}
