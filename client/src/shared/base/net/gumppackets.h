#pragma once
// The server opening windows for world objects: a container or a gump
// picture for an object (0x24) and a paperdoll (0x88).
struct ReceivedPacket;

void HandleOpenGumpPacket(ReceivedPacket& packet);
void HandlePaperdollPacket(ReceivedPacket& packet);

// Set by the desktop load: the next paperdoll opens beside the game window.
extern int paperdollBesideGameWindow;

void RegisterGumpPacketHandlers();
