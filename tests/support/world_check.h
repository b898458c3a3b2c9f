#pragma once
// Checks that the world's object graph is whole: every list link agrees with
// its neighbour, every owner pointer names a live object that holds the item
// (in its contents or on the layer the item names), nothing is held twice
// or both held and in the world, no owner chain loops or passes the nesting
// bound, each container's count and levels below agree with what it holds,
// and a mobile's mounted and holding flags follow its layers.
#include <string>
#include <vector>

namespace kstest {

// One text per fault found; empty when the world is whole.
std::vector<std::string> WorldFaults();

// A text of the state server packets change: every server object (place,
// art, amount, hue, flags, owner, layer, bubbles, notoriety, war mode), the
// world list in order, the map centre, light levels, the season, the drag
// and face-target records, open gumps, journal lines and the walk queue.
// Two equal texts mean nothing a packet touches has changed.
std::string WorldSnapshot();

} // namespace kstest
