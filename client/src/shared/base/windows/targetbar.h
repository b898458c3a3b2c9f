#pragma once
// The target health bars (kinds 1, 2 and 3). Stand-in until the bars are
// drawn: none is ever open, so closing one finds nothing; requests are
// counted.

// Closes the open target bar of that kind (1, 2 or 3).
void CloseTargetGump(int kind);
// Close requests made, by kind 1..3 (tests).
int TargetGumpCloseRequests(int kind);
