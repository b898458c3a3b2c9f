#pragma once
// Wires the calls the world model makes into the modules above it (the hue
// table, the windows, the drawing).
void WireWorldModelLinks();
