#pragma once
// The map and statics around the view centre.

class MapManager {
public:
    static void startup();
};
