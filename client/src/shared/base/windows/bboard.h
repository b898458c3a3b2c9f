#pragma once
// The bulletin board window and its message lines. Stand-in until the board
// is drawn: a line is a child of its board, owned by its message item.
#include "gumps/gump.h"

class CContainerObj;
class CDynamicObj;

class CBBGump : public CGump {
public:
    CBBGump(CContainerObj* board, const char* boardName);
    int IsBBGump() override { return 1; }
    // Deletes one of the board's lines.
    void RemoveLine(CGump* line);
};

class CBBLineGump : public CGump {
public:
    // Links itself as a child of the board.
    CBBLineGump(CDynamicObj* message, CBBGump* board);
    int IsBBLineGump() override { return 1; }
};
