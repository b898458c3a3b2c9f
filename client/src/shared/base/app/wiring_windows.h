#pragma once
// The links through which the windows reach the macros, the desktop, the
// services, the front end and the packet handlers above them.

// Sets every one of them; WireModules calls it.
void WireWindowServiceLinks();
