// The host's news on its way from the stream provider's thread to the
// window's thread, which applies it. The provider's thread records the
// news and wakes the window's thread, then holds the host, bounded and
// with no lock held, until the window's thread has applied it: the request
// that carries the news reaches the engine only after the stop, switch and
// start, so they land on the news' own place in the host's timeline. Past
// the bound the host goes on; the news carries the engine's frame count
// from its arrival, and the start stands for that frame (the song catches
// up with the frames rendered since).
#pragma once

#include "app/host_requests.h"

#include <windows.h>

#include <atomic>

namespace Quorvane {

class HostNewsHandOver {
public:
    // Well inside the host's own wait for the program (50 ms and more):
    // the engine still has the time to render the block.
    static constexpr DWORD kHoldMs = 20;
    // How long the provider's thread holds the host from now on (tests
    // lengthen it); gives the bound it replaces.
    static DWORD SetHoldBound(DWORD milliseconds);

    // Wakes the window's thread; false when it could not be woken.
    using Wake = bool (*)(void *context);

    HostNewsHandOver(Wake wake, void *context);
    ~HostNewsHandOver();
    HostNewsHandOver(const HostNewsHandOver &) = delete;
    HostNewsHandOver &operator=(const HostNewsHandOver &) = delete;

    // The provider's thread: records the news, wakes the window's thread
    // (once until it takes the news) and waits until the window's thread
    // has applied it, the hold bound at most; not at all while earlier news
    // still waits for the window's thread. False when the ring was full and
    // the news not recorded (nothing is waited for then).
    bool Hand(const HostRequest &request);

    // The window's thread: each news recorded, in order, to apply; then
    // the provider's thread waiting for them goes on.
    template <typename Apply> void Take(Apply &&apply)
    {
        woken_ = false;
        HostRequest request;
        while (ring_.Take(request))
            apply(request);
        applied_.store(ring_.Taken(), std::memory_order_release);
        if (appliedEvent_)
            SetEvent(appliedEvent_);
    }

private:
    HostRequestRing ring_;
    Wake wake_;
    void *context_;
    std::atomic<bool> woken_{false};
    // How many news the window's thread has applied, and its word that it
    // applied some (auto-reset).
    std::atomic<size_t> applied_{0};
    HANDLE appliedEvent_;
};

} // namespace Quorvane
