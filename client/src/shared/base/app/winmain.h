#pragma once
#include "app/mainloop.h"

// The shell: start-up of the report and every manager in a fixed order (each
// manager's shutdown on the exit list right after its start), the refusals
// beside another copy or the updater, the main loop and the shut-down.

// Runs the whole program and returns the exit code the quit message carried;
// the caller ends the process through the exit list (os::Exit).
int WinMain();

// Points the modules' seams at each other (install values, protocol keys,
// art source, configuration hooks, window and frame links). WinMain calls it
// before the managers start.
void WireModules();

// Registers the handler of every packet the program takes from a server.
// WinMain calls it once the managers are started.
void RegisterPacketHandlers();

// The window-size rule for a desktop of this size: a desktop of 640 by 480,
// or of 800 by 600 with an 800 by 600 gameplay window, clears `AllowWindowResize`.
void ApplyWindowSettings(int desktopWidth, int desktopHeight);

// Loads "keys.cfg" from the install (through the file manager) into
// ProtocolKeys; without one, connections are refused.
void LoadProtocolKeys();

// What one pass of the program's main loop runs: after each message sound
// and the translation server, the connection, GM-services and sound polls,
// and CApp::Update.
MainLoopPass ProgramMainLoopPass();

// One idle pass over the connections: each record in turn becomes
// CApp::currentConnection, its socket is closed when its close flag is set,
// and it is polled; a poll that drops its record ends the walk. Afterwards
// CApp::currentConnection is NULL, and the connections being let go send
// what they still hold (wire/closing.h).
void PollConnections();
