/*
 * Collects and prints timing figures for the render thread. RenderWatch is called through onMixed
 * once for each mixed buffer. There it stamps the buffer, takes what a RealTimeCounter gathered
 * since the buffer before, and from time to time reads the thread's CPU clock. ThreadTally does
 * the same kind of counting for the provider's thread. figuresOf turns a watch into Figures,
 * measuring the bare hand-off floor beside them. printFigures and printSlowBuffers report the
 * Figures, and slowBufferCause names a likely cause for each slow buffer. BufferStamps and
 * printPlainFigures give buffer intervals with no counting at all.
 */
#include "sound/benchmark/render_figures.h"

#include "sound/benchmark/hand_off_floor.h"

#include "data/evnt_trans.h"
#include "data/song.h"
#include "data/walk_hold.h"
#include "data/module_mark.h"
#include "sound/sbus_elem.h"
#include "sound/song_tract.h"
#include "sound/sound_mngr.h"
#include "sound/tests/drummer_song.h"

#include <algorithm>
#include <cstdio>

namespace render_benchmark {

namespace {

// A wait for a lock longer than this is slow, as the counters count it.
constexpr double kSlowLockWait = 0.0005;

double fileTimeSeconds(const FILETIME &t)
{
    // FILETIME counts in 100 ns units: the two halves are joined and scaled by 1e-7 to give
    // seconds.
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
}

int64_t counterFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

double counterSeconds(int64_t ticks)
{
    // Asks for the counter frequency on each call.
    return static_cast<double>(ticks) / static_cast<double>(counterFrequency());
}

int64_t counterNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The calling thread's CPU time (kernel and user), in 100 ns.
int64_t threadCpuTime()
{
    FILETIME created, ended, kernel, user;
    // A failed read reports 0 CPU time.
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return ticks(kernel) + ticks(user);
}

} // namespace

ThreadTally::~ThreadTally()
{
    delete counter_;
}

// The first call on a thread only sets up the counter and counts no turn. Each later call on the
// same thread adds what the counter gathered since the call before, then resets it. A call from
// another thread starts over and drops whatever the old counter held.
void ThreadTally::take()
{
    // A new thread's counter is made before it counts: its own allocation
    // is not the thread's.
    if (!counter_ || thread_ != GetCurrentThreadId()) {
        delete counter_;
        counter_ = new testing_support::RealTimeCounter;
        thread_ = GetCurrentThreadId();
        return;
    }
    testing_support::RealTimeCounter &c = *counter_;
    ++turns;
    allocations += c.allocations();
    kernelWaits += c.kernelWaits();
    fileAccesses += c.fileOpens() + c.fileAccesses();
    eventsSet += c.eventsSet();
    messagesPosted += c.messagesPosted();
    // Lock waits keep only the longest one; the other counts add up.
    longestLockWait = std::max(longestLockWait, c.longestLockWait());
    slowLockWaits += c.slowLockWaits();
    c.reset();
}

void ThreadTally::skip()
{
    // Discards what the counter gathered, so the skipped stretch joins no turn; does nothing until
    // the counter exists on this thread.
    if (counter_ && thread_ == GetCurrentThreadId())
        counter_->reset();
}

// Every per-buffer array has buffers entries, which caps how many buffers are recorded.
// clockReadEvery_ is kClockReadSeconds converted to counter ticks.
RenderWatch::RenderWatch(size_t buffers, Quorvane::CSoundMngr *playing)
    : playing_(playing), stamps_(buffers, 0), runStarts_(buffers, 0), waits_(buffers, 0.0f),
      kernelWaits_(buffers, 0.0f), kernelWaitTimes_(buffers, 0.0f), signalTimes_(buffers, 0.0f),
      allocationsIn_(buffers, 0), clockReadTimes_(buffers, 0.0f), clockReads_(buffers, ClockRead{0, 0}),
      clockReadEvery_(static_cast<int64_t>(kClockReadSeconds * static_cast<double>(counterFrequency()))),
      phases_(buffers, nullptr)
{
}

RenderWatch::~RenderWatch()
{
    delete counter_;
}

void RenderWatch::onMixed(ULONG_PTR user)
{
    auto *watch = reinterpret_cast<RenderWatch *>(user);
    // When a sound manager is given and it is not playing, buffers are ignored.
    if (watch->playing_ && !watch->playing_->IsPlayed())
        return;
    // Buffers beyond those reserved are neither timed nor counted.
    const size_t at = watch->count_;
    if (at >= watch->stamps_.size())
        return;
    // A run's first buffer is stamped once the watch has set up its counter
    // on the run's thread (the modules hooked anew): that work is the
    // watch's, not the next buffer's.
    if (!watch->counter_ || watch->thread_ != GetCurrentThreadId()) {
        watch->runStarts_[at] = 1;
        ++watch->runs_;
        watch->countOnThisThread();
    }
    const int64_t now = counterNow();
    watch->stamps_[at] = now;
    // The window thread's phase as published at this buffer; buffersIn later compares it by
    // pointer.
    watch->phases_[at] = watch->phase_.load(std::memory_order_acquire);
    watch->count_ = at + 1;
    // Fallbacks are counted from the value taken when the first run started, so earlier ones are
    // excluded.
    watch->poolHeapFallbacks_ =
        Quorvane::CEvntTransElem::GetPoolHeapFallbacks() - watch->poolFallbacksBefore_;
    // What the thread did since the buffer before is this buffer's.
    testing_support::RealTimeCounter &counter = *watch->counter_;
    Counts &totals = watch->totals_;
    totals.kernelWaits += counter.kernelWaits();
    totals.allocations += counter.allocations();
    totals.fileAccesses += counter.fileOpens() + counter.fileAccesses();
    totals.eventsSet += counter.eventsSet();
    totals.messagesPosted += counter.messagesPosted();
    if (counter.longestLockWait() > totals.longestLockWait) {
        totals.longestLockWait = counter.longestLockWait();
        totals.longestLockWaitObject = counter.longestLockWaitObject();
    }
    // A run's first buffer waited for the engine to start, not for play.
    if (!watch->runStarts_[at] && counter.longestKernelWait() > totals.longestKernelWait) {
        totals.longestKernelWait = counter.longestKernelWait();
        totals.longestKernelWaitObject = counter.longestKernelWaitObject();
    }
    totals.slowLockWaits += counter.slowLockWaits();
    // The per-buffer records keep the counter's values for this buffer alone, for slowBuffers to
    // use.
    watch->waits_[at] = static_cast<float>(counter.longestLockWait());
    watch->kernelWaits_[at] = static_cast<float>(counter.longestKernelWait());
    watch->kernelWaitTimes_[at] = static_cast<float>(counter.kernelWaitTime());
    watch->signalTimes_[at] = static_cast<float>(counter.signalTime());
    watch->allocationsIn_[at] = static_cast<int32_t>(counter.allocations());
    // Reset after reading, so the next buffer counts from this point.
    counter.reset();
    // The clock is read at each run's first buffer, and afterwards whenever clockReadEvery_ ticks
    // have passed since the last read. For example, with a one-second period and 5 ms buffers,
    // about every 200th buffer is read.
    if (watch->runStarts_[at] || now - watch->lastClockRead_ >= watch->clockReadEvery_)
        watch->readClock(at);
}

void RenderWatch::readClock(size_t at)
{
    // Reads beyond the reserved slots are dropped.
    if (clockReadCount_ >= clockReads_.size())
        return;
    // The CPU read is bracketed by counter reads, so its own cost is known and can be taken out of
    // the interval that follows.
    const int64_t before = counterNow();
    const int64_t cpu = threadCpuTime();
    const int64_t after = counterNow();
    // The smallest positive CPU-time step between reads within a run estimates the clock's
    // granularity. A read at a run's start is compared to nothing, because its gap spans the
    // restart.
    if (clockReadCount_ > 0 && !runStarts_[at]) {
        const int64_t step = cpu - clockReads_[clockReadCount_ - 1].cpu;
        if (step > 0 && (cpuClockStep_ == 0 || 1e-7 * static_cast<double>(step) < cpuClockStep_))
            cpuClockStep_ = 1e-7 * static_cast<double>(step);
    }
    clockReads_[clockReadCount_++] = {at, cpu};
    clockReadTimes_[at] = static_cast<float>(counterSeconds(after - before));
    // The spacing to the next read counts from the end of this read.
    lastClockRead_ = after;
}

double RenderWatch::interval(size_t at) const
{
    // Needs at of at least 1. Example: stamps 5.0 ms apart, with a 0.02 ms clock read after the
    // first of them, give 4.98 ms.
    return counterSeconds(stamps_[at] - stamps_[at - 1]) - clockReadTimes_[at - 1];
}

void RenderWatch::countOnThisThread()
{
    // Made before it counts: its own allocation is not the thread's. The
    // modules loaded since the scenario hooked them (the engine's MIDI
    // output module) are hooked now.
    delete counter_;
    drummer_song::hookPlaybackModules();
    counter_ = new testing_support::RealTimeCounter;
    thread_ = GetCurrentThreadId();
    if (!poolCounted_) {
        poolFallbacksBefore_ = Quorvane::CEvntTransElem::GetPoolHeapFallbacks();
        poolCounted_ = true;
    }
}

std::vector<double> RenderWatch::intervals() const
{
    // Index 0 and each run's first buffer are left out, because their intervals span a start or a
    // restart.
    std::vector<double> result;
    for (size_t i = 1; i < count_; ++i)
        if (!runStarts_[i])
            result.push_back(interval(i));
    return result;
}

std::vector<double> RenderWatch::ownTimes() const
{
    std::vector<double> result;
    for (size_t i = 1; i < count_; ++i)
        if (!runStarts_[i])
            result.push_back(std::max(0.0, interval(i) - kernelWaitTimes_[i]));
    return result;
}

double RenderWatch::countedSum(const std::vector<float> &perBuffer) const
{
    // Sums over the same buffers that intervals() uses.
    double total = 0;
    for (size_t i = 1; i < count_; ++i)
        if (!runStarts_[i])
            total += perBuffer[i];
    return total;
}

long RenderWatch::buffersIn(const char *phase) const
{
    long in = 0;
    // Compares phase pointers, not strings, so only the same published pointer matches.
    for (size_t i = 0; i < count_; ++i)
        in += phases_[i] == phase ? 1 : 0;
    return in;
}

std::vector<RenderWatch::CpuSpan> RenderWatch::cpuSpans() const
{
    std::vector<CpuSpan> result;
    // A span that reaches into the next run holds the gap of the restart.
    for (size_t k = 1; k < clockReadCount_; ++k)
        if (!runStarts_[clockReads_[k].at])
            result.push_back({static_cast<long>(clockReads_[k].at - clockReads_[k - 1].at),
                              1e-7 * static_cast<double>(clockReads_[k].cpu - clockReads_[k - 1].cpu)});
    return result;
}

double RenderWatch::spanCpuAround(size_t at) const
{
    // Finds the span whose ending read is at or after at. It returns -1 when there is no such span
    // or when the span ends at a run's start, so that slowBufferCause skips its CPU test.
    for (size_t k = 1; k < clockReadCount_; ++k)
        if (clockReads_[k - 1].at < at && at <= clockReads_[k].at)
            return runStarts_[clockReads_[k].at]
                       ? -1.0
                       : 1e-7 * static_cast<double>(clockReads_[k].cpu - clockReads_[k - 1].cpu);
    return -1.0;
}

std::vector<double> RenderWatch::clockReadTimes() const
{
    std::vector<double> result;
    for (size_t k = 0; k < clockReadCount_; ++k)
        result.push_back(clockReadTimes_[clockReads_[k].at]);
    return result;
}

std::vector<RenderWatch::SlowBuffer> RenderWatch::slowBuffers(double seconds, double wait) const
{
    std::vector<SlowBuffer> result;
    long ofRun = 0;
    for (size_t i = 0; i < count_; ++i) {
        // ofRun counts buffers since the run's first: 0 at the run start, 1 for the buffer after
        // it.
        ofRun = runStarts_[i] ? 0 : ofRun + 1;
        if (runStarts_[i])
            continue;
        const double time = interval(i);
        // A buffer is slow when its interval exceeds seconds or its longest lock wait exceeds
        // wait; run starts are never listed.
        if (time > seconds || waits_[i] > wait)
            result.push_back({static_cast<long>(i), ofRun, counterSeconds(stamps_[i] - stamps_[0]), time,
                              static_cast<double>(waits_[i]), static_cast<double>(kernelWaits_[i]),
                              std::max(0.0, time - kernelWaitTimes_[i]), static_cast<double>(signalTimes_[i]),
                              static_cast<long>(allocationsIn_[i]), phases_[i], spanCpuAround(i)});
    }
    return result;
}

Figures figuresOf(const std::string &name, const RenderWatch &watch, Quorvane::CSong &song, double frames,
                  double cpu, long rate, long bufferFrames)
{
    Figures f;
    // These two estimate the bookkeeping cost; printFigures later prints their product.
    f.moduleCalls = moduleCallsPerBuffer(song);
    f.markAndHold = markAndHoldSeconds();
    f.name = name;
    f.frames = frames;
    f.cpu = cpu;
    f.frameRate = rate;
    f.bufferFrames = bufferFrames;
    f.perBuffer = watch.intervals();
    f.ownPerBuffer = watch.ownTimes();
    for (double t : f.perBuffer)
        f.wall += t;
    // The audio frames that the counted intervals cover, used for audio seconds per wall second.
    f.wallFrames = static_cast<double>(f.perBuffer.size()) * static_cast<double>(bufferFrames);
    f.buffers = watch.countedBuffers();
    f.kernelWaits = watch.kernelWaits();
    f.allocations = watch.allocations();
    f.fileAccesses = watch.fileAccesses();
    f.longestLockWait = watch.longestLockWait();
    f.slowLockWaits = watch.slowLockWaits();
    f.poolSlabs = Quorvane::CEvntTransElem::GetPoolSlabs();
    f.poolHeapFallbacks = watch.poolHeapFallbacks();
    long spanBuffers = 0;
    double spanSeconds = 0;
    // The mean is CPU time per buffer over all spans. The maximum is the worst span's per-buffer
    // average; for example, 0.3 s over 200 buffers is 1.5 ms.
    for (const RenderWatch::CpuSpan &span : watch.cpuSpans()) {
        spanBuffers += span.buffers;
        spanSeconds += span.seconds;
        if (span.buffers > 0)
            f.cpuSpanMaximum = std::max(f.cpuSpanMaximum, span.seconds / static_cast<double>(span.buffers));
        ++f.cpuSpans;
    }
    f.cpuMean = spanBuffers > 0 ? spanSeconds / static_cast<double>(spanBuffers) : 0.0;
    f.cpuClockStep = watch.cpuClockStep();
    for (double t : watch.clockReadTimes()) {
        ++f.clockReads;
        f.clockReadMean += t;
        f.clockReadMaximum = std::max(f.clockReadMaximum, t);
    }
    // With no clock reads, the mean stays 0.
    if (f.clockReads > 0)
        f.clockReadMean /= static_cast<double>(f.clockReads);
    f.kernelWaitTime = watch.kernelWaitTime();
    f.signalTime = watch.signalTime();
    f.eventsSet = watch.eventsSet();
    f.messagesPosted = watch.messagesPosted();
    f.longestKernelWait = watch.longestKernelWait();
    f.longestKernelWaitObject = watch.longestKernelWaitObject();
    f.longestLockWaitObject = watch.longestLockWaitObject();
    const ThreadTally &provider = watch.provider();
    f.providerTurns = provider.turns;
    f.providerAllocations = provider.allocations;
    f.providerSlowLockWaits = provider.slowLockWaits;
    f.providerLongestLockWait = provider.longestLockWait;
    f.providerEventsSet = provider.eventsSet;
    f.providerMessagesPosted = provider.messagesPosted;
    // The floor now, beside the scenario just played, as long as it was
    // (up to a bound) and with its median buffer's own work a turn.
    constexpr size_t kMostFloorTurns = 20000;
    // Turns are capped at 20000, and each turn's work is the median own time. With no buffers,
    // turns is 0 and no threads run, so floorTurns stays 0.
    const HandOffFloor floor = measureHandOffFloor(
        static_cast<long>(std::min(f.perBuffer.size(), kMostFloorTurns)), medianOf(f.ownPerBuffer));
    f.floorTurns = floor.turns;
    f.floorP99 = floor.p99;
    f.floorMaximum = floor.maximum;
    return f;
}

namespace {

// The sorted times, never empty.
std::vector<double> sortedTimes(const std::vector<double> &times)
{
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // An empty list gets a single 0, so the percentile indexing below stays in range.
    if (sorted.empty())
        sorted.push_back(0.0);
    return sorted;
}

} // namespace

void printFigures(const Figures &f)
{
    const std::vector<double> sorted = sortedTimes(f.perBuffer);
    const std::vector<double> own = sortedTimes(f.ownPerBuffer);
    // The period in ms; for example, 256 frames at 48000 Hz is 5.333 ms. Each time is also printed
    // as a percentage of it.
    const double period = 1e3 * static_cast<double>(f.bufferFrames) / static_cast<double>(f.frameRate);
    const double median = 1e3 * sorted[sorted.size() / 2];
    // The index is size*99/100; for example, 500 times give index 495.
    const double p99 = 1e3 * sorted[sorted.size() * 99 / 100];
    const double maximum = 1e3 * sorted.back();
    const double ownP99 = 1e3 * own[own.size() * 99 / 100];
    const double ownMaximum = 1e3 * own.back();
    const double wallAudio = f.wallFrames / f.frameRate;
    // Per-buffer counts are divided by at least 1.
    const double buffers = f.buffers > 0 ? static_cast<double>(f.buffers) : 1.0;
    std::printf("%s: %.1f audio s per wall s, %.1f audio s per CPU s; per buffer median %.3f ms (%.1f %%), "
                "99th percentile %.3f ms (%.1f %%), maximum %.3f ms (%.1f %%)",
                f.name.c_str(), f.wall > 0 ? wallAudio / f.wall : 0.0,
                f.cpu > 0 ? f.frames / f.frameRate / f.cpu : 0.0, median, 100 * median / period, p99,
                100 * p99 / period, maximum, 100 * maximum / period);
    // The floor is printed only when it was measured.
    if (f.floorTurns > 0)
        std::printf("; floor 99th percentile %.3f ms, maximum %.3f ms (%ld turns)", 1e3 * f.floorP99,
                    1e3 * f.floorMaximum, f.floorTurns);
    std::printf("; less the render thread's waits in the kernel 99th percentile %.3f ms (%.1f %%), maximum "
                "%.3f ms (%.1f %%); CPU time a buffer mean %.3f ms, highest over a span %.3f ms (%ld spans "
                "of %.1f s or more; its clock's step %.3f ms)",
                ownP99, 100 * ownP99 / period, ownMaximum, 100 * ownMaximum / period, 1e3 * f.cpuMean,
                1e3 * f.cpuSpanMaximum, f.cpuSpans, RenderWatch::kClockReadSeconds, 1e3 * f.cpuClockStep);
    std::printf("; %.2f kernel waits, %.2f allocations, %.2f file accesses, %.2f events set, %.2f messages "
                "posted per buffer on the render thread, its longest wait %.3f ms for handle %p",
                f.kernelWaits / buffers, f.allocations / buffers, f.fileAccesses / buffers,
                f.eventsSet / buffers, f.messagesPosted / buffers, 1e3 * f.longestKernelWait,
                f.longestKernelWaitObject);
    std::printf("; the provider's thread %ld turns, %ld allocations, %ld events set, %ld messages posted, "
                "%ld lock waits over 0.5 ms (longest %.3f ms)",
                f.providerTurns, f.providerAllocations, f.providerEventsSet, f.providerMessagesPosted,
                f.providerSlowLockWaits, 1e3 * f.providerLongestLockWait);
    std::printf("; message pool %d slabs, %ld heap fallbacks", f.poolSlabs, f.poolHeapFallbacks);
    std::printf("; longest lock wait %.3f ms at %p, %ld lock waits over 0.5 ms", 1e3 * f.longestLockWait,
                f.longestLockWaitObject, f.slowLockWaits);
    std::printf("\n");
    // counted is at least 1 for the means; between is the same sum as f.wall.
    const double counted = f.perBuffer.empty() ? 1.0 : static_cast<double>(f.perBuffer.size());
    double between = 0;
    for (double t : f.perBuffer)
        between += t;
    // The estimated seconds per buffer spent on module marks and walk holds: calls per buffer
    // times the cost of one call.
    const double marks = static_cast<double>(f.moduleCalls) * f.markAndHold;
    // Own time is the time between buffers less kernel waits, floored at 0; the mix is that own
    // time less signal time.
    const double ownTotal = std::max(0.0, between - f.kernelWaitTime);
    std::printf(
        "%s time per buffer: mean %.4f ms between buffers, %.4f ms of it waiting in the kernel, "
        "%.4f ms the render thread's own: %.4f ms waking other threads (round trips to Wine's server), "
        "%.4f ms the mix (with %.5f ms of module marks and walk holds: %ld module calls at %.1f ns); "
        "its clock read %ld times between buffers, mean %.3f ms, longest %.3f ms, in no buffer's "
        "time\n",
        f.name.c_str(), 1e3 * between / counted, 1e3 * f.kernelWaitTime / counted, 1e3 * ownTotal / counted,
        1e3 * f.signalTime / counted, 1e3 * std::max(0.0, ownTotal - f.signalTime) / counted, 1e3 * marks,
        f.moduleCalls, 1e9 * f.markAndHold, f.clockReads, 1e3 * f.clockReadMean, 1e3 * f.clockReadMaximum);
    std::fflush(stdout);
}

void printSlowBuffers(const Figures &f, const RenderWatch &watch)
{
    // A run's first buffers come while the engine, the drummers and the
    // synthesizers start up; later ones are dropouts in play.
    constexpr long kStartupBuffers = 16;
    constexpr size_t kMostLines = 24;
    const double period = static_cast<double>(f.bufferFrames) / static_cast<double>(f.frameRate);
    const std::string &name = f.name;
    // Slow means longer than half the buffer period, or holding a lock wait longer than
    // kSlowLockWait.
    std::vector<RenderWatch::SlowBuffer> slow = watch.slowBuffers(period / 2, kSlowLockWait);
    long startup = 0, waited = 0;
    for (const RenderWatch::SlowBuffer &b : slow) {
        // A buffer counts as start-up when it is among the first 16 buffers of its run.
        startup += b.ofRun < kStartupBuffers ? 1 : 0;
        waited += b.longestWait > kSlowLockWait ? 1 : 0;
    }
    const size_t all = slow.size();
    // Beyond 24 buffers, only the 24 most telling are kept, then put back in buffer order.
    if (all > kMostLines) {
        // Those that waited for a lock first, then the slowest.
        const auto before = [](const RenderWatch::SlowBuffer &a, const RenderWatch::SlowBuffer &b) {
            // Buffers that waited for a lock come first, ordered by longest wait; the rest are
            // ordered by time. For example, a 1 ms wait ranks before a 20 ms buffer that had no
            // such wait.
            return a.longestWait > kSlowLockWait && b.longestWait > kSlowLockWait
                       ? a.longestWait > b.longestWait
                   : (a.longestWait > kSlowLockWait) != (b.longestWait > kSlowLockWait)
                       ? a.longestWait > kSlowLockWait
                       : a.time > b.time;
        };
        std::partial_sort(slow.begin(), slow.begin() + kMostLines, slow.end(), before);
        slow.resize(kMostLines);
        std::sort(slow.begin(), slow.end(), [](const auto &a, const auto &b) { return a.index < b.index; });
    }
    std::printf(
        "%s: %zu buffers over half the period or with a lock wait over 0.5 ms (%ld at start-up, %zu in "
        "play, %ld with such a wait)%s\n",
        name.c_str(), all, startup, all - static_cast<size_t>(startup), waited,
        all > kMostLines ? "; those that waited and the slowest:" : "");
    for (const RenderWatch::SlowBuffer &b : slow)
        std::printf(
            "%s: buffer %ld (the %ldth of its engine run) at %.3f s took %.3f ms (%.1f %%), %.3f ms of it "
            "less the kernel's waits; the render thread's longest lock wait in it %.3f ms, its longest "
            "kernel "
            "wait %.3f ms, %ld allocations; the window thread was %s; %s; cause: %s\n",
            name.c_str(), b.index, b.ofRun, b.sinceStart, 1e3 * b.time, 100 * b.time / period, 1e3 * b.own,
            1e3 * b.longestWait, 1e3 * b.kernelWait, b.allocations, b.phase ? b.phase : "starting",
            b.ofRun < kStartupBuffers ? "start-up" : "in play",
            slowBufferCause(b, f.cpuClockStep, f.floorTurns > 0 ? f.floorMaximum : 0.0));
    std::fflush(stdout);
}

const char *slowBufferCause(const RenderWatch::SlowBuffer &b, double clockStep, double floorMaximum)
{
    // The tests run in order and the first one that holds names the cause; for example, 6 ms taken
    // with 2 ms own time is a kernel wait, since 4 ms exceeds 2 ms.
    if (b.longestWait > kSlowLockWait)
        return "a lock another thread held";
    if (b.time - b.own > b.own)
        return "a wait in the kernel";
    if (b.allocations > 0)
        return "the heap";
    // Waking threads took more than half the buffer's own time.
    if (b.signal > b.own / 2)
        return "waking another thread (a slow round trip to Wine's server)";
    // More own time than the thread's clock counted in the whole span (and
    // a step it may not have shown yet): the thread was not running.
    if (b.spanCpu >= 0 && b.own > b.spanCpu + clockStep)
        return "the render thread not running (the machine busy)";
    // When no floor was measured, floorMaximum is 0, so this test holds only for an own time of 0.
    if (b.own <= floorMaximum)
        return "within the machine's floor (the bare hand-off's slowest turn)";
    return "its own work, or the machine busier than at its floor";
}

long moduleCallsPerBuffer(Quorvane::CSong &song)
{
    auto *tract = static_cast<Quorvane::CSongTract *>(song.GetSongTract());
    // Without a song tract, no calls are counted.
    if (!tract)
        return 0;
    const auto effectsOf = [](const Quorvane::CSEffectChain &chain) {
        long count = 0;
        for (auto *e = chain.First(); e; e = static_cast<Quorvane::CSEffectElem *>(e->next))
            ++count;
        return count;
    };
    // One call for each master effect, each effect on every bus, and each synth connection on
    // every bus.
    long calls = effectsOf(tract->masterEffects);
    for (auto *bus = tract->buses.First(); bus; bus = static_cast<Quorvane::CSBusElem *>(bus->next)) {
        calls += effectsOf(bus->effects);
        for (auto *c = bus->FirstConnection(); c; c = static_cast<Quorvane::CSSynthConnection *>(c->next))
            ++calls;
    }
    return calls;
}

namespace {

// The engine's own kinds, as the render thread meets them.
struct CalibrationHold : Quorvane::CWalkHold {};
CalibrationHold calibrationHold;
Quorvane::ModuleMark calibrationMark;

} // namespace

// Times kCalls passes of an IsHeld check with an InModule mark, and keeps the lowest per-call time
// of five rounds, the round least disturbed.
double markAndHoldSeconds()
{
    constexpr int kRounds = 5;
    constexpr long kCalls = 100000;
    double least = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int64_t start = counterNow();
        for (long i = 0; i < kCalls; ++i)
            if (!calibrationHold.IsHeld())
                Quorvane::InModule in(&calibrationMark, "calibration");
        const double each = counterSeconds(counterNow() - start) / kCalls;
        least = round == 0 ? each : std::min(least, each);
    }
    return least;
}

void BufferStamps::onMixed(ULONG_PTR user)
{
    auto *stamps = reinterpret_cast<BufferStamps *>(user);
    // Stamps beyond the reserved count are dropped; nothing else is counted or read.
    if (stamps->count_ < stamps->stamps_.size())
        stamps->stamps_[stamps->count_++] = counterNow();
}

std::vector<double> BufferStamps::intervals() const
{
    std::vector<double> result;
    // Every interval counts; there are no run starts here.
    for (size_t i = 1; i < count_; ++i)
        result.push_back(counterSeconds(stamps_[i] - stamps_[i - 1]));
    return result;
}

void printPlainFigures(const std::string &name, const BufferStamps &stamps, double frames, double wall,
                       double cpu, long rate, long bufferFrames)
{
    const std::vector<double> sorted = sortedTimes(stamps.intervals());
    const double period = 1e3 * static_cast<double>(bufferFrames) / static_cast<double>(rate);
    const double median = 1e3 * sorted[sorted.size() / 2];
    const double p99 = 1e3 * sorted[sorted.size() * 99 / 100];
    const double maximum = 1e3 * sorted.back();
    const double audio = frames / static_cast<double>(rate);
    std::printf(
        "%s plain: %.1f audio s per wall s, %.1f audio s per CPU s; per buffer median %.4f ms (%.2f %%), "
        "99th percentile %.4f ms (%.2f %%), maximum %.3f ms (%.1f %%); no counters, no reads of the "
        "thread's clock\n",
        name.c_str(), wall > 0 ? audio / wall : 0.0, cpu > 0 ? audio / cpu : 0.0, median,
        100 * median / period, p99, 100 * p99 / period, maximum, 100 * maximum / period);
    std::fflush(stdout);
}

double processCpuSeconds()
{
    FILETIME created, ended, kernel, user;
    // Kernel and user time for the whole process, in seconds.
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return fileTimeSeconds(kernel) + fileTimeSeconds(user);
}

} // namespace render_benchmark
