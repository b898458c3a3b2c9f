#pragma once
// The start-up of the world's data, shared by the client and the view tool:
// the file manager and install paths, palette and animation info, the draw
// and map managers, hues, tile data, the data cache, the configuration
// ("ks.cfg", "login.cfg"), multis, animated art and lights. Each manager's
// shutdown goes on the exit list right after its start.

// The program's own managers, started between the data managers where the
// start-up order puts them (an unset step starts nothing; the view tool and
// the tests set none).
struct ProgramManagerSteps {
    void (*afterFileManager)() = nullptr;   // the mouse manager
    void (*afterDrawManager)() = nullptr;   // the journal
    void (*afterSkipDraw)() = nullptr;      // the version table
    void (*afterHueManager)() = nullptr;    // the fonts
    void (*afterObjectManager)() = nullptr; // the gumps, the packets, COM
    void (*afterApp)() = nullptr;           // music, sound, the path finder
    void (*afterMultis)() = nullptr;        // the weather
};

// Starts the data managers in their fixed order. The install must be known
// (the file manager's install value reader); without it the start is fatal.
void StartWorldDataManagers(const ProgramManagerSteps& program = {});

// Opens and maps the data files (or makes the cache file of a partial
// install) and installs the patches of "verdata.mul". A missing data file is
// fatal with the cache's own report.
void OpenWorldData();
