#include "os/messages.h"

#include "os/keys.h"
#include "os/window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>

namespace os {
namespace {

std::mutex g_queueLock;
std::deque<Message> g_queue;
std::atomic<WindowProc> g_proc{nullptr};
std::atomic<uint32_t> g_currentMods{0};
// Set by the signal handler, read by the main thread and by a box's watch
// (os/message_box.cpp): a lock-free atomic, safe in a handler.
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnQuitSignal(int) { g_quitSignal = 1; }

// Takes the wake-ups of posts whose messages are taken; under g_queueLock.
void DrainWake()
{
    uint64_t count = 0;
    if (MessageWakeFd() >= 0)
        (void)!::read(MessageWakeFd(), &count, sizeof count);
}

} // namespace

int MessageWakeFd()
{
    static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void PostMessage(const Message& m)
{
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> g(g_queueLock);
        wasEmpty = g_queue.empty();
        g_queue.push_back(m);
    }
    // The first message of an empty queue ends a wait (of another thread).
    if (wasEmpty && MessageWakeFd() >= 0) {
        const uint64_t one = 1;
        (void)!::write(MessageWakeFd(), &one, sizeof one);
    }
}

void PostMessage(uint32_t id, uint32_t wParam, uint32_t lParam)
{
    Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.mods = CurrentNativeKeyMods();
    PostMessage(m);
}

void PostQuitMessage(int exitCode) { PostMessage(msg::Quit, static_cast<uint32_t>(exitCode)); }

bool PeekMessage(Message& out)
{
    if (g_quitSignal.exchange(0)) {
        // As closing the window: its destroy path saves and quits.
        if (MainWindowExists())
            PostMessage(msg::Close);
        else
            PostQuitMessage(0);
    }
    PumpNativeEvents();
    std::lock_guard<std::mutex> g(g_queueLock);
    if (g_queue.empty()) {
        DrainWake();
        return false;
    }
    out = g_queue.front();
    g_queue.pop_front();
    g_currentMods.store(out.mods);
    return true;
}

void WaitForMessage(uint32_t timeoutMs, const WaitSocket* sockets, size_t count)
{
    if (timeoutMs == 0 || g_quitSignal)
        return;
    {
        std::lock_guard<std::mutex> g(g_queueLock);
        if (!g_queue.empty())
            return;
    }
    WaitNativeEvent(timeoutMs, sockets, count);
}

uint32_t CurrentKeyMods() { return g_currentMods.load(); }

intptr_t DispatchMessage(Message& m)
{
    WindowProc proc = g_proc.load();
    return proc ? proc(m) : 0;
}

intptr_t SendMessage(uint32_t id, uint32_t wParam, uint32_t lParam)
{
    Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.mods = g_currentMods.load();
    return DispatchMessage(m);
}

void TranslateMessage(const Message& m)
{
    if (m.id != msg::KeyDown)
        return;
    uint32_t ch = 0;
    switch (m.wParam) {
    case vk::Return:
        ch = 13;
        break;
    case vk::Escape:
        ch = 27;
        break;
    case vk::Tab:
        ch = 9;
        break;
    case vk::Back:
        ch = 8;
        break;
    default:
        if ((m.mods & kModCtrl) && !(m.mods & kModAlt) && m.wParam >= 'A' && m.wParam <= 'Z')
            ch = m.wParam - 'A' + 1;
        break;
    }
    if (ch == 0)
        return;
    Message c;
    c.id = msg::Char;
    c.wParam = ch;
    c.lParam = m.lParam;
    c.mods = m.mods;
    // The character comes next, ahead of text and keys read after its key,
    // so that a Backspace typed between two letters edits in typing order.
    std::lock_guard<std::mutex> g(g_queueLock);
    g_queue.push_front(c);
}

intptr_t DefWindowProc(Message& m)
{
    switch (m.id) {
    case msg::Close:
        DestroyMainWindow();
        return 0;
    case msg::SysKeyDown:
        if (m.wParam == vk::F4 && (m.mods & kModAlt))
            PostMessage(msg::Close);
        return 0;
    default:
        return 0;
    }
}

void SetWindowProc(WindowProc proc) { g_proc.store(proc); }
WindowProc GetWindowProc() { return g_proc.load(); }

void InstallQuitSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr); // the terminal it was started from closed
}

bool QuitSignalPending() { return g_quitSignal.load() != 0; }

void ResetMessagesForTesting()
{
    std::lock_guard<std::mutex> g(g_queueLock);
    g_queue.clear();
    DrainWake();
    g_proc.store(nullptr);
    g_currentMods.store(0);
    g_quitSignal = 0;
}

} // namespace os
