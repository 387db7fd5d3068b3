// Quick pads: switches by trigger notes on the host's thread (no file read,
// no allocation, no wait on the window thread's reading), pads never stored,
// counted switches, and news to the views.
#include "base/string_stream.h"
#include "plugin/slice/engine/tests/engine_fixture.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;
using namespace slice_test;

constexpr int kKickMarkOffset = -20;

// Pad p holds its own combination: the kick's velocity offset tells which
// (kKickMarkOffset + p) and the snare a pattern of its own.
void storeTenPads(Vostrapellin &engine)
{
    for (int pad = 0; pad < Vostrapellin::kPadCount; ++pad) {
        engine.selectPad(pad, false);
        engine.slice(kKick).setParam(Looper::VelocityOffset, kKickMarkOffset + pad);
        engine.slice(kSnare).nextPattern(pad % 3 + 1, false, false);
    }
    engine.selectPad(0, false);
}

int padMark(const Vostrapellin &engine)
{
    return engine.slice(kKick).content()->velocityOffset - kKickMarkOffset;
}

struct PadTest : ::testing::Test {
    EngineSandbox sandbox;
    TestEngine engine;
    void SetUp() override
    {
        engine.attach();
        // The host's resolution: a measure is 1920 ticks.
        engine.setResolution(480);
    }
};

TEST_F(PadTest, SwitchesByTriggerNotesOnTheHostsThreadNeitherAllocateNorOpenFiles)
{
    storeTenPads(engine);
    engine.setTriggerEnabled(true);
    engine.setHumanizeVelo(10, false);
    engine.setSwingPc(40, false);
    engine.recordLabels = false;
    engine.played.clear();
    long allocations = -1;
    long fileOpens = -1;
    long fileAccesses = -1;
    std::vector<int> marks;
    marks.reserve(64);
    std::thread host([&] {
        testing_support::RealTimeCounter counter;
        for (int bar = 0; bar < 40; ++bar) {
            const int32_t start = bar * 1920;
            engine.processRange(start, start + 959);
            engine.selectByTrigger(engine.triggerLow() + (bar * 7) % 10, false);
            marks.push_back(padMark(engine));
            engine.processRange(start + 960, start + 1919);
        }
        allocations = counter.allocations();
        fileOpens = counter.fileOpens();
        fileAccesses = counter.fileAccesses();
    });
    host.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(fileOpens, 0);
    EXPECT_EQ(fileAccesses, 0);
    for (int bar = 0; bar < 40; ++bar)
        EXPECT_EQ(marks[static_cast<size_t>(bar)], (bar * 7) % 10) << bar;
    EXPECT_GT(engine.played.size(), 40u * 8);
    // Every pad still holds its own combination.
    for (int pad : {3, 9, 0, 5}) {
        engine.selectPad(pad, false);
        EXPECT_EQ(padMark(engine), pad);
    }
}

TEST_F(PadTest, APadNeverStoredLoadsNothingAndTheLeftPadKeepsWhatPlayed)
{
    const std::vector<std::string> files = filesOf(engine);
    engine.slice(kKick).setParam(Looper::VelocityOffset, 11);
    EXPECT_FALSE(engine.padStored(6));
    engine.selectPad(6, false);
    EXPECT_EQ(engine.currentPad(), 6);
    EXPECT_EQ(filesOf(engine), files);
    EXPECT_EQ(engine.slice(kKick).content()->velocityOffset, 11);
    EXPECT_TRUE(engine.padStored(0));
    // What changes now is pad 6's alone.
    engine.slice(kKick).setParam(Looper::VelocityOffset, 99);
    engine.slice(kSnare).nextPattern(1, false, false);
    engine.selectPad(0, false);
    EXPECT_EQ(engine.slice(kKick).content()->velocityOffset, 11);
    EXPECT_EQ(filesOf(engine), files);
    engine.selectPad(6, false);
    EXPECT_EQ(engine.slice(kKick).content()->velocityOffset, 99);
}

TEST_F(PadTest, SelectingTheCurrentPadDoesNothingEvenWithACount)
{
    engine.selectPad(0, true, 3);
    EXPECT_EQ(engine.returnPad(), -1);
    EXPECT_FALSE(engine.padStored(1));
}

TEST_F(PadTest, ACountedSwitchReturnsAtTheNextCycleStart)
{
    storeTenPads(engine);
    engine.played.clear();
    // Now is 0: every loop is one measure, so the return comes at 1920.
    engine.selectPad(2, true, 1);
    EXPECT_EQ(engine.returnPad(), 0);
    EXPECT_EQ(engine.switchTime(), 1920);
    engine.processRange(0, 1000);
    EXPECT_EQ(padMark(engine), 2);
    engine.processRange(1001, 3839);
    EXPECT_EQ(padMark(engine), 0);
    EXPECT_EQ(engine.returnPad(), -1);
    // The kick's velocity offset tells the pads' notes apart.
    const int kick = engine.slice(kKick).content()->events().front().data1;
    std::vector<std::pair<int32_t, int>> kicks;
    for (const CMidiTrack::Event &e : engine.played)
        if (e.data1 == kick && e.time % 1920 == 0)
            kicks.emplace_back(e.time, e.data2);
    ASSERT_EQ(kicks.size(), 2u);
    EXPECT_GT(kicks[0].second, kicks[1].second) << "pad 2's kick is 2 velocity steps above pad 0's";

    // A negative count goes on switching at every cycle start.
    engine.selectPad(4, false, -1);
    const int32_t first = engine.switchTime();
    engine.processRange(3840, first + 1920 * 2 - 1);
    EXPECT_EQ(padMark(engine), 4) << "back to 0, then to 4 again";
    EXPECT_EQ(engine.returnPad(), 0);
}

TEST_F(PadTest, AReturnThatCameDueBeforeTheBlockHappensAtItsStart)
{
    storeTenPads(engine);
    engine.selectPad(3, true, 1);
    ASSERT_EQ(engine.switchTime(), 1920);
    engine.processRange(50000, 50100);
    EXPECT_EQ(padMark(engine), 0);
    EXPECT_EQ(engine.returnPad(), -1);
}

TEST_F(PadTest, SwitchesFromTheHostAndTheWindowThreadShareOneLock)
{
    storeTenPads(engine);
    std::vector<std::string> snares;
    for (int pad = 0; pad < 10; ++pad) {
        engine.selectPad(pad, false);
        snares.push_back(engine.slice(kSnare).content()->file);
    }
    engine.selectPad(0, false);
    std::atomic<bool> go{false};
    auto switcher = [&](int seed) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 3000; ++i)
            engine.selectPad((i * seed + seed) % 10, false);
    };
    std::thread host(switcher, 7);
    std::thread window(switcher, 3);
    go = true;
    host.join();
    window.join();
    // Each pad still holds its own combination, whole.
    for (int pad = 0; pad < 10; ++pad) {
        engine.selectPad(pad, false);
        EXPECT_EQ(padMark(engine), pad);
        EXPECT_EQ(engine.slice(kSnare).content()->file, snares[static_cast<size_t>(pad)]) << pad;
    }
    const std::string state = stateOf(engine);
    TestEngine other;
    ASSERT_TRUE(loadStateBytes(other, state));
    for (int pad : {8, 1, 6}) {
        other.selectPad(pad, false);
        EXPECT_EQ(padMark(other), pad);
    }
}

// While the window thread reads pattern files, another thread can take
// every lock a pad switch takes.
struct LockProbe {
    Vostrapellin *engine = nullptr;
    HANDLE ask = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    int opens = 0;
    int blocked = 0;

    ~LockProbe()
    {
        CloseHandle(ask);
        CloseHandle(done);
    }

    static void watch(void *context)
    {
        auto *probe = static_cast<LockProbe *>(context);
        ++probe->opens;
        // One blocked probe tells; the helper is stuck until the locks go.
        if (probe->blocked > 0)
            return;
        SetEvent(probe->ask);
        if (WaitForSingleObject(probe->done, 10000) != WAIT_OBJECT_0)
            ++probe->blocked;
    }

    void run()
    {
        while (WaitForSingleObject(ask, INFINITE) == WAIT_OBJECT_0 && !stop) {
            engine->padStored(0);
            for (int i = 0; i < kSliceCount; ++i)
                engine->slice(i).content();
            SetEvent(done);
        }
    }
};

TEST_F(PadTest, NoLockAPadSwitchTakesIsHeldWhilePatternFilesAreRead)
{
    storeTenPads(engine);
    const std::string state = stateOf(engine);
    LockProbe probe;
    probe.engine = &engine;
    std::thread helper([&probe] { probe.run(); });
    {
        testing_support::RealTimeCounter counter;
        counter.watchFileOpens(&LockProbe::watch, &probe);
        ASSERT_TRUE(loadStateBytes(engine, state));
        engine.libraryChanged();
        engine.setVolume("8 Shuffle");
        engine.Random(nullptr);
    }
    probe.stop = true;
    SetEvent(probe.ask);
    helper.join();
    EXPECT_GT(probe.opens, 20);
    EXPECT_EQ(probe.blocked, 0);
}

// The host's thread switching pads by trigger notes whenever the window
// thread's work comes to an allocation made with the engine's locks free
// (every stride-th of them, up to kTriggers): what the switch waited for a
// lock is measured, and the allocations made with a lock held are counted.
struct TriggersAtAllocations {
    static constexpr int kTriggers = 40;

    TriggersAtAllocations(Vostrapellin &engine, long stride)
        : engine(engine), stride(stride), host([&engine](int step) {
              engine.selectByTrigger(engine.triggerLow() + ((step + 1) * 7) % Vostrapellin::kPadCount, false);
          })
    {
    }

    // Counts the allocations of counter's thread, and triggers at them.
    auto watch(testing_support::RealTimeCounter &counter)
    {
        return testing_support::AllocationLockWatch(
            counter, heap, [this] { return engine.holdsEngineLocks(); },
            [this](long allocation) {
                if (stride > 0 && allocation % stride == 0 && host.steps() < kTriggers)
                    host.step();
            });
    }

    const Vostrapellin &engine;
    const long stride;
    testing_support::LockedAllocations heap;
    testing_support::StepThread host;
};

// Saving the state writes every pad left since its last store and the live
// combination: made aside, with the pad lock held only to take the contents'
// pointers and to put the bytes in. Trigger notes all through the save find
// the locks free, and what is saved is the pads of one moment.
TEST_F(PadTest, AStateIsSavedWhileTriggersSwitchPadsWithNoHeapUnderTheLock)
{
    const auto save = [](Vostrapellin &saved, TriggersAtAllocations &triggers) {
        std::string bytes;
        testing_support::RealTimeCounter counter;
        {
            const auto watch = triggers.watch(counter);
            stringStream out(bytes);
            EXPECT_TRUE(saved.saveState(out));
        }
        return bytes;
    };
    // How much a save takes from the heap, so that the switches spread over
    // it (each one leaves a pad, which makes more to do).
    long allocations = 0;
    {
        TestEngine dry;
        dry.attach();
        dry.setResolution(480);
        storeTenPads(dry);
        dry.setTriggerEnabled(true);
        TriggersAtAllocations none(dry, 0);
        save(dry, none);
        allocations = none.heap.allocations;
        EXPECT_EQ(none.heap.underLock, 0) << "of " << none.heap.allocations << " without triggers";
    }

    storeTenPads(engine);
    engine.setTriggerEnabled(true);
    std::string saved;
    {
        TriggersAtAllocations triggers(engine, std::max(1L, allocations / 15));
        saved = save(engine, triggers);
        EXPECT_GT(triggers.host.steps(), 20);
        EXPECT_EQ(triggers.host.stalled(), 0);
        EXPECT_EQ(triggers.host.longestLockWait(), 0.0);
        EXPECT_EQ(triggers.heap.underLock, 0) << "of " << triggers.heap.allocations;
    }

    TestEngine other;
    other.attach();
    ASSERT_TRUE(loadStateBytes(other, saved));
    for (int pad : {3, 0, 9, 1, 8, 2, 7, 4, 6, 5}) {
        other.selectPad(pad, false);
        EXPECT_EQ(padMark(other), pad);
    }
}

// The window thread asks for the collection's name (a pad switch changes
// it): only its pointer is taken under the pad lock, the copy made after.
TEST_F(PadTest, TheCollectionsNameIsCopiedWithThePadLockFree)
{
    const std::string longName = "16 Grooves of the longer and slower kind";
    engine.setCollectionName(longName);
    testing_support::LockedAllocations heap;
    std::string name;
    {
        testing_support::RealTimeCounter counter;
        testing_support::AllocationLockWatch watch(counter, heap,
                                                   [this] { return engine.holdsEngineLocks(); });
        name = engine.collectionName();
    }
    EXPECT_EQ(name, longName);
    EXPECT_GT(heap.allocations, 0);
    EXPECT_EQ(heap.underLock, 0);
}

// Switches on the host's thread (in the program, the render thread plays
// the trigger notes) call no window there: the views hear of each once the
// window thread's timer looked, with the pad it made; on the window thread
// they hear at once.
TEST_F(PadTest, ViewsHearOfHostSwitchesAtTheirTimer)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    storeTenPads(engine);
    engine.setTriggerEnabled(true);
    RecordingView view;
    engine.addView(&view);
    // As an open panel's timer does.
    static Vostrapellin *looked = nullptr;
    looked = &engine;
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { looked->takeViewNews(); });
    ASSERT_NE(timer, 0u);

    struct Case {
        const char *what;
        std::function<void()> play;
        int pad;
    };
    const Case cases[] = {
        {"a trigger note", [this] { engine.selectByTrigger(engine.triggerLow() + 4, false); }, 4},
        {"a counted switch and its return",
         [this] {
             engine.selectPad(7, true, 1);
             engine.processRange(0, 3839);
         },
         4},
        {"a switch by the host", [this] { engine.selectPad(2, false); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        view.pads.clear();
        view.changes = 0;
        long posted = -1;
        std::thread host([&] {
            testing_support::RealTimeCounter counter;
            c.play();
            posted = counter.messagesPosted();
        });
        host.join();
        EXPECT_EQ(posted, 0) << "messages posted on the host's thread";
        EXPECT_TRUE(view.pads.empty()) << "never called off the window thread";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return !view.pads.empty(); })) << "the timer never told";
        EXPECT_EQ(view.pads, std::vector<int>{c.pad});
        EXPECT_EQ(view.changes, 1);
    }
    KillTimer(nullptr, timer);
    view.pads.clear();
    engine.selectPad(5, false);
    EXPECT_EQ(view.pads, (std::vector<int>{5}));
    engine.removeView(&view);
}

} // namespace
