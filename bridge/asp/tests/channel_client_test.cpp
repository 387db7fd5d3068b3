#include "bridge/asp/channel_client.h"

#include "bridge/asp/shared_channels.h"
#include "bridge/asp/tests/stand_in.h"
#include "bridge/asp/tests/test_environment.h"
#include "testing/realtime_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Halvorin;
using namespace halvorin_test;

namespace {

int request(int channel, int op, void *data = nullptr)
{
    return HalvorinRequest(channel, op, data);
}

// A render block as the plug-ins keep it between calls.
BridgeRenderBlock renderBlock(int32_t mode, int32_t frames, float *a, float *b)
{
    BridgeRenderBlock block = {};
    block.sampleRate = 44100;
    block.tempo = 100.0f;
    block.noteCode = kNoteNone;
    block.mode = mode;
    block.frames = frames;
    block.bufferA = a;
    block.bufferB = b;
    return block;
}

using ClaimTest = ChannelTest;

TEST_F(ClaimTest, ClaimsTakeTheFreeChannelsInOrderUntilNoneIsLeft)
{
    SharedChannel(2)->sampleRate = 96000;
    for (int n = 0; n < kChannels; ++n)
        EXPECT_EQ(request(-1, kOpClaim), n);
    EXPECT_EQ(SharedChannel(2)->sampleRate, 44100) << "a claim starts the channel from its defaults";
    for (int n = 0; n < kChannels; ++n)
        EXPECT_EQ(SharedChannel(n)->client, GetCurrentProcessId());

    const std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(&SharedSection()),
                                      reinterpret_cast<uint8_t *>(&SharedSection() + 1));
    EXPECT_EQ(request(-1, kOpClaim), -1);
    EXPECT_TRUE(std::memcmp(before.data(), &SharedSection(), before.size()) == 0)
        << "a fifth claim changes nothing";

    EXPECT_EQ(request(1, kOpRelease), 0);
    EXPECT_EQ(SharedChannel(1)->client, 0u);
    EXPECT_EQ(request(-1, kOpClaim), 1) << "the freed channel is claimed again";
}

TEST_F(ClaimTest, OnlyTheHolderReleasesAClaim)
{
    // A claim another (running) process holds: this process has no client
    // for it.
    StandInProcess other("", true);
    ASSERT_TRUE(other.Started());
    SharedChannel(0)->client = other.Id();
    SharedChannel(0)->sampleRate = 48000;
    EXPECT_EQ(request(0, kOpRelease), 0);
    EXPECT_EQ(SharedChannel(0)->client, other.Id());
    EXPECT_EQ(SharedChannel(0)->sampleRate, 48000);
    EXPECT_EQ(request(-1, kOpClaim), 1);
    SharedChannel(0)->client = 0;
    FullReset(*SharedChannel(0));
    EXPECT_EQ(request(7, kOpRelease), 0);
}

// A host is known by its process id and its process's start time: a claim
// is free when that process is gone, also when another process has taken
// its id over since.
TEST_F(ClaimTest, AClaimWhoseHostIsGoneIsFree)
{
    StandInProcess running("", true);
    ASSERT_TRUE(running.Started());
    const Holder alive = {running.Id(), StartTime(running.Handle())};
    ASSERT_NE(alive.started, 0u);
    Holder dead;
    {
        StandInProcess gone("", true);
        ASSERT_TRUE(gone.Started());
        dead = {gone.Id(), StartTime(gone.Handle())};
    }
    const struct {
        const char *what;
        Holder holder;
        bool free;
    } cases[] = {
        {"a host that died", dead, true},
        {"a host that runs", alive, false},
        {"a process that took a dead host's id", {alive.id, dead.started}, true},
        {"a host that runs, still taking the channel", {alive.id, 0}, false},
    };
    for (int n = 0; n < kChannels; ++n) {
        SharedChannel(n)->client = cases[n].holder.id;
        SharedExtra(n).clientStarted = cases[n].holder.started;
        SharedChannel(n)->tempo = 133.0f;
    }
    std::vector<int> claimed;
    for (int channel; (channel = request(-1, kOpClaim)) >= 0;)
        claimed.push_back(channel);
    EXPECT_EQ(claimed, (std::vector<int>{0, 2}));
    for (int n = 0; n < kChannels; ++n) {
        const Holder holder = ClientOf(*SharedChannel(n));
        if (cases[n].free) {
            EXPECT_EQ(holder, ThisProcess()) << cases[n].what;
            EXPECT_EQ(SharedChannel(n)->tempo, 100.0f) << cases[n].what << ": taken from its defaults";
        } else {
            EXPECT_EQ(holder, cases[n].holder) << cases[n].what << ": kept";
            SharedChannel(n)->client = 0;
            SharedExtra(n).clientStarted = 0;
            FullReset(*SharedChannel(n));
        }
    }
}

TEST_F(ClaimTest, OperationsOnBadChannelsAnswerZero)
{
    int value = 48000;
    char name[kProgramNameSize];
    for (int channel : {-1, 4, 1000}) {
        EXPECT_EQ(request(channel, kOpSampleRate, &value), 0) << channel;
        EXPECT_EQ(request(channel, kOpBlockSize, &value), 0) << channel;
        EXPECT_EQ(request(channel, kOpProgramName, name), 0) << channel;
        EXPECT_EQ(request(channel, kOpProgram, const_cast<char *>("")), 0) << channel;
        BridgeRenderBlock block = renderBlock(kModeReplace, 4, nullptr, nullptr);
        EXPECT_EQ(request(channel, kOpRender, &block), 0) << channel;
    }
    EXPECT_EQ(request(0, kOpSampleRate, nullptr), 0) << "no value";
    EXPECT_EQ(request(0, 99, &value), 0) << "unknown operation";
}

TEST_F(ClaimTest, RateAndBlockSizeGoIntoTheChannel)
{
    int rate = 48000, frames = 333;
    EXPECT_EQ(request(3, kOpSampleRate, &rate), 1);
    EXPECT_EQ(request(3, kOpBlockSize, &frames), 1);
    EXPECT_EQ(SharedChannel(3)->sampleRate, 48000);
    EXPECT_EQ(SharedChannel(3)->blockSize, 333);
    char name[kProgramNameSize];
    EXPECT_EQ(request(3, kOpProgramName, name), 0) << "no program attached";
    EXPECT_EQ(request(3, kOpProgram, nullptr), 1) << "nothing to let go";
    EXPECT_EQ(request(3, kOpProgram, const_cast<char *>("")), 1) << "nothing to let go";
    FullReset(*SharedChannel(3));
}

// Without a program streaming: the host's buffers by mode.
TEST_F(ClaimTest, WithoutAProgramEachModeDoesItsOwnThing)
{
    const int channel = request(-1, kOpClaim);
    ASSERT_EQ(channel, 0);
    constexpr float kOld = 0.25f, kInput = 0.5f, kSentinel = 9.0f;
    struct Case {
        const char *what;
        int32_t mode;
        bool withA, withB;
        int result;
        float a, b; // what A and B hold afterwards
    };
    const Case cases[] = {
        {"add leaves both", kModeAdd, true, true, 8, kOld, kOld},
        {"replace writes silence", kModeReplace, true, true, 8, 0.0f, 0.0f},
        {"replace skips a missing right", kModeReplace, true, false, 8, 0.0f, kOld},
        {"replace skips a missing left", kModeReplace, false, true, 8, kOld, 0.0f},
        {"interleaved passes the input through", kModeInterleaved, true, true, 8, kInput, kInput},
        {"interleaved without input writes silence", kModeInterleaved, true, false, 8, 0.0f, kInput},
        {"an unknown mode does nothing", 3, true, true, 0, kOld, kOld},
    };
    for (const Case &c : cases) {
        const bool interleaved = c.mode == kModeInterleaved;
        const int floats = interleaved ? 16 : 8;
        // A sentinel behind each buffer: nothing is written past its end.
        std::vector<float> a(floats + 1, kOld), b(floats + 1, interleaved ? kInput : kOld);
        a[floats] = b[floats] = kSentinel;
        BridgeRenderBlock block =
            renderBlock(c.mode, 8, c.withA ? a.data() : nullptr, c.withB ? b.data() : nullptr);
        block.sampleRate = 32000;
        EXPECT_EQ(request(channel, kOpRender, &block), c.result) << c.what;
        EXPECT_EQ(SharedChannel(channel)->sampleRate, 32000) << c.what;
        EXPECT_EQ(SharedChannel(channel)->blockSize, 8) << c.what;
        for (int i = 0; i < floats; ++i) {
            EXPECT_EQ(a[i], c.a) << c.what << " A[" << i << "]";
            EXPECT_EQ(b[i], c.b) << c.what << " B[" << i << "]";
        }
        EXPECT_EQ(a[floats], kSentinel) << c.what << ": written past A";
        EXPECT_EQ(b[floats], kSentinel) << c.what << ": written past B";
    }
}

TEST_F(ClaimTest, ASegmentWithoutFramesTouchesNoBuffer)
{
    const int channel = request(-1, kOpClaim);
    for (int32_t mode : {kModeReplace, kModeInterleaved}) {
        float a[4] = {1, 2, 3, 4};
        BridgeRenderBlock block = renderBlock(mode, 0, a, nullptr);
        EXPECT_EQ(request(channel, kOpRender, &block), 0);
        EXPECT_EQ(a[0], 1.0f);
        block.frames = -5;
        EXPECT_EQ(request(channel, kOpRender, &block), -5);
        EXPECT_EQ(a[0], 1.0f) << "a negative count moves nothing";
    }
}

// The program's notify callback, held in its first call until released.
struct HeldCallback {
    static void Callback(ULONG_PTR user, long note, long position, float tempo, long bend, long mod)
    {
        auto *self = reinterpret_cast<HeldCallback *>(user);
        if (self->first.exchange(false)) {
            SetEvent(self->entered);
            WaitForSingleObject(self->release, 30000);
        }
        NotifyRecorder::Callback(self->notes.User(), note, position, tempo, bend, mod);
    }
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> first{true};
    NotifyRecorder notes;
};

using LateAnswerTest = ChannelTest;

// A host that died left a notification with the program, whose callback
// is still in it when the next host claims the channel. The next host does
// not wait for it, its late answer does not pass for the answer to the
// next host's own notification, and the program's reset after it does not
// wipe what the next host hands over: the next host's note reaches the
// program.
TEST_F(LateAnswerTest, AnEarlierHostsNotificationDoesNotWipeTheNextHostsNote)
{
    Program program(0, 256);
    ASSERT_TRUE(program.Opened());
    HeldCallback held;
    program.provider->SetCallback(HeldCallback::Callback, reinterpret_cast<ULONG_PTR>(&held));
    // What the dead host left: its claim, and a note handed over.
    Holder dead;
    {
        StandInProcess gone("", true);
        ASSERT_TRUE(gone.Started());
        dead = {gone.Id(), StartTime(gone.Handle())};
    }
    HalvorinChannel &channel = *SharedChannel(0);
    channel.client = dead.id;
    SharedExtra(0).clientStarted = dead.started;
    channel.pendingNote = 60 | 100 << 16;
    StoreShared(SharedExtra(0).notify, SharedExtra(0).notify + 1);
    HANDLE notify = OpenChannelEvent(kEventNotify, 0);
    SetEvent(notify);
    CloseHandle(notify);
    ASSERT_EQ(WaitForSingleObject(held.entered, 10000), WAIT_OBJECT_0)
        << "the program took the dead host's note";
    ASSERT_EQ(request(-1, kOpClaim), 0) << "the dead host's claim is free";

    // The program's callback ends once the next host has handed its note
    // over (and waits for the answer), or once the host went on without.
    constexpr int32_t kStruck = 38 | 100 << 16;
    std::vector<float> a(256), b(256);
    BridgeRenderBlock block = renderBlock(kModeReplace, 256, a.data(), b.data());
    block.noteCode = 38;
    block.velocity = 100;
    std::atomic<bool> returned{false};
    std::atomic<bool> neverHanded{false};
    std::thread releaser([&] {
        for (const DWORD start = GetTickCount(); !returned && channel.pendingNote != kStruck; Sleep(1)) {
            if (GetTickCount() - start >= 10000) {
                neverHanded = true;
                break;
            }
        }
        SetEvent(held.release);
    });
    EXPECT_EQ(request(0, kOpRender, &block), 256);
    returned = true;
    releaser.join();
    ASSERT_FALSE(neverHanded) << "the next host's render neither handed its note over nor came back";
    block.velocity = 0;
    std::vector<long> told;
    for (const DWORD start = GetTickCount(); std::find(told.begin(), told.end(), 38) == told.end();) {
        ASSERT_LT(GetTickCount() - start, 10000u) << "the note never reached the program";
        ASSERT_EQ(request(0, kOpRender, &block), 256);
        for (const Notification &n : held.notes.Take())
            if (n.note != kNoteNothing)
                told.push_back(n.note & 0xFFFF);
    }
    EXPECT_EQ(told.front(), 60) << "the dead host's note first";
    EXPECT_EQ(std::count(told.begin(), told.end(), 38), 1) << "the next host's note once";
    program.Leave();
    CloseHandle(held.entered);
    CloseHandle(held.release);
}

// The same program, still in the dead host's notification when the next
// host claims the channel: the next host's first block comes back at once,
// silent, without any wait that could hold the host's audio thread.
TEST_F(LateAnswerTest, TheFirstBlockAfterClaimingAProgramStillInANotificationIsSilentAtOnce)
{
    ShippedWaitBound shipped;
    Program program(0, 256);
    ASSERT_TRUE(program.Opened());
    HeldCallback held;
    program.provider->SetCallback(HeldCallback::Callback, reinterpret_cast<ULONG_PTR>(&held));
    Holder dead;
    {
        StandInProcess gone("", true);
        ASSERT_TRUE(gone.Started());
        dead = {gone.Id(), StartTime(gone.Handle())};
    }
    HalvorinChannel &channel = *SharedChannel(0);
    channel.client = dead.id;
    SharedExtra(0).clientStarted = dead.started;
    channel.pendingNote = 60 | 100 << 16;
    StoreShared(SharedExtra(0).notify, SharedExtra(0).notify + 1);
    HANDLE notify = OpenChannelEvent(kEventNotify, 0);
    SetEvent(notify);
    CloseHandle(notify);
    ASSERT_EQ(WaitForSingleObject(held.entered, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(request(-1, kOpClaim), 0);

    std::vector<float> a(256, 1.0f), b(256, 1.0f);
    BridgeRenderBlock block = renderBlock(kModeReplace, 256, a.data(), b.data());
    block.noteCode = 38;
    block.velocity = 100;
    long waits = -1;
    {
        testing_support::RealTimeCounter counter;
        EXPECT_EQ(request(0, kOpRender, &block), 256);
        waits = counter.blockingWaits();
    }
    EXPECT_EQ(waits, 0) << "no wait that could block";
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return v == 0.0f; })) << "silent";
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(program.driver.Requests().empty()) << "the program was asked nothing";
    SetEvent(held.release);
    program.Leave();
    CloseHandle(held.entered);
    CloseHandle(held.release);
}

// A host plug-in on channel 0 and a program streaming on it with engine
// buffers of 256 frames.
class StreamingTest : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        ASSERT_EQ(request(-1, kOpClaim), 0);
        program = std::make_unique<Program>(0, kEngineFrames);
        ASSERT_TRUE(program->Opened());
    }
    void TearDown() override
    {
        program.reset();
        ChannelTest::TearDown();
    }
    // One segment without audio; the notifications it made.
    std::vector<Notification> publish(BridgeRenderBlock &block)
    {
        block.frames = 0;
        EXPECT_EQ(request(0, kOpRender, &block), 0);
        return program->notes.Take();
    }

    static constexpr int kEngineFrames = 256;
    std::unique_ptr<Program> program;
};

// A notification in a segment without frames asks the engine for nothing:
// counted after the next real block too, the engine rendered only that
// block's request, which the host hears from its first frame.
TEST_F(StreamingTest, ANotificationInASegmentWithoutFramesMakesTheEngineRenderNothing)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    block.noteCode = 38;
    block.velocity = 100;
    ASSERT_EQ(publish(block).size(), 1u);
    EXPECT_TRUE(program->driver.Requests().empty());

    std::vector<float> a(kEngineFrames), b(kEngineFrames);
    block.velocity = 0;
    block.frames = kEngineFrames;
    block.bufferA = a.data();
    block.bufferB = b.data();
    ASSERT_EQ(request(0, kOpRender, &block), kEngineFrames);
    EXPECT_EQ(program->driver.Requests(), std::vector<int>{kEngineFrames});
    for (int f = 0; f < kEngineFrames; ++f)
        ASSERT_EQ(a[f], patternLeft(1, f)) << f;
}

TEST_F(StreamingTest, TheFirstSegmentPublishesTempoAndNote)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    block.position = 1920;
    const std::vector<Notification> notes = publish(block);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, kNoteNone);
    EXPECT_EQ(notes[0].position, 1920);
    EXPECT_EQ(notes[0].tempo, 100.0f);
    EXPECT_EQ(notes[0].bend, kUnchanged);
    EXPECT_EQ(notes[0].mod, kUnchanged);
    EXPECT_TRUE(program->driver.Requests().empty()) << "a segment of 0 frames moves no audio";
    EXPECT_EQ(SharedChannel(0)->pendingNote, kNoteNothing) << "pending values cleared after the callback";
    EXPECT_EQ(SharedChannel(0)->pendingTempo, -1.0f);
}

TEST_F(StreamingTest, AStopIsPublishedOnce)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    publish(block);
    block.noteCode = kNoteTransportStopped;
    block.position = 960;
    std::vector<Notification> notes = publish(block);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, kNoteTransportStopped);
    EXPECT_EQ(notes[0].position, 960);
    EXPECT_EQ(notes[0].tempo, -1.0f) << "the tempo did not change";
    EXPECT_EQ(block.noteCode, kNoteNone) << "the caller's block no longer says stopped";
    EXPECT_EQ(SharedChannel(0)->note, kNoteNone);
    EXPECT_TRUE(publish(block).empty()) << "131 after the stop publishes nothing new";
}

TEST_F(StreamingTest, NotesArePublishedWhenTheyChangeOrStrikeAgain)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    publish(block);
    struct Step {
        const char *what;
        int32_t note, velocity;
        long published; // kNoteNothing: nothing
    };
    const Step steps[] = {
        {"a note on", 38, 100, 38 | 100 << 16},
        {"held on without velocity", 38, 0, kNoteNothing},
        {"the same note struck again", 38, 90, 38 | 90 << 16},
        {"another note", 40, 70, 40 | 70 << 16},
        {"released", kNoteNone, 0, kNoteNone},
        {"still released", kNoteNone, 0, kNoteNothing},
        {"a note that changes without velocity", 42, 0, 42},
    };
    for (const Step &step : steps) {
        block.noteCode = step.note;
        block.velocity = step.velocity;
        const std::vector<Notification> notes = publish(block);
        if (step.published == kNoteNothing) {
            EXPECT_TRUE(notes.empty()) << step.what;
            continue;
        }
        ASSERT_EQ(notes.size(), 1u) << step.what;
        EXPECT_EQ(notes[0].note, step.published) << step.what;
    }
}

TEST_F(StreamingTest, BendAndModulationArePublishedWhenTheyChange)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    publish(block);
    block.bend = -8192;
    std::vector<Notification> notes = publish(block);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bend, -8192);
    EXPECT_EQ(notes[0].mod, kUnchanged);
    EXPECT_EQ(notes[0].note, kNoteNothing);
    block.mod = 127;
    notes = publish(block);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bend, kUnchanged);
    EXPECT_EQ(notes[0].mod, 127);
    EXPECT_TRUE(publish(block).empty());
}

TEST_F(StreamingTest, TheTempoGoesOutAgainEveryEleventhSegment)
{
    BridgeRenderBlock block = renderBlock(kModeReplace, 0, nullptr, nullptr);
    std::vector<int> withTempo;
    for (int segment = 1; segment <= 24; ++segment) {
        if (segment == 18)
            block.tempo = 133.5f;
        for (const Notification &n : publish(block))
            if (n.tempo != -1.0f)
                withTempo.push_back(segment);
    }
    EXPECT_EQ(withTempo, (std::vector<int>{1, 12, 18, 23}));
}

// Frames taken from the program for a host block larger than an engine
// buffer: several requests of at most one buffer each, in order.
TEST_F(StreamingTest, ALargeBlockIsPulledInRequestsOfOneEngineBuffer)
{
    struct Case {
        int32_t mode;
        const char *what;
    };
    // The numbers of channel 0's requests and answers, behind the init flag.
    const auto number = [](size_t offset) {
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const uint8_t *>(&SharedSection()) + offset, 4);
        return value;
    };
    for (const Case c : {Case{kModeReplace, "replace"}, Case{kModeAdd, "add"}}) {
        const int before = static_cast<int>(program->driver.Requests().size());
        const uint32_t numberBefore = number(66088);
        std::vector<float> a(601, 1.0f), b(601, 1.0f);
        BridgeRenderBlock block = renderBlock(c.mode, 600, a.data(), b.data());
        ASSERT_EQ(request(0, kOpRender, &block), 600);
        EXPECT_EQ(number(66088), numberBefore + 3) << c.what << ": each request numbered";
        EXPECT_EQ(number(66092), numberBefore + 3) << c.what << ": the last one answered";
        const std::vector<int> requests = program->driver.Requests();
        ASSERT_EQ(std::vector<int>(requests.begin() + before, requests.end()),
                  (std::vector<int>{256, 256, 88}))
            << c.what;
        const float base = c.mode == kModeAdd ? 1.0f : 0.0f;
        for (int f = 0; f < 600; ++f) {
            const int r = before + 1 + f / 256;
            ASSERT_EQ(a[f], base + patternLeft(r, f % 256)) << c.what << " left " << f;
            ASSERT_EQ(b[f], base - patternLeft(r, f % 256)) << c.what << " right " << f;
        }
        EXPECT_EQ(a[600], 1.0f) << c.what << ": written past the block";
    }
}

TEST_F(StreamingTest, InterleavedAudioHasTheInputAdded)
{
    std::vector<float> out(2 * 300 + 1, 7.0f), in(2 * 300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * static_cast<float>(i);
    BridgeRenderBlock block = renderBlock(kModeInterleaved, 300, out.data(), in.data());
    ASSERT_EQ(request(0, kOpRender, &block), 300);
    EXPECT_EQ(program->driver.Requests(), (std::vector<int>{256, 44}));
    for (int f = 0; f < 300; ++f) {
        const float left = patternLeft(1 + f / 256, f % 256);
        ASSERT_EQ(out[2 * f], left + in[2 * f]) << f;
        ASSERT_EQ(out[2 * f + 1], -left + in[2 * f + 1]) << f;
    }
    EXPECT_EQ(out[600], 7.0f);
    block = renderBlock(kModeInterleaved, 10, out.data(), nullptr);
    ASSERT_EQ(request(0, kOpRender, &block), 10);
    EXPECT_EQ(out[0], patternLeft(3, 0)) << "without input the audio alone";
}

// The program goes away while the host waits for its audio: the host is
// let go with what it had, and the rest of its buffer is what it gets
// without a program (silence when it replaces, never the values its
// buffer held before).
TEST_F(StreamingTest, AProgramLeavingInTheMiddleOfAPullLetsTheHostGo)
{
    program.reset();
    constexpr float kOld = 3.0f, kInput = 0.5f;
    struct Case {
        const char *what;
        int32_t mode;
        float rest; // what the host's buffer holds behind the program's audio
    };
    const Case cases[] = {
        {"replace: silence", kModeReplace, 0.0f},
        {"add: left as it was", kModeAdd, kOld},
        {"interleaved: the input passed through", kModeInterleaved, kInput},
    };
    for (const Case &c : cases) {
        // An engine that answers its first request only.
        auto stalling = std::make_unique<Program>(0, kEngineFrames, "Rallimoth Omvel", 1);
        ASSERT_TRUE(stalling->Opened()) << c.what;
        const bool interleaved = c.mode == kModeInterleaved;
        const int samples = interleaved ? 2 : 1;
        std::vector<float> a(samples * 600, kOld), b(samples * 600, interleaved ? kInput : kOld);
        BridgeRenderBlock block = renderBlock(c.mode, 600, a.data(), b.data());
        int result = -1;
        std::thread host([&] { result = request(0, kOpRender, &block); });
        bool asked = true;
        for (const DWORD start = GetTickCount(); stalling->driver.Requests().size() < 2; Sleep(1)) {
            if (GetTickCount() - start >= 10000) {
                asked = false;
                break;
            }
        }
        // Gone either way: the host's wait ends with the program.
        stalling.reset();
        host.join();
        ASSERT_TRUE(asked) << c.what << ": the host never asked for the second buffer";
        EXPECT_EQ(result, 600) << c.what;
        EXPECT_EQ(SharedChannel(0)->streaming, 0) << c.what;
        for (int f = 0; f < 256; ++f) {
            const float left = patternLeft(1, f) + (c.mode == kModeAdd ? kOld : interleaved ? kInput : 0.0f);
            ASSERT_EQ(a[samples * f], left) << c.what << ": the program's audio " << f;
        }
        for (int i = samples * 256; i < samples * 600; ++i) {
            ASSERT_EQ(a[i], c.rest) << c.what << ": " << i;
            if (!interleaved) {
                ASSERT_EQ(b[i], c.rest) << c.what << ": " << i;
            }
        }
    }
}

// A host that renders off line marks its news for the program, and has no
// deadline: it waits for the program past the bound of a host at its pace
// (here a program whose callback takes 400 ms, as one that applies the
// news first), and hears its audio.
TEST_F(StreamingTest, AnOffLineHostMarksItsNewsAndWaitsForTheProgram)
{
    // (static: the program's thread may still be in the callback as the
    // test ends)
    static std::atomic<long> noted{0};
    struct Slow {
        static void callback(ULONG_PTR, long note, long, float, long, long)
        {
            Sleep(400);
            noted = note;
        }
    };
    program->provider->SetCallback(&Slow::callback, 0);
    ShippedWaitBound bound;
    std::vector<float> a(256, 3.0f), b(256, 3.0f);
    BridgeRenderBlock block = renderBlock(kModeReplace | kModeOffline, 256, a.data(), b.data());
    block.noteCode = 38;
    block.velocity = 100;
    ASSERT_EQ(request(0, kOpRender, &block), 256);
    EXPECT_EQ(noted, 38 | 100 << 16 | kNoteOffline);
    EXPECT_EQ(a[255], patternLeft(1, 255)) << "the program's audio, not silence";
    // At the host's pace, past the bound: silence.
    block.mode = kModeReplace;
    block.noteCode = 40;
    ASSERT_EQ(request(0, kOpRender, &block), 256);
    EXPECT_EQ(a[255], 0.0f);
}

// The host's clock as the pace rule reads it, set by a test (microseconds).
std::atomic<int64_t> hostMicroseconds{0};

class HostClock {
public:
    HostClock() : before_(SetPaceClock(&now)) { hostMicroseconds = 0; }
    ~HostClock() { SetPaceClock(before_); }
    HostClock(const HostClock &) = delete;
    HostClock &operator=(const HostClock &) = delete;

private:
    static int64_t now() { return hostMicroseconds; }
    PaceClock before_;
};

// Whether a host is taken as rendering off line, by what it says of its
// rendering or else by its pace: a stretch of its audio at a block size and
// rate, its blocks coming at their pace (after a few at once at the
// stretch's start, as a host fills its output ahead) or as fast as the
// program answers (a bounce), each stretch then a block with a note. The
// note carries the off-line mark or not, and the host waits for a program
// whose callback takes 400 ms (as one that applies the news first) when
// off line, and gives up within its real-time bound otherwise. A row plays
// its stretches on one claim: the host is followed as its pace changes.
TEST_F(StreamingTest, AHostIsOffLineWhenItSaysSoOrBouncesWithoutSayingHowItRenders)
{
    static std::atomic<long> noted{0};
    static HANDLE told = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    struct SlowAtNotes {
        static void callback(ULONG_PTR, long note, long, float, long, long)
        {
            if ((note & 0xFFFF) >= 128)
                return;
            Sleep(400);
            noted = note;
            SetEvent(told);
        }
    };
    program->provider->SetCallback(&SlowAtNotes::callback, 0);
    HostClock clock;
    enum Pace { kPaced, kBounce };
    enum Expect { kNoNote, kRealTime, kOffLine };
    struct Stretch {
        int32_t frames; // per block
        int32_t rate;   // Hz
        double seconds; // of audio before the note
        Pace pace;
        int ahead;     // blocks that come at once at the stretch's start
        int32_t says;  // kModeOffline, kModeRealTime or 0
        Expect expect; // at the block with a note after the stretch
    };
    struct Row {
        const char *name;
        std::vector<Stretch> stretches;
    };
    const Row rows[] = {
        {"16,384-frame blocks at their pace, saying real time",
         {{16384, 44100, 3, kPaced, 0, kModeRealTime, kRealTime}}},
        {"16,384-frame blocks at their pace, saying nothing", {{16384, 44100, 3, kPaced, 0, 0, kRealTime}}},
        {"16,384-frame blocks at 48 kHz at their pace, saying nothing",
         {{16384, 48000, 3, kPaced, 0, 0, kRealTime}}},
        {"8,192-frame blocks at their pace, one ahead at the start",
         {{8192, 44100, 3, kPaced, 1, 0, kRealTime}}},
        {"4,096-frame blocks at their pace, two ahead at the start",
         {{4096, 44100, 3, kPaced, 2, 0, kRealTime}}},
        {"2,048-frame blocks at their pace, 230 ms ahead at the start",
         {{2048, 44100, 3, kPaced, 5, 0, kRealTime}}},
        {"256-frame blocks at their pace, half a second ahead at the start",
         {{256, 44100, 1.5, kPaced, 86, 0, kRealTime}}},
        {"256-frame blocks at their pace, half a second ahead at a relocate across two seconds",
         {{256, 44100, 1.776, kPaced, 0, 0, kNoNote}, {256, 44100, 1.5, kPaced, 86, 0, kRealTime}}},
        {"32-frame blocks at 192 kHz at their pace", {{32, 192000, 2.5, kPaced, 0, 0, kRealTime}}},
        {"32,768-frame blocks at 22,050 Hz at their pace", {{32768, 22050, 4, kPaced, 0, 0, kRealTime}}},
        {"32,768-frame blocks at 192 kHz at their pace", {{32768, 192000, 3, kPaced, 0, 0, kRealTime}}},
        {"a 256-frame bounce saying nothing, in its second second",
         {{256, 44100, 1.9, kBounce, 0, 0, kRealTime}}},
        {"a 256-frame bounce saying nothing, in its third second",
         {{256, 44100, 2.05, kBounce, 0, 0, kOffLine}}},
        {"a bounce saying so, at once", {{256, 44100, 0.1, kBounce, 0, kModeOffline, kOffLine}}},
        {"a bounce saying real time", {{256, 44100, 3, kBounce, 0, kModeRealTime, kRealTime}}},
        {"a bounce saying nothing, then saying real time, then nothing again at its pace",
         {{256, 44100, 2.5, kBounce, 0, 0, kOffLine},
          {256, 44100, 1, kPaced, 0, kModeRealTime, kRealTime},
          {256, 44100, 0.5, kPaced, 0, 0, kRealTime}}},
        {"a bounce, at once at its pace for a second, and a bounce again",
         {{256, 44100, 2.5, kBounce, 0, 0, kOffLine},
          {256, 44100, 0.9, kPaced, 0, 0, kOffLine},
          {256, 44100, 0.1, kPaced, 0, 0, kRealTime},
          {256, 44100, 3, kBounce, 0, 0, kOffLine}}},
    };
    std::vector<float> a, b;
    int32_t note = 36;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A claim of its own: the host's pace starts unknown.
        ASSERT_EQ(request(0, kOpRelease), 0);
        ASSERT_EQ(request(-1, kOpClaim), 0);
        // When the host's next block comes at the earliest: a host at its
        // pace goes on at it from stretch to stretch.
        int64_t next = hostMicroseconds;
        for (size_t s = 0; s < row.stretches.size(); ++s) {
            const Stretch &stretch = row.stretches[s];
            SCOPED_TRACE("stretch " + std::to_string(s + 1));
            a.assign(static_cast<size_t>(stretch.frames), 0.0f);
            b.assign(a.size(), 0.0f);
            BridgeRenderBlock block =
                renderBlock(kModeReplace | stretch.says, stretch.frames, a.data(), b.data());
            block.sampleRate = stretch.rate;
            const int64_t start = next;
            const auto blocks = static_cast<int>(std::ceil(stretch.seconds * stretch.rate / stretch.frames));
            for (int n = 0; n < blocks + (stretch.expect == kNoNote ? 0 : 1); ++n) {
                next = hostMicroseconds;
                if (stretch.pace == kPaced) {
                    const auto due = [&](int block) {
                        return start + int64_t{1000000} * std::max(0, block - stretch.ahead) *
                                           stretch.frames / stretch.rate;
                    };
                    hostMicroseconds = std::max(hostMicroseconds.load(), due(n));
                    next = due(n + 1);
                }
                if (n < blocks) {
                    ASSERT_EQ(request(0, kOpRender, &block), stretch.frames);
                    continue;
                }
                // The block with the note: the program takes its time.
                block.noteCode = ++note;
                block.velocity = 100;
                noted = 0;
                a.assign(a.size(), 0.0f);
                const WaitCounts before = CountedWaits(0);
                {
                    ShippedWaitBound bound;
                    ASSERT_EQ(request(0, kOpRender, &block), stretch.frames);
                }
                ASSERT_EQ(WaitForSingleObject(told, 30000), WAIT_OBJECT_0) << "the program took the note";
                // Its answer comes after the callback: until then the host
                // (and the next row's claim) asks the program nothing, and
                // the next note would go without it.
                const HalvorinChannelExtra &extra = SharedExtra(0);
                for (const DWORD since = GetTickCount();
                     (LoadShared(extra.answer) != LoadShared(extra.request) ||
                      LoadShared(extra.notified) != LoadShared(extra.notify)) &&
                     GetTickCount() - since < 30000;)
                    Sleep(1);
                const bool offLine = stretch.expect == kOffLine;
                const WaitCounts after = CountedWaits(0);
                EXPECT_EQ(after.offLine - before.offLine, offLine ? 1u : 0u) << "the block's wait";
                EXPECT_EQ(after.realTime - before.realTime, offLine ? 0u : 1u) << "the block's wait";
                EXPECT_EQ(noted, note | 100 << 16 | (offLine ? kNoteOffline : 0));
                if (offLine) {
                    EXPECT_NE(a.back(), 0.0f) << "the host waited for the program's audio";
                } else {
                    EXPECT_EQ(a.back(), 0.0f) << "the host went on without the program";
                }
                block.velocity = 0;
            }
        }
    }
}

// A program that is late with one buffer costs the host one bounded wait:
// that segment is silence, the host asks nothing more of it until it has
// answered, and then hears it again (the late audio dropped). Every segment
// while the program owes its answer comes back at once: the host's thread
// makes no wait there that could block it. The program is told, before
// anything else of the host's, how far the host went on without it: the
// frames it played silent, but for those of the late buffer (rendered,
// though dropped).
TEST_F(StreamingTest, ALateProgramCostsTheHostOneBoundedWait)
{
    program.reset();
    HANDLE late = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The program answers its third buffer once the test lets it, also when
    // the test ends early.
    struct LetAnswer {
        HANDLE event;
        ~LetAnswer()
        {
            SetEvent(event);
            CloseHandle(event);
        }
    } letAnswer{late};
    program = std::make_unique<Program>(0, kEngineFrames, "Rallimoth Omvel", -1,
                                        [late](float *buffer, int frames, int number) {
                                            if (number == 3)
                                                WaitForSingleObject(late, INFINITE);
                                            for (int f = 0; f < frames; ++f)
                                                buffer[2 * f] = buffer[2 * f + 1] = patternLeft(number, f);
                                        });
    ASSERT_TRUE(program->Opened());
    std::vector<float> a(256), b(256);
    BridgeRenderBlock block = renderBlock(kModeReplace, 256, a.data(), b.data());
    const auto render = [&] {
        a.assign(256, 3.0f);
        b.assign(256, 3.0f);
        block.bufferA = a.data();
        block.bufferB = b.data();
        return request(0, kOpRender, &block);
    };
    for (int number : {1, 2}) {
        ASSERT_EQ(render(), 256);
        EXPECT_EQ(a[255], patternLeft(number, 255));
    }
    {
        ShippedWaitBound bound;
        // The third buffer keeps the program busy: silence, after waiting
        // until the segment's bound (the answer to the block before can
        // wake the host first, which waits past it).
        {
            testing_support::RealTimeCounter counter;
            ASSERT_EQ(render(), 256);
            EXPECT_GE(counter.blockingWaits(), 1) << "the host waited";
        }
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float s) { return s == 0.0f; }));
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float s) { return s == 0.0f; }));
        EXPECT_EQ(program->driver.Requests().size(), 3u);
        for (int block = 0; block < 3; ++block) {
            testing_support::RealTimeCounter counter;
            ASSERT_EQ(render(), 256);
            EXPECT_EQ(counter.blockingWaits(), 0) << "block " << block << " waits for nothing";
            EXPECT_EQ(a[0], 0.0f) << "silence while the program owes its answer";
        }
    }
    EXPECT_EQ(program->driver.Requests().size(), 3u) << "nothing more asked of a program that owes an answer";
    EXPECT_TRUE(SharedChannel(0)->programAttached) << "a program that runs keeps its channel";

    // Its answer comes: the host hears it again from its next buffer.
    program->notes.Take();
    const uint32_t toldBefore = SharedFramesWithout(0);
    SetEvent(late);
    int silent = 4; // the late block and the three after it
    for (const DWORD start = GetTickCount();; ++silent) {
        ASSERT_LT(GetTickCount() - start, 10000u) << "the program was never heard again";
        ASSERT_EQ(render(), 256);
        if (a[255] != 0.0f)
            break;
    }
    EXPECT_EQ(a[255], patternLeft(static_cast<int>(program->driver.Requests().size()), 255))
        << "the late buffer was dropped";
    EXPECT_EQ(a[255], patternLeft(4, 255));
    const std::vector<Notification> notes = program->notes.Take();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].note, kNoteFramesWithout);
    EXPECT_EQ(notes[0].position, 256 * (silent - 1));
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const Notification &n) { return n.note == kNoteFramesWithout; }),
              1);
    EXPECT_EQ(SharedFramesWithout(0) - toldBefore, 256u * (silent - 1));
    // Heard again, the host has nothing more to tell.
    ASSERT_EQ(render(), 256);
    for (const Notification &n : program->notes.Take())
        EXPECT_NE(n.note, kNoteFramesWithout);
}

} // namespace
