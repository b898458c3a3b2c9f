#include "os/message_box.h"

#include "os/codepage.h"
#include "os/messages.h"
#include "os/process.h"
#include "os/window.h"
#include "report/report.h"

#include <SDL.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace os {
namespace {

std::mutex g_hookLock;
BoxHook g_hook;

BoxHook CurrentHook()
{
    std::lock_guard<std::mutex> g(g_hookLock);
    return g_hook;
}

void ToStderr(const BoxRequest& r)
{
    std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.text.c_str());
    std::fflush(stderr);
}

// While a system box is up, the calling thread waits inside SDL for the
// process that shows it (SDL starts one for each box) and takes no message.
// A quit signal meanwhile ends that process, which closes the box, so that
// the signal is honoured as at any other time. The processes started while
// the box is up are the box's: the thread that started it is held by it.
class BoxWatch {
public:
    BoxWatch() : m_before(ChildProcesses(::getpid())), m_thread([this] { Watch(); }) {}
    ~BoxWatch() { Stop(); }
    // Whether a quit signal closed the box.
    bool Stop()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_closed;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_done) {
            m_wake.wait_for(g, std::chrono::milliseconds(20));
            if (m_done || m_closed || !QuitSignalPending())
                continue;
            for (pid_t child : ChildProcesses(::getpid()))
                if (std::find(m_before.begin(), m_before.end(), child) == m_before.end()) {
                    ::kill(child, SIGKILL);
                    m_closed = true;
                }
        }
    }

    std::vector<pid_t> m_before;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_closed = false;
    std::thread m_thread;
};

// The answer of a box closed without a choice: its escape button's.
BoxAnswer EscapeAnswer(const BoxRequest& r)
{
    switch (r.buttons) {
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::Ok: break;
    }
    return BoxAnswer::Ok;
}

BoxAnswer ShowSdlBox(const BoxRequest& r)
{
    // Wrapped before the conversion: a character of the code page is a byte.
    std::string text = Cp1252ToUtf8(WrapBoxText(r.text));
    std::string caption = Cp1252ToUtf8(r.caption);
    Uint32 flags = r.icon == BoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : r.icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    auto add = [&](BoxAnswer a, const char* label) {
        Uint32 bflags = 0;
        if (a == r.defaultAnswer)
            bflags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (a == BoxAnswer::Cancel || a == BoxAnswer::No)
            bflags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[count++] = {bflags, static_cast<int>(a), label};
    };
    switch (r.buttons) {
    case BoxButtons::Ok:
        add(BoxAnswer::Ok, "OK");
        break;
    case BoxButtons::OkCancel:
        add(BoxAnswer::Ok, "OK");
        add(BoxAnswer::Cancel, "Cancel");
        break;
    case BoxButtons::YesNo:
        add(BoxAnswer::Yes, "Yes");
        add(BoxAnswer::No, "No");
        break;
    }
    SDL_MessageBoxData data{flags, MainNativeWindow(), caption.c_str(), text.c_str(), count, buttons, nullptr};
    int hit = -1;
    BoxWatch watch;
    const int shown = SDL_ShowMessageBox(&data, &hit);
    if (watch.Stop()) {
        KSReport::message("MessageBox: [%s] %s (closed by a quit signal)\n", r.caption.c_str(), r.text.c_str());
        return EscapeAnswer(r);
    }
    if (shown != 0 || hit < 0) {
        ToStderr(r);
        return r.defaultAnswer;
    }
    return static_cast<BoxAnswer>(hit);
}

void ReportBox(const char* text, const char* caption)
{
    // The text lives in the report's buffer: copy it before anything reports.
    BoxRequest r;
    r.text = text ? text : "";
    r.caption = caption ? caption : "";
    r.icon = BoxIcon::Error;
    if (BoxHook hook = CurrentHook()) {
        hook(r);
        return;
    }
    if (IsHeadless()) {
        ToStderr(r); // the report already holds the text
        return;
    }
    ShowSdlBox(r);
}

// Appends one line of text (no line break in it), wrapped at columns.
void WrapLine(std::string_view line, size_t columns, std::string& out)
{
    while (line.size() > columns) {
        size_t cut = line.rfind(' ', columns);
        size_t next = cut;
        // Spaces at the break end neither line.
        while (cut != std::string_view::npos && cut > 0 && line[cut - 1] == ' ')
            --cut;
        if (cut == std::string_view::npos || cut == 0) {
            cut = next = columns; // one word fills the line: cut it
        } else {
            while (next < line.size() && line[next] == ' ')
                ++next;
        }
        out.append(line.substr(0, cut));
        if (next >= line.size())
            return; // only spaces followed
        out += '\n';
        line.remove_prefix(next);
    }
    out.append(line);
}

} // namespace

std::string WrapBoxText(const std::string& text, size_t columns)
{
    if (columns == 0)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    std::string_view rest = text;
    for (;;) {
        const size_t end = rest.find('\n');
        WrapLine(rest.substr(0, end), columns, out);
        if (end == std::string_view::npos)
            break;
        out += '\n';
        rest.remove_prefix(end + 1);
    }
    return out;
}

bool IsHeadless()
{
    if (const char* h = std::getenv("KS_HEADLESS"); h && std::strcmp(h, "1") == 0)
        return true;
    if (const char* d = std::getenv("SDL_VIDEODRIVER"); d && std::strcmp(d, "dummy") == 0)
        return true;
    if (const char* cur = SDL_GetCurrentVideoDriver(); cur && std::strcmp(cur, "dummy") == 0)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(w && *w);
}

BoxAnswer ShowMessageBox(const BoxRequest& request)
{
    if (BoxHook hook = CurrentHook())
        return hook(request);
    if (IsHeadless()) {
        KSReport::message("MessageBox: [%s] %s\n", request.caption.c_str(), request.text.c_str());
        ToStderr(request);
        return request.defaultAnswer;
    }
    return ShowSdlBox(request);
}

BoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon)
{
    BoxRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = buttons;
    r.icon = icon;
    r.defaultAnswer = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    return ShowMessageBox(r);
}

void SetMessageBoxHook(BoxHook hook)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_hook = std::move(hook);
}

void InstallReportMessageBox() { KSReport::setMessageBoxHook(ReportBox); }

} // namespace os
