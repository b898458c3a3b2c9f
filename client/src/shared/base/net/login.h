#pragma once
// Login and shard connections of the application object (the CApp members
// are declared in core/app.h: Connect, LoginAccount, PlayCharacter,
// CreateCharacter, the shard connection calls, ReleaseWorld, SwitchServer,
// SaveShardPosition).

#include "frontend/waitingbox.h"

// Chooses the login server to dial (backup flag 0: the primary list) into
// CApp::serverAddress and CApp::serverPort.
void ChooseServer(int backup);
