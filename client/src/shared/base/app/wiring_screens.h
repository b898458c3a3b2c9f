#pragma once
// The links of the front-end screens, the macros and the world entry to the
// main window and the connection above them.

// Sets every one of them; WireModules calls it.
void WireScreenAndMacroLinks();
