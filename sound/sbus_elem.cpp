/*
 * Mixes the outputs connected to a bus into the bus's own 16-byte-aligned buffer of interleaved
 * stereo floats, then runs the bus's effect chain over it, and keeps buses numbered by chain
 * order. Making a bus and linking it are separate steps, so allocation can stay outside the render
 * lock. Mixing checks the mark after each module call and returns 0 once the wait was given up.
 */
#include "sound/sbus_elem.h"

#include "data/io_params.h"

#include <malloc.h>

#include <cstring>
#include <new>

namespace Quorvane {

CSBusElem::~CSBusElem()
{
    _aligned_free(buffer);
}

int CSBusElem::AllocBuffer()
{
    // The old buffer goes first and the size is zeroed, so a failed allocation leaves a null
    // buffer with 0 frames rather than a stale pair.
    _aligned_free(buffer);
    bufferFrames = 0;
    const size_t bytes =
        sizeof(float) * 2 * static_cast<size_t>(params->bufferFrames > 0 ? params->bufferFrames : 0);
    // Never a zero-byte request: with no frames 16 bytes are taken so the buffer is non-null; 256
    // frames take 2048 bytes.
    buffer = static_cast<float *>(_aligned_malloc(bytes ? bytes : 16, 16));
    if (!buffer)
        return 0;
    std::memset(buffer, 0, bytes);
    bufferFrames = params->bufferFrames > 0 ? params->bufferFrames : 0;
    return 1;
}

int CSBusElem::FillAccum(long frames, int64_t blockStart, ModuleMark *mark)
{
    int sound = 0;
    // An output a walk tells of a start or stop (no pass was coming for its
    // tract then) sits this buffer out: its messages wait in its queue for
    // the next.
    for (CSSynthConnection *c = FirstConnection(); c; c = static_cast<CSSynthConnection *>(c->next)) {
        if (!c->synth->IsHeld())
            sound |= c->synth->FillAccum(buffer, frames, sound, blockStart, mark);
        if (GivenUp(mark))
            return 0;
    }
    // The default bus is metered as the master.
    sound = effects.EffectAccum(buffer, frames, sound, number != 0 && monitor, mark);
    // A given-up pass returns before this, so hadSound keeps the previous buffer's answer.
    if (GivenUp(mark))
        return 0;
    hadSound = sound;
    return sound;
}

CSSynthConnection *CSBusElem::FindConnection(const CSSynthElem *output) const
{
    for (CSSynthConnection *c = FirstConnection(); c; c = static_cast<CSSynthConnection *>(c->next))
        if (c->synth == output)
            return c;
    return nullptr;
}

int CSBusElem::Connect(CSSynthElem *output)
{
    // Connecting twice is a success that changes nothing, so an output appears at most once on a
    // bus.
    if (FindConnection(output))
        return 1;
    auto *connection = new (std::nothrow) CSSynthConnection(output);
    if (!connection)
        return 0;
    InsertAfter(connection, nullptr);
    return 1;
}

int CSBusElem::Disconnect(CSSynthElem *output)
{
    CSSynthConnection *connection = FindConnection(output);
    if (!connection)
        return 0;
    Delete(connection);
    return 1;
}

CSBusElem *CSBusChain::NewBus() const
{
    auto *bus = new (std::nothrow) CSBusElem(params);
    if (!bus)
        return nullptr;
    if (!bus->AllocBuffer()) {
        delete bus;
        return nullptr;
    }
    return bus;
}

CSBusElem *CSBusChain::LinkBus(CSBusElem *bus)
{
    if (!bus)
        return nullptr;
    InsertAfter(bus, nullptr);
    // A bus linked after buses 0 to 2 becomes bus 3.
    ReNumbering();
    return bus;
}

// TakeBus does not call this, so numbers can have gaps until the next link, and GetBus may then
// answer null for a number below the count.
void CSBusChain::ReNumbering()
{
    long number = 0;
    for (CSBusElem *bus = First(); bus; bus = static_cast<CSBusElem *>(bus->next))
        bus->number = number++;
}

CSBusElem *CSBusChain::GetBus(long number) const
{
    for (CSBusElem *bus = First(); bus; bus = static_cast<CSBusElem *>(bus->next))
        if (bus->number == number)
            return bus;
    return nullptr;
}

long CSBusChain::Position(const CSBusElem *wanted) const
{
    long position = 0;
    // Counts links, not numbers, so after a TakeBus a bus's position can be less than its number.
    for (CSBusElem *bus = First(); bus; bus = static_cast<CSBusElem *>(bus->next), ++position)
        if (bus == wanted)
            return position;
    return -1;
}

CSBusElem *CSBusChain::BusOf(const CSSynthElem *output) const
{
    for (CSBusElem *bus = First(); bus; bus = static_cast<CSBusElem *>(bus->next))
        if (bus->FindConnection(output))
            return bus;
    return nullptr;
}

void CSBusChain::DisconnectEverywhere(const CSSynthElem *output)
{
    for (CSBusElem *bus = First(); bus; bus = static_cast<CSBusElem *>(bus->next))
        bus->Disconnect(const_cast<CSSynthElem *>(output));
}

} // namespace Quorvane
