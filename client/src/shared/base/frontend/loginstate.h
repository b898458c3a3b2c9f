#pragma once
// What the login screens share with the conversation with a login server:
// the entries of the shard choice list and whether the hardware profile went
// out during this login.
#include <cstdint>
#include <string>

// An entry of the shard choice list.
struct ShardListItem {
    int value = 0;
    std::string text;
    uint16_t hue = 0;
};

// Set once the profile was reported; the front end clears it on every return
// to the main menu.
extern int hwProfileSent;
