#pragma once
// The system's pointer: a show count (shown while the count is 0 or more)
// and the application-starting (busy) pointer.

namespace os {

// Raises (show) or lowers the count and returns the new count.
int ShowSystemCursor(bool show);
int SystemCursorCount();

using CursorHandle = void*;
// Shows the application-starting pointer; returns the one it replaced.
CursorHandle SetAppStartingCursor();
void RestoreCursor(CursorHandle previous);

// Frees the pointers made here and sets the count back to 0 (shut-down, tests).
void ResetSystemCursor();

} // namespace os
