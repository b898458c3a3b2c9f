#pragma once
// Lighting. Stand-in until the lighting pass lands: the light levels the
// world resets clear.

// The outdoor light level and the player's personal light.
extern int lightLevelGlobal;
extern int lightLevelPersonal;

class thelightthingie {
public:
    static void startup();
    static void shutdown();
};
