#include "data/walk_hold.h"

#include <algorithm>

#include <windows.h>

namespace Quorvane {

namespace {

std::atomic<unsigned long> walks{0};
// Threads waiting for an object to be let go.
std::atomic<long> waiting{0};

HANDLE letGoEvent()
{
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

} // namespace

unsigned long CWalkHold::NewWalk()
{
    return ++walks;
}

bool CWalkHold::HoldFor(unsigned long walk)
{
    if (walkMark == walk)
        return false;
    walkMark = walk;
    holds.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void CWalkHold::LetGo()
{
    // Nothing of the object is touched after the count falls.
    if (holds.fetch_sub(1, std::memory_order_acq_rel) == 1 && waiting.load() > 0)
        SetEvent(letGoEvent());
}

bool CWalkHold::WaitUntilLetGo(DWORD bound)
{
    if (!IsHeld())
        return true;
    ++waiting;
    const ULONGLONG until = bound == INFINITE ? ~0ull : GetTickCount64() + bound;
    // Reset, look, wait: a let-go between the look and the wait is not
    // missed; the 20 ms slices cover another waiter's reset.
    bool letGo = true;
    while (IsHeld()) {
        ResetEvent(letGoEvent());
        if (!IsHeld())
            break;
        const ULONGLONG now = GetTickCount64();
        if (now >= until) {
            letGo = false;
            break;
        }
        WaitForSingleObject(letGoEvent(), static_cast<DWORD>(std::min<ULONGLONG>(20, until - now)));
    }
    --waiting;
    return letGo;
}

} // namespace Quorvane
