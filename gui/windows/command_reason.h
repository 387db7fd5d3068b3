// Why a window's command did nothing, for its host to tell. The windows
// show no message themselves (dialogs are the host's), so a command that
// answers 0 leaves what was not done and why as the thread's error reason
// (base/error_reason.h), which the host takes after the call.
#pragma once

#include <string>

namespace Quorvane {

// The command was refused for the window's own reason: "what\nwhy".
// Returns 0, the command's answer.
int RefuseCommand(const std::string &what, const std::string &why);

// A call into the song or the sound engine failed: what, then the reason
// that call told (cleared by the caller before it), else the fallback.
// Returns 0.
int CommandFailed(const std::string &what, const std::string &fallback);

} // namespace Quorvane
