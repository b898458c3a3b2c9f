#pragma once
// The gumps by the object they show: every gump whose owner was taken
// through CGump::SetOwner, kept by SetOwner and the destructor, so that a
// packet finds the windows of an object without a walk of the window tree.
#include <vector>

class CGump;
class CObj;

namespace GumpIndex {
// Files g under its new owner (none: under nothing), out of the old one's.
void Move(CGump* g, const CObj* from, const CObj* to);
// The gumps filed under owner, linked or not, in no order (empty for none).
const std::vector<CGump*>& Of(const CObj* owner);
// The gumps of Of(owner) that are linked into the open window forest, in the
// order of a walk of it (the top-level list from the top, each gump before
// its children).
std::vector<CGump*> OpenOf(const CObj* owner);
// Whether g is linked under the top-level list (its every ancestor linked).
bool InForest(const CGump* g);

// The kinds of top-level window that packets look for, each a bit.
enum Kind : unsigned { kTargetBars = 1, kShops = 2, kStatusWindows = 4, kContainers = 8, kEffects = 16 };
// The kinds g is of, by its type tests.
unsigned KindsOf(CGump* g);
// Files g under the kinds (out of those it was filed under before).
void FileKinds(CGump* g, unsigned from, unsigned to);
// The live top-level gumps of a kind, in no order.
std::vector<CGump*> OpenOfKind(Kind kind);
} // namespace GumpIndex
