/*
 * Keeps handlers in a vector and runs them from the back, taking each one off before its call so
 * it cannot run twice.
 */
#include "os/exit_list.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace os {
namespace {

struct ExitList {
    // Recursive because a handler may call AtExit while runList holds the lock; the handler it
    // adds runs next.
    std::recursive_mutex lock;
    std::vector<ExitHandler> handlers;
    bool running = false;
};

ExitList& L()
{
    static ExitList l;
    return l;
}

void runList()
{
    ExitList& l = L();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    l.running = true;
    while (!l.handlers.empty()) {
        ExitHandler h = l.handlers.back();
        l.handlers.pop_back();
        h();
    }
    l.running = false;
}

} // namespace

void AtExit(ExitHandler handler)
{
    std::lock_guard<std::recursive_mutex> g(L().lock);
    L().handlers.push_back(handler);
}

bool ExitListRunning() { return L().running; }

void Exit(int code)
{
    if (L().running)
        ExitNow(code);
    runList();
    std::exit(code);
}

void ExitNow(int code)
{
    // _Exit does not flush the C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    std::_Exit(code);
}

void RunExitListForTesting() { runList(); }

} // namespace os
