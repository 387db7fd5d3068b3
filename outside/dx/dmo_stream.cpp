/*
 * Implements MediaBufferView's IMediaBuffer methods over memory it is pointed at, and opens a DMO
 * by class id set to 32-bit stereo float on input and output stream 0. Each COM method runs its
 * body through Guarded, with E_FAIL as the fallback result. OpenStereoDmo returns a DMO whose
 * streaming resources are already allocated, so it can process at once.
 */
#include "outside/dx/dmo_stream.h"

#include "base/call_barrier.h"

#include <mmreg.h>
#include <uuids.h>

using Quorvane::Guarded;

// Only IUnknown and IMediaBuffer are answered; any other id clears *out.
HRESULT MediaBufferView::QueryInterface(REFIID id, void **out)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IMediaBuffer)) {
            *out = static_cast<IMediaBuffer *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    });
}

// A DMO writing output sets this length; anything above the room given by Point is refused, so
// drain's room bounds what it counts.
HRESULT MediaBufferView::SetLength(DWORD length)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (length > maxLength_)
            return E_INVALIDARG;
        length_ = length;
        return S_OK;
    });
}

HRESULT MediaBufferView::GetMaxLength(DWORD *maxLength)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!maxLength)
            return E_POINTER;
        *maxLength = maxLength_;
        return S_OK;
    });
}

// Either pointer may be null; only both null is an error.
HRESULT MediaBufferView::GetBufferAndLength(BYTE **buffer, DWORD *length)
{
    return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (!buffer && !length)
            return E_POINTER;
        if (buffer)
            *buffer = data_;
        if (length)
            *length = length_;
        return S_OK;
    });
}

bool SetStereoFloat(IMediaObject *dmo, float sampleRate)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = 2;
    // Rounded to the nearest hertz: 44099.6 becomes 44100.
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate + 0.5f);
    format.wBitsPerSample = 32;
    // Two channels of four-byte floats make eight bytes a frame, the same as the effect's
    // kFrameBytes.
    format.nBlockAlign = 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    DMO_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_IEEE_FLOAT;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = format.nBlockAlign;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof format;
    type.pbFormat = reinterpret_cast<BYTE *>(&format);
    // Only S_OK counts, so any other result is a refusal of the format.
    return dmo->SetInputType(0, &type, 0) == S_OK && dmo->SetOutputType(0, &type, 0) == S_OK;
}

IMediaObject *OpenStereoDmo(const CLSID &id, float sampleRate)
{
    IMediaObject *dmo = nullptr;
    if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                                reinterpret_cast<void **>(&dmo))) ||
        !dmo)
        return nullptr;
    DWORD inputs = 0, outputs = 0;
    // Stream 0 must exist on both sides, since the types and all processing use it; on any failure
    // the instance is released and null returned.
    if (dmo->GetStreamCount(&inputs, &outputs) != S_OK || inputs < 1 || outputs < 1 ||
        !SetStereoFloat(dmo, sampleRate) || FAILED(dmo->AllocateStreamingResources())) {
        dmo->Release();
        return nullptr;
    }
    return dmo;
}
