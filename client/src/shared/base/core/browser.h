#pragma once
// Opening a web address in the user's browser. The browser is started as
// "xdg-open" with the address as its one argument (an argument vector, never
// a shell); only http and https addresses are handed over.
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// The message box shown when no browser starts; the program wires it to the
// gump manager's message gump.
struct BrowserLinks {
    void (*showMessage)(const char* text) = nullptr;
};
BrowserLinks& browserLinks();

// 1 when the opener was started, 0 otherwise ("Web browser not found!" in a
// message box, unless the working directory was at fault or the address was
// dropped). An opener that then finds no program says so in the frame
// (CheckBrowserOpeners).
int OpenWebBrowser(const char* address);

// -1 on any failure (a refused address, too many browser processes running,
// a start that failed), else the started "xdg-open", whose verdict comes later.
pid_t OpenUrlInBrowser(int unused, const char* address, const char* workingDir);

// The verdict of each opener that ended: one that ended with a failure
// status (no program takes the address) shows "Web browser not found!". One
// still running two seconds after its start is taken for a browser that
// started, and reaped when it ends. Never waits; run by the frame.
void CheckBrowserOpeners();

// The openers started and not yet given their verdict.
size_t BrowserOpenersWaiting();
// The processes started and not yet ended (openers, and the browsers they
// became); while core/bounds.h's number of them run, addresses are dropped.
int BrowserProcessesRunning();

// Starts argv[0], looked up on PATH, with the arguments; the working
// directory only when the text is not empty. -1 on failure; the process is
// reaped when it ends.
pid_t StartBrowserProcess(int unused, const std::vector<std::string>& argv, const char* workingDir);

// Whether the address is one the browser may be given: "http://" or
// "https://" (either case) with a host, and no control characters or spaces.
bool IsBrowsableUrl(const char* address);

// Set by the last failed start when the working directory was invalid.
bool BrowserDirectoryFailed();
