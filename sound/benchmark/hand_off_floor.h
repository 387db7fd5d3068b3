// The machine's floor for the render thread's hand-off: a bare stream
// provider's thread and render thread, both time-critical, handing four
// buffers to each other by events as the engine and an unpaced provider
// do, with none of the program's code; the render thread busy for a given
// time a turn (about a median buffer's work). Its times between turns are
// what the engine's buffers are set beside.
#pragma once

#include <vector>

namespace render_benchmark {

struct HandOffFloor {
    long turns = 0;
    double median = 0, p99 = 0, maximum = 0; // seconds between the render thread's turns
};

// turns hand-offs with work seconds of busy work on the render side each;
// none (turns 0) when the threads could not be had.
HandOffFloor measureHandOffFloor(long turns, double work);

// The median of the times, 0 for none.
double medianOf(std::vector<double> times);

} // namespace render_benchmark
