// A notice for the user from a module that finds a problem while its caller
// holds locks (the engine calls modules under its tract's lock): the box is
// shown on the calling thread once that thread takes its messages again,
// through the project's message box, so nothing waits for the user under
// the caller's locks. A module that told something stays loaded from then
// on, as the window that shows it is its own.
#pragma once

#include <string>

namespace Quorvane {

// False when the notice could not be queued (no window can be made there).
bool TellUserLater(const std::string &caption, const std::string &text);

// Why the call fails, for the caller to take as the thread's error reason
// (base/error_reason.h) and tell in its own message; a reason no one took
// or replaced by the time the thread takes its messages again is told to
// the user as TellUserLater does. So a failure is told once, by the caller
// that asks or else by the module, and of failures that follow each other
// before the thread takes its messages only the last is told.
bool TellCallerOrUserLater(const std::string &caption, const std::string &text);

} // namespace Quorvane
