// The song tract's buses: their number, levels and meters, adding and
// deleting them.
#include "sound/song_tract.h"

namespace Quorvane {

CSBusElem *CSongTract::bus(void *handle) const
{
    // Compares the handle with each of this tract's buses, so a pointer that is not one of them
    // gives null and is never cast.
    for (CSBusElem *b = buses.First(); b; b = static_cast<CSBusElem *>(b->next))
        if (b == handle)
            return b;
    return nullptr;
}

long CSongTract::GetNumBuses()
{
    return buses.GetNumb();
}

void *CSongTract::GetBusByNumb(long number)
{
    return buses.GetBus(number);
}

void *CSongTract::GetNextBus(void *handle)
{
    // A null handle starts the walk; a handle not found ends it with null.
    if (!handle)
        return buses.First();
    CSBusElem *b = bus(handle);
    return b ? b->next : nullptr;
}

long CSongTract::GetBusInfo(void *handle, float &volume, float &pan, long &effects)
{
    // A handle that is not a bus gives null here and the call returns 0; a null handle gives the
    // master's chain.
    CSEffectChain *chain = effectChain(handle);
    if (!chain)
        return 0;
    volume = chain->volume;
    pan = chain->pan;
    effects = chain->GetNumb();
    if (CSBusElem *b = bus(handle))
        return b->GetNumb();
    // For the master, counts the outputs that GetOutBus reports as on bus 0.
    long onDefault = 0;
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next))
        if (GetOutBus(o) == 0)
            ++onDefault;
    return onDefault;
}

void CSongTract::SetBusInfo(void *handle, float volume, float pan)
{
    if (CSEffectChain *chain = effectChain(handle)) {
        chain->volume = volume;
        chain->pan = pan;
    }
}

void CSongTract::GetBusLevel(void *handle, float &peakLeft, float &peakRight, long &holdLeft, long &holdRight)
{
    if (CSEffectChain *chain = effectChain(handle))
        chain->GetLevel(peakLeft, peakRight, holdLeft, holdRight);
}

int CSongTract::AddNewBus()
{
    // Its buffer is allocated before the lock the render thread mixes under.
    CSBusElem *b = buses.NewBus();
    if (!b)
        return 0;
    // The monitor flag is copied under the lock, so the new bus follows SetMonitor's current
    // state.
    CLock lock(syncObject);
    b->monitor = monitor;
    buses.LinkBus(b);
    return 1;
}

int CSongTract::DeleteBus(void *handle)
{
    CSBusElem *b = nullptr;
    {
        CLock lock(syncObject);
        b = bus(handle);
        CSBusElem *main = buses.GetBus(0);
        // The default bus can never be deleted, whether found by position 0 or by number 0.
        if (!b || b == main || b->number == 0 || !main)
            return 0;
        // Its outputs move to the default bus, each once.
        while (CSSynthConnection *last = static_cast<CSSynthConnection *>(b->GetLast()))
            if (!ReconnectOutAndBus(last->synth, b, main))
                return 0;
        // Reached only once every output has moved. If a reconnect fails, the bus stays linked and
        // the outputs moved so far remain on the default bus.
        buses.TakeBus(b);
    }
    // Its effects' modules go without the lock.
    dropEffects(b->effects);
    // Effects a walk still held were taken out by dropEffects; the rest are still in b->effects
    // when b is deleted.
    delete b;
    return 1;
}

} // namespace Quorvane
