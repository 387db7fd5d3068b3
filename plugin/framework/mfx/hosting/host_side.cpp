/*
 * Implements the COM methods of the event queue and the out-of-line methods of the host context.
 * The queue copies each added event into its vector and hands events back by index. The context
 * answers IUnknown always, and each map or render interface only while its owner's offers flag is
 * set. It forwards tempo, meter and measure lookups to the timeline inside Guarded, with E_FAIL as
 * the fallback.
 */
#include "plugin/framework/mfx/hosting/host_side.h"

#include "base/call_barrier.h"

namespace mfx_hosting {

using Quorvane::Guarded;

// ---- EventQueue

HRESULT STDMETHODCALLTYPE EventQueue::QueryInterface(REFIID iid, void **out)
{
    return queryOne<IMfxEventQueue>(this, iid, out);
}

HRESULT STDMETHODCALLTYPE EventQueue::Add(const MfxEvent *event)
{
    if (!event)
        return E_POINTER;
    return Quorvane::Guarded(E_OUTOFMEMORY, [&] {
        // The event is copied, so the caller's MfxEvent may go away after Add returns.
        events.push_back(*event);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE EventQueue::GetCount(LONG *count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(events.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE EventQueue::GetAt(LONG index, MfxEvent *event)
{
    if (!event)
        return E_POINTER;
    // The index is checked as a LONG before the cast, so a negative one never becomes a huge
    // size_t.
    if (index < 0 || index >= static_cast<LONG>(events.size()))
        return E_INVALIDARG;
    *event = events[static_cast<size_t>(index)];
    return S_OK;
}

// ---- HostContext

namespace {

// AddRef before handing out, so the caller's later Release balances it; callers must have checked
// out first.
template <typename Interface> HRESULT answer(Interface *face, void **out)
{
    face->AddRef();
    *out = face;
    return S_OK;
}

} // namespace

HRESULT STDMETHODCALLTYPE HostContext::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IUnknown always answers with the IMfxTempoMap base, so every IUnknown query yields the same
    // pointer, even when tempo is not offered.
    if (IsEqualIID(iid, IID_IUnknown))
        return answer(context(), out);
    // An interface whose offers flag is false gets E_NOINTERFACE, the same as an unknown one.
    if (IsEqualIID(iid, IID_IMfxTempoMap) && offersTempo)
        return answer(static_cast<IMfxTempoMap *>(this), out);
    if (IsEqualIID(iid, IID_IMfxMeterMap) && offersMeter)
        return answer(static_cast<IMfxMeterMap *>(this), out);
    if (IsEqualIID(iid, IID_IMfxRenderInfo) && offersRenderInfo)
        return answer(static_cast<IMfxRenderInfo *>(this), out);
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE HostContext::GetTempoAt(LONG index, LONG *startTicks, LONG *tempo)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!startTicks || !tempo)
            return E_POINTER;
        // A bad index makes tempoAt return false, which becomes E_FAIL.
        return timeline_->tempoAt(index, *startTicks, *tempo) ? S_OK : E_FAIL;
    });
}

HRESULT STDMETHODCALLTYPE HostContext::TicksToMeasureBeatTick(LONG ticks, LONG *measure, LONG *beat,
                                                              LONG *tick)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!measure || !beat || !tick)
            return E_POINTER;
        // measureBeatTick reports no failure, so any tick value gives S_OK.
        timeline_->measureBeatTick(ticks, *measure, *beat, *tick);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE HostContext::GetMeterAt(LONG index, LONG *startMeasure, LONG *numerator,
                                                  LONG *denominatorPower)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!startMeasure || !numerator || !denominatorPower)
            return E_POINTER;
        return timeline_->meterAt(index, *startMeasure, *numerator, *denominatorPower) ? S_OK : E_FAIL;
    });
}

} // namespace mfx_hosting
