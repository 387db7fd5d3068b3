/*
 * Exercises CWave, a store of float frames kept in temporary files in a given folder: the files it
 * creates and removes, silence outside its stored range, writes at any frame, per-channel delta
 * coding, min/max peak pairs per 128 frames, and copying into a wave of its own. The wave's
 * samples are filled through the append helper and read back whole with readAll, and filesIn
 * counts its files by prefix. The rebuild test swaps the data library's LeaveCriticalSection
 * import, pausing the rebuilding thread the first time it really lets go of the wave's lock until
 * a second thread has read a block.
 */
#include "data/wave.h"

#include "data/tests/wave_support.h"
#include "testing/import_table.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Quorvane;
using namespace wave_test;
using testing_support::TempFolder;

namespace {

// A copy would share the files, events and reader thread and free them
// twice: the compiler refuses one.
static_assert(!std::is_copy_constructible_v<CWave>);
static_assert(!std::is_copy_assignable_v<CWave>);

class WaveTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(WaveTest, KeepsItsSamplesInTemporaryFilesThatGoWithIt)
{
    {
        CWave wave(0, 44100, folder.path().c_str());
        ASSERT_TRUE(wave.IsStateOk());
        EXPECT_EQ(wave.channels, 2);
        EXPECT_EQ(wave.bytesPerFrame, 8);
        EXPECT_EQ(wave.length, 0);
        // Made with 0, a wave has one AT_ file and no AG_ file; made with 1 (below), it adds one
        // of each, so two AT_ and one AG_ in all.
        EXPECT_EQ(filesIn(folder.path(), "AT_").size(), 1u);
        EXPECT_TRUE(filesIn(folder.path(), "AG_").empty());

        CWave player(1, 44100, folder.path().c_str());
        ASSERT_TRUE(player.IsStateOk());
        EXPECT_EQ(filesIn(folder.path(), "AT_").size(), 2u);
        EXPECT_EQ(filesIn(folder.path(), "AG_").size(), 1u);
    }
    // Both waves have left scope here, so no file starting with "A" may remain: each wave removes
    // its files when destroyed.
    EXPECT_TRUE(filesIn(folder.path(), "A").empty());
}

TEST_F(WaveTest, AMissingFolderLeavesAWaveThatRefusesWork)
{
    // The folder does not exist, so the wave cannot make its files and every call below returns 0.
    CWave wave(1, 44100, folder.file("missing").c_str());
    EXPECT_FALSE(wave.IsStateOk());
    float frame[2] = {1, 1};
    EXPECT_EQ(wave.Write(frame, 0, 1), 0);
    EXPECT_EQ(wave.Read(frame, 0, 1), 0);
    EXPECT_EQ(wave.InitPlayback(0, 64, 1.0f), 0);
    EXPECT_EQ(wave.ImportWave(nullptr), 0);
}

TEST_F(WaveTest, ReadingBeforeTheStartAndPastTheEndGivesSilence)
{
    CWave wave(0, 44100, folder.path().c_str());
    // Mono at 4 bytes per frame makes each float one frame, so the ramp is frames 0..7 holding
    // 1..8.
    wave.channels = 1;
    wave.bytesPerFrame = 4;
    std::vector<float> ramp;
    for (int i = 0; i < 8; ++i)
        ramp.push_back(float(i + 1));
    ASSERT_TRUE(append(wave, ramp));

    std::vector<float> out(10, -9.0f);
    // From -4, frames -4..-1 are zeros and frames 0..5 give 1..6; from 5, frames 5..7 give 6..8
    // and frames 8 onward are past the length of 8.
    ASSERT_EQ(wave.Read(out.data(), -4, 10), 1);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(wave.Read(out.data(), 5, 10), 1);
    EXPECT_EQ(out, (std::vector<float>{6, 7, 8, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(wave.Read(out.data(), -100, 10), 1);
    EXPECT_EQ(out, std::vector<float>(10, 0.0f));
    // Only out[0] is checked, since fewer frames than the buffer holds are asked for.
    ASSERT_EQ(wave.Read(out.data(), 100, 3), 1);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(WaveTest, WritesLandWhereAskedWhateverTheFileWasAt)
{
    CWave wave(0, 48000, folder.path().c_str());
    const float a[4] = {1, 2, 3, 4}, b[2] = {7, 8};
    ASSERT_EQ(wave.Write(a, 0, 2), 1);
    // Stereo, 8 bytes per frame: frames 2..4 stay zero, and the next write puts (7, 8) over frame
    // 1's (3, 4).
    ASSERT_EQ(wave.Write(b, 5, 1), 1); // leaves a hole
    ASSERT_EQ(wave.Write(b, 1, 1), 1); // back over the first
    EXPECT_EQ(wave.Write(b, -1, 1), 0);
    // The length is set by hand to 6 frames so readAll covers the hole and frame 5.
    wave.length = 6;
    EXPECT_EQ(readAll(wave), (std::vector<float>{1, 2, 7, 8, 0, 0, 0, 0, 0, 0, 7, 8}));
    wave.Clear();
    EXPECT_EQ(wave.length, 0);
    float after[2] = {5, 5};
    ASSERT_EQ(wave.Read(after, 0, 1), 1);
    EXPECT_EQ(after[0], 0.0f); // the file was emptied
}

TEST_F(WaveTest, DeltaWorksPerChannelAndTurnsBack)
{
    CWave wave(0, 44100, folder.path().c_str());
    std::vector<float> s = {1, 10, 3, 20, 6, 40, 10, 80};
    // With 1 each frame becomes its difference from the frame before, per channel: left 1,3,6,10
    // gives 1,2,3,4 and right 10,20,40,80 gives 10,10,20,40; with 0 the sums turn it back. A null
    // buffer fails unless the count is 0.
    ASSERT_EQ(wave.Delta(s.data(), 4, 1), 1);
    EXPECT_EQ(s, (std::vector<float>{1, 10, 2, 10, 3, 20, 4, 40}));
    ASSERT_EQ(wave.Delta(s.data(), 4, 0), 1);
    EXPECT_EQ(s, (std::vector<float>{1, 10, 3, 20, 6, 40, 10, 80}));
    EXPECT_EQ(wave.Delta(nullptr, 3, 1), 0);
    EXPECT_EQ(wave.Delta(nullptr, 0, 1), 1);
}

// One pair per 128 frames over both channels, the last group shorter.
TEST_F(WaveTest, PeaksHoldMinimumAndMaximumPer128Frames)
{
    // 300 frames make groups of 128, 128 and 44, so three pairs and a peakLength of 6 floats;
    // asking for 4 pairs leaves the fourth as zeros.
    CWave wave(1, 44100, folder.path().c_str());
    std::vector<float> s(2 * 300, 0.25f);
    s[2 * 5 + 1] = -0.5f;   // group 0, right
    s[2 * 130] = 0.75f;     // group 1, left
    s[2 * 299 + 1] = -2.0f; // group 2 (44 frames)
    ASSERT_TRUE(append(wave, s));
    ASSERT_EQ(wave.CreateGraphics(), 1);
    EXPECT_EQ(wave.peakLength, 6);
    std::vector<float> pairs(8, 9.0f);
    ASSERT_EQ(wave.ReadGraphics(pairs.data(), 0, 4), 1);
    EXPECT_EQ(pairs, (std::vector<float>{-0.5f, 0.25f, 0.25f, 0.75f, -2.0f, 0.25f, 0, 0}));
    ASSERT_EQ(wave.ReadGraphics(pairs.data(), 2, 1), 1);
    EXPECT_EQ(pairs[0], -2.0f);

    // More pairs than one write takes: 1094 pairs, written as 1024 and 70.
    CWave longer(1, 44100, folder.path().c_str());
    // 140000 mono frames give 1094 pairs (1093 full groups and 96 frames); reading pairs 1023 and
    // 1024 crosses the 1024-pair write, and pair 1093 spans frames 139904..139999.
    longer.channels = 1;
    longer.bytesPerFrame = 4;
    auto level = [](int frame) { return float(frame) / 140000.0f; };
    std::vector<float> ramp(140000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = level(int(i));
    ASSERT_TRUE(append(longer, ramp));
    ASSERT_EQ(longer.CreateGraphics(), 1);
    EXPECT_EQ(longer.peakLength, 2 * 1094);
    ASSERT_EQ(longer.ReadGraphics(pairs.data(), 1023, 2), 1);
    EXPECT_EQ(std::vector<float>(pairs.begin(), pairs.begin() + 4),
              (std::vector<float>{level(1023 * 128), level(1024 * 128 - 1), level(1024 * 128),
                                  level(1025 * 128 - 1)}));
    ASSERT_EQ(longer.ReadGraphics(pairs.data(), 1093, 1), 1);
    EXPECT_EQ(pairs[0], level(1093 * 128));
    EXPECT_EQ(pairs[1], level(139999));

    // Made with 0 the wave keeps no peaks: CreateGraphics succeeds and ReadGraphics returns 0.
    CWave plain(0, 44100, folder.path().c_str());
    EXPECT_EQ(plain.CreateGraphics(), 1);
    EXPECT_EQ(plain.ReadGraphics(pairs.data(), 0, 1), 0);
}

// While the peaks are rebuilt, a playing track's reader gets its blocks:
// the lock is let go between the rebuild's reads and writes. The wave's
// lock is watched where the data library lets it go: once the rebuild's
// thread has really let it go, it waits (up to 10 s) until another
// thread has read a block, which must come before the rebuild is done.
struct ReadDuringRebuild {
    // Calls the real LeaveCriticalSection first; only on the rebuilding thread, for the wave's own
    // lock, once that lock is no longer held by this thread and only the first time (the
    // exchange), does it wake the reader and wait for its read.
    static void WINAPI leave(CRITICAL_SECTION *section)
    {
        ReadDuringRebuild &self = *watched;
        self.realLeave(section);
        if (GetCurrentThreadId() != self.rebuilder || section != &self.wave->sync->section ||
            testing_support::heldByThisThread(*section) || self.readerAsked.exchange(true))
            return;
        SetEvent(self.go);
        WaitForSingleObject(self.read, 10000);
    }
    // A plain function pointer sits in the import table, so the hook reaches its state through
    // this static.
    static ReadDuringRebuild *watched;
    CWave *wave = nullptr;
    DWORD rebuilder = 0;
    void(WINAPI *realLeave)(CRITICAL_SECTION *) = nullptr;
    std::atomic<bool> readerAsked{false};
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE read = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};
ReadDuringRebuild *ReadDuringRebuild::watched = nullptr;

TEST_F(WaveTest, AReaderGetsItsBlocksWhileThePeaksAreRebuilt)
{
    CWave wave(1, 44100, folder.path().c_str());
    // Three chunks and a bit: a ramp, so every pair is known.
    const int frames = 3 * int(CWave::kChunkFrames) + 100;
    std::vector<float> s(2 * size_t(frames));
    for (int i = 0; i < frames; ++i)
        s[2 * size_t(i)] = s[2 * size_t(i) + 1] = float(i) / frames;
    ASSERT_TRUE(append(wave, s));

    ReadDuringRebuild watch;
    watch.wave = &wave;
    watch.rebuilder = GetCurrentThreadId();
    ReadDuringRebuild::watched = &watch;
    const HMODULE data = GetModuleHandleA("Corvadel.dll");
    // replaceImport hands back the entry it replaced, kept to call from the hook and to put back
    // after the rebuild.
    watch.realLeave = reinterpret_cast<void(WINAPI *)(CRITICAL_SECTION *)>(
        reinterpret_cast<void (*)()>(testing_support::replaceImport(
            data, "LeaveCriticalSection",
            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&ReadDuringRebuild::leave)))));
    ASSERT_NE(watch.realLeave, nullptr);
    // The peaks the rebuild had written when the reader got its block.
    int64_t peaksThen = -1;
    std::vector<float> block(2 * 256, -1.0f);
    std::thread reader([&] {
        // The reader waits up to 30 s for go, reads 256 frames from frame 1000, then takes the
        // wave's lock to note how many peaks were written and lets the rebuild go on.
        WaitForSingleObject(watch.go, 30000);
        EXPECT_EQ(wave.Read(block.data(), 1000, 256), 1);
        CLock lock(wave.sync);
        peaksThen = wave.peakLength;
        SetEvent(watch.read);
    });
    const int made = wave.CreateGraphics();
    // If the rebuild never let go of the lock, go is set only here, so the reader still runs and
    // the join returns; peaksThen then equals the final peakLength and the check below fails.
    SetEvent(watch.go); // a reader still waiting reads now
    reader.join();
    // The real import is put back before the events are closed, so no later leave touches closed
    // handles.
    testing_support::replaceImport(data, "LeaveCriticalSection",
                                   reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(watch.realLeave)));
    CloseHandle(watch.go);
    CloseHandle(watch.read);

    ASSERT_EQ(made, 1);
    // Two floats per started group of 128 frames: 3 chunks plus 100 frames, rounded up.
    EXPECT_EQ(wave.peakLength, 2 * ((frames + 127) / 128));
    EXPECT_LT(peaksThen, wave.peakLength) << "the reader waited for the whole rebuild";
    EXPECT_EQ(block[0], 1000.0f / frames);
    std::vector<float> pairs(4);
    ASSERT_EQ(wave.ReadGraphics(pairs.data(), 40, 2), 1);
    // Pair 40 spans frames 5120..5247 of a rising ramp, so its minimum is the first frame and its
    // maximum the last.
    EXPECT_EQ(pairs, (std::vector<float>{40 * 128.0f / frames, (41 * 128 - 1.0f) / frames,
                                         41 * 128.0f / frames, (42 * 128 - 1.0f) / frames}));
}

// Where a copy is needed the samples are copied into a wave of its own.
TEST_F(WaveTest, CopyFromMakesAnIndependentWave)
{
    CWave source(1, 22050, folder.path().c_str());
    source.channels = 1;
    source.bytesPerFrame = 4;
    std::vector<float> s(10000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(i) / 10000.0f;
    ASSERT_TRUE(append(source, s));
    {
        CWave copy(1, 44100, folder.path().c_str());
        // The copy takes the source's sample rate, channels and length over its own 44100 Hz.
        ASSERT_EQ(copy.CopyFrom(source), 1);
        EXPECT_EQ(copy.sampleRate, 22050);
        EXPECT_EQ(copy.channels, 1);
        EXPECT_EQ(copy.length, 10000);
        EXPECT_GT(copy.peakLength, 0);
        EXPECT_NE(copy.sampleFile, source.sampleFile);

        const float changed = -1.0f;
        // Frame 0 of the source changes while the copy, in files of its own, keeps the old
        // samples; copying a wave onto itself returns 0.
        ASSERT_EQ(source.Write(&changed, 0, 1), 1);
        EXPECT_EQ(readAll(copy), s);
        EXPECT_EQ(copy.CopyFrom(copy), 0);
    }
    // With the copy gone only the source's one AT_ file is left, and frames past the changed one
    // are untouched.
    EXPECT_EQ(filesIn(folder.path(), "AT_").size(), 1u);
    EXPECT_EQ(readAll(source)[1], s[1]);
}

} // namespace
