/*
 * Counts the top-level windows of a kind and deletes those furthest down the list until the bound
 * holds, then reports the outcome to a tally.
 */
#include "gumps/gumpbounds.h"

#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"

int CountTopGumps(GumpKind kind)
{
    int n = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        n += kind(g) ? 1 : 0;
    return n;
}

CGump* OldestTopGump(GumpKind kind, const CGump* keep)
{
    CGump* oldest = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g != keep && kind(g))
            oldest = g;
    return oldest;
}

void TrimTopGumps(GumpKind kind, int bound, const CGump* keep, BoundTally& tally)
{
    int open = CountTopGumps(kind);
    long long gone = 0;
    while (open > bound) {
        CGump* oldest = OldestTopGump(kind, keep);
        // At most keep is left of the kind here, so with a bound of 0 it stays open.
        if (!oldest)
            break;
        delete oldest; // unlinks itself
        --open;
        ++gone;
    }
    if (gone > 0)
        tally.Crossed(bound, gone);
    else
        tally.Held();
}
