#pragma once
// The radar window. Stand-in until the radar is drawn: picture rebuilds are
// counted.
#include "gumps/gump.h"

class CRadarGump : public CGump {
public:
    CRadarGump();
    int IsRadarGump() override { return 1; }
    // Rebuilds the picture around the player.
    void UpdateImage() { ++imageUpdates; }
    // The open radar window (top level), or none.
    static CRadarGump* FindOpen();

    int imageUpdates = 0;
    int large = 0; // the large form (type 5010)
};
