#include "windows/status.h"

#include "world/objects.h"

CStatusGump::CStatusGump(CMobile* mobile, int) : CGump(0, 0, nullptr, mobile, 0, 0, 0) { name = "status gump"; }
