// Quick pads switched on the host's thread: the real-time path touches
// neither heap nor disk, two drummers never wait on each other, and views
// hear of every change made off the window thread.
#include "plugin/fill/engine/grindelvosket.h"

#include "base/string_stream.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/fill/looper/looper_view.h"
#include "plugin/fill/engine/tests/engine_fixture.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/step_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace Quorvane;
using namespace engine_test;

constexpr int32_t kTpq = 480;
constexpr int32_t kBar = 4 * kTpq;
constexpr uint8_t kTriggerBase = 24;

std::string stateOf(Grindelvosket &engine)
{
    std::string bytes;
    stringStream out(bytes);
    EXPECT_TRUE(engine.saveState(out));
    return bytes;
}

bool loadStateBytes(Grindelvosket &engine, const std::string &bytes)
{
    std::string copy = bytes;
    stringStream in(copy);
    return engine.loadState(in);
}

// Runs work on a thread of its own and waits at most seconds for it. A
// deadlock cannot be undone: the test process ends, failing, rather than
// hang.
void finishesWithin(int seconds, const std::function<void()> &work)
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread runner([&work, done] {
        work();
        SetEvent(done);
    });
    if (WaitForSingleObject(done, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "deadlock: the work did not finish within %d s\n", seconds);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    runner.join();
    CloseHandle(done);
}

class PadTest : public ::testing::Test {
protected:
    // Pads 0..7 each hold a fill of its own from the library; pads 8 and 9
    // were never stored.
    void storeEightPads(Grindelvosket &engine)
    {
        for (int pad = 0; pad < 8; ++pad) {
            const std::string file = "Pad_" + std::to_string(pad) + ".mid";
            writePattern(sandbox, "Rock", file,
                         {{0, 36, 100},
                          {240 * (pad + 1), 38, 90},
                          {960, 42, 70},
                          {1440, 45, static_cast<uint8_t>(60 + pad)}});
            engine.selectPad(pad);
            engine.selectPattern("Rock", file);
            engine.setSwingPc(5 * pad, false);
            engine.setPunchRange(0, 960);
        }
        engine.selectPad(0);
        engine.setTriggerEnabled(true);
        engine.setTriggerBase(kTriggerBase);
        engine.setFillMeasure(1);
    }
    // The state of eight stored pads, loaded into engine on the host's
    // maps: every pad prepared as a state load leaves it.
    void loadEightPads(Grindelvosket &engine, FakeHostMaps &host)
    {
        std::string saved;
        {
            Grindelvosket source;
            storeEightPads(source);
            saved = stateOf(source);
        }
        ASSERT_TRUE(loadStateBytes(engine, saved));
        engine.attachHostMaps(host.tempoMap(), host.meterMap());
    }

    EngineSandbox sandbox;
};

// The host looping the fill bar with a trigger note on every beat, walking
// through all ten pads, and its windows (one per beat) with their input.
struct TriggeredSong {
    std::vector<std::unique_ptr<FakeQueue>> inputs;
    std::vector<std::pair<int32_t, int32_t>> windows;

    explicit TriggeredSong(int beats)
    {
        for (int beat = 0; beat < beats; ++beat) {
            const int32_t from = beat % 4 * kTpq;
            auto input = std::make_unique<FakeQueue>();
            input->events.push_back(noteEvent(from, static_cast<uint8_t>(kTriggerBase + beat % 10), 100));
            inputs.push_back(std::move(input));
            windows.push_back({from, from + kTpq - 1});
        }
    }

    // Plays every window into output on a thread of its own (the host's
    // processing thread), counting what it takes from the heap and the
    // disk; the engine's pad after each window goes into pads when given.
    struct Taken {
        long allocations = -1;
        long fileOpens = -1;
    };
    Taken playOnHostThread(Grindelvosket &engine, FakeQueue &output, std::vector<int> *pads = nullptr) const
    {
        Taken taken;
        std::thread host([&] {
            testing_support::RealTimeCounter counter;
            for (size_t w = 0; w < windows.size(); ++w) {
                engine.processRange(windows[w].first, windows[w].second, inputs[w].get(), &output);
                if (pads)
                    pads->push_back(engine.currentPad());
            }
            taken.allocations = counter.allocations();
            taken.fileOpens = counter.fileOpens();
        });
        host.join();
        return taken;
    }
};

TEST_F(PadTest, PadSwitchesAfterAStateLoadNeitherAllocateNorOpenFiles)
{
    Grindelvosket engine;
    FakeHostMaps host(kTpq);
    loadEightPads(engine, host);

    const TriggeredSong song(40);
    FakeQueue output;
    output.events.reserve(100000);
    std::vector<int> padsSeen;
    padsSeen.reserve(song.windows.size());
    const TriggeredSong::Taken taken = song.playOnHostThread(engine, output, &padsSeen);

    EXPECT_EQ(taken.allocations, 0);
    EXPECT_EQ(taken.fileOpens, 0);
    // The run did what it should: every pad came up, the stored ones played.
    for (int pad = 0; pad < 10; ++pad)
        EXPECT_EQ(padsSeen[pad], pad);
    int notes = 0;
    for (const MfxEvent &e : output.events)
        notes += e.kind == MfxNote ? 1 : 0;
    EXPECT_GT(notes, 20);
    engine.selectPad(3);
    EXPECT_EQ(engine.patternFile(), "Pad_3.mid");
    EXPECT_EQ(engine.swingPc(), 15);
}

// A trigger note switches the pad on the host's thread (the audio thread in
// the program): the requester's sink and the host hear of it after the
// engine's locks are let go, and the switch still takes nothing from the
// heap or the disk.
TEST_F(PadTest, ATriggeredSwitchCallsOutOnlyWithTheEngineLocksFree)
{
    TestEngine engine;
    FakeHostMaps host(kTpq);
    loadEightPads(engine, host);
    engine.params.clear();
    engine.labels.clear();
    // The records are the test's: made room for, so the switches' own heap
    // calls are all that is counted.
    engine.params.reserve(200);
    engine.labels.reserve(40);
    engine.reportsUnderLock = 0;

    const TriggeredSong song(20);
    FakeQueue output;
    output.events.reserve(100000);
    const TriggeredSong::Taken taken = song.playOnHostThread(engine, output);

    EXPECT_EQ(taken.allocations, 0);
    EXPECT_EQ(taken.fileOpens, 0);
    // Pads 1..9, then 0..9: nineteen switches of five parameters each; all
    // but the two from the empty pad 8 to the empty pad 9 brought another
    // pattern.
    EXPECT_EQ(engine.params.size(), 19u * 5);
    EXPECT_EQ(engine.labels, std::vector<std::string>(17, "loadTrack"));
    EXPECT_EQ(engine.reportsUnderLock, 0);
}

// An engine whose every report (to the host, the requester, its views, its
// panel and its loopers' rows), and every file its window thread opens, lets
// the host switch a pad by a trigger note on the host's thread right then:
// the engine's locks must be free at those moments, so the switch waits for
// nothing. What the host thread waited for a lock is measured.
class TriggeringEngine : public TestEngine {
public:
    TriggeringEngine()
        : view_(*this), song_(40),
          host_(
              [this](int window) {
                  processRange(song_.windows[window].first, song_.windows[window].second,
                               song_.inputs[window].get(), &output_);
              },
              kStepBoundMs)
    {
        output_.events.reserve(100000);
        addView(&view_);
        attachPanel(&view_);
        // Every looper's row is there, as in an open editor.
        for (int i = 0; i < kLooperCount; ++i)
            getLooper(i)->view();
    }
    ~TriggeringEngine()
    {
        attachPanel(nullptr);
        removeView(&view_);
    }

    void somethingChanged(const char *label) override
    {
        TestEngine::somethingChanged(label);
        trigger(label);
    }
    void parameterChanged(int id) override
    {
        TestEngine::parameterChanged(id);
        trigger("a parameter told the host");
    }
    LooperView *createLooperView(Looper &, int) override { return new TriggeringRow(*this); }
    // Counts the window thread's file opens, and those made with an
    // engine lock held, and triggers at each.
    static void onFileOpen(void *engine)
    {
        auto *self = static_cast<TriggeringEngine *>(engine);
        if (!self->armed || GetCurrentThreadId() != self->windowThread_)
            return;
        ++self->fileOpens;
        self->fileOpensUnderLock += self->holdsEngineLocks() ? 1 : 0;
        self->trigger("a file opened");
    }
    // Counts the allocations of counter's thread (the window thread) into
    // heap, and those made with an engine lock held; triggers at every
    // triggerStride-th of the others (never for a stride of 0).
    auto watchAllocations(testing_support::RealTimeCounter &counter)
    {
        return testing_support::AllocationLockWatch(
            counter, heap, [this] { return holdsEngineLocks(); },
            [this](long allocation) {
                if (triggerStride > 0 && allocation % triggerStride == 0)
                    trigger("an allocation");
            });
    }

    // Only while armed.
    bool armed = false;
    int fileOpens = 0;
    int fileOpensUnderLock = 0;
    // While a watch of the allocations lives.
    testing_support::LockedAllocations heap;
    long triggerStride = 0;
    int triggers() const { return host_.steps(); }
    // A switch that did not finish within the bound: it waited for the
    // window thread. At most one: the host thread is still in that switch,
    // so no trigger is played after it.
    int stalled() const { return host_.stalled(); }
    // What a stall found: where the window thread was, and the bound.
    std::string stall() const
    {
        return host_.stalled() == 0
                   ? std::string("none")
                   : std::string("a trigger note at \"") + stalledAt_ + "\" waited more than " +
                         std::to_string(kStepBoundMs / 1000) + " s for the engine: a lock was held there";
    }
    double longestLockWait() const { return host_.longestLockWait(); }

private:
    // The views and the panel count as reports.
    class TriggeringView : public EngineView, public EnginePanel {
    public:
        explicit TriggeringView(TriggeringEngine &engine) : engine_(engine) {}
        void engineChanged() override { engine_.report(); }
        void padSelected(int) override { engine_.report(); }
        void showStatus(const std::string &) override { engine_.report(); }
        void closeView() override {}
        void detachFromEngine() override {}
        void showPatternSelection(const std::string &, const std::string &) override { engine_.report(); }

    private:
        TriggeringEngine &engine_;
    };
    // A looper's row in the panel: what it is told counts as a report.
    class TriggeringRow : public LooperView {
    public:
        explicit TriggeringRow(TriggeringEngine &engine) : engine_(engine) {}
        void showMute(bool) override { engine_.report(); }
        void showNotesOff(bool) override { engine_.report(); }
        void refreshParameter() override { engine_.report(); }
        void refreshEvents() override { engine_.report(); }
        void setShown(bool) override { engine_.report(); }
        void locateTime(int32_t, int32_t, bool) override { engine_.report(); }

    private:
        TriggeringEngine &engine_;
    };

    void report()
    {
        if (!armed || GetCurrentThreadId() != windowThread_)
            return;
        reportsUnderLock += holdsEngineLocks() ? 1 : 0;
        trigger("a view or a looper's row told");
    }
    // at: a text that lives as long as the engine (no allocation here).
    void trigger(const char *at)
    {
        // Not for the switch's own reports on the host's thread; a window
        // of the song at each.
        if (!armed || GetCurrentThreadId() != windowThread_ ||
            static_cast<size_t>(host_.steps()) >= song_.windows.size() || host_.stalled() > 0)
            return;
        host_.step();
        if (host_.stalled() > 0)
            stalledAt_ = at;
    }

    // A switch takes microseconds; one that waits this long waited for the
    // window thread.
    static constexpr DWORD kStepBoundMs = 5000;
    const char *stalledAt_ = "";

    const DWORD windowThread_ = GetCurrentThreadId();
    TriggeringView view_;
    FakeQueue output_;
    const TriggeredSong song_;
    // The host's thread, playing the song's next window at each trigger.
    testing_support::StepThread host_;
};

// A pattern choice, the Comp button, Reset, a save, a paste and a load each
// copy and arrange the fill, read or write files and tell the host: a trigger note
// meanwhile (at every report and every file opened) finds the engine's locks
// free, and none of it, nor any allocation, is done under them.
TEST_F(PadTest, ATriggerDuringAnEditWaitsForNothingSlow)
{
    // A snapshot naming a pattern the engines have not read.
    writePattern(sandbox, "Rock", "Pasted.mid", {{0, 36, 100}, {480, 38, 100}, {960, 42, 80}});
    std::string snapshot;
    {
        Grindelvosket source;
        source.selectPattern("Rock", "Pasted.mid");
        stringStream out(snapshot);
        ASSERT_TRUE(source.saveLoop(out));
    }
    // A state of other pads, another one current.
    std::string state;
    {
        Grindelvosket source;
        storeEightPads(source);
        source.selectPad(3);
        state = stateOf(source);
    }
    const std::string savedAs = sandbox.fillsFolder() + "\\Rock\\Saved.mid";
    // Names too long to live inside their strings: a copy needs room for them.
    const std::string longFolder = "Rock\\Grooves of the longer and slower kind";
    const std::string longFile = "A fill whose name goes on and on.mid";
    writePattern(sandbox, longFolder, longFile, {{0, 36, 100}, {480, 38, 100}, {960, 42, 80}});
    std::string written;
    const auto saveState = [&written](Grindelvosket &e) {
        written.clear();
        stringStream out(written);
        EXPECT_TRUE(e.saveState(out));
    };
    const auto saveLoop = [&written](Grindelvosket &e) {
        written.clear();
        stringStream out(written);
        EXPECT_TRUE(e.saveLoop(out));
    };
    struct Case {
        const char *edit;
        std::function<void(Grindelvosket &)> run;
    };
    const Case cases[] = {
        {"a pattern chosen", [](Grindelvosket &e) { e.selectPattern("Rock", "Pad_5.mid"); }},
        {"a missing pattern chosen", [](Grindelvosket &e) { e.selectPattern("Rock", "Missing.mid"); }},
        {"a missing pattern's source made sure",
         [](Grindelvosket &e) {
             e.selectPattern("Rock", "Missing.mid");
             e.ensureSource();
         }},
        {"the Comp button", [](Grindelvosket &e) { e.toggleOriginal(); }},
        {"the Comp button twice",
         [](Grindelvosket &e) {
             e.toggleOriginal();
             e.toggleOriginal();
         }},
        {"Reset", [](Grindelvosket &e) { e.ResetPars(); }},
        {"the instruments taken anew", [](Grindelvosket &e) { e.refreshInstruments(); }},
        {"Reset of a missing pattern",
         [](Grindelvosket &e) {
             e.selectPattern("Rock", "Missing.mid");
             e.autoTransform(false);
             e.ResetPars();
         }},
        {"the pattern saved as", [&](Grindelvosket &e) { EXPECT_TRUE(e.savePatternAs(savedAs)); }},
        {"an edited pattern saved as",
         [&](Grindelvosket &e) {
             e.markSourceEdited();
             EXPECT_TRUE(e.savePatternAs(savedAs));
         }},
        {"the state of an edited fill saved",
         [&](Grindelvosket &e) {
             e.markSourceEdited();
             saveState(e);
         }},
        {"a snapshot of an edited fill saved",
         [&](Grindelvosket &e) {
             e.markSourceEdited();
             saveLoop(e);
         }},
        {"a snapshot pasted",
         [&](Grindelvosket &e) {
             std::string copy = snapshot;
             stringStream in(copy);
             EXPECT_TRUE(e.loadLoop(in, true));
         }},
        {"the fill cleared", [](Grindelvosket &e) { e.clearFill(); }},
        {"a state loaded", [&](Grindelvosket &e) { EXPECT_TRUE(loadStateBytes(e, state)); }},
        {"the globals saved and loaded",
         [](Grindelvosket &e) {
             std::string globals;
             stringStream out(globals);
             EXPECT_TRUE(e.saveGlobals(out));
             stringStream in(globals);
             EXPECT_TRUE(e.loadGlobals(in));
         }},
        {"a pattern of long names chosen, edited and saved",
         [&](Grindelvosket &e) {
             e.selectPattern(longFolder, longFile);
             e.markSourceEdited();
             saveState(e);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        TriggeringEngine engine;
        FakeHostMaps host(kTpq);
        loadEightPads(engine, host);
        engine.autoTransform(false);
        engine.reportsUnderLock = 0;
        {
            testing_support::RealTimeCounter counter;
            counter.watchFileOpens(TriggeringEngine::onFileOpen, &engine);
            const auto watch = engine.watchAllocations(counter);
            engine.armed = true;
            c.run(engine);
            engine.armed = false;
        }
        EXPECT_GT(engine.triggers(), 0);
        EXPECT_EQ(engine.stalled(), 0) << engine.stall();
        EXPECT_EQ(engine.longestLockWait(), 0.0);
        EXPECT_EQ(engine.reportsUnderLock, 0);
        EXPECT_EQ(engine.fileOpensUnderLock, 0) << "of " << engine.fileOpens;
        EXPECT_EQ(engine.heap.underLock, 0) << "of " << engine.heap.allocations;
    }
}

// The editor's pattern list arranges a copy of every pattern it shows as
// the live fill would be: the work (and its heap) is done without the
// engine's locks, which are taken only to read the fill.
TEST_F(PadTest, ACopyIsArrangedWithoutTheEngineLocks)
{
    TestEngine engine;
    FakeHostMaps host(kTpq);
    loadEightPads(engine, host);
    // Quantized and remapped, so that arranging has work to do.
    engine.setQuantizeOn(true, false);
    engine.autoTransform(false);
    writePattern(sandbox, "Rock", "Listed.mid",
                 {{0, 36, 100}, {250, 38, 90}, {480, 42, 70}, {730, 45, 60}, {970, 49, 80}, {1200, 51, 75}});
    CMidiTrack listed;
    ASSERT_TRUE(FillModule::readPattern("Rock", "Listed.mid", listed));
    testing_support::LockedAllocations heap;
    {
        testing_support::RealTimeCounter counter;
        testing_support::AllocationLockWatch watch(counter, heap,
                                                   [&engine] { return engine.holdsEngineLocks(); });
        CMidiTrack arranged(listed);
        engine.prepare(arranged, false);
        engine.fitToInstruments(arranged);
    }
    EXPECT_GT(heap.allocations, 0) << "the arranging did no work";
    EXPECT_EQ(heap.underLock, 0);
}

// Saving the state writes every pad left since its last store (one of them
// edited by hand, so rebuilt first) and the live fill (edited too). All of it
// is made aside: nothing is taken from the heap, read or told with an engine
// lock held, and trigger notes all through the save (at allocations spread
// over it) find the locks free. What is saved is the pads of one moment.
TEST_F(PadTest, AStateIsSavedWhileTriggersSwitchPadsWithNothingSlowUnderTheLock)
{
    constexpr uint8_t kEditVelocity = 33;
    const auto editLive = [](Grindelvosket &engine) {
        for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
            if (engine.getLooper(i)->usesNote(38)) {
                engine.getLooper(i)->insertNote(1700, 38, kEditVelocity);
                return;
            }
        ADD_FAILURE() << "no looper plays the snare";
    };
    // Pads 0..4 and 6, 7 left since their store, pad 2 edited before it was
    // left; pad 5 live and edited.
    const auto prepare = [&](TriggeringEngine &engine, FakeHostMaps &host) {
        loadEightPads(engine, host);
        for (int pad : {1, 2, 3, 4, 6, 7, 5}) {
            engine.selectPad(pad);
            if (pad == 2 || pad == 5)
                editLive(engine);
        }
        engine.reportsUnderLock = 0;
    };
    const auto save = [](TriggeringEngine &engine) {
        std::string bytes;
        testing_support::RealTimeCounter counter;
        counter.watchFileOpens(TriggeringEngine::onFileOpen, &engine);
        const auto watch = engine.watchAllocations(counter);
        engine.armed = true;
        {
            stringStream out(bytes);
            EXPECT_TRUE(engine.saveState(out));
        }
        engine.armed = false;
        return bytes;
    };
    // How much a save takes from the heap, so that the switches spread over
    // it (each one leaves a pad, which makes more to do).
    long allocations = 0;
    {
        TriggeringEngine engine;
        FakeHostMaps host(kTpq);
        prepare(engine, host);
        save(engine);
        allocations = engine.heap.allocations;
        EXPECT_EQ(engine.heap.underLock, 0) << "of " << engine.heap.allocations << " without triggers";
    }

    TriggeringEngine engine;
    FakeHostMaps host(kTpq);
    prepare(engine, host);
    engine.triggerStride = std::max(1L, allocations / 15);
    const std::string saved = save(engine);
    EXPECT_GT(engine.triggers(), 20);
    EXPECT_EQ(engine.stalled(), 0) << engine.stall();
    EXPECT_EQ(engine.longestLockWait(), 0.0);
    EXPECT_EQ(engine.heap.underLock, 0) << "of " << engine.heap.allocations;
    EXPECT_EQ(engine.fileOpensUnderLock, 0) << "of " << engine.fileOpens;
    EXPECT_EQ(engine.reportsUnderLock, 0);

    Grindelvosket reloaded;
    ASSERT_TRUE(loadStateBytes(reloaded, saved));
    for (int pad = 0; pad < 8; ++pad) {
        reloaded.selectPad(pad);
        EXPECT_EQ(reloaded.patternFile(), "Pad_" + std::to_string(pad) + ".mid") << pad;
        EXPECT_EQ(reloaded.swingPc(), 5 * pad) << pad;
        EXPECT_FALSE(reloaded.sourceModified()) << pad << " was rebuilt before it was saved";
        bool edited = false;
        for (int i = 0; i < Grindelvosket::kLooperCount; ++i) {
            Looper::ScopedLock lock(*reloaded.getLooper(i));
            for (const CMidiTrack::Event &e : reloaded.getLooper(i)->pattern().events())
                edited = edited || (e.isNote() && e.data2 == kEditVelocity);
        }
        EXPECT_EQ(edited, pad == 2 || pad == 5) << pad;
    }
}

TEST_F(PadTest, SwitchedPadsKeepTheirStateThroughASave)
{
    Grindelvosket engine;
    storeEightPads(engine);
    // Switching on another thread leaves each pad as it was.
    std::thread midi([&engine] {
        for (int pad : {3, 8, 5, 0})
            engine.triggerPad(kTriggerBase + pad, true);
    });
    midi.join();
    EXPECT_EQ(engine.currentPad(), 0);
    // The pads left hold each its own fill, and the current one still
    // counts as stored.
    for (int pad : {3, 5}) {
        const std::string *bytes = engine.pads().bytesOf(pad);
        ASSERT_NE(bytes, nullptr) << pad;
        EXPECT_NE(bytes->find("Pad_" + std::to_string(pad) + ".mid"), std::string::npos) << pad;
    }
    const std::string *current = engine.pads().bytesOf(0);
    EXPECT_TRUE(!current || current->find("Pad_0.mid") != std::string::npos)
        << "the current pad's bytes are its own, never the spare's";
    EXPECT_TRUE(engine.padStored(0));
    EXPECT_TRUE(engine.padStored(8)) << "left empty, it holds the cleared fill";
    EXPECT_FALSE(engine.padStored(9));
    Grindelvosket reloaded;
    ASSERT_TRUE(loadStateBytes(reloaded, stateOf(engine)));
    for (int pad : {1, 3, 5, 7}) {
        reloaded.selectPad(pad);
        EXPECT_EQ(reloaded.patternFile(), "Pad_" + std::to_string(pad) + ".mid") << pad;
        EXPECT_EQ(reloaded.swingPc(), 5 * pad) << pad;
    }
    reloaded.selectPad(8);
    EXPECT_TRUE(reloaded.patternFile().empty()) << "pad 8 was left empty";
    EXPECT_EQ(reloaded.swingPc(), 5 * 3) << "an empty pad keeps what the fill before it had";
}

TEST_F(PadTest, ConnectingWhilePadsAreTriggeredNeverDeadlocks)
{
    Grindelvosket first;
    first.registerEngine();
    storeEightPads(first);
    // Every engine connected from now on starts as a copy of the newest:
    // its pads name patterns it has not read yet.
    finishesWithin(120, [] {
        for (int round = 0; round < 30; ++round) {
            auto triggered = std::make_unique<Grindelvosket>();
            triggered->registerEngine();
            std::thread midi([&triggered] {
                for (int i = 0; i < 20; ++i)
                    triggered->triggerPad(kTriggerBase + (i * 7) % 10, true);
            });
            Grindelvosket connecting;
            connecting.registerEngine();
            connecting.unregisterEngine();
            midi.join();
            triggered->unregisterEngine();
        }
    });
    first.unregisterEngine();
}

TEST_F(PadTest, APatternReplacedOnDiskIsReadAgainForItsPad)
{
    writePattern(sandbox, "", "Swap_1.mid", {{0, 38, 100}, {480, 38, 100}});
    Grindelvosket engine;
    engine.registerEngine();
    engine.selectPad(1);
    engine.selectPattern("", "Swap_1.mid");
    engine.selectPad(0);
    // The library reports the new content as its watcher does (whose own
    // timing the library's tests cover); the rescan runs on this thread,
    // which owns the library's window.
    writePattern(sandbox, "", "Swap_1.mid", {{0, 36, 100}, {480, 36, 100}});
    ASSERT_NE(FillModule::patternLibrary(), nullptr);
    FillModule::patternLibrary()->changed();
    EXPECT_TRUE(testing_support::pumpUntil([&] {
        std::string bytes;
        stringStream out(bytes);
        engine.pads().save(out);
        return bytes.find(std::string("\x99\x24", 2)) != std::string::npos; // a kick note-on
    })) << "the rescan never reread the file";
    engine.selectPad(1);
    EXPECT_TRUE(engine.getLooper(1)->usesNote(36)) << "the pad plays the new file";
    EXPECT_FALSE(engine.getLooper(2)->usesNote(38));
    engine.unregisterEngine();
}

// Patterns dropped into folders are all named "001.mid": when a pad's folder
// goes, the same-named file of its parent folder is another pattern.
TEST_F(PadTest, APadWhoseFolderIsGoneKeepsItsPatternAndNeverTakesAParentsFile)
{
    const std::string parent = sandbox.fillsFolder() + "\\Rock";
    const std::string folder = parent + "\\Sub";
    struct Case {
        const char *what;
        std::function<bool()> takeAway;
    };
    const Case cases[] = {
        {"the folder renamed", [&] { return MoveFileA(folder.c_str(), (parent + "\\Moved").c_str()) != 0; }},
        {"the folder deleted",
         [&] {
             return DeleteFileA((folder + "\\001.mid").c_str()) != 0 && RemoveDirectoryA(folder.c_str()) != 0;
         }},
    };
    const auto plays = [](Grindelvosket &engine, int note) {
        for (int i = 0; i < Grindelvosket::kLooperCount; ++i)
            if (engine.getLooper(i)->usesNote(note))
                return true;
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writePattern(sandbox, "Rock", "001.mid", {{0, 36, 100}, {480, 36, 100}});
        writePattern(sandbox, "Rock\\Sub", "001.mid", {{0, 38, 100}, {480, 38, 100}});
        Grindelvosket engine;
        engine.registerEngine();
        engine.selectPad(1);
        engine.selectPattern("Rock\\Sub", "001.mid");
        engine.selectPad(0);
        const std::string saved = stateOf(engine);

        ASSERT_TRUE(c.takeAway());
        FillModule::refreshPatternLibrary();
        engine.libraryChanged();
        engine.selectPad(1);
        EXPECT_TRUE(plays(engine, 38)) << "the rescan leaves the pad as it was";
        EXPECT_FALSE(plays(engine, 36)) << "the parent folder's 001.mid came into the pad";

        // The song opened again.
        Grindelvosket reopened;
        ASSERT_TRUE(loadStateBytes(reopened, saved));
        reopened.selectPad(1);
        EXPECT_EQ(reopened.patternFolder(), "Rock\\Sub");
        EXPECT_TRUE(plays(reopened, 38)) << "the song keeps its stored fill";
        EXPECT_FALSE(plays(reopened, 36)) << "the parent folder's 001.mid came into the song";
        reopened.selectPad(0);
        EXPECT_TRUE(stateOf(reopened) == saved) << "the next save keeps the stored fill";
        engine.unregisterEngine();
    }
}

// News off the window thread (in the program, the render thread plays the
// trigger notes) call no window there: the views hear of them once the
// window thread's timer looked, once for each change, with the pad it made.
TEST_F(PadTest, NewsOffTheWindowThreadReachTheViewsAtTheirTimer)
{
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    RecordingView view;
    Grindelvosket engine;
    storeEightPads(engine);
    const std::string saved = stateOf(engine);
    engine.selectPad(2);
    engine.addView(&view);
    // As an open panel's timer does.
    static Grindelvosket *looked = nullptr;
    looked = &engine;
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { looked->takeViewNews(); });
    ASSERT_NE(timer, 0u);

    struct Case {
        const char *what;
        std::function<void()> change;
        int pad;
    };
    const Case cases[] = {
        {"a pad switched by a trigger note", [&] { engine.triggerPad(kTriggerBase + 6, true); }, 6},
        {"a state loaded", [&] { EXPECT_TRUE(loadStateBytes(engine, saved)); }, 0},
        {"a parameter set", [&] { engine.setSwingPc(77, true); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        view.pads.clear();
        view.changes = 0;
        long posted = -1;
        std::thread other([&] {
            testing_support::RealTimeCounter counter;
            c.change();
            posted = counter.messagesPosted();
        });
        other.join();
        EXPECT_EQ(posted, 0) << "messages posted off the window thread";
        EXPECT_TRUE(view.pads.empty()) << "views are never called off the window thread";
        EXPECT_EQ(view.changes, 0);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return !view.pads.empty(); })) << "the timer never told";
        EXPECT_EQ(view.pads, std::vector<int>{c.pad});
        EXPECT_EQ(view.changes, 1);
    }
    KillTimer(nullptr, timer);
    engine.removeView(&view);
}

} // namespace
