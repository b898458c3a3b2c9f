#pragma once
// Wires the calls the world objects make into the windows, the effects and
// the sound above them.
void WireWorldObjectLinks();
