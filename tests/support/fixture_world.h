#pragma once
// A small generated landscape for the view tool and the benchmarks: rolling
// textured hills, flat plain land, and optionally one static per cell.
#include "support/world_fixture.h"

namespace kstest {

// Fills the fixture's tile data, land art, item art and textures and loads
// a map of 8 block columns (x and y below 64) centred at (32, 32).
void BuildFixtureWorld(WorldFixture& world, bool staticPerCell);

} // namespace kstest
