/*
 * Shows the shards to play on, takes the player's pick and starts the connection to it.
 * OpenShardMap fills the screen from the given items; Enter, the play button and the next button
 * lead to SelectShard, which records the pick, requests the server and deletes the screen. Callers
 * therefore look the screen up again afterwards instead of using their old pointer. Before a
 * deletion, flags on the list tell it whether the closing was a pick, a cancel or a silent one.
 */
#include "frontend/shardmap.h"

#include "frontend/frontendlinks.h"
#include "frontend/mainmenu.h"
#include "gumps/button.h"
#include "gumps/choice.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/msgbox.h"
#include "wire/clientsock.h"
#include "core/config.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/app.h"
#include "frontend/waitingbox.h"

#include <cstdio>

namespace {

CShardMapGump* OpenGumpOrNull()
{
    CGump* g = CGumpManager::shardMapGump;
    return g && CGumpManager::IsLive(g) ? static_cast<CShardMapGump*>(g) : nullptr;
}

// The name of the first stored server with this index, or NULL.
const char* StoredName(int index)
{
    // The index and name arrays run in parallel, and when either is null the result is null. The
    // returned text still belongs to CApp.
    for (int k = 0; k < CApp::serverCount && CApp::serverIndexes && CApp::serverNames; ++k)
        if (CApp::serverIndexes[k] == index)
            return CApp::serverNames[k];
    return nullptr;
}

CInputControlGump* Label(CGump* parent, int x, int y, int w, const char* text)
{
    auto* label = new CInputControlGump(x, y, nullptr, InputControlSize{w, 30}, CInputControlGump::kText, 63, 9,
                                        1153, 0, 0, 0);
    label->SetText(text);
    label->Redraw();
    label->AddGump(parent);
    return label;
}

// Deletes the screen; chosen tells its list whether a shard was picked.
void DeleteScreen(CShardMapGump* g, bool chosen)
{
    if (!g)
        return;
    // The flag has to be set before the delete, while the list can still be reached.
    if (g->shardList && CGumpManager::IsLive(g->shardList))
        g->shardList->cancelled = chosen ? 0 : 1;
    delete g;
}

} // namespace

CShardMapGump::CShardMapGump() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "CShardMapGump";
    tooltipNumber = -1;
    AllocFrame(0, 640, 480, "CityChoice frame0 pBMP");
    CGumpManager::focusGump = this;

    // The shard played last, when it is listed with a name; else the first.
    for (int k = 0; k < CApp::serverCount && CApp::serverIndexes && CApp::serverNames; ++k)
        if (CApp::serverNames[k] && CApp::serverIndexes[k] == CApp::lastServerID) {
            preselectedId = CApp::serverIndexes[k];
            break;
        }
    // With named shards 4, 7 and 9, a last shard of 7 is preselected; a last shard of 5 is not
    // listed and falls back to 4. Without a stored name the label stays as it was.
    if (preselectedId < 0 && CApp::serverCount > 0 && CApp::serverIndexes)
        preselectedId = CApp::serverIndexes[0];
    chosenId = preselectedId;
    if (const char* n = StoredName(preselectedId))
        std::snprintf(shardName, sizeof shardName, "%s", n);

    shardList = new CScrollChoiceGump(this, 3500, 150, 90, 400, 316, nullptr, 1, 0);
    shardList->rightClickCancels = 0;
    shardList->AddGump(this);
    auto* picture = new CButtonGump(150, 390, 0, CButtonGump::kPush, 0, nullptr, 1417, 1417, 0);
    picture->artHover = 1417;
    picture->AddGump(this);
    playButton = AddPushButton(this, 160, 400, 5608, 5610, 5609, 100015, PickShardMapButton);
    shardNameLabel = Label(this, 240, 418, 160, shardName);
    nextButton = AddPushButton(this, 610, 445, 5540, 5542, 5541, 100019, ConfirmShardMapSelection);
    backButton = AddPushButton(this, 586, 445, 5537, 5539, 5538, 100018, LeaveShardMap);
    Label(this, 230, 60, 300, "Select which shard to play on:");
}

CShardMapGump::~CShardMapGump()
{
    if (CGumpManager::shardMapGump == this)
        CGumpManager::shardMapGump = nullptr;
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
}

// The area reaches past the frame, 200 to the right and 150 down, so a frame of 640 by 480 takes
// the mouse up to x 839 and y 629.
bool CShardMapGump::HitTest(int px, int py)
{
    const WindowBitmap* bmp = CurrentBitmap();
    const int w = bmp ? bmp->width : width, h = bmp ? bmp->height : height;
    return px >= 0 && py >= 0 && px < w + 200 && py < h + 150;
}

void CShardMapGump::HandleKey(int key)
{
    if (key == 13)
        OnEnter();
}

// Enter plays the preselected shard, as the play button does; the next button takes chosenId
// instead.
void CShardMapGump::OnEnter() { SelectShard(preselectedId); }

void OpenShardMap(const std::vector<ShardListItem>& items)
{
    // An older screen goes first, and without being treated as a cancel, so its closing does not
    // lead back to the menu.
    CloseShardMap();
    auto* g = new CShardMapGump();
    CGumpManager::shardMapGump = g;
    for (const ShardListItem& item : items)
        g->shardList->AddItem(item.value, item.text.c_str(), item.hue);
    g->shardList->Redraw();
    g->AddGump(nullptr);
    AddMainMenuButtons(g);
    KSReport::message("OpenShardMap: %d shards listed.\n", static_cast<int>(items.size()));
}

std::vector<ShardListItem> ShardMapItems()
{
    std::vector<ShardListItem> out;
    if (CShardMapGump* g = OpenGumpOrNull()) {
        const ChoiceEntries& e = g->shardList->entries;
        for (int i = 0; i < e.count; ++i)
            out.push_back({e.values[i], e.texts[i], e.hues[i]});
    }
    return out;
}

bool ShardMapOpen() { return OpenGumpOrNull() != nullptr; }

void CloseShardMap()
{
    CShardMapGump* g = OpenGumpOrNull();
    if (!g)
        return;
    if (g->shardList && CGumpManager::IsLive(g->shardList))
        g->shardList->shardList = 0; // neither back to the menu nor connecting
    delete g;
}

void SelectShard(int serverIndex)
{
    // Checked before anything is changed, so a refused shard leaves the settings and the screen as
    // they were.
    const char* name = StoredName(serverIndex);
    if (!name || !name[0]) {
        KSReport::warning("SelectShard: shard %d is not in the list with a name.\n", serverIndex);
        return;
    }
    std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", name);
    // No character is chosen on the new shard yet: until one is, settings go
    // to the global files, never to a per-character copy.
    CApp::playerName[0] = 0;
    char value[16];
    std::snprintf(value, sizeof value, "%d", serverIndex);
    saveConfigDirective(ConfigDirectiveId::LastServerID, value);
    CApp::lastServerID = serverIndex;
    if (CApp::connectionList)
        CApp::connectionList->shardName = CApp::shardName;
    frontend::SelectServer(static_cast<uint16_t>(serverIndex));
    // Comes last; a caller's pointer to the screen is dead after this.
    DeleteScreen(OpenGumpOrNull(), true);
}

void SelectShardByButton(CGump*)
{
    CShardMapGump* g = OpenGumpOrNull();
    if (!g)
        return;
    // Checked here as well, so a preselected shard without a name is passed over with no warning
    // logged.
    const char* name = StoredName(g->preselectedId);
    if (name && name[0])
        SelectShard(g->preselectedId);
}

void ConfirmShardMapSelection(CGump*)
{
    CShardMapGump* g = OpenGumpOrNull();
    if (!g)
        return;
    g->visible = 0;
    // Copied first, and g is not used past the call: a successful pick deletes the screen, while
    // one that survives has to be shown again.
    const int id = g->chosenId;
    SelectShard(id);
    if (CShardMapGump* still = OpenGumpOrNull())
        still->visible = 1; // nothing was selected
}

void PickShardMapButton(CGump* gump)
{
    CShardMapGump* g = OpenGumpOrNull();
    if (!g)
        return;
    g->visible = 0;
    SelectShardByButton(gump);
    if (CShardMapGump* still = OpenGumpOrNull())
        still->visible = 1;
}

void LeaveShardMap(CGump*)
{
    if (CShardMapGump* g = OpenGumpOrNull())
        DeleteScreen(g, false);
    // Cleared even when no live screen was found, so that no stale pointer stays behind.
    CGumpManager::shardMapGump = nullptr;
    OpenMainMenu();
}

void ShardListClosed()
{
    // A live main menu is kept, as OpenMainMenu would delete it and build another.
    if (!CGumpManager::mainMenuGump || !CGumpManager::IsLive(CGumpManager::mainMenuGump))
        OpenMainMenu();
    if (CClientSock* c = CApp::pClientSock)
        c->Close();
    CApp::connectPending = 0;
    SetMainWindowTitle("");
}

void ShowShardConnecting()
{
    // The earlier box is closed before waitingGump is pointed at the new one. The new box has its
    // button hidden, so it offers nothing to press while connecting.
    CloseWaitingBox();
    auto* box = new CWaitingGump(-1, -1, "Connecting... ", nullptr, 1, 0, kBoxConnectionGuard, 0);
    if (CButtonGump* b = box->Button())
        b->visible = 0;
    box->AddGump(nullptr);
    CGumpManager::waitingGump = box;
}
