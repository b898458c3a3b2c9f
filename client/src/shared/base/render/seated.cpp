#include "render/seated.h"

bool IsSeated(CMobile*) { return false; }
int SnapSeatDirection(int direction) { return direction & 7; }
void SeatedBounds(CMobile*) {}
void SeatedDrawClip(CMobile*, const Rect&) {}
uint16_t HitTestSeated(CMobile*, int, int) { return 0; }
