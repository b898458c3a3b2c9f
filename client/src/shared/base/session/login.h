#pragma once
// Login and shard connections of the application object (the CApp members
// are declared in core/app.h: Connect, LoginAccount, PlayCharacter,
// CreateCharacter, the shard connection calls, ReleaseWorld, SwitchServer,
// SaveShardPosition).

class CGump;

// Chooses the login server to dial (backup flag 0: the primary list) into
// CApp::serverAddress and CApp::serverPort.
void ChooseServer(int backup);

// The login's waiting box: deletes the one that is open and opens a wait box
// (Cancel: back to the main menu) with the text as CGumpManager::waitingGump,
// owned by the front-end screen that asked.
void OpenWaitingBox(const char* text);
// A message box (CGumpManager::ShowMessageGump) kept as the waiting box.
void OpenWaitingMessage(const char* text);
// Deletes the open waiting box, if any.
void CloseWaitingBox();
// A refusal or error text in a message box kept as the waiting box, owned by
// the front-end screen that asked; tall is the second style flag.
void ShowLoginMessage(const char* text, int tall);
