#include "gumps/serverwindows.h"

#include "core/serverwork.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/weather.h"

#include <cxxabi.h>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The windows of one kind that are open, most recently raised first.
struct KindState {
    KindState(const WindowKind* k, std::string name)
        : kind(k), what(std::move(name)), objectWhat(what + " for one object"),
          tally("ServerWindows", what.c_str(), k->past), objectTally("ServerWindows", objectWhat.c_str(), k->past)
    {
    }
    KindState(const KindState&) = delete;
    KindState& operator=(const KindState&) = delete;
    const WindowKind* kind;
    const std::string what, objectWhat;
    BoundTally tally;       // the kind's figure
    BoundTally objectTally; // its figure for one object
    std::list<ServerWindowEntry*> open;
};

} // namespace

struct ServerWindowEntry {
    CGump* window = nullptr;
    KindState* kind = nullptr; // none while it waits for the work to end
    std::list<ServerWindowEntry*>::iterator inAll, inKind, inWaiting;
};

namespace {

using EntryList = std::list<ServerWindowEntry*>;

// Every window taken, most recently raised first, and those taken since the
// work began, oldest first.
EntryList g_all, g_waiting;
bool g_settling = false;

BoundTally g_bytesTally("ServerWindows", "bytes of windows a server opened", BoundTally::Past::OldestGone);

// The rows of core/bounds.h and the windows that belong to each, in the
// order they are asked (the spellbook is a book too).
struct Rule {
    bool (*is)(CGump* g);
    const WindowKind* kind;
};

bool NoWindow(CGump* g)
{
    return g->IsMapGump() || g->IsGameAreaEdgeGump() || g->IsInputGump() || g->IsQuestArrowGump() ||
           g->IsDragGump() || g->IsToolTipGump() || g->IsMissileGump() ||
           dynamic_cast<CWeatherParticleGump*>(g) != nullptr;
}

const Rule kRules[] = {
    {[](CGump* g) { return g->IsWaitingGump() != 0; }, &bounds::kMessageBoxes},
    {[](CGump* g) { return g->IsBarkGump() != 0; }, &bounds::kSpeechBubbles},
    {[](CGump* g) { return g->IsGenericGump() != 0; }, &bounds::kDialogs},
    {[](CGump* g) { return g->IsHueGump() != 0; }, &bounds::kServerHuePickers},
    // The window of a gump art for no object is the plain gump itself.
    {[](CGump* g) { return typeid(*g) == typeid(CGump); }, &bounds::kPlainArtWindows},
    {[](CGump* g) { return g->IsCourseGump() != 0; }, &bounds::kCourseMaps},
    {[](CGump* g) { return g->IsSpellbookGump() != 0; }, &bounds::kSpellbooks},
    {[](CGump* g) { return g->IsContainerGump() != 0; }, &bounds::kContainers},
    {[](CGump* g) { return g->IsPaperdollGump() != 0; }, &bounds::kPaperdolls},
    {[](CGump* g) { return g->IsStatusGump() != 0; }, &bounds::kStatusWindows},
    {[](CGump* g) { return g->IsBBGump() != 0; }, &bounds::kBoards},
    {[](CGump* g) { return g->IsBBMsgGump() != 0; }, &bounds::kBoardMessageWindows},
    {[](CGump* g) { return g->IsBookGump() != 0; }, &bounds::kBooks},
    {[](CGump* g) { return g->IsSignGump() != 0; }, &bounds::kSigns},
};

// The state of each row, made on first use.
KindState& RowState(const WindowKind& kind)
{
    static std::unordered_map<const WindowKind*, std::unique_ptr<KindState>> rows;
    std::unique_ptr<KindState>& s = rows[&kind];
    if (!s)
        s = std::make_unique<KindState>(&kind, kind.what);
    return *s;
}

// A kind without a row: each class of window is one, with the default figures.
std::string ClassName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name ? name : type.name();
    std::free(name);
    return s;
}

KindState& OtherState(CGump* g)
{
    static std::unordered_map<std::type_index, std::unique_ptr<KindState>> others;
    std::unique_ptr<KindState>& s = others[std::type_index(typeid(*g))];
    if (!s)
        s = std::make_unique<KindState>(&bounds::kOtherWindows,
                                        std::string(bounds::kOtherWindows.what) + " (" + ClassName(typeid(*g)) + ")");
    return *s;
}

// The state g counts in, or null for no window of a server.
KindState* StateOf(CGump* g)
{
    if (g->boundKind)
        return &RowState(*g->boundKind);
    if (NoWindow(g))
        return nullptr;
    for (const Rule& r : kRules)
        if (r.is(g))
            return &RowState(*r.kind);
    return &OtherState(g);
}

bool Refusing(const KindState& s) { return s.kind->past == BoundTally::Past::Refused; }

// The windows of the kind open for the owner.
int OpenFor(const KindState& s, const CObj* owner)
{
    int n = 0;
    for (const ServerWindowEntry* e : s.open)
        n += e->window->owner == owner ? 1 : 0;
    return n;
}

// The windows the work took so far, not yet classified, that count in s.
int Waiting(const KindState& s)
{
    int n = 0;
    for (const ServerWindowEntry* e : g_waiting)
        n += StateOf(e->window) == &s ? 1 : 0;
    return n;
}

// Of the kind's windows for the owner (any, when owner is null): the least
// recently raised, or, for a refusing kind, the newest taken in this round
// (fresh); null when there is none.
CGump* Victim(const KindState& s, const CObj* owner, bool anyOwner, const std::vector<GumpRef<>>& fresh)
{
    if (Refusing(s)) {
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
            CGump* g = it->Get();
            if (g && g->serverEntry && g->serverEntry->kind == &s && (anyOwner || g->owner == owner))
                return g;
        }
        return nullptr;
    }
    for (auto it = s.open.rbegin(); it != s.open.rend(); ++it)
        if (anyOwner || (*it)->window->owner == owner)
            return (*it)->window;
    return nullptr;
}

// Deletes windows of the kind while more than bound are open (for the owner).
long long Trim(KindState& s, const CObj* owner, bool anyOwner, int bound, const std::vector<GumpRef<>>& fresh)
{
    long long gone = 0;
    while ((anyOwner ? static_cast<int>(s.open.size()) : OpenFor(s, owner)) > bound) {
        CGump* victim = Victim(s, owner, anyOwner, fresh);
        if (!victim)
            break;
        delete victim; // forgets itself, and whatever it takes along
        ++gone;
    }
    return gone;
}

// The least recently raised window that the byte budget may take: none of a
// refusing kind. Those are few (their figures are small), so the walk is short.
CGump* BytesVictim()
{
    for (auto it = g_all.rbegin(); it != g_all.rend(); ++it)
        if ((*it)->kind && !Refusing(*(*it)->kind))
            return (*it)->window;
    return nullptr;
}

} // namespace

bool ServerWindows::Admits(const WindowKind& kind)
{
    KindState& s = RowState(kind);
    if (static_cast<int>(s.open.size()) + Waiting(s) >= kind.most) {
        s.tally.Crossed(kind.most);
        return false;
    }
    s.tally.Held();
    return true;
}

CGump* ServerWindows::ShowMessage(const char* text, const WindowKind& kind, int tall)
{
    if (!Admits(kind))
        return nullptr;
    CGump* box = CGumpManager::ShowMessageGump(text, nullptr, tall, 0, 0);
    if (box)
        box->boundKind = &kind;
    return box;
}

void ServerWindows::Take(CGump* g)
{
    if (g->serverEntry) {
        Raised(g);
        return;
    }
    auto* e = new ServerWindowEntry;
    e->window = g;
    g_all.push_front(e);
    e->inAll = g_all.begin();
    g_waiting.push_back(e);
    e->inWaiting = std::prev(g_waiting.end());
    g->serverEntry = e;
    // What it holds counts in the budget, and so does what the rest of the
    // work makes of it.
    g->held.within = &s_bytes;
    s_bytes.bytes += g->held.bytes;
    ServerWork::TakeCharge(&g->held);
}

void ServerWindows::Raised(CGump* g)
{
    ServerWindowEntry* e = g->serverEntry;
    if (!e)
        return;
    g_all.splice(g_all.begin(), g_all, e->inAll);
    if (e->kind)
        e->kind->open.splice(e->kind->open.begin(), e->kind->open, e->inKind);
}

void ServerWindows::Forget(CGump* g)
{
    ServerWindowEntry* e = g->serverEntry;
    if (!e)
        return;
    g_all.erase(e->inAll);
    if (e->kind)
        e->kind->open.erase(e->inKind);
    else
        g_waiting.erase(e->inWaiting);
    s_bytes.bytes -= g->held.bytes;
    g->held.within = nullptr;
    g->serverEntry = nullptr;
    delete e;
}

void ServerWindows::Settle()
{
    // A window that a deletion below opens waits for the next work's end.
    if (g_settling || g_waiting.empty())
        return;
    g_settling = true;
    std::vector<GumpRef<>> fresh;
    std::vector<KindState*> touched;
    while (!g_waiting.empty()) {
        ServerWindowEntry* e = g_waiting.front();
        g_waiting.pop_front();
        CGump* g = e->window;
        KindState* s = StateOf(g);
        if (!s) {
            // Not a window of a server: it counts nowhere.
            g_all.erase(e->inAll);
            s_bytes.bytes -= g->held.bytes;
            g->held.within = nullptr;
            g->serverEntry = nullptr;
            delete e;
            continue;
        }
        e->kind = s;
        s->open.push_front(e);
        e->inKind = s->open.begin();
        // Its place among the raised stays where linking or raising put it.
        fresh.emplace_back(g);
        bool listed = false;
        for (KindState* t : touched)
            listed = listed || t == s;
        if (!listed)
            touched.push_back(s);
    }

    for (KindState* s : touched) {
        const long long gone = Trim(*s, nullptr, true, s->kind->most, fresh);
        if (gone > 0)
            s->tally.Crossed(s->kind->most, gone);
        else
            s->tally.Held();
    }
    for (KindState* s : touched) {
        if (bounds::PerObject(*s->kind) >= s->kind->most)
            continue;
        long long gone = 0;
        for (const GumpRef<>& ref : fresh) {
            CGump* g = ref.Get();
            if (g && g->owner && g->serverEntry && g->serverEntry->kind == s)
                gone += Trim(*s, g->owner, false, bounds::PerObject(*s->kind), fresh);
        }
        if (gone > 0)
            s->objectTally.Crossed(bounds::PerObject(*s->kind), gone);
        else
            s->objectTally.Held();
    }

    long long gone = 0;
    while (s_bytes.bytes > bounds::kServerWindowBytes) {
        CGump* victim = BytesVictim();
        if (!victim) {
            // Only refusing kinds are left: the newest of them is refused.
            for (auto it = fresh.rbegin(); it != fresh.rend() && !victim; ++it)
                if (CGump* g = it->Get(); g && g->serverEntry)
                    victim = g;
            if (!victim)
                break;
        }
        delete victim;
        ++gone;
    }
    if (gone > 0)
        g_bytesTally.Crossed(bounds::kServerWindowBytes, gone);
    else
        g_bytesTally.Held();
    g_settling = false;
}

bool ServerWindows::Holds(const CGump* g) { return g && g->serverEntry; }

int ServerWindows::Open(const WindowKind& kind) { return static_cast<int>(RowState(kind).open.size()); }

const WindowKind* ServerWindows::KindOf(CGump* g)
{
    KindState* s = g ? StateOf(g) : nullptr;
    return s ? s->kind : nullptr;
}

WindowCharge::WindowCharge(CGump* g) : m_charge(g ? &g->Window()->held : nullptr) {}
