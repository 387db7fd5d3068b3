// Deciding that a tooltip stays hidden by an event rather than by a while
// watched: a timer of the test's own that falls due after the tooltip's
// show timer.
#pragma once

#include <windows.h>

namespace testing_support {

enum class ToolTipWatch { Shown, DelayPassed, BoundPassed };

// Watches a tooltip whose delay began before the call until it shows or
// that delay has surely passed: a timer on the tooltip's window, set now for
// two of its delays, falls due after the tooltip's show timer and comes
// after it (a thread gets its timers in the order they fall due). Runs only
// the tooltip's messages when onlyItsMessages (as a popup menu's loop does),
// all of the thread's otherwise. The bound only keeps a timer that never
// comes from hanging the test.
ToolTipWatch watchToolTipDelay(HWND tip, bool onlyItsMessages, DWORD boundMs = 10000);

} // namespace testing_support
