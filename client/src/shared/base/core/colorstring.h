#pragma once
// Colour texts of the configuration and the credits.

// A colour text to a 15-bit colour: "#rrggbb" (missing digits count as 0),
// "-n" returned as the negative number, anything else as decimal 0xRRGGBB.
int ParseColorString(const char* text);
