// What the render benchmark measures of a scenario and the lines it prints
// for it: the real-time factors, the time per buffer against the buffer's
// period and against the machine's floor, the render thread's own CPU time
// per buffer, and what the render thread did per buffer (kernel waits, heap
// allocations, file accesses, events set and messages posted), counted by
// the real-time counters, and what the stream provider's thread did; the
// message pool's slabs and the messages that found it empty; and where the
// render thread's time per buffer goes.
#pragma once

#include "testing/realtime_counters.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Quorvane {
class CSong;
class CSoundMngr;
} // namespace Quorvane

namespace render_benchmark {

// Watches the render thread through the tract's monitor callback, which
// it calls once per mixed buffer: stamps each buffer (as many as reserved)
// and counts on the thread from the first buffer to the last. With a
// manager, only buffers mixed while it plays a song count. An engine
// restarted meanwhile renders on a new thread: the counts go on there, and
// the gap of the restart is no buffer's time. Each buffer keeps the
// thread's longest lock wait inside it and what the window thread said it
// was doing then, so that the slow ones can be told apart.
// What one thread did, counted on it turn after turn: a thread that plays
// a part in the scenario (the stream provider's, a host's) calls take at
// every turn. A new thread (the engine restarted) is counted from its
// first turn on.
class ThreadTally {
public:
    ThreadTally() = default;
    ~ThreadTally();
    ThreadTally(const ThreadTally &) = delete;
    ThreadTally &operator=(const ThreadTally &) = delete;

    // On the counted thread: what it did since its turn before.
    void take();
    // On the counted thread: what it did since its turn before is not a
    // turn's (the thread's own waits between turns).
    void skip();

    long turns = 0;
    long allocations = 0, kernelWaits = 0, fileAccesses = 0, eventsSet = 0, messagesPosted = 0;
    double longestLockWait = 0; // seconds
    long slowLockWaits = 0;     // over 0.5 ms

private:
    testing_support::RealTimeCounter *counter_ = nullptr;
    DWORD thread_ = 0;
};

class RenderWatch {
public:
    RenderWatch(size_t buffers, Quorvane::CSoundMngr *playing);
    ~RenderWatch();
    RenderWatch(const RenderWatch &) = delete;
    RenderWatch &operator=(const RenderWatch &) = delete;

    static void onMixed(ULONG_PTR watch);
    // The stream provider's thread at each buffer it takes back: counted
    // apart.
    void onProvided() { provider_.take(); }
    const ThreadTally &provider() const { return provider_; }
    // What the window thread does from now on (a string that outlives the
    // watch).
    void setPhase(const char *phase) { phase_.store(phase, std::memory_order_release); }

    // The time between one counted buffer and the next, in seconds.
    std::vector<double> intervals() const;
    // The same less what the render thread spent in the kernel's waits and
    // sleeps meanwhile (for the stream provider's next buffer, above all):
    // the time of the engine's own code, lock waits included.
    std::vector<double> ownTimes() const;
    // The render thread's own CPU time is read between buffers, at most
    // every kClockReadSeconds: a read is a round trip to Wine's server (tens
    // of microseconds, longer while the server is busy), so it is made
    // seldom and its time is no buffer's. A run's first buffer is read too.
    static constexpr double kClockReadSeconds = 0.1;
    // The CPU time between one read and the next of the same engine run,
    // and the buffers stamped meanwhile.
    struct CpuSpan {
        long buffers;
        double seconds;
    };
    std::vector<CpuSpan> cpuSpans() const;
    // The smallest step of the thread's clock seen (0 when it never moved).
    double cpuClockStep() const { return cpuClockStep_; }
    // How long each read of the thread's clock took, in seconds.
    std::vector<double> clockReadTimes() const;
    // The time all counted buffers spent waiting in the kernel, and waking
    // other threads (events set, messages posted), in seconds.
    double kernelWaitTime() const { return countedSum(kernelWaitTimes_); }
    double signalTime() const { return countedSum(signalTimes_); }
    // Buffers counted after the first of each engine run (the counts start
    // inside it).
    long countedBuffers() const { return static_cast<long>(count_ - runs_); }
    // What the render threads did from the first buffer to the last.
    long kernelWaits() const { return totals_.kernelWaits; }
    long allocations() const { return totals_.allocations; }
    long fileAccesses() const { return totals_.fileAccesses; }
    long eventsSet() const { return totals_.eventsSet; }
    long messagesPosted() const { return totals_.messagesPosted; }
    // The render thread's longest wait in a wait function, in seconds, and
    // the handle it waited for (null for a sleep).
    double longestKernelWait() const { return totals_.longestKernelWait; }
    const void *longestKernelWaitObject() const { return totals_.longestKernelWaitObject; }
    // The lock of the longest lock wait (its address).
    const void *longestLockWaitObject() const { return totals_.longestLockWaitObject; }
    // The longest wait for a lock another thread held, in seconds, and the
    // waits longer than 0.5 ms.
    double longestLockWait() const { return totals_.longestLockWait; }
    long slowLockWaits() const { return totals_.slowLockWaits; }
    // The buffers stamped while the window thread was in the phase (the
    // same string as set).
    long buffersIn(const char *phase) const;
    // Engine runs the buffers came from.
    long engineRuns() const { return static_cast<long>(runs_); }
    // Messages that found the message pool empty from the first buffer to
    // the last (on any thread).
    long poolHeapFallbacks() const { return poolHeapFallbacks_; }

    // A buffer that took long: its place, what delayed it.
    struct SlowBuffer {
        long index;         // among all buffers stamped
        long ofRun;         // among its engine run's buffers, from 0
        double sinceStart;  // seconds from the first buffer stamped
        double time;        // seconds since the buffer before
        double longestWait; // the render thread's longest lock wait in it
        double kernelWait;  // its longest wait in the kernel (for the provider's buffer)
        double own;         // time less all its waits in the kernel
        double signal;      // of its own time, the time waking other threads
        long allocations;   // made by the render thread in it
        const char *phase;  // what the window thread was doing
        double spanCpu;     // the thread's CPU time in the clock reads' span around it (-1: none)
    };
    // The buffers that took longer than seconds or waited longer than wait
    // for a lock, in order.
    std::vector<SlowBuffer> slowBuffers(double seconds, double wait) const;

private:
    struct Counts {
        long kernelWaits = 0, allocations = 0, fileAccesses = 0, eventsSet = 0, messagesPosted = 0;
        double longestLockWait = 0.0;
        long slowLockWaits = 0;
        double longestKernelWait = 0.0;
        const void *longestKernelWaitObject = nullptr;
        const void *longestLockWaitObject = nullptr;
    };
    // A counter on the calling thread, replacing the one of an earlier run.
    void countOnThisThread();
    // The thread's CPU time now, after the buffer at.
    void readClock(size_t at);
    // The time from the buffer before to this one, less the read of the
    // thread's clock between them.
    double interval(size_t at) const;
    // The span of clock reads that holds the buffer; -1 for none.
    double spanCpuAround(size_t at) const;
    // The sum of a figure kept per stamp over the counted buffers.
    double countedSum(const std::vector<float> &perBuffer) const;

    Quorvane::CSoundMngr *playing_;
    std::vector<int64_t> stamps_;
    // Per stamp: whether it is the first buffer of an engine run, the
    // longest lock wait, the longest kernel wait, all kernel waits, the
    // wake-ups' time and the allocations since the stamp before, and the
    // window thread's phase.
    std::vector<uint8_t> runStarts_;
    std::vector<float> waits_;
    std::vector<float> kernelWaits_;
    std::vector<float> kernelWaitTimes_;
    std::vector<float> signalTimes_;
    std::vector<int32_t> allocationsIn_;
    // Per stamp: how long the read of the thread's clock after it took, in
    // seconds (0 for none).
    std::vector<float> clockReadTimes_;
    // The reads: the stamp each followed, and the thread's CPU time then,
    // in 100 ns.
    struct ClockRead {
        size_t at;
        int64_t cpu;
    };
    std::vector<ClockRead> clockReads_;
    size_t clockReadCount_ = 0;
    int64_t lastClockRead_ = 0;  // counter ticks
    int64_t clockReadEvery_ = 0; // counter ticks
    double cpuClockStep_ = 0;
    ThreadTally provider_;
    std::vector<const char *> phases_;
    std::atomic<const char *> phase_{"starting"};
    size_t count_ = 0;
    size_t runs_ = 0;
    DWORD thread_ = 0;
    testing_support::RealTimeCounter *counter_ = nullptr;
    Counts totals_;
    bool poolCounted_ = false;
    long poolFallbacksBefore_ = 0, poolHeapFallbacks_ = 0;
};

struct Figures {
    std::string name;
    double frames = 0;     // audio frames rendered in all
    double cpu = 0;        // process CPU seconds for all frames
    double wallFrames = 0; // audio frames of the wall time measured
    double wall = 0;       // wall seconds (the counted buffers' by default)
    long frameRate = 0;
    long bufferFrames = 0;
    std::vector<double> perBuffer;    // seconds
    std::vector<double> ownPerBuffer; // seconds, less the kernel's waits
    long buffers = 0;                 // counted buffers
    long kernelWaits = 0, allocations = 0, fileAccesses = 0;
    int poolSlabs = 0;
    long poolHeapFallbacks = 0;
    // The render thread's own CPU time a buffer: mean, the highest of a
    // span between two reads of its clock, and that clock's step; seconds.
    double cpuMean = 0, cpuSpanMaximum = 0, cpuClockStep = 0;
    long cpuSpans = 0;
    // The reads of the thread's clock, between buffers: how many, and their
    // time (seconds).
    long clockReads = 0;
    double clockReadMean = 0, clockReadMaximum = 0;
    // The counted buffers' time waiting in the kernel, and waking other
    // threads, in seconds.
    double kernelWaitTime = 0, signalTime = 0;
    // The module calls the render thread makes a buffer (each marked, each
    // output or effect looked at for a walk's hold), and the time a mark
    // and a look take, measured apart (seconds); none when moduleCalls is 0.
    long moduleCalls = 0;
    double markAndHold = 0;
    long eventsSet = 0, messagesPosted = 0;
    double longestKernelWait = 0; // seconds
    const void *longestKernelWaitObject = nullptr;
    const void *longestLockWaitObject = nullptr;
    // The stream provider's thread: its turns, and what it did.
    long providerTurns = 0, providerAllocations = 0, providerSlowLockWaits = 0;
    long providerEventsSet = 0, providerMessagesPosted = 0;
    double providerLongestLockWait = 0;
    // The machine's floor (see hand_off_floor.h) beside the buffers, in
    // seconds; none when floorTurns is 0.
    long floorTurns = 0;
    double floorP99 = 0, floorMaximum = 0;
    double longestLockWait = 0; // seconds
    long slowLockWaits = 0;
};

// The figures of a watched run of the song; cpu is the process's CPU
// seconds spent on frames frames. The machine's floor is measured
// meanwhile.
Figures figuresOf(const std::string &name, const RenderWatch &watch, Quorvane::CSong &song, double frames,
                  double cpu, long rate, long bufferFrames);

// The module calls the render thread makes a buffer for the tract as it is
// now: one for each output connected to a bus and for each effect.
long moduleCallsPerBuffer(Quorvane::CSong &song);

// What a module call's mark and the look at its walk hold cost, in seconds,
// measured on the calling thread (the least of a few rounds).
double markAndHoldSeconds();

// NAME: X audio s per wall s, Y audio s per CPU s; per buffer median A ms
// (a %), 99th percentile B ms (b %), maximum C ms (c %); floor 99th
// percentile B' ms, maximum C' ms (T turns); less the render thread's waits
// in the kernel 99th percentile D ms (d %), maximum E ms (e %); CPU time a
// buffer mean M ms, highest over a span H ms (S spans of 0.1 s or more; its
// clock's step Q ms); K kernel waits, N allocations, F file accesses, V
// events set, G messages posted per buffer on the render thread, its
// longest wait W ms for handle 0xH; the provider's thread R turns, N'
// allocations, V' events set, G' messages posted, S' lock waits over 0.5 ms
// (longest L' ms); message pool P slabs, H heap fallbacks; longest lock
// wait L ms at 0xA, S lock waits over 0.5 ms
// and a second line:
// NAME time per buffer: mean A ms between buffers, W ms of it waiting in
// the kernel, O ms the render thread's own: S ms waking other threads
// (round trips to Wine's server), X ms the mix (with M ms of module marks
// and walk holds: K module calls at N ns); its clock read R times between
// buffers, mean T ms, longest U ms, in no buffer's time
void printFigures(const Figures &figures);

// NAME: buffer I (the Jth of its engine run) at T s took A ms (a %), O ms
// of it less the kernel's waits; the render thread's longest lock wait in
// it W ms, its longest kernel wait K ms, N allocations; the window thread
// was PHASE; start-up or in play; cause: CAUSE. One line for each buffer
// of the watched run over half the period or with a lock wait over 0.5 ms
// (at most 24: those that waited, then the slowest), after a line that
// counts them.
void printSlowBuffers(const Figures &figures, const RenderWatch &watch);

// Why a slow buffer took its time, from what was measured in it: a lock
// another thread held, a wait in the kernel, the heap, waking another
// thread (most of its own time), the thread not running (its own time
// beyond all the CPU time of its span), its own time within the machine's
// floor, or its own work (where the clock's step may hide time not
// running). Seconds.
const char *slowBufferCause(const RenderWatch::SlowBuffer &buffer, double clockStep, double floorMaximum);

// Times a plain render (as Export Audio's): the tract's monitor callback
// only stamps each buffer, with no counter and no read of the thread's
// clock, so that its figures are what a user's export costs.
class BufferStamps {
public:
    explicit BufferStamps(size_t buffers) : stamps_(buffers, 0) {}
    static void onMixed(ULONG_PTR stamps);
    // The time between one buffer and the next, in seconds.
    std::vector<double> intervals() const;
    size_t count() const { return count_; }

private:
    std::vector<int64_t> stamps_;
    size_t count_ = 0;
};

// NAME plain: X audio s per wall s, Y audio s per CPU s; per buffer median
// A ms (a %), 99th percentile B ms (b %), maximum C ms (c %); no counters,
// no reads of the thread's clock. frames audio frames took wall and cpu
// seconds.
void printPlainFigures(const std::string &name, const BufferStamps &stamps, double frames, double wall,
                       double cpu, long rate, long bufferFrames);

// CPU seconds of the whole process so far.
double processCpuSeconds();

} // namespace render_benchmark
