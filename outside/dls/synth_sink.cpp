/*
 * Gives the synthesizer its clock and sample timing from the frames the engine renders, not from a
 * sound device. TimeOf and SampleOf convert between frames and 100-nanosecond reference time at
 * rate_. GetTime reports position_ through them, so the clock moves only when its owner sets the
 * position. Each COM method runs its body through Guarded, passing E_FAIL.
 */
#include "outside/dls/synth_sink.h"

#include "base/call_barrier.h"

using Quorvane::Guarded;

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;

} // namespace

// At 44100 Hz, frame 1 gives 227 units, and SampleOf(227) is 227 × 44100 / 10^7 = 1.001, which
// rounds down back to 1. rate_ must not be 0.
REFERENCE_TIME SynthSink::TimeOf(LONGLONG sample) const
{
    // Rounded up, so that SampleOf, rounding down, gives the sample back.
    return (sample * kUnitsPerSecond + rate_ - 1) / LONGLONG(rate_);
}

LONGLONG SynthSink::SampleOf(REFERENCE_TIME time) const
{
    return time * LONGLONG(rate_) / kUnitsPerSecond;
}

HRESULT SynthSink::QueryInterface(REFIID id, void **out)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDirectMusicSynthSink))
            *out = static_cast<IDirectMusicSynthSink *>(this);
        else if (IsEqualIID(id, IID_IReferenceClock))
            *out = static_cast<IReferenceClock *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    });
}

HRESULT SynthSink::GetLatencyClock(IReferenceClock **clock)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!clock)
            return E_POINTER;
        *clock = this;
        return S_OK;
    });
}

HRESULT SynthSink::SampleToRefTime(LONGLONG sample, REFERENCE_TIME *time)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!time)
            return E_POINTER;
        *time = TimeOf(sample);
        return S_OK;
    });
}

HRESULT SynthSink::RefTimeToSample(REFERENCE_TIME time, LONGLONG *sample)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!sample)
            return E_POINTER;
        *sample = SampleOf(time);
        return S_OK;
    });
}

HRESULT SynthSink::GetDesiredBufferSize(LPDWORD frames)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!frames)
            return E_POINTER;
        *frames = frames_;
        return S_OK;
    });
}

HRESULT SynthSink::GetTime(REFERENCE_TIME *time)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!time)
            return E_POINTER;
        *time = TimeOf(position_);
        return S_OK;
    });
}
