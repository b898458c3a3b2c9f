#pragma once
// The bounds of core/bounds.h on top-level windows of one kind: how many are
// open, and the least recently raised of them going for newer ones.
class CGump;
class BoundTally;

using GumpKind = bool (*)(CGump* g);

// The top-level gumps of the kind.
int CountTopGumps(GumpKind kind);
// The least recently raised top-level gump of the kind other than keep
// (the last of them in the list), or none.
CGump* OldestTopGump(GumpKind kind, const CGump* keep);
// Deletes the least recently raised gumps of the kind, never keep, while more
// than bound are open; tells the tally how many went (or that none had to).
void TrimTopGumps(GumpKind kind, int bound, const CGump* keep, BoundTally& tally);
