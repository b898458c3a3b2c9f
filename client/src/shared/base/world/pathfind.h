#pragma once
// The path finder. Stand-in until path finding lands: it finds no paths.

class PathManager {
public:
    static void startup();
    static void shutdown();
    // Frees the last path found.
    static void FreeLists();
};
