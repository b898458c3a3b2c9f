#pragma once
// The secure trade window with a partner. Stand-in until it is drawn: it
// keeps the serials of both trade containers.
#include "gumps/gump.h"

#include <cstdint>

class CMobile;
class CContainerObj;

class CTradeGump : public CGump {
public:
    CTradeGump(CMobile* partner, CContainerObj* mine, CContainerObj* theirs, const char* partnerName);
    int IsTradeGump() override { return 1; }

    uint32_t myContainerSerial = 0;
    uint32_t theirContainerSerial = 0;
};
