#pragma once
// The links of the connection, its requests and the server measure, and of
// the world's movement and weather, to the windows, drawing and sound above.

// Sets every one of them; WireModules calls it.
void WireConnectionAndMotionLinks();
