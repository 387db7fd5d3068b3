#include "testing/comes_back.h"

namespace testing_support {

bool comesBack(std::function<void()> call, DWORD timeoutMs)
{
    // Owned by the thread: a call left running keeps its function.
    auto *owned = new std::function<void()>(std::move(call));
    const auto run = [](void *function) -> DWORD {
        auto *f = static_cast<std::function<void()> *>(function);
        (*f)();
        delete f;
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 0, run, owned, 0, nullptr);
    if (!thread) {
        delete owned;
        return false;
    }
    const bool back = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return back;
}

} // namespace testing_support
