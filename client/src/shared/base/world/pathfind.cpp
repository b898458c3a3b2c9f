/*
 * Runs an A* search from a start cell to a goal in steps that cost 1 each, diagonal ones included.
 * FindPath inserts new nodes into an open list by f, moves them to a closed list as they are
 * taken, and indexes them by cell and height so that a place reached twice has one node. Expand
 * asks the step test about the eight cells around a node and passes the accepted ones to
 * Successor, which adds a node or lowers the cost of a known one. Nodes of a found path stay in
 * g_nodes until FreeLists, so call that only once earlier paths are no longer used.
 */
#include "world/pathfind.h"

#include "os/message_box.h"
#include "report/report.h"
#include "world/map.h"
#include "world/tiledata.h"
#include "world/terrain.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

int PathManager::closedCount = 0;

namespace {

constexpr uint32_t kLandImpassable = 0x40;

PathManager::StepTestFn g_stepTest = PathManager::DefaultStepTest;

// Every node allocated since the last FreeLists (list heads included).
std::vector<PathNode*> g_nodes;
// Work stack of the cost propagation.
std::vector<PathNode*> g_work;

// Height is part of the key, so two levels of the same cell are separate nodes.
struct CellKey {
    int32_t x, y, z;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    size_t operator()(const CellKey& k) const
    {
        // The unsigned casts keep a negative coordinate, such as z = -5, from filling the upper 32
        // bits; the final shift mixes the high bits back into the low ones.
        uint64_t v = static_cast<uint32_t>(k.x);
        v = v * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.y);
        v = v * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.z);
        return static_cast<size_t>(v ^ (v >> 29));
    }
};
struct Entry {
    PathNode* node;
    bool closed;
};

// The search in progress.
struct Search {
    // Both heads are dummy nodes: the first real node is head->listNext, so inserting and removing
    // need no case for an empty list.
    PathNode* openHead = nullptr;
    PathNode* closedHead = nullptr;
    std::unordered_map<CellKey, Entry, CellKeyHash> index;
    int goalX = 0, goalY = 0, goalZ = 0;

    float distance(int x, int y, int z) const
    {
        // Height counts like a cell: from (10, 10, 0) to a goal at (13, 14, 12) the result is
        // sqrt(9 + 16 + 144) = 13.
        const double dx = x - goalX, dy = y - goalY, dz = z - goalZ;
        return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
};

PathNode* NewNode()
{
    PathNode* n = new (std::nothrow) PathNode{};
    if (!n) {
        os::ShowMessageBox("Failed to calloc memory.", "Oops.");
        return nullptr;
    }
    // g_nodes is the owner that FreeLists and Fail delete through; the open and closed links own
    // nothing.
    g_nodes.push_back(n);
    return n;
}

// Before the first node whose f is at least n's (the newest first among equals).
void InsertOpen(PathNode* head, PathNode* n)
{
    PathNode* at = head;
    while (at->listNext && at->listNext->f < n->f)
        at = at->listNext;
    n->listNext = at->listNext;
    at->listNext = n;
}

// Fills the slots from the front, which lets Propagate stop at the first null. A node is expanded
// once, with at most eight accepted steps, so eight slots are enough.
void RecordNeighbour(PathNode* parent, PathNode* n)
{
    for (PathNode*& slot : parent->neighbours)
        if (!slot) {
            slot = n;
            return;
        }
}

// Lowers the cost of everything reachable from n through recorded neighbours.
void Propagate(PathNode* from)
{
    g_work.clear();
    g_work.push_back(from);
    while (!g_work.empty()) {
        PathNode* n = g_work.back();
        g_work.pop_back();
        for (PathNode* s : n->neighbours) {
            if (!s)
                break;
            // If n drops to 4, a neighbour at 7 becomes 5 and is queued so that its own neighbours
            // follow. One at 5 or less is left alone, which ends the walk even where neighbours
            // link back in a circle.
            if (s->g > n->g + 1) {
                s->g = n->g + 1;
                s->parent = n;
                s->f = s->g + s->h;
                g_work.push_back(s);
            }
        }
    }
}

void Successor(Search& s, PathNode* parent, int x, int y, int z)
{
    const float g = static_cast<float>(static_cast<int>(parent->g) + 1);
    auto it = s.index.find(CellKey{x, y, z});
    if (it != s.index.end()) {
        PathNode* n = it->second.node;
        RecordNeighbour(parent, n);
        if (g < n->g) {
            n->g = g;
            n->parent = parent;
            n->f = g + n->h;
            // An open node has not been expanded and has no recorded neighbours, so only a closed
            // one has costs to pass on.
            if (it->second.closed)
                Propagate(n);
        }
        return;
    }
    PathNode* n = NewNode();
    if (!n)
        return;
    n->parent = parent;
    n->x = x;
    n->y = y;
    n->z = z;
    n->g = g;
    n->h = s.distance(x, y, z);
    n->f = g + n->h;
    InsertOpen(s.openHead, n);
    s.index.emplace(CellKey{x, y, z}, Entry{n, false});
    RecordNeighbour(parent, n);
}

void Expand(Search& s, PathNode* n)
{
    // Straight steps first: the diagonals need both cells beside them.
    bool ok[8] = {};
    int landing[8] = {};
    for (int d = 0; d < 8; d += 2)
        ok[d] = g_stepTest(n->x + kStepDx[d], n->y + kStepDy[d], n->z, d, &landing[d]);
    // Direction 7 depends on 6 and, through the modulo, on 0. Requiring both keeps a diagonal from
    // cutting past a blocked cell.
    for (int d = 1; d < 8; d += 2)
        ok[d] = ok[d - 1] && ok[(d + 1) % 8] && g_stepTest(n->x + kStepDx[d], n->y + kStepDy[d], n->z, d, &landing[d]);
    for (int d = 0; d < 8; ++d)
        if (ok[d])
            Successor(s, n, n->x + kStepDx[d], n->y + kStepDy[d], landing[d]);
}

} // namespace

void PathManager::startup()
{
    KSReport::message("PathManager::startup: begin.\n");
    closedCount = 0;
}

void PathManager::shutdown()
{
    FreeLists();
    g_work.clear();
    g_work.shrink_to_fit();
}

void PathManager::FreeLists()
{
    // Invalidates every path handed out so far, parent links included.
    for (PathNode* n : g_nodes)
        delete n;
    g_nodes.clear();
}

size_t PathManager::NodeCount() { return g_nodes.size(); }

void PathManager::SetStepTest(StepTestFn fn) { g_stepTest = fn ? fn : DefaultStepTest; }

bool PathManager::DefaultStepTest(int x, int y, int, int, int* landingZ)
{
    // The bounds are tested before the map is read, and kOutsideTile is ruled out before the id
    // reaches TileData::Land. The starting height and the direction play no part.
    if (x < 0 || y < 0 || x >= MapManager::kMapWidth || y >= MapManager::kMapHeight)
        return false;
    const int id = MapManager::GetLandTileId(x, y);
    if (id == MapManager::kOutsideTile || (TileData::Land(id).flags & kLandImpassable))
        return false;
    if (landingZ)
        *landingZ = MapManager::GetCellZ(x, y);
    return true;
}

namespace {

// Frees the nodes allocated since mark: nobody can hold a node of a search
// that found nothing.
PathNode* Fail(size_t mark)
{
    for (size_t i = mark; i < g_nodes.size(); ++i)
        delete g_nodes[i];
    g_nodes.resize(mark);
    return nullptr;
}

} // namespace

PathNode* PathManager::FindPath(int startX, int startY, int startZ, int goalX, int goalY, int goalZ, int nodeLimit,
                                int tolerance)
{
    KSReport::trace("PathManager::FindPath: (%d, %d, %d) to (%d, %d, %d), limit %d, tolerance %d\n", startX, startY,
                    startZ, goalX, goalY, goalZ, nodeLimit, tolerance);
    closedCount = 0;
    // Taken before the first allocation, so Fail also frees the two heads and the start node but
    // leaves the nodes of earlier paths alone.
    const size_t mark = g_nodes.size();
    Search s;
    s.goalX = goalX;
    s.goalY = goalY;
    s.goalZ = goalZ;
    s.openHead = NewNode();
    s.closedHead = NewNode();
    PathNode* start = NewNode();
    if (!s.openHead || !s.closedHead || !start)
        return Fail(mark);
    start->x = startX;
    start->y = startY;
    start->z = startZ;
    start->h = s.distance(startX, startY, startZ);
    start->f = start->h;
    s.openHead->listNext = start;
    s.index.emplace(CellKey{startX, startY, startZ}, Entry{start, false});

    for (;;) {
        PathNode* n = s.openHead->listNext;
        if (!n)
            return Fail(mark);
        s.openHead->listNext = n->listNext;
        n->listNext = s.closedHead->listNext;
        s.closedHead->listNext = n;
        // Each node is indexed when it joins the open list, so this finds an existing entry. The
        // flag must be set before Expand, because Successor reads it.
        s.index[CellKey{n->x, n->y, n->z}].closed = true;
        ++closedCount;
        // Checked before the goal test: with nodeLimit 100, a goal taken as the 100th node is
        // still returned, while the 101st node ends the search. A limit of 0 fails even when the
        // start is the goal.
        if (closedCount > nodeLimit || closedCount > kMaxClosedNodes)
            return Fail(mark);
        // The tolerance applies to each axis, giving a square: with tolerance 1 and the goal at
        // (100, 100), cell (101, 99) is accepted if its height fits. A start that already
        // qualifies is returned at once, with a null parent.
        if (std::abs(n->x - goalX) <= tolerance && std::abs(n->y - goalY) <= tolerance &&
            std::abs(n->z - goalZ) <= kGoalHeightTolerance)
            return n;
        Expand(s, n);
    }
}
