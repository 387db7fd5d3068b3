#include "app/host_news_hand_over.h"

namespace Quorvane {

namespace {

std::atomic<DWORD> holdBound{HostNewsHandOver::kHoldMs};

} // namespace

DWORD HostNewsHandOver::SetHoldBound(DWORD milliseconds)
{
    return holdBound.exchange(milliseconds);
}

HostNewsHandOver::HostNewsHandOver(Wake wake, void *context)
    : wake_(wake), context_(context), appliedEvent_(CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

HostNewsHandOver::~HostNewsHandOver()
{
    if (appliedEvent_)
        CloseHandle(appliedEvent_);
}

bool HostNewsHandOver::Hand(const HostRequest &request)
{
    size_t number = 0;
    const bool recorded = ring_.Record(request, &number);
    if (!woken_.exchange(true) && !wake_(context_))
        woken_ = false;
    // Behind with earlier news, the window's thread is held up: the host
    // goes on at once, and the news' frame count keeps its place.
    if (!recorded || !appliedEvent_ || applied_.load(std::memory_order_acquire) + 1 < number)
        return recorded;
    const DWORD deadline = GetTickCount() + holdBound.load();
    while (applied_.load(std::memory_order_acquire) < number) {
        const auto left = static_cast<LONG>(deadline - GetTickCount());
        if (left <= 0 || WaitForSingleObject(appliedEvent_, static_cast<DWORD>(left)) != WAIT_OBJECT_0)
            break;
    }
    return true;
}

} // namespace Quorvane
