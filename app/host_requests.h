// The host's news as the stream provider's thread hands it over: recorded
// in a ring of fixed size, without the heap or a lock, and taken in order
// by the window's thread, which applies it. Several threads may record;
// one takes. A request not yet taken can be amended in its place (a news
// that came after it joined to it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace Quorvane {

// A news that stops, starts, switches or moves what plays: its note code,
// position and the engine's frame count when it came (-1 when unknown).
struct HostMove {
    unsigned long code = 0xFFFF; // nothing (kHostNoNote)
    long position = 0;
    int64_t frame = -1;
};

// One notification: note code, position, tempo, bend and modulation as
// the provider gives them (Transport::OnHostNotify), and the engine's
// frame count when it came (-1 when unknown): its place in the host's
// timeline. first: a move applied before this one's code, kept there when
// a later news joined an earlier one and the two could not be one (a note
// before a stop, a stop before a relocate). offline: the host renders off
// line, without a deadline.
struct HostRequest {
    unsigned long code = 0;
    long position = 0;
    float tempo = -1.0f;
    long bend = 0;
    long mod = 0;
    int64_t frame = -1;
    HostMove first;
    bool offline = false;
};

class HostRequestRing {
public:
    static constexpr size_t kRoom = 64;

    HostRequestRing()
    {
        for (size_t i = 0; i < kRoom; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    HostRequestRing(const HostRequestRing &) = delete;
    HostRequestRing &operator=(const HostRequestRing &) = delete;

    // Any thread; false when the ring is full. number, when given, gets
    // how many requests were recorded up to this one.
    bool Record(const HostRequest &request, size_t *number = nullptr)
    {
        size_t at = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell &cell = cells_[at % kRoom];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            if (sequence & kClaimed)
                return false; // the taker is a whole ring behind, taking
            const auto lead = static_cast<std::ptrdiff_t>(sequence - at);
            if (lead == 0) {
                if (tail_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                    cell.request = request;
                    cell.sequence.store(at + 1, std::memory_order_release);
                    if (number)
                        *number = at + 1;
                    return true;
                }
            } else if (lead < 0) {
                return false; // the taker is a whole ring behind
            } else {
                at = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // The request numbered number (as Record gave it) changed in its place,
    // unless the taker has begun to take it: false then. For the thread
    // that recorded it; it never waits.
    template <typename Change> bool Amend(size_t number, Change &&change)
    {
        Cell &cell = cells_[(number - 1) % kRoom];
        size_t recorded = number;
        if (number == 0 ||
            !cell.sequence.compare_exchange_strong(recorded, number | kClaimed, std::memory_order_acquire))
            return false;
        change(cell.request);
        cell.sequence.store(number, std::memory_order_release);
        return true;
    }

    // The taking thread only; false when nothing is recorded. A request
    // being amended is taken once the amendment is done (a few stores).
    bool Take(HostRequest &request)
    {
        Cell &cell = cells_[head_ % kRoom];
        for (;;) {
            size_t recorded = head_ + 1;
            if (cell.sequence.compare_exchange_strong(recorded, recorded | kClaimed,
                                                      std::memory_order_acquire))
                break;
            if (recorded != ((head_ + 1) | kClaimed))
                return false;
            std::this_thread::yield();
        }
        request = cell.request;
        cell.sequence.store(head_ + kRoom, std::memory_order_release);
        ++head_;
        return true;
    }
    // The taking thread only: how many requests it took.
    size_t Taken() const { return head_; }

private:
    // A cell's sequence while its request is amended or taken.
    static constexpr size_t kClaimed = size_t{1} << (8 * sizeof(size_t) - 1);
    struct Cell {
        std::atomic<size_t> sequence;
        HostRequest request;
    };
    Cell cells_[kRoom];
    std::atomic<size_t> tail_{0};
    size_t head_ = 0;
};

} // namespace Quorvane
