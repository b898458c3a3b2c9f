#pragma once
// The gump that follows the mouse while an item is dragged. Stand-in until
// drag and drop lands: it only says what it is.
#include "gumps/gump.h"

class CDragGump : public CGump {
public:
    CDragGump() = default;
    int IsDragGump() override { return 1; }
    int ClosesWithAll() override { return 0; }
};
