#pragma once
// The tip of the day and the notice window (packet 0xA6).
#include <string>
#include <vector>

// Opens the window with the wrapped lines; tip 1 for a tip with its
// previous and next buttons and "Don't show again", 0 for a notice.
void OpenTipsWindow(int x, int y, const std::vector<std::string>& lines, int tip);

// 0xA7: asks for the next (flag 1) or previous (flag 0) tip after CApp::lastTip.
void SendTipRequest(int flag);
