#pragma once
// The box a front-end screen keeps open while the login waits for the
// server, and the refusal and error texts shown in its place.

// The login's waiting box: deletes the one that is open and opens a wait box
// (Cancel: back to the main menu) with the text as CGumpManager::waitingGump,
// owned by the front-end screen that asked.
void OpenWaitingBox(const char* text);
// A message box (CGumpManager::ShowMessageGump) kept as the waiting box;
// value tells what its OK does (kBoxPlain and the others, gumps/msgbox.h).
void OpenWaitingMessage(const char* text, int value);
// Deletes the open waiting box, if any.
void CloseWaitingBox();
// A refusal or error text in a message box kept as the waiting box, owned by
// the front-end screen that asked; tall is the second style flag. A waiting
// box that shows the same message for the same screen already stays.
void ShowLoginMessage(const char* text, int tall);
