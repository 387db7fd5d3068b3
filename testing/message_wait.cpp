#include "testing/message_wait.h"

namespace testing_support {

void runQueuedMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool pumpUntil(const std::function<bool()> &done, DWORD boundMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        runQueuedMessages();
        if (done())
            return true;
        if (GetTickCount() - start >= boundMs)
            return false;
        // Back as soon as anything arrives; a condition set by another
        // thread is looked at again within a few milliseconds.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

} // namespace testing_support
