#pragma once
// Connection state of the application object for network tests.
#include "support/report_capture.h"

namespace kstest {

class TempDir;

// An empty install under the directory: "ExePath" names it, and the settings
// store (the hardware profile, stored passwords) is a file there.
void UseEmptyInstall(const TempDir& dir);
// Undoes UseEmptyInstall (and shuts the file manager down).
void DropEmptyInstall();

// Deletes every listed connection and record and the current and retired
// connections, and returns the connection values of CApp to their start.
void ResetNetworkGlobals();

} // namespace kstest
