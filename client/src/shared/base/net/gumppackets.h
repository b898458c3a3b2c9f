#pragma once
// The server opening windows for world objects: a container or a gump
// picture for an object (0x24) and a paperdoll (0x88).
struct ReceivedPacket;

void HandleOpenGumpPacket(ReceivedPacket& packet);
void HandlePaperdollPacket(ReceivedPacket& packet);
// 0x90: a course map window for a map item; 0x56: the server's pin edits.
void HandleCourseMapPacket(ReceivedPacket& packet);
void HandleCoursePinPacket(ReceivedPacket& packet);
// 0x8B: a sign window with two texts, one a sign object.
void HandleSignGumpPacket(ReceivedPacket& packet);

void RegisterGumpPacketHandlers();
