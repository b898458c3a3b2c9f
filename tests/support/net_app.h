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

// The account, shard and character names of a chosen character (the
// per-character files live under "Desktop/<account>/<shard>/<character>"),
// cleared again when it goes.
class ChosenCharacter {
public:
    ChosenCharacter(const char* account, const char* shard, const char* character);
    ~ChosenCharacter();
    ChosenCharacter(const ChosenCharacter&) = delete;
    ChosenCharacter& operator=(const ChosenCharacter&) = delete;
};

// Deletes every listed connection and record and the current and retired
// connections, and returns the connection values of CApp to their start.
void ResetNetworkGlobals();

} // namespace kstest
