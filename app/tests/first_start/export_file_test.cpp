/*
 * Checks the two completeness rules and the read-when-closed rule of the export helpers against
 * hand-built MIDI and WAVE bytes and one real file held open by a writer. Each rule is tested as a
 * table of byte layouts, each with whether it counts as complete.
 */
#include "app/tests/first_start/export_file.h"

#include "testing/sandbox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value and appends to it, so byte layouts can be built by chaining, as in
// midiHeader(1) + midiTrack(4).
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "MThd", 6, format 0, the track count, 96 ticks a quarter.
Bytes midiHeader(uint8_t tracks)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, tracks, 0, 96};
}
// A track chunk claiming that length, then its end-of-track event.
Bytes midiTrack(uint8_t length)
{
    return {'M', 'T', 'r', 'k', 0, 0, 0, length, 0x00, 0xFF, 0x2F, 0x00};
}

// "RIFF" with that size, "WAVE", a 16-byte format chunk (PCM, stereo,
// 48 kHz, 16 bits).
Bytes waveHeader(uint8_t riffSize)
{
    return {'R', 'I', 'F', 'F', riffSize, 0, 0,    0,    'W', 'A', 'V', 'E',  'f', 'm', 't', ' ', 16, 0,
            0,   0,   1,   0,   2,        0, 0x80, 0xBB, 0,   0,   0,   0xEE, 2,   0,   4,   0,   16, 0};
}
// The claimed size and the bytes actually present are separate, so a chunk can claim more than it
// holds: waveData(8, 4) claims 8 bytes but carries only 4, as a file still being written would.
Bytes waveData(uint8_t size, size_t bytes)
{
    return Bytes{'d', 'a', 't', 'a', size, 0, 0, 0} + Bytes(bytes, 0x11);
}

struct Case {
    const char *what;
    Bytes data;
    bool complete;
};

TEST(ExportFileTest, AMidiFileIsCompleteWhenItsTracksEndAtItsEnd)
{
    // midiHeader is 14 bytes and midiTrack(4) is 8 header bytes plus its 4 event bytes, so "one
    // whole track" ends exactly at 26 bytes; midiTrack(8) claims 4 more bytes than follow it.
    const Case cases[] = {
        {"one whole track", midiHeader(1) + midiTrack(4), true},
        {"two whole tracks", midiHeader(2) + midiTrack(4) + midiTrack(4), true},
        {"the header alone", midiHeader(1), false},
        {"a track still growing", midiHeader(1) + midiTrack(8), false},
        {"a counted track missing", midiHeader(2) + midiTrack(4), false},
        {"bytes past the tracks", midiHeader(1) + midiTrack(4) + Bytes{0}, false},
        {"no track", midiHeader(0), false},
        {"nothing", Bytes{}, false},
        {"a WAVE file", waveHeader(40) + waveData(4, 4), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(first_start::CompleteMidi(c.data), c.complete) << c.what;
}

TEST(ExportFileTest, AWaveFileIsCompleteWhenItsSizesAccountForAllOfIt)
{
    // waveHeader is 36 bytes and waveData(4, 4) is 12, so 48 bytes in all, and the RIFF size 40 is
    // the 48 less the 8 bytes of "RIFF" and its size; waveHeader(28) alone is 36 - 8.
    const Case cases[] = {
        {"format and data", waveHeader(40) + waveData(4, 4), true},
        {"an odd data chunk with its pad byte", waveHeader(40) + waveData(3, 4), true},
        {"the RIFF size not yet written", waveHeader(0) + waveData(4, 4), false},
        {"data still growing", waveHeader(40) + waveData(8, 4), false},
        {"no data chunk", waveHeader(28), false},
        {"bytes past the RIFF size", waveHeader(40) + waveData(4, 4) + Bytes{0, 0}, false},
        {"nothing", Bytes{}, false},
        {"a MIDI file", midiHeader(1) + midiTrack(4), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(first_start::CompleteWave(c.data), c.complete) << c.what;
}

// A file that a writer still holds is not read; once it lets go it is.
TEST(ExportFileTest, AFileIsReadOnlyOnceNoWriterHoldsIt)
{
    testing_support::TempFolder folder;
    const std::string path = folder.file("take.mid");
    const Bytes whole = midiHeader(1) + midiTrack(4);
    // FILE_SHARE_READ lets others read while this handle is open, but an exclusive open still
    // fails, so ReadClosedFile sees the writer until CloseHandle.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, whole.data(), DWORD(whole.size()), &written, nullptr));
    EXPECT_TRUE(first_start::ReadClosedFile(path).empty()) << "the writer still holds it";
    EXPECT_FALSE(first_start::WaitForExport(path, 200));
    CloseHandle(writer);
    EXPECT_EQ(first_start::ReadClosedFile(path), whole);
    EXPECT_TRUE(first_start::WaitForExport(path, 60000));
    EXPECT_TRUE(first_start::ReadClosedFile(folder.file("missing.mid")).empty());
}

} // namespace
