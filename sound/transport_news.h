// What a start or stop leaves an output's host extension to hear: a stop,
// then a start, each at the song's tick and tempo factor then. The mixing
// pass tells it at the start of a buffer, before the output renders that
// buffer, so no buffer leaves an output out while it hears the news.
#pragma once

#include "data/soft_synth.h"

namespace Quorvane {

struct TransportNews {
    struct Call {
        bool due = false;
        long tick = 0;
        float factor = 1.0f;
    };

    // A stop takes back a start not heard yet: the output stays as it was
    // told last, stopped.
    void Add(long code, long tick, float factor)
    {
        if (code == SSTRANSPORT_START)
            start = {true, tick, factor};
        else if (start.due)
            start.due = false;
        else
            stop = {true, tick, factor};
    }
    bool Due() const { return stop.due || start.due; }
    void TellTo(IZQSSExTembri &host) const
    {
        if (stop.due)
            host.Transport(SSTRANSPORT_STOP, stop.tick, stop.tick, stop.factor);
        if (start.due)
            host.Transport(SSTRANSPORT_START, start.tick, start.tick, start.factor);
    }

    Call stop;
    Call start;
};

} // namespace Quorvane
