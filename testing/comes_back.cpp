/*
 * Runs a function on a Win32 thread that owns a heap copy of it, so a caller can wait with a bound
 * and walk away from a call that never returns. comesBack is the one-shot form.
 */
#include "testing/comes_back.h"

namespace testing_support {

CallAway::CallAway(std::function<void()> call)
{
    // Owned by the thread: a call left running keeps its function.
    auto *owned = new std::function<void()>(std::move(call));
    const auto run = [](void *function) -> DWORD {
        auto *f = static_cast<std::function<void()> *>(function);
        (*f)();
        delete f;
        return 0;
    };
    thread_ = CreateThread(nullptr, 0, run, owned, 0, nullptr);
    // With no thread started, nothing else would free the copy.
    if (!thread_)
        delete owned;
}

CallAway::~CallAway()
{
    // Closing the handle does not end the thread, so a running call goes on and frees its own
    // function.
    if (thread_)
        CloseHandle(thread_);
}

bool CallAway::cameBack(DWORD timeoutMs) const
{
    return thread_ && WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0;
}

bool comesBack(std::function<void()> call, DWORD timeoutMs)
{
    return CallAway(std::move(call)).cameBack(timeoutMs);
}

} // namespace testing_support
