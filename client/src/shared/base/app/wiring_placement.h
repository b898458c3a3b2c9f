#pragma once
// Wires the calls placing world objects makes into the bubbles, windows and
// lights above the world.
void WirePlacementLinks();
