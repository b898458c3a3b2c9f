// Roofs and the view's hit test. Stand-in until roof cutting lands: the hit
// test finds nothing.
#include "render/drawitem.h"

CDrawItem* DrawMapThingie::GetItemAtScreenLoc(int /*x*/, int /*y*/, int /*skipLand*/) { return nullptr; }
