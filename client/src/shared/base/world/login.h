#pragma once
// Login and shard connections of the application object (CApp::LoginAccount,
// CApp::SwitchServer and CApp::ReleaseWorld are declared in world/app.h).

// Chooses the login server to dial (backup flag 0: the primary list) into
// CApp::serverAddress and CApp::serverPort.
void ChooseServer(int backup);
