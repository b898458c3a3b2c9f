#include "gumps/gumpmgr.h"

#include "gumps/gumpindex.h"
#include "gumps/genericgump.h"

#include "gumps/bark.h"
#include "gumps/chatbase.h"
#include "gumps/gump.h"
#include "gumps/inputcontrol.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "gumps/serverwindows.h"
#include "gumps/tooltip.h"
#include "gumps/unicodeedit.h"
#include "gumps/windowlinks.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/display.h"
#include "core/framedemand.h"
#include "report/report.h"
#include "render/mobdraw.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>

CGump* CGumpManager::gumpList = nullptr;
CGump* CGumpManager::gumpListTail = nullptr;
CGump* CGumpManager::nextGump = nullptr;
CGump* CGumpManager::updateNext = nullptr;
CGump* CGumpManager::focusGump = nullptr;
CGump* CGumpManager::gmChatGump = nullptr;
CGump* CGumpManager::modalGump = nullptr;
CGump* CGumpManager::waitingGump = nullptr;
CGump* CGumpManager::mouseonGump = nullptr;
CGump* CGumpManager::tooltipGump = nullptr;
CGump* CGumpManager::hoverGump = nullptr;
uint32_t CGumpManager::hoverStart = 0;
CGump* CGumpManager::partyChatGump = nullptr;
CGump* CGumpManager::partyGump = nullptr;
CGump* CGumpManager::radarGump = nullptr;
std::vector<CBarkGump*> CGumpManager::barkList;
CGump* CGumpManager::mainMenuGump = nullptr;
CGump* CGumpManager::bankBoxGump = nullptr;
CGump* CGumpManager::helpTextGump = nullptr;
std::vector<uint16_t> CGumpManager::screenCopy;
int CGumpManager::noBackBuffer = 1;
int CGumpManager::lastHiddenCount = 0;
int CGumpManager::frontEndActive = 0;
int CGumpManager::containerCascadeX = 16;
int CGumpManager::containerCascadeY = 16;

namespace {

// A saved rectangle: screen coordinates and the ring offset it was saved at.
struct SavedRegion {
    int32_t origin;
    Rect r;
};
std::vector<SavedRegion> g_regions;

TooltipTextSource g_tooltipSource = nullptr;


bool Valid(const CGump* g, int line) { return MemoryManager::validateRawPointer(g, "gumps", line); }

bool Inside(const Rect& a, const Rect& b)
{
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// Covered boxes the frame compares the gumps below with; past this many the
// gumps further down are compared with these alone.
constexpr size_t kMostCovers = 16;

// Marks the top-level gumps that lie wholly inside the covered box of a gump
// above them (CGump::CoveredBox): the frame shows the same without saving or
// drawing them. Returns how many are marked.
int MarkGumpsUnderCover()
{
    Rect covers[kMostCovers];
    size_t count = 0;
    int hidden = 0;
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (!Valid(g, __LINE__))
            break;
        g->underCover = 0;
        if (!g->visible)
            continue;
        const Rect extent = Intersect(g->DrawnExtent(), screen);
        for (size_t i = 0; i < count && !extent.empty(); ++i)
            if (Inside(extent, covers[i])) {
                g->underCover = 1;
                break;
            }
        if (g->underCover || extent.empty()) {
            hidden += g->underCover;
            continue;
        }
        if (count == kMostCovers)
            continue;
        const Rect box = g->CoveredBox();
        if (!box.empty())
            covers[count++] = box;
    }
    return hidden;
}

// Checks a kept pointer; a stale one is forgotten.
CGump* Checked(CGump*& p, int line)
{
    if (p && !Valid(p, line))
        p = nullptr;
    return p;
}

// Copies the rows of r between the back buffer and the screen copy.
void CopyRegion(const Surface& back, const Rect& r, bool toScreenCopy)
{
    uint16_t* copy = CGumpManager::screenCopy.data();
    for (int row = r.top; row < r.bottom; ++row) {
        back.forRun(back.indexOf(r.left, row), r.width(), [&](uint16_t* p, int, int n) {
            uint16_t* c = copy + (p - back.pixels);
            if (toScreenCopy)
                std::memcpy(c, p, n * sizeof(uint16_t));
            else
                std::memcpy(p, c, n * sizeof(uint16_t));
        });
    }
}

// The gump under the pointer whose tooltip the pointer may show, and its
// tooltip number (-1: none); null for none.
CGump* TooltipGumpAt(int cx, int cy, int* n)
{
    CGump* g = CGumpManager::GetGumpAt(cx, cy, nullptr, 0);
    if (!g || std::strcmp(g->name, "tutorial gump") == 0)
        return nullptr;
    *n = g->GetTooltipAt(cx, cy);
    return g;
}

uint32_t TooltipDelay() { return static_cast<uint32_t>(std::max(100, configSettings().toolTipPreDelay)); }

void PlaceTooltip(int cx, int cy)
{
    int n = -1;
    CGump* g = TooltipGumpAt(cx, cy, &n);
    if (!g)
        return;
    if (g != CGumpManager::hoverGump) {
        CGumpManager::hoverGump = g;
        CGumpManager::hoverStart = os::GetTickCount();
        return;
    }
    if (n == -1 || os::GetTickCount() - CGumpManager::hoverStart <= TooltipDelay())
        return;
    const uint16_t* text = GetTooltipText(n);
    if (!text || !text[0])
        return;
    auto* tip = new ToolTipGump(0, 0, text);
    CGumpManager::tooltipGump = tip;
    int first = 0, second = 0;
    MouseManager::GetCursorMetrics(&first, &second);
    int tx = cx, ty = cy;
    if (cx > 320)
        tx = cx - tip->width;
    else if (first <= 250)
        tx = cx + first;
    ty = cy > 240 ? cy - tip->height : cy;
    if (tx >= CApp::screenWidth || ty >= CApp::screenHeight) {
        delete tip;
        return;
    }
    tip->x = tx;
    tip->y = ty;
}

// A tooltip is placed in a drawn frame, once the pointer has rested on a
// gump with one for the delay: a frame notes the gump under the pointer,
// and the frame at the delay's end shows the tip.
void AskForTooltipFrames(uint32_t now)
{
    if (!configSettings().useToolTips)
        return;
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    int n = -1;
    CGump* g = TooltipGumpAt(cx, cy, &n);
    if (!g || n == -1)
        return;
    if (g != CGumpManager::hoverGump)
        FrameDemand::AskFrame();
    else if (now - CGumpManager::hoverStart <= TooltipDelay())
        FrameDemand::AskFrameAt(CGumpManager::hoverStart + TooltipDelay() + 1);
}

} // namespace

void CGumpManager::startup()
{
    KSReport::message("CGumpManager::startup(): begin.\n");
    screenCopy.assign(640 * 480, 0);
    g_regions.clear();
    g_regions.reserve(256);
    containerCascadeX = containerCascadeY = 16;
    noBackBuffer = 1;
    frontEndActive = 1;
    gumpList = gumpListTail = nextGump = updateNext = nullptr;
    focusGump = modalGump = waitingGump = mouseonGump = tooltipGump = hoverGump = nullptr;
    partyChatGump = partyGump = radarGump = mainMenuGump = helpTextGump = nullptr;
    acctLoginGump = shardMapGump = loginGump = nullptr;
    chatGump = nullptr;
    barkList.clear();
    hoverStart = 0;
    ResetMinimizedGrid();
}

void CGumpManager::shutdown()
{
    KSReport::message("CGumpManager::shutdown(): begin.\n");
    while (gumpList) {
        if (!Valid(gumpList, __LINE__)) {
            KSReport::error("CGumpManager::shutdown: either pointer 'pGump' is not valid, or the data it points to is "
                            "not valid. dropping the rest of the list.\n");
            gumpList = gumpListTail = nullptr;
            break;
        }
        delete gumpList;
    }
    if (Checked(tooltipGump, __LINE__))
        delete tooltipGump;
    focusGump = modalGump = waitingGump = mouseonGump = tooltipGump = hoverGump = nullptr;
    DeleteBackBuffer();
    noBackBuffer = 1;
    g_regions.clear();
    screenCopy.clear();
    screenCopy.shrink_to_fit();
}

void CGumpManager::RecreateMemoryDC()
{
    // A back buffer of the client's size already is cleared where it is.
    const size_t want = static_cast<size_t>(std::max(CApp::screenWidth, 0)) * std::max(CApp::screenHeight, 0);
    if (!noBackBuffer && BackBufferPixelCount() != want)
        DeleteBackBuffer();
    CreateBackBuffer();
    noBackBuffer = 0;
}


bool CGumpManager::IsLive(const CGump* g) { return g && PointerRegistry::instance().IsValid(g); }

CGump* CGumpManager::GetFocusGump() { return Checked(focusGump, __LINE__); }
CGump* CGumpManager::GetModalGump() { return Checked(modalGump, __LINE__); }
CGump* CGumpManager::GetWaitingGump() { return Checked(waitingGump, __LINE__); }
CGump* CGumpManager::GetMouseonGump() { return Checked(mouseonGump, __LINE__); }

CGump* CGumpManager::GetGumpAt(int sx, int sy, CGump* excluded, int passThrough)
{
    if (CGump* modal = GetModalGump()) {
        int x = sx, y = sy;
        modal->ScreenToGumpCoords(&x, &y);
        return modal->HitTest(x, y) ? modal->GetGumpAt(x, y, excluded) : nullptr;
    }
    for (CGump* g = gumpList; g; g = g->next) {
        if (!Valid(g, __LINE__)) {
            KSReport::error("CGumpManager::GetGumpAt: either pointer 'pGump' is not valid, or the data it points to "
                            "is not valid. returning NULL.\n");
            return nullptr;
        }
        if (g == excluded || !g->visible)
            continue;
        int x = sx, y = sy;
        g->ScreenToGumpCoords(&x, &y);
        if (!g->HitTest(x, y))
            continue;
        // With the pass-through flag only a bubble over a mobile or a corpse
        // takes the click; others let it through to what lies below.
        if (passThrough && g->IsBarkGump()) {
            auto* b = dynamic_cast<CBarkGump*>(g);
            if (!b || !b->OverMobileOrCorpse())
                continue;
        }
        return g->GetGumpAt(x, y, excluded);
    }
    return nullptr;
}

namespace {
// Whether g, owned by the object asked about, is the window asked for; a
// status bar counts only at the top level (children are asked with
// wantStatus 0).
bool IsWantedWindow(CGump* g, int wantPaperdoll, int wantShop, int wantStatus)
{
    if (g->IsCourseGump() || g->IsStackGump())
        return true;
    if (wantPaperdoll && g->IsPaperdollGump())
        return true;
    if (wantShop && g->IsShopGump())
        return true;
    if (wantStatus && g->IsStatusGump())
        return true;
    const bool kinds = wantPaperdoll || wantShop || wantStatus;
    return !kinds && !g->IsPaperdollGump() && !g->IsShopGump() && !g->IsStatusGump();
}

// The walk of a list other than the top-level one.
CGump* FindInList(CObj* owner, int wantPaperdoll, int wantShop, CGump* start, int wantStatus)
{
    for (CGump* g = start; g; g = g->next) {
        if (!Valid(g, __LINE__))
            return nullptr;
        if (g->owner == owner && IsWantedWindow(g, wantPaperdoll, wantShop, wantStatus))
            return g;
        if (CGump* c = FindInList(owner, wantPaperdoll, wantShop, g->firstChild, 0))
            return c;
    }
    return nullptr;
}
} // namespace

CGump* CGumpManager::FindGumpForObject(CObj* owner, int wantPaperdoll, int wantShop, CGump* start, int wantStatus)
{
    if (!owner)
        return nullptr;
    if (start != gumpList)
        return FindInList(owner, wantPaperdoll, wantShop, start, wantStatus);
    // The object's own windows, in the order a walk of the forest meets them.
    for (CGump* g : GumpIndex::OpenOf(owner))
        if (IsWantedWindow(g, wantPaperdoll, wantShop, g->parent ? 0 : wantStatus))
            return g;
    return nullptr;
}

void CollectOpenGumps(CGump* first, const CObj* owner, std::vector<CGump*>& out, int depth)
{
    constexpr int kMaxGumpDepth = 64;
    for (CGump* g = first; g; g = g->next) {
        if (!CGumpManager::IsLive(g))
            return;
        if (!owner || g->owner == owner)
            out.push_back(g);
        if (depth < kMaxGumpDepth)
            CollectOpenGumps(g->firstChild, owner, out, depth + 1);
    }
}

std::vector<CGump*> GumpsOwnedBy(const CObj* owner)
{
    return owner ? GumpIndex::OpenOf(owner) : std::vector<CGump*>{};
}

std::vector<CGump*> OpenGumps(const std::function<bool(CGump*)>& test)
{
    std::vector<CGump*> found;
    for (CGump* g = CGumpManager::gumpList; g && CGumpManager::IsLive(g); g = g->next)
        if (test(g))
            found.push_back(g);
    return found;
}

void DeleteEach(const std::vector<CGump*>& gumps)
{
    const std::vector<GumpRef<>> taken(gumps.begin(), gumps.end());
    for (const GumpRef<>& ref : taken)
        if (CGump* g = ref.Get())
            delete g;
}

void CGumpManager::SetFocusGump(CGump* g)
{
    if (GetFocusGump() == g)
        return;
    KillFocusGump();
    focusGump = g;
    if (CInputWindow::instance)
        CInputWindow::instance->Redraw(); // without its caret while a gump has the keys
}

void CGumpManager::CloseGenericGumpById(uint32_t gumpId, int buttonId) { GenericGump::CloseById(gumpId, buttonId); }

namespace {
// The gump that loses the focus finishes its edit; a text field drops its
// caret and focus frame.
void FinishFocusedEdit(CGump* lost)
{
    if (lost->IsGenericGump()) {
        static_cast<GenericGump*>(lost)->EndTextEntry();
    } else if (lost->IsChatStyleGump() || lost->IsGMChatControl()) {
        if (auto* chat = dynamic_cast<ChatGumpBase*>(lost))
            chat->OnKillFocus();
    } else if (lost->IsProfileGump()) {
        FinishWindowEdit(lost);
    } else if (lost->IsStackGump()) {
        FinishWindowEdit(lost); // the amount without its caret
    } else if (lost->IsInputControlGump()) {
        auto* field = static_cast<CInputControlGump*>(lost);
        if (field->artId == 2444)
            field->artId = 2443;
        field->Redraw();
        // A skill group's name field commits the new name, as Enter does.
        CGump* window = field->parent;
        if (CGumpManager::IsLive(window) && window->IsSkillGump() && IsSkillRenameField(window, field))
            window->OnEnter();
    } else if (lost->IsUnicodeInputControlGump()) {
        auto* field = static_cast<CUnicodeInputControlGump*>(lost);
        if (field->artId == 2444)
            field->artId = 2443;
        field->Redraw(); // without its caret
    } else if (lost->IsBookGump()) {
        FinishWindowEdit(lost); // the page without its caret
    } else if (lost->IsBBMsgGump()) {
        FinishWindowEdit(lost); // the body without its caret
    } else if (lost->IsSkillGump()) {
        lost->OnEnter();
    } else if (lost->IsEditListGump()) {
        FinishWindowEdit(lost);
    } else if (lost->IsUnicodeEditListGump()) {
        static_cast<CUnicodeEditListGump*>(lost)->EndEdit();
    }
}
} // namespace

void CGumpManager::KillFocusGump()
{
    CGump* lost = focusGump;
    focusGump = nullptr;
    // While the program stops or a gump tree dies nothing finishes, and the
    // line is not drawn again among the dying gumps.
    if (CApp::quitting)
        return;
    if (lost && IsLive(lost))
        FinishFocusedEdit(lost);
    if (CApp::inGame && CInputWindow::instance)
        CInputWindow::instance->Redraw(); // the caret comes back
}

namespace {
// Marks a close-all while it runs (nested ones included).
struct ClosingAll {
    ClosingAll() { ++CGumpManager::closingAll; }
    ~ClosingAll() { --CGumpManager::closingAll; }
    ClosingAll(const ClosingAll&) = delete;
    ClosingAll& operator=(const ClosingAll&) = delete;
};
} // namespace

void CGumpManager::CloseAllGumps()
{
    const ClosingAll closing;
    for (CGump* g = gumpList; g; g = nextGump) {
        if (!Valid(g, __LINE__))
            break;
        nextGump = g->next;
        if (g->ClosesWithAll())
            delete g;
    }
    nextGump = nullptr;
}

void CGumpManager::CloseAllGumpsButPartyChat()
{
    const ClosingAll closing;
    for (CGump* g = gumpList; g; g = nextGump) {
        if (!Valid(g, __LINE__))
            break;
        nextGump = g->next;
        if (g->ClosesWithAll() && g != partyChatGump)
            delete g;
    }
    nextGump = nullptr;
}

void CGumpManager::CloseAllButGameView()
{
    const ClosingAll closing;
    for (CGump* g = gumpList; g; g = nextGump) {
        if (!Valid(g, __LINE__))
            break;
        nextGump = g->next;
        if (!g->IsMapGump() && !g->IsInputGump() && !g->IsGameAreaEdgeGump() && !g->IsQuestArrowGump())
            delete g;
    }
    nextGump = nullptr;
    // The full-screen redraw is asked by the draw manager's owner.
}

void CGumpManager::UpdateBarks()
{
    const uint32_t now = os::GetTickCount();
    for (CGump* g = gumpList; g; g = nextGump) {
        if (!Valid(g, __LINE__)) {
            KSReport::error("CGumpManager::UpdateBarks: either pointer 'pGump' is not valid, or the data it points "
                            "to is not valid. breaking out of loop.\n");
            break;
        }
        nextGump = g->next;
        if (!g->IsBarkGump())
            continue;
        auto* bark = static_cast<CBarkGump*>(g);
        if (bark->Expired(now)) {
            delete g; // advances nextGump past anything it takes along
            FrameDemand::AskFrame();
        } else {
            FrameDemand::AskFrameAt(now + bark->UntilExpired(now)); // it goes then
        }
    }
    nextGump = nullptr;
}

void CGumpManager::UpdateBarkPositions()
{
    // The speakers first: fitting a stack may delete bubbles of it.
    std::vector<CObj*> speakers;
    for (CGump* g = gumpList; g; g = g->next) {
        if (!Valid(g, __LINE__))
            break;
        if (!g->IsBarkGump())
            continue;
        auto* b = static_cast<CBarkGump*>(g);
        if (b->speaker && std::find(speakers.begin(), speakers.end(), b->speaker) == speakers.end())
            speakers.push_back(b->speaker);
    }
    for (CObj* s : speakers)
        CBarkGump::FollowStack(s);
}

void CGumpManager::Update()
{
    UpdateBarks();
    AskForTooltipFrames(os::GetTickCount());
    for (CGump* g = gumpList; g; g = updateNext) {
        if (!Valid(g, __LINE__)) {
            KSReport::error("CGumpManager::Update: either pointer 'pGump' is not valid, or the data it points to is "
                            "not valid. breaking out of loop.\n");
            break;
        }
        updateNext = g->next;
        const WindowCharge charge(g); // what the window makes of itself counts in its bytes
        g->Update(); // may delete g or its neighbour: the destructor advances updateNext
    }
    updateNext = nullptr;
}

Surface CGumpManager::BackBufferSurface()
{
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    uint16_t* pixels = BackBufferPixels();
    if (!pixels || w <= 0 || h <= 0 || BackBufferPixelCount() != static_cast<size_t>(w) * h)
        return {};
    return Surface::Ring(pixels, w, h, CurrentRingOffset());
}

size_t CGumpManager::savedRegionCount() { return g_regions.size(); }

void CGumpManager::SaveRegion(const Rect& r0)
{
    Surface back = BackBufferSurface();
    if (!back.valid() || screenCopy.size() < static_cast<size_t>(back.size))
        return;
    const Rect r = Intersect(r0, back.bounds());
    if (r.empty())
        return;
    // Past the limit the copy is still made but never put back; so it is not made.
    if (g_regions.size() >= kMaxSavedRegions)
        return;
    g_regions.push_back({back.origin, r});
    CopyRegion(back, r, true);
}

void CGumpManager::RestoreSavedRegions()
{
    Surface back = BackBufferSurface();
    if (back.valid() && screenCopy.size() >= static_cast<size_t>(back.size)) {
        for (size_t i = g_regions.size(); i-- > 0;) {
            Surface s = back;
            s.origin = g_regions[i].origin;
            CopyRegion(s, Intersect(g_regions[i].r, s.bounds()), false);
        }
    }
    g_regions.clear();
}

void CGumpManager::DrawAllGumps(const Rect& r, int final)
{
    if (!r.empty()) {
        if (configSettings().useToolTips) {
            int cx = 0, cy = 0;
            MouseManager::GetCursorPos(&cx, &cy);
            PlaceTooltip(cx, cy);
        }
        // What lies wholly under a window's whole picture is not seen: it
        // costs the frame nothing, however many windows are held there.
        lastHiddenCount = MarkGumpsUnderCover();
        for (CGump* g = gumpListTail; g; g = g->previous) {
            if (!Valid(g, __LINE__)) {
                KSReport::error("CGumpManager::DrawAllGumps: either pointer 'pGump' is not valid, or the data it "
                                "points to is not valid. breaking out of pre-draw loop.\n");
                break;
            }
            if (!g->underCover)
                g->SaveBackground(r);
        }
        for (CGump* g = gumpListTail; g; g = g->previous) {
            if (!Valid(g, __LINE__)) {
                KSReport::error("CGumpManager::DrawAllGumps: either pointer 'pGump' is not valid, or the data it "
                                "points to is not valid. breaking out of draw loop.\n");
                break;
            }
            if (g->underCover)
                continue;
            g->shownPicture = {}; // noted again by the draw that copies a whole picture
            const WindowCharge charge(g); // a picture made at its first draw counts in its bytes
            g->Draw(r);
        }
        if (Checked(tooltipGump, __LINE__))
            delete tooltipGump;
        tooltipGump = nullptr;
    }
    if (final) {
        if (!noBackBuffer) {
            // Once per shown frame: the animations step before it is presented.
            StepAnimations();
            // Status bars catch up with what changed since their last paint;
            // a bar that changed shows so in the next frame.
            for (CGump* g = gumpList; g; g = g->next) {
                if (!Valid(g, __LINE__))
                    break;
                if (!g->IsStatusGump())
                    continue;
                if (RedrawStatusBar(g))
                    FrameDemand::AskFrame();
            }
            PresentFrame();
        }
        RestoreSavedRegions();
    }
}

void CGumpManager::StepAnimations()
{
    if (!noBackBuffer)
        UpdateAnimatingObjects();
}

const uint16_t* GetTooltipText(int n)
{
    if (n < 0 || !g_tooltipSource)
        return nullptr;
    struct Rule {
        int from; // rule holds for n >= from
        int base;
        const char* section;
    };
    static const Rule kRules[] = {
        {5400, 5400, "gt_5400"}, {5000, 5000, "gt_5000"}, {4000, 4000, "gt_4000"},
        {2400, 2400, "gt_2400"}, {2310, 2310, "gt_2310"}, {2000, 2000, "gt_2000"},
        {1010, 1010, "gt_1010"}, {0, 0, "gt_0000"},       {100000, 100000, "tooltips"},
    };
    for (const Rule& rule : kRules) {
        if (n < rule.from)
            continue;
        if (const uint16_t* t = g_tooltipSource(rule.section, n - rule.base))
            return t;
    }
    return nullptr;
}

void SetTooltipTextSource(TooltipTextSource fn) { g_tooltipSource = fn; }
