/*
 * Paints small health bars that follow a mobile across the world view. Opening a bar deletes the
 * old bar of its kind, adds the new one to g_bars and asks the server about the mobile; SetBar
 * stores the numbers and RedrawBar paints them into frame 0. Update finds the mobile again by
 * serial and moves the bar under it, or deletes the bar when the mobile is gone, so a bar pointer
 * may be dead after Update. The destructor clears the shared list and pointers and tells the
 * server when no other window shows the mobile.
 */
#include "windows/targetbar.h"

#include "core/framedemand.h"
#include "core/huenumber.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "windows/servicelinks.h"
#include "windows/status.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every open bar, oldest first.
std::vector<CTargetGump*> g_bars;
// Indexed directly by kind 1 to 3, hence four slots.
int g_closeRequests[4] = {};
CTargetGump* g_lastTargetGump = nullptr;
CTargetGump* g_combatantGump = nullptr;

void ReleaseCaptureOf(CGump* g)
{
    if (MouseManager::GetCapture() == g)
        MouseManager::SetCapture(nullptr);
}

CTargetGump* FirstOfKind(int kind)
{
    for (CTargetGump* b : g_bars)
        if (b->kind == kind)
            return b;
    return nullptr;
}

CTargetGump* OpenBar(CMobile* mobile, int kind)
{
    if (!mobile)
        return nullptr;
    // The old bar goes first. If it showed the same mobile, any closing message from its
    // destructor is then sent before the query from the new bar's constructor.
    if (CTargetGump* old = FirstOfKind(kind))
        delete old;
    auto* bar = new CTargetGump(mobile, kind == CTargetGump::kCombatant);
    bar->AddGump(nullptr);
    return bar;
}

} // namespace

CTargetGump::CTargetGump(CMobile* m, int isCombatant)
    : kind(isCombatant ? kCombatant : kLastTarget), combatant(isCombatant), mobileSerial(m ? m->serial : 0), mobile(m)
{
    name = "target gump";
    artId = kArt;
    SetOwner(m);
    int w = 0, h = 0;
    GetGumpSize(kArt, &w, &h);
    width = std::max(w, 1);
    height = std::max(h, 1);
    stride = width;
    frames = static_cast<GumpFrame*>(MemoryManager::GetMem(sizeof(GumpFrame), "framedata for CTargetGump"));
    if (frames) {
        std::memset(frames, 0, sizeof(GumpFrame));
        frameCount = 1;
        AllocFrame(0, width, height, "target frame0");
    }
    RedrawBar();
    g_bars.push_back(this);
    if (m) {
        PacketBuf<10> query;
        BuildMobileQueryPacket(query, 4, m->serial);
        CClientSock::Send(CApp::pClientSock, query);
    }
}

CTargetGump::~CTargetGump()
{
    // Taken out before the search below, so that FindTargetGump can find only another bar of this
    // mobile.
    g_bars.erase(std::remove(g_bars.begin(), g_bars.end(), this), g_bars.end());
    if (g_lastTargetGump == this)
        g_lastTargetGump = nullptr;
    if (g_combatantGump == this)
        g_combatantGump = nullptr;
    // The server stops sending this mobile's status once no window shows it.
    if (mobileSerial) {
        CObj* o = CObjectManager::FindObject(mobileSerial);
        bool another = FindTargetGump(mobileSerial) != nullptr;
        if (o && !another)
            for (CGump* g = CGumpManager::gumpList; g; g = g->next)
                if (g != this && g->owner == o)
                    another = true;
        if (!another)
            SendStatusClosed(mobileSerial);
    }
}

bool CTargetGump::RedrawBar()
{
    if (!frames || !frames[0].pBMP)
        return false;
    WindowBitmap* bmp = frames[0].pBMP;
    Painted now;
    now.hue = mobile ? GetNotorietyHue(mobile) : 0;
    if (mobile) {
        // A maximum of zero, or a current value above the maximum, counts as full, which also
        // avoids dividing by zero. 25 of 50 gives 34 * 0.5 = 17 pixels; 1 of 100 gives 0.34, cut
        // to 0, and no fill is drawn.
        const double fraction =
            barMaximum != 0 && barMaximum >= barCurrent ? static_cast<double>(barCurrent) / barMaximum : 1.0;
        now.fill = std::max(static_cast<int>(kFillWidth * fraction), 0);
        now.fillHue = now.fill > 0 ? ((mobile->statusFlags & 0x04) ? 63 : 89) : 0;
    }
    // The -1 values in a new bar match no computed state: with a mobile the fill is at least 0,
    // without one the hue is 0. The first call therefore paints.
    if (now == painted)
        return false;
    painted = now;
    ClearWindowBitmap(bmp);
    const Surface s = WindowBitmapSurface(bmp);
    spanHue = hues::EntryOf(static_cast<uint32_t>(now.hue));
    DrawGump(now.hue > 0 ? SpanHueTransparent : SpanCopyTransparent, kArt, 0, 0, s);
    if (now.fill <= 0)
        return true;
    // spanHue still holds the notoriety hue of the frame, so it is replaced before the fill is
    // drawn.
    spanHue = now.fillHue;
    DrawGumpClipped(SpanHueTransparent, kFillArt, Rect{0, 0, now.fill, bmp->height}, 0, 0, s);
    return true;
}

void CTargetGump::Update()
{
    CObj* o = CObjectManager::FindObject(mobileSerial);
    // The stored pointer is refreshed from the serial before anything reads it, since the mobile
    // may have gone since the last update.
    mobile = o && o->IsMobile() ? static_cast<CMobile*>(o) : nullptr;
    if (!mobile) {
        delete this;
        return;
    }
    if (RedrawBar())
        FrameDemand::AskFrame(); // its hue or its fill changed
    int px = 0, py = 0;
    mobile->GetScreenPoint(&px, &py);
    // Half the width is taken off to centre the bar on the mobile's point. With the area at 100,
    // the point at 300, a view offset of 50 and a width of 40, nx is 100 + 300 - 50 - 20 = 330.
    int nx = CApp::gameAreaX + px - DrawManager::viewOffsetX - width / 2;
    int ny = CApp::gameAreaY + py - DrawManager::viewOffsetY + 10;
    if (GraphicManager::pMapGump) {
        nx = std::clamp(nx, CApp::gameAreaX, CApp::gameAreaX + GraphicManager::getGameplayWindowPixelWidth());
        ny = std::clamp(ny, CApp::gameAreaY, CApp::gameAreaY + GraphicManager::getGameplayWindowPixelHeight());
    }
    // MoveGump takes a distance, so the current position is subtracted from the wanted one.
    MoveGump(nx - x, ny - y);
}

void CTargetGump::Draw(const Rect& clip)
{
    if (!visible || !frames || !frames[0].pBMP)
        return;
    Surface target = CGumpManager::BackBufferSurface();
    if (!target.valid())
        return;
    WindowBitmap* bmp = frames[0].pBMP;
    BlitBufferClipped(SpanBlend75Transparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, x, y, target);
}

void CTargetGump::OnLButtonDown(int, int) { ReleaseCaptureOf(this); }
void CTargetGump::OnLButtonUp(int, int) { ReleaseCaptureOf(this); }
void CTargetGump::OnRButtonDown(int, int) { ReleaseCaptureOf(this); }
void CTargetGump::OnRButtonUp(int, int) { ReleaseCaptureOf(this); }

void OpenCombatantGump(CMobile* mobile)
{
    // The global is set after OpenBar returns, because deleting the old bar in there resets it to
    // null.
    if (CTargetGump* bar = OpenBar(mobile, CTargetGump::kCombatant))
        g_combatantGump = bar;
}

void OpenLastTargetGump(CMobile* mobile)
{
    if (CTargetGump* bar = OpenBar(mobile, CTargetGump::kLastTarget)) {
        g_lastTargetGump = bar;
        MakeLastTargetMobile(mobile->serial);
    }
}

void CloseTargetGump(int kind)
{
    if (kind < 1 || kind > 3) {
        KSReport::error("CloseTargetGump: no target bar of kind %d.\n", kind);
        return;
    }
    // Counted before the search, so a request counts even when no bar of that kind is open.
    ++g_closeRequests[kind];
    if (CTargetGump* bar = FirstOfKind(kind))
        delete bar;
}

CTargetGump* FindTargetGump(uint32_t serial)
{
    for (CTargetGump* b : g_bars)
        if (b->mobileSerial == serial)
            return b;
    return nullptr;
}

int TargetGumpCloseRequests(int kind) { return kind >= 1 && kind <= 3 ? g_closeRequests[kind] : 0; }
