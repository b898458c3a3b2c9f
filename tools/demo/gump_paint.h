#pragma once
// Small painting helpers of the demo install's art: colours, noise, framed
// panels, labelled buttons and nine-piece frames, put into a gump file.
#include "support/art_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

using Pixels = std::vector<uint16_t>;

// A 5-5-5 colour, each part clamped to 0-31.
uint16_t Rgb(int r, int g, int b);
// Small reproducible noise in [0, n).
int Noise(int x, int y, int n);

// A w x h panel in the fill colour with a two-pixel edge.
Pixels Panel(int w, int h, uint16_t fill, uint16_t edge);
void PutGump(kstest::IndexedFiles& gumps, int id, int w, int h, const Pixels& px);

// A button's three looks: up, down (darker), hover (lighter), each with its label.
bool ButtonSet(kstest::IndexedFiles& gumps, const std::string& font, int up, int down, int hover, int w, int h,
               const std::string& label, std::string* error);

// A nine-piece frame from `first`: corners 16 x 16, edges and the middle to be tiled.
void NinePieceSet(kstest::IndexedFiles& gumps, int first, uint16_t fill, uint16_t edge);

} // namespace demo
