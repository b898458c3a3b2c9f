#include "app/popupmenu.h"

#include "app/update.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/popupmenu.h"
#include "os/keys.h"
#include "os/messages.h"
#include "render/drawmgr.h"

namespace {

constexpr uint32_t kPassMs = 15;

void DrawPass()
{
    DrawManager::InvalidateScreen();
    if (const auto draw = CurrentFrameSteps().drawGameFrame)
        draw();
}

} // namespace

int RunPopupMenu(int x, int y, const std::vector<os::PopupMenuItem>& items)
{
    if (items.empty())
        return 0;
    auto* menu = new CPopupMenuGump(x, y, items);
    // The pointer as the menu knows it: the arrow, where it is.
    MouseManager::SetCursorKind(MouseManager::kNormal);
    menu->AddGump(nullptr);
    int chosen = 0;
    bool open = true;
    DrawPass();
    while (open) {
        os::Message m;
        while (open && os::PeekMessage(m)) {
            if (!CGumpManager::IsLive(menu)) {
                open = false;
                break;
            }
            const int mx = os::SignedLoWord(m.lParam), my = os::SignedHiWord(m.lParam);
            switch (m.id) {
            case os::msg::Quit:
                os::PostQuitMessage(static_cast<int>(m.wParam));
                open = false;
                break;
            case os::msg::MouseMove:
                MouseManager::SetCursorPos(mx, my);
                MouseManager::SetCursorKind(MouseManager::kNormal);
                menu->Hover(mx, my);
                break;
            case os::msg::LButtonDown:
            case os::msg::RButtonDown:
            case os::msg::MButtonDown:
                if (!menu->HitTest(mx - menu->x, my - menu->y))
                    open = false;
                break;
            case os::msg::LButtonUp:
                if ((chosen = menu->CommandAt(mx, my)) != 0)
                    open = false;
                break;
            case os::msg::RButtonUp:
            case os::msg::MButtonUp:
            case os::msg::KeyUp:
            case os::msg::SysKeyUp:
            case os::msg::Char: break;
            case os::msg::KeyDown:
            case os::msg::SysKeyDown:
                if (m.wParam == os::vk::Escape)
                    open = false;
                break;
            default:
                os::TranslateMessage(m);
                os::DispatchMessage(m);
                break;
            }
        }
        if (!open || !CGumpManager::IsLive(menu))
            break;
        DrawPass();
        os::WaitForMessage(kPassMs);
    }
    if (CGumpManager::IsLive(menu))
        delete menu;
    DrawPass();
    return chosen;
}
