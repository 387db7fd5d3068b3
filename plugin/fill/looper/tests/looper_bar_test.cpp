// What the looper's event bar paints, as the render thread sees it: the
// notes are gathered under the looper's lock, which play takes there.
#include "plugin/fill/looper/looper.h"

#include "plugin/fill/looper/tests/fake_looper_host.h"
#include "plugin/framework/gui/event_bar.h"
#include "plugin/framework/gui/graphics_context.h"
#include "testing/realtime_counters.h"
#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace Quorvane;
using namespace looper_test;

namespace {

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
            // The render thread plays the looper a beat at a time at every
            // other allocation the paint makes with the looper's lock free;
            // what play waited for the lock is measured.
            testing_support::StepThread render([&looper, &host](int beat) {
                const int32_t from = 1920 + 480 * beat;
                looper.play(from, from + 479, host);
            });
            testing_support::LockedAllocations heap;
            {
                testing_support::RealTimeCounter counter;
                testing_support::AllocationLockWatch watch(
                    counter, heap, [&looper] { return looper.lockHeldHere(); },
                    [&render](long allocation) {
                        if (allocation % 2 == 0)
                            render.step();
                    });
                looper.paintEvents(gc, layout, picture);
            }
            EXPECT_GT(render.steps(), 0) << "the paint took nothing from the heap";
            EXPECT_EQ(render.stalled(), 0);
            EXPECT_EQ(render.longestLockWait(), 0.0);
            EXPECT_EQ(heap.underLock, 0) << "of " << heap.allocations;
        }
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
