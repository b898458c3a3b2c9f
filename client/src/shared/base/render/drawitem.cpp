#include "render/drawitem.h"

// The table holds no draw items yet; clearing it has nothing to do.
void DrawMapThingie::Clear() {}
