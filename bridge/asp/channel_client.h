// The host's side of a channel: a bridge plug-in claims a channel, sends
// each audio segment with its note, transport, tempo, bend and modulation,
// and takes the program's audio back into the host's buffers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace Halvorin {

// The export "ASPHalvorinRequest": the operations of RequestOp.
int HalvorinRequest(int channel, int op, void *data);

// How long a host waits for the program's answers to one segment: the
// margin and two periods of the segment, never longer than the most.
struct WaitBound {
    DWORD marginMs;
    DWORD longestMs;
};
constexpr WaitBound kWaitBound = {50, 250};
// A host that renders off line has no deadline: it waits at least this
// long, past the program's hold of its news until applied (a few seconds
// at most), and a program that died still lets it go.
constexpr DWORD kOfflineWaitMs = 5000;
// A host that does not say how it renders but whose segments come, over
// two seconds of their audio in a row (a second or more each), in less
// than this share of their length (in percent), bounces all the same: it
// is taken as off line from then on, until a second of its audio comes at
// its pace again. A host at its pace renders a block or two ahead, or once
// up to half a second ahead (a start's fill): never a quarter of a second
// in each of two seconds; a bounce leaves the program three quarters of
// the audio's length to render it in.
constexpr int kBouncePacePercent = 75;
// Sets the bound of this process's waits and gives the one it replaces
// (the tests of the protocol's arithmetic wait as long as a loaded machine
// needs; the shipped library keeps kWaitBound).
WaitBound SetWaitBound(WaitBound bound);
// How many segments a host was given the real-time and the off-line wait
// for since it claimed the channel (none when this process holds no claim
// on it): what a benchmark of the host's side reports.
struct WaitCounts {
    uint32_t realTime = 0;
    uint32_t offLine = 0;
};
WaitCounts CountedWaits(int channel);
// Sets the clock a host's pace is judged by (microseconds; the shipped
// library keeps the performance counter's) and gives the one it replaces:
// the tests of the pace rule play hosts of any pace at once.
using PaceClock = int64_t (*)();
PaceClock SetPaceClock(PaceClock clock);

} // namespace Halvorin
