// The host's news on its way from the stream provider's thread to the
// window's thread, which applies it. The provider's thread records the
// news and wakes the window's thread. For news that stops, starts, switches
// or moves what plays (a note, a start, a relocate, a stop) it then holds
// the host, bounded and with no lock held, until the window's thread has
// applied it: the request that carries the news reaches the engine only
// after the stop, switch and start, so they land on the news' own place in
// the host's timeline. Past the bound the host goes on; the news carries
// the engine's frame count from its arrival, and the start stands for that
// frame (the song catches up with the frames rendered since). A host that
// renders off line has no deadline: there the hold lasts until the news is
// applied, a few seconds at most, so that a program that hangs still lets
// the host go. A tempo, bend or modulation alone is recorded and the host
// goes on at once: it changes nothing the request plays, and is applied in
// order with the rest.
#pragma once

#include "app/host_requests.h"

#include <windows.h>

#include <atomic>

namespace Quorvane {

class HostNewsHandOver {
public:
    // Twice over (news being applied has a second hold) still inside the
    // host's own wait for the program (50 ms and more): the engine still
    // has the time to render the block.
    static constexpr DWORD kHoldMs = 20;
    // The hold of a host that renders off line: well inside its wait for
    // the program (kOfflineWaitMs of the bridge's channels, 5 s).
    static constexpr DWORD kOfflineHoldMs = 2000;
    // How long the provider's thread holds a host that renders at its
    // pace from now on (tests lengthen it); gives the bound it replaces.
    static DWORD SetHoldBound(DWORD milliseconds);

    // Wakes the window's thread; false when it could not be woken.
    using Wake = bool (*)(void *context);

    HostNewsHandOver(Wake wake, void *context);
    ~HostNewsHandOver();
    HostNewsHandOver(const HostNewsHandOver &) = delete;
    HostNewsHandOver &operator=(const HostNewsHandOver &) = delete;

    // The provider's thread (one thread at a time): records the news, wakes
    // the window's thread (once until it takes the news) and, for news that
    // moves what plays, waits until the window's thread has applied it, the
    // hold bound at most; not at all while news whose hold ran out still
    // waits for the window's thread, unless the host renders off line. News
    // the window's thread took within the hold is waited for a second hold
    // while it applies it: the engine renders nothing between the stop and
    // the start a note makes. A tempo, bend or modulation after one not yet
    // taken joins it; with the ring full, the news joins the last one
    // recorded (see Join), so what comes later is never applied before it.
    // False only when it could not be recorded (nothing is waited for
    // then).
    bool Hand(const HostRequest &request);

    // The provider's notification as the news to hand over, at the
    // engine's frame: the off-line mark of its note code taken off.
    static HostRequest News(long noteCode, long position, float tempo, long bend, long mod, int64_t frame);
    // Whether the news stops, starts, switches or moves what plays.
    static bool MovesThePlaying(const HostRequest &request);
    // A later news joined to one not yet applied, as one news to apply in
    // its place, which leaves the program as the two in turn would: the
    // later tempo, bend and modulation over the earlier (applied with the
    // later move; a start gives its part the values anew); the later move
    // after the earlier one (kept as the request's first move). A third move
    // leaves two that do what the three do: the part of the last note,
    // the place of the last start or relocate, stopped after the last
    // stop.
    static void Join(HostRequest &earlier, const HostRequest &later);

    // The window's thread: each news recorded, in order, to apply; then
    // the provider's thread waiting for them goes on.
    template <typename Apply> void Take(Apply &&apply)
    {
        woken_ = false;
        HostRequest request;
        while (ring_.Take(request)) {
            taken_.store(ring_.Taken(), std::memory_order_release);
            apply(request);
        }
        applied_.store(ring_.Taken(), std::memory_order_release);
        if (appliedEvent_)
            SetEvent(appliedEvent_);
    }

private:
    HostRequestRing ring_;
    Wake wake_;
    void *context_;
    std::atomic<bool> woken_{false};
    // The provider's thread's own: the number of the last news it recorded
    // and whether that one moves the playing; the number of the last news
    // whose hold ran out.
    size_t last_ = 0;
    bool lastMoves_ = false;
    size_t overdue_ = 0;
    // How many news the window's thread has taken to apply and has
    // applied, and its word that it applied some (auto-reset).
    std::atomic<size_t> taken_{0};
    std::atomic<size_t> applied_{0};
    HANDLE appliedEvent_;
};

} // namespace Quorvane
