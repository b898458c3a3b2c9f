#include "frontend/shardmap.h"

#include "net/clientsock.h"
#include "net/packet.h"
#include "platform/config.h"
#include "platform/report.h"
#include "world/app.h"

#include <cstdio>

namespace {

struct ShardMapState {
    bool open = false;
    std::vector<ShardListItem> items;
};

ShardMapState& S()
{
    static ShardMapState s;
    return s;
}

} // namespace

void OpenShardMap(const std::vector<ShardListItem>& items)
{
    S().open = true;
    S().items = items;
    KSReport::message("OpenShardMap: %d shards listed.\n", static_cast<int>(items.size()));
}

const std::vector<ShardListItem>& ShardMapItems() { return S().items; }

bool ShardMapOpen() { return S().open; }

void CloseShardMap()
{
    S().open = false;
    S().items.clear();
}

void SelectShard(int serverIndex)
{
    const char* name = nullptr;
    for (int k = 0; k < CApp::serverCount && CApp::serverIndexes && CApp::serverNames; ++k) {
        if (CApp::serverIndexes[k] == serverIndex) {
            name = CApp::serverNames[k];
            break;
        }
    }
    if (!name) {
        KSReport::warning("SelectShard: shard %d is not in the list with a name.\n", serverIndex);
        return;
    }
    std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", name);
    char value[16];
    std::snprintf(value, sizeof value, "%d", serverIndex);
    saveConfigDirective(ConfigDirectiveId::LastServerID, value);
    CApp::lastServerID = serverIndex;
    if (CApp::connectionList)
        CApp::connectionList->shardName = CApp::shardName;
    PacketBuf<3> packet;
    BuildSelectServerPacket(packet, static_cast<uint16_t>(serverIndex));
    CClientSock::Send(CApp::pClientSock, packet);
    CloseShardMap();
}
