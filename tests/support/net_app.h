#pragma once
// Connection state of the application object for network tests.
#include "support/report_capture.h"

namespace kstest {

// Deletes every listed connection and record and the current and retired
// connections, and returns the connection values of CApp to their start.
void ResetNetworkGlobals();

} // namespace kstest
