#pragma once
// The packets that fill a client in the world to the figures of
// core/bounds.h, as a hostile server would before its flood: the objects at
// their figure (mobiles round the player, one cell piled to its figure, the
// rest inside containers on the ground), the server windows at their
// figures with the most children each (container windows, dialogs of the
// most elements naming a text at the wire's longest, paperdolls, books,
// signs, speech bubbles), the chat window's lists full, and texts made of
// characters no font of the install has.
#include "support/packet_flood.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kstest {

// How much of each kind the fill makes; the defaults are the figures.
struct BoundsFillFigures {
    int objects;        // items and mobiles, the player's own not counted
    int mobiles;
    int cellPile;       // items on the player's own cell
    int containers;     // container windows open, each of a container on the ground
    int dialogs;
    int dialogElements; // of each dialog
    int paperdolls;
    int books;
    int signs;
    int bubbles;
    int chatConferences;
    int chatUsers;
    // Units of a dialog's line (0: the rest of its packet) and of a speech line.
    size_t dialogText = 0;
    size_t speechText = 2000;
    BoundsFillFigures();
};

// The fill: the objects with the container windows, the dialogs (a packet
// each: a client may hold fewer than the figure, the budget of windows'
// bytes reached first), and the other windows with the chat window's lists.
struct BoundsFillPackets {
    std::vector<Bytes> objects, dialogs, windows;
    std::vector<Bytes> All() const;
};
BoundsFillPackets BoundsFill(const FloodWorld& world, const BoundsFillFigures& figures = {});

// A text of n units that no font of the install draws (the private use
// area), with a tag every so often, as a server may send in an HTML text.
std::u16string GlyphlessText(size_t n);

} // namespace kstest
