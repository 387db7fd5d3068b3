// What the looper's event bar paints, as the render thread sees it: the
// notes are gathered under the looper's lock, which play takes there.
#include "plugin/fill/looper/looper.h"

#include "plugin/fill/looper/tests/fake_looper_host.h"
#include "plugin/framework/gui/event_bar.h"
#include "plugin/framework/gui/graphics_context.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Quorvane;
using namespace looper_test;

namespace {

// The render thread playing the looper a beat at a time whenever the paint
// comes to an allocation with the looper's lock free (every stride-th of
// them): what play waited for the lock is measured, and the allocations
// made with the lock held are counted.
class PlayAtAllocations {
public:
    PlayAtAllocations(Looper &looper, FakeHost &host, long stride)
        : looper_(looper), host_(host), stride_(stride), render_([this] { playBeats(); })
    {
    }
    ~PlayAtAllocations()
    {
        stopping_ = true;
        SetEvent(go_);
        render_.join();
        CloseHandle(go_);
        CloseHandle(done_);
    }

    static void onAllocation(void *context)
    {
        auto *self = static_cast<PlayAtAllocations *>(context);
        if (GetCurrentThreadId() != self->paintThread_)
            return;
        ++self->allocations;
        if (self->looper_.lockHeldHere()) {
            ++self->allocationsUnderLock;
            return;
        }
        if (self->allocations % self->stride_ != 0)
            return;
        ++self->plays;
        SetEvent(self->go_);
        if (WaitForSingleObject(self->done_, 20000) != WAIT_OBJECT_0)
            ++self->stalled;
    }

    long allocations = 0;
    long allocationsUnderLock = 0;
    int plays = 0;
    // Plays that did not finish within the bound: they waited for the paint.
    int stalled = 0;
    double longestLockWait() const { return longestLockWait_; }

private:
    void playBeats()
    {
        testing_support::RealTimeCounter counter;
        for (int32_t from = 1920; WaitForSingleObject(go_, INFINITE) == WAIT_OBJECT_0 && !stopping_;
             from += 480) {
            counter.reset();
            looper_.play(from, from + 479, host_);
            longestLockWait_ = std::max(longestLockWait_.load(), counter.longestLockWait());
            SetEvent(done_);
        }
    }

    Looper &looper_;
    FakeHost &host_;
    const long stride_;
    const DWORD paintThread_ = GetCurrentThreadId();
    HANDLE go_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stopping_{false};
    std::atomic<double> longestLockWait_{0.0};
    std::thread render_;
};

// Notes of four keys, one every three ticks over a bar of 240 ticks per
// quarter.
std::vector<Event> denseNotes(int count)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back(note(i * 900 / count, 36 + i % 4, 40 + i % 80));
    return events;
}

} // namespace

// A paint gathers the notes under the lock into room it made before (and
// keeps for the next paint), so the heap is never touched with the lock
// held, also when the pattern has grown since the last paint; the render
// thread plays meanwhile, at allocations all through the paint.
TEST(LooperBar, APaintWhileTheLooperPlaysTakesNothingFromTheHeapUnderTheLock)
{
    FakeHost host;
    host.events.reserve(1 << 16);
    Looper looper(host, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateBitmap(400, 60, 1, 32, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    {
        GraphicsContext gc(dc);
        // Without bitmaps the picture draws nothing; the notes are gathered
        // all the same.
        EventPicture picture;
        for (int count : {300, 900}) {
            SCOPED_TRACE(count);
            load(looper, 240, denseNotes(count));
            const LaneLayout layout{looper.laneCount(), 5, 12, 0, 400, looper.barTiming().length};
            ASSERT_EQ(layout.lanes, 4);
            PlayAtAllocations render(looper, host, 2);
            {
                testing_support::RealTimeCounter counter;
                counter.watchAllocations(&PlayAtAllocations::onAllocation, &render);
                looper.paintEvents(gc, layout, picture);
                counter.watchAllocations(nullptr, nullptr);
            }
            EXPECT_GT(render.plays, 0) << "the paint took nothing from the heap";
            EXPECT_EQ(render.stalled, 0);
            EXPECT_EQ(render.longestLockWait(), 0.0);
            EXPECT_EQ(render.allocationsUnderLock, 0) << "of " << render.allocations;
        }
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
