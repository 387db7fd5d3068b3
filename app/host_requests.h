// The host's news as the stream provider's thread hands it over: recorded
// in a ring of fixed size, without the heap or a lock, and taken in order
// by the window's thread, which applies it. Several threads may record;
// one takes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Quorvane {

// One notification: note code, position, tempo, bend and modulation as
// the provider gives them (Transport::OnHostNotify), and the engine's
// frame count when it came (-1 when unknown): its place in the host's
// timeline.
struct HostRequest {
    unsigned long code = 0;
    long position = 0;
    float tempo = -1.0f;
    long bend = 0;
    long mod = 0;
    int64_t frame = -1;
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

    // The taking thread only; false when nothing is recorded.
    bool Take(HostRequest &request)
    {
        Cell &cell = cells_[head_ % kRoom];
        if (cell.sequence.load(std::memory_order_acquire) != head_ + 1)
            return false;
        request = cell.request;
        cell.sequence.store(head_ + kRoom, std::memory_order_release);
        ++head_;
        return true;
    }
    // The taking thread only: how many requests it took.
    size_t Taken() const { return head_; }

private:
    struct Cell {
        std::atomic<size_t> sequence;
        HostRequest request;
    };
    Cell cells_[kRoom];
    std::atomic<size_t> tail_{0};
    size_t head_ = 0;
};

} // namespace Quorvane
