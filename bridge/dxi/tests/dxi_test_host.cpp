/*
 * Stands in for the host that the bridge filter talks to. QueryInterface hands out each host
 * interface only while its offer flag is set, so a test can connect a host without, say, the
 * render information. The tempo, ticks-per-quarter and sample-rate fields drive every tick,
 * millisecond and sample conversion. OnPinChange records each call and returns the answer the test
 * picked, and EventList serves a fixed list built by Note, Controller and Wheel to ProcessEvents.
 */
#include "bridge/dxi/tests/dxi_test_host.h"

namespace dxi_test {

HRESULT STDMETHODCALLTYPE TestHost::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IID_IUnknown is answered whatever the offer flags say.
    if (iid == IID_IUnknown)
        *out = static_cast<IHostTempoMap *>(this);
    else if (iid == IID_IHostTempoMap && offerTempoMap)
        *out = static_cast<IHostTempoMap *>(this);
    else if (iid == IID_IHostTimeConverter && offerConverter)
        *out = static_cast<IHostTimeConverter *>(this);
    else if (iid == IID_IHostPinListener && offerListener)
        *out = static_cast<IHostPinListener *>(this);
    else if (iid == IID_IHostCallback && offerCallback)
        *out = static_cast<IHostCallback *>(this);
    else if (iid == IID_IHostRenderInfo && offerRenderInfo)
        *out = static_cast<IHostRenderInfo *>(this);
    if (!*out)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

LONG STDMETHODCALLTYPE TestHost::TicksToMs(LONG tick)
{
    // The factor 6000000 makes tempo hundredths of a beat per minute: with tempo 12000 and 960
    // ticks a quarter, tick 480 is 480 x 6000000 / 11520000 = 250 ms.
    return static_cast<LONG>(static_cast<int64_t>(tick) * 6000000 /
                             (static_cast<int64_t>(tempo) * ticksPerQuarter));
}

LONG STDMETHODCALLTYPE TestHost::MsToTicks(LONG milliseconds)
{
    return static_cast<LONG>(static_cast<int64_t>(milliseconds) * tempo * ticksPerQuarter / 6000000);
}

HRESULT STDMETHODCALLTYPE TestHost::GetTempo(LONG index, LONG *startTick, LONG *tempoOut)
{
    // The map holds one tempo from tick 0, so index 1 fails and ends a walk over the map.
    if (index != 0 || !startTick || !tempoOut)
        return E_INVALIDARG;
    *startTick = 0;
    *tempoOut = tempo;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestHost::ConvertTime(DXI_TIME *time, LONG targetFormat)
{
    // samples = ticks x 60 x rate / (beats per minute x ticks per quarter)
    const int64_t scale = static_cast<int64_t>(tempo) * ticksPerQuarter;
    if (time->format == DXI_TIME_TICKS && targetFormat == DXI_TIME_SAMPLES) {
        // Integer division truncates: with 12000, 960 and 44100, tick 480 is exactly sample 11025,
        // but tick 1 (22.97) gives 22.
        time->samples = static_cast<int64_t>(time->ticks) * 6000 * sampleRate / scale;
    } else if (time->format == DXI_TIME_SAMPLES && targetFormat == DXI_TIME_TICKS) {
        time->ticks = static_cast<int32_t>(time->samples * scale / (6000 * static_cast<int64_t>(sampleRate)));
    } else {
        // Any other pair of formats fails, leaving the time and its format as they were.
        return E_NOTIMPL;
    }
    time->format = targetFormat;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestHost::OnPinChange(LONG phase, IBaseFilter *, LONG outputCount)
{
    pinChanges.push_back({phase, outputCount});
    if (duringPinChange)
        duringPinChange();
    // Returned after the hook runs, so a test can both act during the change and make it fail.
    return listenerAnswer;
}

HRESULT STDMETHODCALLTYPE EventList::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IHostEventList ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE EventList::GetEventCount(LONG *count)
{
    *count = static_cast<LONG>(events.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventList::GetEvent(LONG index, DXI_EVENT *event)
{
    if (index < 0 || index >= static_cast<LONG>(events.size()))
        return E_INVALIDARG;
    *event = events[index];
    return S_OK;
}

DXI_EVENT Note(LONG tick, int number, int velocity, LONG duration)
{
    DXI_EVENT event = {};
    event.time = tick;
    event.kind = DXI_EVENT_NOTE;
    event.note.number = static_cast<uint8_t>(number);
    event.note.value = static_cast<uint8_t>(velocity);
    // Duration stays in ticks; a zero duration adds no release of its own.
    event.note.duration = duration;
    return event;
}

DXI_EVENT Controller(LONG tick, int number, int value)
{
    DXI_EVENT event = {};
    event.time = tick;
    event.kind = DXI_EVENT_CONTROLLER;
    // A controller reuses the note's number and value fields and leaves its duration zero.
    event.note.number = static_cast<uint8_t>(number);
    event.note.value = static_cast<uint8_t>(value);
    return event;
}

DXI_EVENT Wheel(LONG tick, int value)
{
    DXI_EVENT event = {};
    event.time = tick;
    event.kind = DXI_EVENT_WHEEL;
    event.wheel = static_cast<int16_t>(value);
    return event;
}

} // namespace dxi_test
