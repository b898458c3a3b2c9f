/*
 * Arms the target cursor when the server asks for a target and sends the answer. The three packet
 * handlers read their whole packet first and then call ArmCursor, which stores the request's id
 * and type and makes SendTargetObject the callback. Answers go through SendReply, which also
 * disarms the cursor. SendTargetObject records what was chosen in the lastTarget variables, and
 * SendLastTarget replays that record for a later request.
 */
#include "net/target.h"

#include "wire/clientsock.h"
#include "net/mobpackets.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "report/report.h"
#include "render/preview.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <vector>

// lastTargetKind tells which of the other values count: the serial for 1, the place for 2, the
// place and the art for 3. The others may still hold values from an earlier target.
int lastTargetKind = 0;
uint32_t lastTargetSerial = 0;
int lastTargetX = 0, lastTargetY = 0, lastTargetZ = 0, lastTargetArt = 0;

namespace {

void ArmCursor(uint32_t cursorId, int type)
{
    CApp::SetTargetCursor();
    CApp::targetCursorId = cursorId;
    CApp::targetType = type;
    // The cast picks the overload of SendTargetObject whose signature matches the callback type.
    CApp::targetCallback = static_cast<CApp::TargetCallback>(SendTargetObject);
}

// Type 0 answers with an object's serial, type 1 with a place and serial 0. The cursor is cleared
// after each answer, so one request gets one reply.
void SendReply(int type, uint32_t serial, int x, int y, int z, int art)
{
    PacketBuf<19> reply;
    BuildTargetReplyPacket(reply, type, serial, x, y, z, art);
    CClientSock::Send(CApp::pClientSock, reply);
    CApp::ClearTargetCursor();
    CApp::targetKind = 0;
}

void RememberPlace(const CDrawItem* item, int art)
{
    lastTargetX = item->locX;
    lastTargetY = item->locY;
    lastTargetZ = item->z;
    lastTargetArt = art;
}

} // namespace

void HandleTargetCursorPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t type = 0, kind = 0;
    uint32_t cursorId = 0;
    PacketGetByte(packet, &off, &type);
    PacketGetLong(packet, &off, &cursorId);
    PacketGetByte(packet, &off, &kind);
    if (PacketIsBad(packet))
        return;
    // ArmCursor does not set targetKind, so it is stored separately here.
    ArmCursor(cursorId, type);
    CApp::targetKind = kind;
}

void HandleMultiTargetPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t type = 0;
    uint32_t cursorId = 0, unused = 0;
    uint16_t skipped = 0, multiId = 0, dx = 0, dy = 0, dz = 0;
    PacketGetByte(packet, &off, &type);
    PacketGetLong(packet, &off, &cursorId);
    PacketGetLong(packet, &off, &unused);
    // Four 16-bit fields, 8 bytes in all, are stepped over to reach the multi's number.
    for (int i = 0; i < 4; ++i)
        PacketGetShort(packet, &off, &skipped);
    PacketGetShort(packet, &off, &multiId);
    PacketGetShort(packet, &off, &dx);
    PacketGetShort(packet, &off, &dy);
    PacketGetShort(packet, &off, &dz);
    if (PacketIsBad(packet))
        return;
    ArmCursor(cursorId, type);
    // The offsets travel as 16-bit words and are signed: 0xFFFF means -1.
    if (pMultiTarget)
        pMultiTarget->LoadMulti(multiId, static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dz));
}

void HandleObjectListTargetPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint8_t type = 0;
    uint32_t cursorId = 0;
    uint16_t dx = 0, dy = 0, dz = 0, count = 0;
    PacketGetByte(packet, &off, &type);
    PacketGetLong(packet, &off, &cursorId);
    PacketGetShort(packet, &off, &dx);
    PacketGetShort(packet, &off, &dy);
    PacketGetShort(packet, &off, &dz);
    PacketGetShort(packet, &off, &count);
    if (PacketIsBad(packet))
        return;
    // A record is five 16-bit values, 10 bytes. Testing the announced count first keeps the loop
    // inside the packet: 3 records need 30 bytes and fill 15 ints.
    if (PacketRemaining(packet, off) < count * 10) {
        KSReport::error("HandleObjectListTargetPacket: %d records do not fit the packet.\n", count);
        return;
    }
    std::vector<int> list(static_cast<size_t>(count) * 5);
    for (int& value : list) {
        uint16_t v = 0;
        PacketGetShort(packet, &off, &v);
        value = v;
    }
    ArmCursor(cursorId, type);
    if (pMultiTarget)
        pMultiTarget->LoadObjList(count, list.data(), dx, dy, dz);
}

void SendTargetObject(CObj* target)
{
    SendTargetObject(static_cast<CDrawItem*>(target));
}

void SendTargetObject(CDrawItem* target)
{
    if (!target)
        return;
    if (target->IsLandTile()) {
        lastTargetKind = 2;
        RememberPlace(target, 0);
        SendReply(1, 0, target->locX, target->locY, target->z, 0);
        return;
    }
    // Only a cast; obj is not used until IsObj has confirmed the type.
    auto* obj = static_cast<CObj*>(target);
    if (!target->IsObj()) {
        // Nothing is sent on this path, so the cursor stays armed and the request stays open.
        KSReport::warning("SendTargetObject: the target is neither land nor an object.\n");
        return;
    }
    if (obj->IsDynamic()) {
        auto* dyn = static_cast<CDynamicObj*>(obj);
        // Targeting the player is answered like any other object but leaves the last target as it
        // was.
        if (!dyn->IsPlayer()) {
            // Compared before the serial is overwritten below; the other way round the gump would
            // never open for a new mobile.
            if (dyn->IsMobile() && dyn->serial != lastTargetSerial)
                OpenLastTargetGump(static_cast<CMobile*>(dyn));
            lastTargetKind = 1;
            lastTargetSerial = dyn->serial;
        }
        SendReply(0, dyn->serial, dyn->locX, dyn->locY, dyn->z, dyn->artId);
        return;
    }
    lastTargetKind = 3;
    RememberPlace(obj, obj->artId);
    SendReply(1, 0, obj->locX, obj->locY, obj->z, obj->artId);
}

bool SendLastTarget()
{
    switch (lastTargetKind) {
    case 1:
        if (CObj* obj = CObjectManager::FindObject(lastTargetSerial)) {
            SendTargetObject(obj);
            return true;
        }
        // The object is no longer known here, so its serial goes out with zeros for place and art.
        SendReply(0, lastTargetSerial, 0, 0, 0, 0);
        return true;
    case 2: SendReply(1, 0, lastTargetX, lastTargetY, lastTargetZ, 0); return true;
    case 3: SendReply(1, 0, lastTargetX, lastTargetY, lastTargetZ, lastTargetArt); return true;
    default: return false;
    }
}

void SendTargetCancel()
{
    // A cancel is an object answer with serial 0 and both coordinates 0xFFFF.
    SendReply(0, 0, 0xFFFF, 0xFFFF, 0, 0);
    pendingNameControl = nullptr;
}

void RegisterTargetPacketHandlers()
{
    RegisterPacketHandler(0x6C, HandleTargetCursorPacket);
    RegisterPacketHandler(0x99, HandleMultiTargetPacket);
    RegisterPacketHandler(0xB4, HandleObjectListTargetPacket);
}

void ResetTargetStateForTesting()
{
    lastTargetKind = 0;
    lastTargetSerial = 0;
    lastTargetX = lastTargetY = lastTargetZ = lastTargetArt = 0;
}
