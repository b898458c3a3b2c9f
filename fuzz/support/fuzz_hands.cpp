/*
 * Plays one act of a player from three input bytes: a click, a drag, a typed character or a drawn
 * frame. Mouse acts move the MouseManager cursor before their message reaches MainWndProc, so that
 * both get the same point. ReadyTheHand comes before the first act.
 */
#include "support/fuzz_hands.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/messages.h"
#include "app/wndproc.h"
#include "core/app.h"

namespace ksfuzz {

namespace {

void Send(uint32_t id, int x, int y, uintptr_t wParam = 0)
{
    const bool key = id == os::msg::Char || id == os::msg::KeyDown;
    os::Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = key ? 1 : os::MakeLParam(x, y);
    if (!key) {
        MouseManager::SetCursorPos(x, y);
        MouseManager::Update();
    }
    MainWndProc(m);
}

} // namespace

void ReadyTheHand()
{
    static const bool ready = [] {
        MouseManager::startup();
        return true;
    }();
    (void)ready;
}

void PlayerHand(const uint8_t* data, size_t size, size_t& at)
{
    uint8_t b[3] = {};
    for (uint8_t& v : b)
        v = at < size ? data[at++] : 0;
    // A byte of 255 at width 640 gives 637, so the point stays below the screen's width and
    // height.
    const int x = b[1] * CApp::screenWidth / 256, y = b[2] * CApp::screenHeight / 256;
    switch (b[0] % 6) {
    case 0: Send(os::msg::LButtonDown, x, y), Send(os::msg::LButtonUp, x, y); break;
    case 1: Send(os::msg::RButtonDown, x, y), Send(os::msg::RButtonUp, x, y); break;
    case 2: Send(os::msg::LButtonDown, x, y), Send(os::msg::MouseMove, y, x), Send(os::msg::LButtonUp, y, x); break;
    case 3: Send(os::msg::Char, 0, 0, 32 + b[1] % 95); break;
    // The lowest set bit of these three decides: 6 sends 27, 4 sends 9.
    case 4: Send(os::msg::Char, 0, 0, b[1] & 1 ? 13 : b[1] & 2 ? 27 : b[1] & 4 ? 9 : 8); break;
    default: CGumpManager::DrawAllGumps({0, 0, CApp::screenWidth, CApp::screenHeight}, 0); break;
    }
}

} // namespace ksfuzz
