// The render benchmark's watch: what it reads of the render thread must
// not land in the buffers it times, and the cause it gives a slow buffer
// follows from what was measured in it.
#include "sound/benchmark/render_figures.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace render_benchmark;

namespace {

double secondsSince(int64_t start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start) / static_cast<double>(frequency.QuadPart);
}

int64_t counterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double sum(const std::vector<double> &times)
{
    return std::accumulate(times.begin(), times.end(), 0.0);
}

// Buffers of a little work each, over several of the watch's periods
// between reads of the thread's clock: reading it costs a round trip to
// Wine's server, more than such a buffer, and would swamp the buffers if
// made in each.
TEST(RenderWatchTest, ReadsTheThreadsClockSeldomAndInNoBuffersTime)
{
    constexpr size_t kMostBuffers = 100000;
    constexpr double kWork = 20e-6;
    RenderWatch watch(kMostBuffers, nullptr);
    // The first buffer sets the watch up on this thread, and reads the
    // clock once for the run.
    RenderWatch::onMixed(reinterpret_cast<ULONG_PTR>(&watch));
    const int64_t start = counterNow();
    size_t stamped = 1;
    // At least one buffer after the first, however the machine is loaded.
    do {
        const int64_t mixing = counterNow();
        while (secondsSince(mixing) < kWork) {
        }
        RenderWatch::onMixed(reinterpret_cast<ULONG_PTR>(&watch));
        ++stamped;
    } while (stamped < kMostBuffers && secondsSince(start) < 3.5 * RenderWatch::kClockReadSeconds);
    const double elapsed = secondsSince(start);

    const std::vector<double> reads = watch.clockReadTimes();
    ASSERT_GE(reads.size(), 1u);
    EXPECT_LE(static_cast<double>(reads.size()), elapsed / RenderWatch::kClockReadSeconds + 2)
        << "over " << stamped << " buffers in " << elapsed << " s";
    // From the second buffer on, all lies inside the elapsed time: the
    // buffers' times and the reads after them add up to no more.
    const std::vector<double> intervals = watch.intervals();
    ASSERT_EQ(intervals.size(), stamped - 1);
    const double buffersAndReads = sum(intervals) - intervals.front() + sum(reads) - reads.front();
    EXPECT_LE(buffersAndReads, elapsed + 1e-6) << reads.size() << " reads took " << sum(reads) << " s";
}

RenderWatch::SlowBuffer slowBuffer(double time, double own, double lockWait, long allocations, double spanCpu,
                                   double signal = 0.0)
{
    return {100, 100, 1.0, time, lockWait, time - own, own, signal, allocations, "playing", spanCpu};
}

struct CauseCase {
    const char *what;
    RenderWatch::SlowBuffer buffer;
    const char *cause;
};

TEST(SlowBufferCauseTest, FollowsFromWhatWasMeasured)
{
    constexpr double kStep = 0.010;
    constexpr double kFloor = 0.005;
    const char *const kOwnWork = "its own work, or the machine busier than at its floor";
    const CauseCase cases[] = {
        {"a lock wait over 0.5 ms comes first", slowBuffer(0.004, 0.004, 0.0006, 3, 0.0),
         "a lock another thread held"},
        {"a lock wait up to 0.5 ms is no cause", slowBuffer(0.008, 0.008, 0.0005, 0, 0.020), kOwnWork},
        {"more time in the kernel than its own", slowBuffer(0.004, 0.0019, 0.0, 2, 0.0),
         "a wait in the kernel"},
        {"the heap, with its own time the most", slowBuffer(0.004, 0.003, 0.0, 1, 0.0), "the heap"},
        {"own time beyond the span's CPU and a step", slowBuffer(0.030, 0.030, 0.0, 0, 0.010),
         "the render thread not running (the machine busy)"},
        {"own time within the span's CPU and a step, beyond the floor",
         slowBuffer(0.030, 0.020, 0.0, 0, 0.010), kOwnWork},
        {"no span around it", slowBuffer(0.030, 0.030, 0.0, 0, -1.0), kOwnWork},
        {"own time within the machine's floor", slowBuffer(0.005, 0.005, 0.0, 0, 0.020),
         "within the machine's floor (the bare hand-off's slowest turn)"},
        {"most of its own time waking another thread", slowBuffer(0.030, 0.030, 0.0, 0, 0.0, 0.016),
         "waking another thread (a slow round trip to Wine's server)"},
        {"the heap before the wake-ups", slowBuffer(0.030, 0.030, 0.0, 1, 0.0, 0.016), "the heap"},
        {"half its own time waking another thread", slowBuffer(0.030, 0.030, 0.0, 0, 0.0, 0.015),
         "the render thread not running (the machine busy)"},
    };
    for (const CauseCase &c : cases)
        EXPECT_STREQ(slowBufferCause(c.buffer, kStep, kFloor), c.cause) << c.what;
}

} // namespace
