#pragma once
// Seated humans: a human standing still on a chair, bench or stool is drawn
// from its standing frames composed into a small canvas and copied through
// a remapping table that folds the legs forward.
#include "render/surface.h"

#include <cstdint>

class CMobile;

// Whether an item of this art is a seat (the draw table lists seats apart).
bool IsSeatArt(int art);
// The seat test; records the seat found for the calls below.
bool IsSeated(CMobile* m);
// The nearest facing (0, 2, 4, 6) the current seat allows.
int SnapSeatDirection(int direction);
// Replace ComputeBounds and DrawClip while seated.
void SeatedBounds(CMobile* m);
void SeatedDrawClip(CMobile* m, const Rect& clip);
// How far a seated mobile's figure is drawn below where standing would put
// it (the seat's offset for the facing shown); 0 for a mobile not seated.
int SeatedHeightOffset(CMobile* m);
// The canvas pixel under world point (x, y); non-zero on the seated figure.
uint16_t HitTestSeated(CMobile* m, int x, int y);
