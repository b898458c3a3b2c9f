#pragma once
// The journal and system messages.
#include <cstdint>

// Tells the player something: a system line in the journal and over the
// world view. For now the text goes to the log only, at message level.
void ShowSystemMessage(uint16_t hue, int font, const char* text);
