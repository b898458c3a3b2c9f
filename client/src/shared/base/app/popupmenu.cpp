#include "app/popupmenu.h"

#include "app/update.h"
#include "gumps/mouse.h"
#include "gumps/popupmenu.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/window.h"
#include "render/drawmgr.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kPassMs = 15;

void DrawPass()
{
    DrawManager::InvalidateScreen();
    if (const auto draw = CurrentFrameSteps().drawGameFrame)
        draw();
}

// The open menus: the first is the one shown at the pointer, each later one
// opened by an entry of the one before it. Held by checked references: a
// message dispatched or a pass drawn may close a menu and open a window in
// its memory.
class MenuStack {
public:
    MenuStack(int x, int y, const std::vector<os::PopupMenuItem>& items) { Push(new CPopupMenuGump(x, y, items)); }
    ~MenuStack() { CloseFrom(0); }
    MenuStack(const MenuStack&) = delete;
    MenuStack& operator=(const MenuStack&) = delete;

    bool Live() const
    {
        for (const GumpRef<CPopupMenuGump>& m : m_menus)
            if (!m.Get())
                return false;
        return !m_menus.empty();
    }
    int Depth() const { return static_cast<int>(m_menus.size()); }
    CPopupMenuGump* At(int level) const { return m_menus[static_cast<size_t>(level)].Get(); }
    CPopupMenuGump* Deepest() const { return m_menus.back().Get(); }
    // The deepest menu under screen point (x, y), -1 for none.
    int LevelAt(int x, int y) const
    {
        for (int i = Depth(); i-- > 0;)
            if (At(i)->HitTest(x - At(i)->x, y - At(i)->y))
                return i;
        return -1;
    }
    // Lights an entry of a menu: the menus opened from another entry close,
    // and an entry that opens a menu opens it (once).
    void LightAndOpen(int level, int entry)
    {
        CPopupMenuGump* m = At(level);
        m->Light(entry);
        if (level + 1 < Depth() && m_openers[static_cast<size_t>(level)] == entry)
            return;
        CloseFrom(level + 1);
        if (m->OpensMenu(entry)) {
            m_openers[static_cast<size_t>(level)] = entry;
            Push(new CPopupMenuGump(*m, entry));
        }
    }
    void CloseFrom(int level)
    {
        while (Depth() > std::max(level, 0)) {
            CPopupMenuGump* m = m_menus.back().Get();
            m_menus.pop_back();
            m_openers.pop_back();
            delete m;
        }
        if (!m_openers.empty())
            m_openers.back() = -1;
    }

private:
    void Push(CPopupMenuGump* m)
    {
        m->AddGump(nullptr);
        m_menus.push_back(m);
        m_openers.push_back(-1);
    }
    std::vector<GumpRef<CPopupMenuGump>> m_menus;
    std::vector<int> m_openers; // per menu, the entry whose menu is open beside it
};

// An entry acted on (clicked, its letter, Enter): its command, or 0 when it
// opens a menu (opened, its first entry lit when the keys opened it).
int Act(MenuStack& menus, int level, int entry, bool byKey)
{
    CPopupMenuGump* m = menus.At(level);
    if (!m->Selectable(entry))
        return 0;
    if (!m->OpensMenu(entry))
        return m->Item(entry).command;
    menus.LightAndOpen(level, entry);
    if (byKey && menus.Depth() > level + 1)
        menus.Deepest()->Light(menus.Deepest()->NextSelectable(-1, 1));
    return 0;
}

} // namespace

int RunPopupMenu(int x, int y, const std::vector<os::PopupMenuItem>& items)
{
    if (items.empty())
        return 0;
    MenuStack menus(x, y, items);
    // The pointer as the menu knows it: the arrow, where it is. The keys are
    // the menu's while it is open: they type nothing.
    MouseManager::SetCursorKind(MouseManager::kNormal);
    os::SetTextInput(false);
    int chosen = 0;
    bool open = true;
    DrawPass();
    while (open) {
        os::Message m;
        while (open && os::PeekMessage(m)) {
            if (!menus.Live()) {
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
                if (const int level = menus.LevelAt(mx, my); level >= 0) {
                    const int entry = menus.At(level)->EntryAt(mx, my);
                    if (entry >= 0)
                        menus.LightAndOpen(level, entry);
                    else
                        menus.At(level)->Light(-1);
                }
                break;
            case os::msg::LButtonDown:
            case os::msg::RButtonDown:
            case os::msg::MButtonDown:
                // A press outside every menu closes them all; the press is the menu's.
                if (menus.LevelAt(mx, my) < 0)
                    open = false;
                break;
            case os::msg::LButtonUp:
            case os::msg::RButtonUp:
            case os::msg::MButtonUp:
                // A release ends the window's pointer capture as it does
                // outside the menu (the press that opened the menu took it).
                os::SetMouseCapture(false);
                if (m.id == os::msg::LButtonUp) {
                    if (const int level = menus.LevelAt(mx, my); level >= 0)
                        if ((chosen = Act(menus, level, menus.At(level)->EntryAt(mx, my), false)) != 0)
                            open = false;
                }
                break;
            case os::msg::KeyUp:
            case os::msg::SysKeyUp:
            case os::msg::Char: break;
            case os::msg::KeyDown:
            case os::msg::SysKeyDown: {
                CPopupMenuGump* deepest = menus.Deepest();
                const uint32_t key = static_cast<uint32_t>(m.wParam);
                if (key == os::vk::Escape) {
                    // Esc closes the menu opened last; the first one closes it all.
                    if (menus.Depth() > 1)
                        menus.CloseFrom(menus.Depth() - 1);
                    else
                        open = false;
                } else if (key == os::vk::Up || key == os::vk::Down) {
                    deepest->Light(deepest->NextSelectable(deepest->lit, key == os::vk::Down ? 1 : -1));
                } else if (key == os::vk::Right) {
                    if (deepest->OpensMenu(deepest->lit))
                        Act(menus, menus.Depth() - 1, deepest->lit, true);
                } else if (key == os::vk::Left) {
                    if (menus.Depth() > 1)
                        menus.CloseFrom(menus.Depth() - 1);
                } else if (key == os::vk::Return) {
                    if ((chosen = Act(menus, menus.Depth() - 1, deepest->lit, true)) != 0)
                        open = false;
                } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
                    // The entry whose '&' letter it is acts; with several the
                    // next of them is lit.
                    const std::vector<int> entries = deepest->EntriesFor(static_cast<char>(key));
                    if (entries.size() == 1) {
                        if ((chosen = Act(menus, menus.Depth() - 1, entries[0], true)) != 0)
                            open = false;
                    } else if (!entries.empty()) {
                        int next = entries[0];
                        for (int e : entries)
                            if (e > deepest->lit) {
                                next = e;
                                break;
                            }
                        deepest->Light(next);
                    }
                }
                break;
            }
            default:
                os::TranslateMessage(m);
                os::DispatchMessage(m);
                break;
            }
        }
        if (!open || !menus.Live())
            break;
        DrawPass();
        os::WaitForMessage(kPassMs);
    }
    menus.CloseFrom(0);
    os::SetTextInput(true);
    DrawPass();
    return chosen;
}
