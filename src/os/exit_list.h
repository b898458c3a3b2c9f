#pragma once
// The process's exit list: handlers run in reverse order of registration when
// the program ends normally through os::Exit.

namespace os {

using ExitHandler = void (*)();

void AtExit(ExitHandler handler);

// Runs the exit list (once) and ends the process with the code. Called again
// while the list is running (a handler that reports fatally), it ends at once.
[[noreturn]] void Exit(int code);

// Ends the process at once, without the exit list.
[[noreturn]] void ExitNow(int code);

bool ExitListRunning();

// Runs and empties the list without ending the process (tests only).
void RunExitListForTesting();

} // namespace os
