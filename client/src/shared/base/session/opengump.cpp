// CGumpManager::OpenGump: the one way packet handlers, the desktop and menu
// commands open a window by type.
#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"

#include "gumps/gump.h"
#include "gumps/mouse.h"
#include "core/config.h"
#include "report/report.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/container.h"
#include "windows/options.h"
#include "windows/paperdoll.h"
#include "windows/radar.h"
#include "windows/shop.h"
#include "windows/stack.h"
#include "windows/status.h"
#include "windows/textgump.h"
#include "core/app.h"
#include "world/objects.h"

#include <vector>

namespace {

constexpr int kJournal = 7, kStatus = 8, kPaperdoll = 10, kShop = 48, kAmount = 49;
constexpr int kOptions = 5000, kRadarLarge = 5010, kRadarSmall = 5011;
// How far down the cascade a new container window looks for a free place.
constexpr int kCascadeSteps = 64;

void Raise(CGump* g)
{
    g->BringToFront(0);
    if (g->minimized)
        g->Restore();
    g->ClampToScreen();
}

template <typename Test>
CGump* FindTopLevel(Test test)
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (!CGumpManager::IsLive(g))
            break;
        if (test(g))
            return g;
    }
    return nullptr;
}

CMobile* AsMobile(CObj* o) { return o && o->IsMobile() ? static_cast<CMobile*>(o) : nullptr; }

} // namespace

CGump* CGumpManager::OpenGump(void* ownerPtr, int type, CGump* parent, int containerFlag, int wantStatus)
{
    CObj* owner = static_cast<CObj*>(ownerPtr);
    if (owner && !KS_VALID_POINTER(owner)) {
        KSReport::error("CGumpManager::OpenGump: either pointer 'pObj' is not valid, or the data it points to is not "
                        "valid. returning NULL.\n");
        return nullptr;
    }
    if (owner) {
        // A status window is found as one, whether or not the caller asked:
        // the search for none of the three kinds passes it by.
        if (CGump* open = FindGumpForObject(owner, type == kPaperdoll, type == kShop, gumpList,
                                            wantStatus || type == kStatus)) {
            Raise(open);
            return open;
        }
    }
    if (type == kRadarLarge || type == kRadarSmall) {
        // The radar toggles between its two forms.
        if (CRadarGump* open = CRadarGump::FindOpen()) {
            delete open;
            type = kRadarSmall;
        }
    }
    if (type == kShop) {
        // A shop that closes empties its stock, where the owner may lie.
        const ObjRef<CDynamicObj> kept(owner && owner->IsDynamic() ? static_cast<CDynamicObj*>(owner) : nullptr);
        DeleteEach(GumpIndex::OpenOfKind(GumpIndex::kShops));
        if (kept.IsSet() && !kept.Get()) {
            KSReport::warning("CGumpManager::OpenGump: 0x%08x went with the shop windows closed before its own.\n",
                              kept.serial());
            return nullptr;
        }
    }

    int w = 0, h = 0;
    GetGumpSize(type, &w, &h);
    const int W = CApp::screenWidth;
    CGump* made = nullptr;
    switch (type) {
    case kJournal:
        if (CGump* open = FindTopLevel([](CGump* g) { return g->IsTextGump() != 0; })) {
            Raise(open);
            return open;
        }
        made = new CTextGump(0, 0);
        break;
    case kOptions:
        if (CGump* open = FindTopLevel([](CGump* g) { return g->IsOptionsGump() != 0; })) {
            Raise(open);
            return open;
        }
        made = CreateOptionsGump();
        break;
    case kAmount:
        if (!owner || !owner->IsDynamic())
            return nullptr;
        {
            int cx = 0, cy = 0;
            MouseManager::GetCursorPos(&cx, &cy);
            made = new CStackGump(cx - 50, cy - 37, static_cast<CDynamicObj*>(owner));
            made->ClampToScreen();
        }
        break;
    case kStatus:
        if (CMobile* m = AsMobile(owner))
            made = new CStatusGump(m, m == CApp::pPlayer ? 0 : 1);
        break;
    case kPaperdoll:
        if (CMobile* m = AsMobile(owner))
            made = new CPaperdollGump(W - w, 0, m, nullptr, 0);
        break;
    case kShop:
        if (CMobile* m = AsMobile(owner)) {
            made = new CShopGump(150, 5, m, 0);
        } else {
            KSReport::warning("CGumpManager::OpenGump, case '48': Prevented client crash by not calling 'NEW "
                              "CShopGump(150, 5, pObj);' when pObj==NULL. Return value will also be NULL.\n");
        }
        break;
    case kRadarLarge:
    case kRadarSmall:
        made = new CRadarGump(0, 0, type); // its frame is the art of the type's number
        static_cast<CRadarGump*>(made)->large = type == kRadarLarge;
        break;
    default:
        if (containerFlag) {
            if (!owner || !owner->IsContainer())
                return nullptr;
            int cx = W - w - 10, cy = 10;
            if (configSettings().offsetGumps) {
                // The next place down the cascade that no open container
                // window holds (one the desktop put back may stand on it).
                for (int step = 0; step < kCascadeSteps; ++step) {
                    containerCascadeX += 16;
                    containerCascadeY += 16;
                    if (containerCascadeX + w >= W - 16)
                        containerCascadeX = 16;
                    if (containerCascadeY + h >= CApp::screenHeight - 16)
                        containerCascadeY = 16;
                    const int px = containerCascadeX, py = containerCascadeY;
                    if (!FindTopLevel([&](CGump* g) { return g->IsContainerGump() && g->x == px && g->y == py; }))
                        break;
                }
                cx = containerCascadeX;
                cy = containerCascadeY;
            }
            made = new CContainerGump(cx, cy, type, static_cast<CContainerObj*>(owner));
        } else {
            if (w <= 0 || h <= 0)
                return nullptr; // no such art
            made = new CGump(W - w, 0, nullptr, owner, 1, w, h);
            made->artId = type;
            // It hit-tests by its art's pixels, so it shows them too.
            made->stride = w;
            if (WindowBitmap* bmp = made->AllocFrame(0, w, h))
                DrawGump(SpanCopy, type, 0, 0, WindowBitmapSurface(bmp));
        }
        break;
    }
    if (made)
        made->AddGump(parent);
    return made;
}
