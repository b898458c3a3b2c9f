#pragma once
// Target cursor packets: the server's requests for an object or a place
// (0x6C), a multi's place (0x99) and a place for a list of objects (0xB4),
// and the client's answers, both 0x6C.
#include <cstdint>

struct ReceivedPacket;
class CDrawItem;
class CObj;

void HandleTargetCursorPacket(ReceivedPacket& packet);
void HandleMultiTargetPacket(ReceivedPacket& packet);
void HandleObjectListTargetPacket(ReceivedPacket& packet);

// Answers the pending request with the clicked land tile, server object or
// static (nothing for none), then disarms the cursor. The CObj form is the
// one CApp::targetCallback holds.
void SendTargetObject(CDrawItem* target);
void SendTargetObject(CObj* target);
// Answers that nothing was chosen and disarms the cursor.
void SendTargetCancel();
// Answers the pending request with the last target: the object by its serial
// (as SendTargetObject when it is still known), or the remembered ground or
// static place. False, and nothing sent, without a last target.
bool SendLastTarget();

void RegisterTargetPacketHandlers();

// The last target, for macros: kind 0 none, 1 a mobile or server object,
// 2 land, 3 a static; the serial of the last object; the last place.
extern int lastTargetKind;
extern uint32_t lastTargetSerial;
extern int lastTargetX, lastTargetY, lastTargetZ, lastTargetArt;

void ResetTargetStateForTesting();
