/*
 * Both calls store a two-line text, the command's text first and its cause second, as the thread's
 * error reason inside Guarded, and answer 0.
 */
#include "gui/windows/command_reason.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"

namespace Quorvane {

int RefuseCommand(const std::string &what, const std::string &why)
{
    // Telling why never throws into the host.
    Guarded([&] { SetErrorReason(what + "\n" + why); });
    return 0;
}

int CommandFailed(const std::string &what, const std::string &fallback)
{
    Guarded([&] {
        const std::string told = TakeErrorReason();
        SetErrorReason(what + "\n" + (told.empty() ? fallback : told));
    });
    return 0;
}

} // namespace Quorvane
