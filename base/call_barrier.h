// The edge of a module. Every call into a module from outside it (a module
// entry, a method of an interface another library calls, a window, dialog
// or thread procedure the system calls) runs its body through here: each
// module carries its own C++ runtime, so an exception that left it would
// cross into code that cannot catch it and end the process. A body that
// throws (running out of memory above all) answers the entry's error value
// instead; nothing else is done, so the entry's own failure path (a null
// object, a false, an error code) is what the caller sees.
#pragma once

#include <utility>

namespace Quorvane {

template <typename Result, typename Body> Result Guarded(Result error, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return error;
    }
}

// For an entry that answers nothing.
template <typename Body> void Guarded(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

} // namespace Quorvane
