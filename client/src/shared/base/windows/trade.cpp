#include "windows/trade.h"

#include "world/objects.h"

CTradeGump::CTradeGump(CMobile* partner, CContainerObj* mine, CContainerObj* theirs, const char*)
    : CGump(0, 0, nullptr, partner, 0, 0, 0), myContainerSerial(mine ? mine->serial : 0),
      theirContainerSerial(theirs ? theirs->serial : 0)
{
    name = "trade gump";
}
