#pragma once
// The shard choice screen: the login server's shards in a scrolling shard
// list, the shard played last preselected, Next, Play and Back.
#include "gumps/gump.h"
#include "frontend/loginstate.h"

#include <vector>

class CButtonGump;
class CInputControlGump;
class CScrollChoiceGump;

class CShardMapGump : public CGump {
public:
    CShardMapGump();
    ~CShardMapGump() override;

    CScrollChoiceGump* GetShardList() const { return shardList; }

    bool HitTest(int x, int y) override;
    void HandleKey(int key) override;
    void OnEnter() override;
    int IsColorKeyed() override { return 1; }

    char shardName[64] = {};
    int chosenId = -1;
    int preselectedId = -1;
    CButtonGump* nextButton = nullptr;
    CButtonGump* backButton = nullptr;
    CScrollChoiceGump* shardList = nullptr;
    CButtonGump* playButton = nullptr;
    CInputControlGump* shardNameLabel = nullptr;
};

// Opens the screen with these entries, in order (the server list handler).
void OpenShardMap(const std::vector<ShardListItem>& items);
// The entries of the open screen (empty when none is open).
std::vector<ShardListItem> ShardMapItems();
bool ShardMapOpen();
// Closes the screen without a choice and without going back.
void CloseShardMap();

// The player's choice: the first server of the stored list with this index
// and a name becomes CApp::shardName and `LastServerID`, names the main
// connection's record, 0xA0 goes out on CApp::pClientSock, and the screen
// closes into the "Connecting... " box. An index that is not listed with a
// name selects nothing.
void SelectShard(int serverIndex);
// The preselected shard, when it is listed with a name.
void SelectShardByButton(CGump* gump);
// Next, Play and Back.
void ConfirmShardMapSelection(CGump* gump);
void PickShardMapButton(CGump* gump);
void LeaveShardMap(CGump* gump);

// The shard list closed without a choice: a main menu when there is none,
// the login connection closed.
void ShardListClosed();
// The shard list closed with a choice: the "Connecting... " box, no button.
void ShowShardConnecting();
