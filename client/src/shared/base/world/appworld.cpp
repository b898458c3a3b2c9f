// The application object's calls over the player object and its place
// (declared in core/app.h).
#include "core/app.h"

#include "core/memory.h"
#include "report/report.h"
#include "wire/clientsock.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/season.h"

#include <algorithm>

// Puts a new player object for playerSerial in place of the old one. Deleting a null pointer does
// nothing, so a first load takes the same path as a reload.
void CApp::LoadPlayerFile()
{
    delete pPlayer;
    pPlayer = new CPlayerMobile(playerSerial);
    if (!KS_VALID_POINTER(pPlayer))
        KSReport::error("CApp::LoadPlayerFile: either pointer 'pPlayerObject' is not valid, or the data it points to is "
                        "not valid. the program may crash!\n");
}

bool CApp::IsPlayerInWarMode()
{
    // The pointer is tested first, so the answer is false while there is no player.
    return pPlayer && pPlayer->warMode != 0;
}

void CApp::SaveShardPosition()
{
    // Nothing is written unless both the record and the player exist.
    ConnectionRecord* record = FindConnectionRecord(pClientSock);
    CPlayerMobile* player = pPlayer;
    if (!record || !player)
        return;
    record->x = player->locX;
    record->y = player->locY;
    record->z = player->z;
    record->direction = static_cast<uint8_t>(player->direction);
    // A negative mapArea falls back to mapNumber.
    record->map = static_cast<uint8_t>(MapManager::mapArea >= 0 ? MapManager::mapArea : mapNumber);
    record->season = Season::current;
    std::copy(std::begin(player->walkKeys), std::end(player->walkKeys), std::begin(record->fastWalkKeys));
}
