/*
 * Inspects the world's object graph in two ways, both reading the same global lists without
 * changing them. WorldFaults first collects the live objects and the world list, then walks from
 * each holder down to its items, and last from each item up to its owners, so that a link wrong on
 * one side only still shows. WorldSnapshot writes the state as text, for a test to compare before
 * and after an action.
 */
#include "support/world_check.h"

#include "core/bounds.h"
#include "gumps/bark.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "render/drawmgr.h"
#include "render/lights.h"
#include "world/season.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/walk.h"

#include <cstdio>
#include <map>
#include <set>

namespace kstest {

namespace {

// Dynamic objects go by serial, so 0x1234 reads "0x00001234"; the others have only their address
// to tell them apart.
std::string Name(const CObj* o)
{
    char text[48];
    if (o->IsDynamic())
        std::snprintf(text, sizeof text, "0x%08x", static_cast<const CDynamicObj*>(o)->serial);
    else
        std::snprintf(text, sizeof text, "static %p", static_cast<const void*>(o));
    return text;
}

// The slots of a mobile or a corpse that hold the item.
std::vector<int> SlotsHolding(const CContainerObj* c, const CDynamicObj* item)
{
    // More than one slot can come back when the same item sits on several layers; a container that
    // is neither mobile nor corpse gives an empty list.
    std::vector<int> slots;
    if (c->IsMobile()) {
        for (int i = 0; i < CMobile::kLayers; ++i)
            if (static_cast<const CMobile*>(c)->LayerItem(i) == item)
                slots.push_back(i);
    } else if (c->IsCorpse()) {
        for (int i = 0; i < CCorpse::kLayers; ++i)
            if (static_cast<const CCorpse*>(c)->LayerItem(i) == item)
                slots.push_back(i);
    }
    return slots;
}

} // namespace

// Gathers faults instead of stopping at the first, so one broken link may be reported from several
// sides. The passes depend on their order: the later ones use the live set, the world-list set and
// the hold counts filled by the earlier ones.
std::vector<std::string> WorldFaults()
{
    std::vector<std::string> faults;
    auto fault = [&](const std::string& text) { faults.push_back(text); };

    // Every object reachable from the head of the dynamic list. Later checks look pointers up here
    // before following them, since a pointer outside the set may lead to a destroyed object.
    std::set<const CDynamicObj*> live;
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext) {
        // A failed insert means the object was met before; without the break a looped list would
        // never end.
        if (!live.insert(d).second) {
            fault("the dynamic-object list loops at " + Name(d));
            break;
        }
        if (d->dynNext && d->dynNext->dynPrev != d)
            fault("dynamic list: the link back from " + Name(d->dynNext) + " is wrong");
    }

    std::set<const CObj*> inWorldList;
    const CObj* last = nullptr;
    for (CObj* o = WorldListHead(); o; o = o->worldNext) {
        if (!inWorldList.insert(o).second) {
            fault("the world list loops at " + Name(o));
            break;
        }
        if (o->worldPrev != last)
            fault("world list: the link back from " + Name(o) + " is wrong");
        if (!o->inWorld)
            fault(Name(o) + " is in the world list but not marked in the world");
        // An owned item belongs to its holder's contents or layers, so it may not stand in the
        // world list as well.
        if (o->IsDynamic() && static_cast<CDynamicObj*>(o)->owner)
            fault(Name(o) + " is in the world list and has an owner");
        last = o;
    }
    // For an empty list both sides must be null.
    if (WorldListTail() != last)
        fault("the world list's tail is not its last object");

    // Where each item is held: contents or layers, counted per holder.
    std::map<const CDynamicObj*, int> holds;
    for (const CDynamicObj* d : live) {
        if (!d->IsContainer())
            continue;
        const auto* c = static_cast<const CContainerObj*>(d);
        // Contents are chained through the same worldNext and worldPrev links as the world list,
        // so the same loop and back-link checks apply, but with a fresh set for each container.
        std::set<const CObj*> seen;
        const CObj* before = nullptr;
        int counted = 0;
        for (CObj* o = c->contents; o; o = o->worldNext) {
            if (!seen.insert(o).second) {
                fault("the contents of " + Name(c) + " loop");
                break;
            }
            ++counted;
            if (!static_cast<const CDynamicObj*>(o)->inContents)
                fault(Name(o) + " is in the contents of " + Name(c) + " but not marked so");
            if (o->worldPrev != before)
                fault("contents of " + Name(c) + ": the link back from " + Name(o) + " is wrong");
            before = o;
            const auto* item = static_cast<const CDynamicObj*>(o);
            if (!live.count(item)) {
                fault(Name(c) + " holds an object that is not live");
                break;
            }
            // Contents and layers add to the same count, so an item lying in a pack and also worn
            // ends at 2 and is reported in the last pass.
            ++holds[item];
            if (item->owner != c)
                fault(Name(c) + " holds " + Name(item) + ", whose owner is another");
            if (item->inWorld)
                fault(Name(item) + " is in the world and inside " + Name(c));
        }
        if (counted != c->contentCount)
            fault(Name(c) + " counts " + std::to_string(c->contentCount) + " items and holds " +
                  std::to_string(counted));
        if (c->IsMobile()) {
            const auto* m = static_cast<const CMobile*>(c);
            // Each flag is compared as a yes or no: mounted must be set exactly when layer 25 is
            // filled, holding exactly when layer 1 or layer 2 is.
            if ((m->mounted != 0) != (m->LayerItem(25) != nullptr) ||
                (m->holding != 0) != (m->LayerItem(1) || m->LayerItem(2)))
                fault("the mounted or holding flag of " + Name(m) + " disagrees with its layers");
        }
        // Plain containers have no layers, so the loop below does not run for them.
        const int layers = c->IsMobile() ? CMobile::kLayers : c->IsCorpse() ? CCorpse::kLayers : 0;
        for (int i = 0; i < layers; ++i) {
            const CDynamicObj* item = c->IsMobile() ? static_cast<const CMobile*>(c)->LayerItem(i)
                                                    : static_cast<const CCorpse*>(c)->LayerItem(i);
            if (!item)
                continue;
            if (!live.count(item)) {
                fault("layer " + std::to_string(i) + " of " + Name(c) + " holds an object that is not live");
                continue;
            }
            ++holds[item];
            // An item on two layers of one mobile fails here for at least one of them, because it
            // can name only one layer.
            if (item->owner != c || item->layer != i)
                fault(Name(item) + " is on layer " + std::to_string(i) + " of " + Name(c) +
                      " but names another owner or layer");
            if (item->inWorld)
                fault(Name(item) + " is in the world and worn by " + Name(c));
        }
    }

    // The way back up: from here each item's own claims about its owner, contents and world flag
    // are tested against what the holders really have.
    for (const CDynamicObj* d : live) {
        if (d->owner) {
            if (!live.count(d->owner)) {
                fault(Name(d) + " names an owner that is not live");
                // Nothing more can be checked through a dead owner, so the pointer is compared but
                // not followed.
                continue;
            }
            bool inContents = false;
            for (CObj* o = d->owner->contents; o && !inContents; o = o->worldNext)
                inContents = o == d;
            if (d->inContents && !inContents)
                fault(Name(d) + " is marked in the contents of " + Name(d->owner) + ", which do not hold it");
            const std::vector<int> slots = SlotsHolding(d->owner, d);
            if (!inContents && slots.empty())
                fault(Name(d) + " names " + Name(d->owner) + " as owner, which does not hold it");
            // Counts the item itself as 1 and each live owner as one more. A sound chain passes
            // each live object once at most, so a depth above the number of live objects proves a
            // loop; with 5 live objects the walk gives up at 6. A coin in a bag in a pack worn by
            // a mobile has depth 4 and lies 3 levels down.
            int depth = 0;
            for (const CDynamicObj* o = d; o && live.count(o) && depth <= static_cast<int>(live.size());
                 o = o->owner)
                ++depth;
            if (depth > static_cast<int>(live.size()))
                fault("the owner chain of " + Name(d) + " loops");
            else if (depth - 1 > bounds::kNestingDepth)
                fault(Name(d) + " lies " + std::to_string(depth - 1) + " levels down");
            // Each holder above knows at least the levels below it.
            int below = 1;
            // For that coin the bag must count at least 1 level, the pack 2 and the mobile 3. A
            // higher count is no fault here, as another item may lie deeper. The depth limit also
            // ends this walk when the chain loops.
            for (const CDynamicObj* o = d->owner; o && live.count(o) && below < depth; o = o->owner, ++below)
                if (o->nestBelow < below)
                    fault(Name(o) + " holds " + std::to_string(below) + " levels but counts " +
                          std::to_string(o->nestBelow));
        }
        // Indexing the map gives 0 for an item nobody holds, which passes.
        if (holds[d] > 1)
            fault(Name(d) + " is held in " + std::to_string(holds[d]) + " places");
        if (d->inWorld && !inWorldList.count(d))
            fault(Name(d) + " is marked in the world but not in the world list");
    }
    return faults;
}

// Lists objects in dynamic-list order, so a mere change of order also changes the text. Two
// snapshots compare well only within the same list history.
std::string WorldSnapshot()
{
    std::string out;
    char line[256];
    for (const CDynamicObj* d = DynamicListHead(); d; d = d->dynNext) {
        std::snprintf(line, sizeof line,
                      "%s art %d+%d amount %u hue %u at %d,%d,%d dir %u world %d listed %d owner %s layer %u "
                      "flags %02x active %d bubbles %zu",
                      Name(d).c_str(), d->artId, d->artOffset, d->amount, d->hue, d->locX, d->locY, d->z,
                      d->direction, d->inWorld, d->inList, d->owner ? Name(d->owner).c_str() : "-", d->layer,
                      d->statusFlags, d->active, d->OverheadTexts().size());
        out += line;
        if (d->IsMobile()) {
            const auto* m = static_cast<const CMobile*>(d);
            std::snprintf(line, sizeof line, " notoriety %d war %d pending %d", m->notoriety, m->warMode,
                          m->pendingCount);
            out += line;
        }
        out += "\n";
    }
    out += "world:";
    // Static objects are written by art number, because Name would give an address that can differ
    // from run to run.
    for (const CObj* o = WorldListHead(); o; o = o->worldNext)
        out += " " + (o->IsDynamic() ? Name(o) : "art " + std::to_string(o->artId));
    std::snprintf(line, sizeof line,
                  "\ncentre %d,%d,%d area %d light %d personal %d season %d drag %d %08x face %08x gumps %d "
                  "journal %d walk %d/%d seq %d blocked %d fade %d\n",
                  MapManager::centerX, MapManager::centerY, MapManager::centerZ, MapManager::mapArea,
                  lightLevelGlobal, lightLevelPersonal, Season::current, CObjectManager::dragInProgress,
                  CObjectManager::draggedSerial, CObjectManager::faceTargetSerial,
                  [] {
                      // Open gumps enter the text by their number alone.
                      int n = 0;
                      for (CGump* g = CGumpManager::gumpList; g; g = g->next)
                          ++n;
                      return n;
                  }(),
                  TextManager::lineCount(), Walker::stepCount, Walker::animatedCount, Walker::sequence,
                  Walker::blocked, DrawManager::deathFadeCounter);
    out += line;
    return out;
}

} // namespace kstest
