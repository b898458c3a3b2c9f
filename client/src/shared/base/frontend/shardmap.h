#pragma once
// The shard choice screen. Stand-in until the front end lands: the screen is
// not drawn; the entries it would list are kept, and a choice is sent at once.
#include "net/loginsrv.h"

#include <vector>

// Opens the screen with these entries, in order (the server list handler).
void OpenShardMap(const std::vector<ShardListItem>& items);
// The entries of the open screen (empty when none is open).
const std::vector<ShardListItem>& ShardMapItems();
bool ShardMapOpen();
// Closes the screen.
void CloseShardMap();

// The player's choice: the first server of the stored list with this index
// and a name becomes CApp::shardName and `LastServerID`, names the main
// connection's record, and 0xA0 goes out on CApp::pClientSock. An index that
// is not listed with a name selects nothing.
void SelectShard(int serverIndex);
