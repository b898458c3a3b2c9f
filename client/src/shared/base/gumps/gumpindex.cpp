#include "gumps/gumpindex.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Made before main, so that they outlive the manager's shutdown at exit,
// which deletes the gumps left.
std::unordered_map<const CObj*, std::vector<CGump*>> g_owners;
std::unordered_map<const CObj*, std::vector<CGump*>>& Owners() { return g_owners; }

// Depth of the forest a gump may lie at (CollectOpenGumps walks as deep).
constexpr int kMaxDepth = 64;

// g and its ancestors, the top-level gump first; empty when g hangs in a
// tree that is not linked into the top-level list.
std::vector<const CGump*> PathOf(const CGump* g)
{
    std::vector<const CGump*> path;
    for (const CGump* a = g; a; a = a->parent) {
        if (path.size() > kMaxDepth)
            return {};
        path.push_back(a);
        if (!a->parent && !a->previous && CGumpManager::gumpList != a)
            return {};
        if (a->parent && !a->previous && a->parent->firstChild != a)
            return {};
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Whether sibling a comes before sibling b in their list.
bool SiblingBefore(const CGump* a, const CGump* b)
{
    for (const CGump* s = a->next; s; s = s->next)
        if (s == b)
            return true;
    return false;
}

// Pre-order: an ancestor before its descendants, else by the siblings where
// the two paths part.
bool WalkBefore(const std::vector<const CGump*>& a, const std::vector<const CGump*>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return SiblingBefore(a[i], b[i]);
    return a.size() < b.size();
}

const std::vector<CGump*> kNone;

constexpr int kKindCount = 5;
std::vector<CGump*> g_kinds[kKindCount];
std::vector<CGump*>& KindList(int bit) { return g_kinds[bit]; }

void Erase(std::vector<CGump*>& list, CGump* g)
{
    auto at = std::find(list.begin(), list.end(), g);
    if (at != list.end()) {
        *at = list.back();
        list.pop_back();
    }
}

} // namespace

namespace GumpIndex {

void Move(CGump* g, const CObj* from, const CObj* to)
{
    if (from == to)
        return;
    auto& owners = Owners();
    if (from) {
        auto it = owners.find(from);
        if (it != owners.end()) {
            std::vector<CGump*>& list = it->second;
            Erase(list, g);
            if (list.empty())
                owners.erase(it);
        }
    }
    if (to)
        owners[to].push_back(g);
}

const std::vector<CGump*>& Of(const CObj* owner)
{
    if (!owner)
        return kNone;
    auto it = Owners().find(owner);
    return it == Owners().end() ? kNone : it->second;
}

bool InForest(const CGump* g) { return g && !PathOf(g).empty(); }

std::vector<CGump*> OpenOf(const CObj* owner)
{
    std::vector<std::pair<std::vector<const CGump*>, CGump*>> found;
    for (CGump* g : Of(owner)) {
        if (!CGumpManager::IsLive(g) || g->owner != owner)
            continue;
        std::vector<const CGump*> path = PathOf(g);
        if (!path.empty())
            found.emplace_back(std::move(path), g);
    }
    if (found.size() > 1)
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return WalkBefore(a.first, b.first); });
    std::vector<CGump*> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

unsigned KindsOf(CGump* g)
{
    return (g->IsTargetGump() ? kTargetBars : 0u) | (g->IsShopGump() ? kShops : 0u) |
           (g->IsStatusGump() ? kStatusWindows : 0u) | (g->IsContainerGump() ? kContainers : 0u) |
           (g->IsMissileGump() ? kEffects : 0u);
}

void FileKinds(CGump* g, unsigned from, unsigned to)
{
    for (int bit = 0; bit < kKindCount; ++bit) {
        const unsigned k = 1u << bit;
        if ((from & k) && !(to & k))
            Erase(KindList(bit), g);
        else if (!(from & k) && (to & k))
            KindList(bit).push_back(g);
    }
}

std::vector<CGump*> OpenOfKind(Kind kind)
{
    std::vector<CGump*> out;
    for (int bit = 0; bit < kKindCount; ++bit)
        if (kind == (1u << bit))
            for (CGump* g : KindList(bit))
                if (CGumpManager::IsLive(g) && !g->parent && InForest(g))
                    out.push_back(g);
    return out;
}

} // namespace GumpIndex
