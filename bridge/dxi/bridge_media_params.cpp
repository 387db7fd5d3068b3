/*
 * Implements the media-parameter COM calls over two CBridgeParamEnvelope slots: slot 0 is the
 * boolean Enabled parameter and the only one that takes envelopes, and slot 1 is an integer
 * parameter with every field zero. Host calls (AddEnvelope, FlushEnvelope, SetParam and the
 * capture notifications) change the envelopes, and the capture and change notifications are then
 * passed on to the UI callback when one is set. On the rendering side, ChangePoints lists the
 * sample positions in a block where values must be recomputed, and ValuesAt converts a sample
 * position to reference time and moves every envelope to it. Save and Load store each slot's
 * outside value as index/value pairs.
 */
#include "bridge/dxi/bridge_media_params.h"

#include "base/message_box.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace Halvorin {

namespace {

// REFERENCE_TIME units per second (100 ns each), used to convert between samples and reference
// time.
constexpr double kReferenceUnits = 10000000.0;
// Values follow an envelope in steps of this many seconds.
constexpr double kChangeStepSeconds = 0.02;
// The "all envelopes" index of AddEnvelope and FlushEnvelope.
constexpr DWORD kAllParams = 0xFFFFFFFF;

// Slot 0's description: a boolean whose neutral value is 1, so a new instance starts enabled. The
// curves it offers are the four that CBridgeParamEnvelope::ValueAt evaluates; any other curve
// there yields no value.
ParamDescription enabledDescription()
{
    ParamDescription description = {};
    description.info.mpType = MPT_BOOL;
    description.info.mopCaps =
        MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE | MP_CAPS_CURVE_INVSQUARE;
    description.info.mpdMinValue = 0.0f;
    description.info.mpdMaxValue = 1.0f;
    description.info.mpdNeutralValue = 1.0f;
    // Copies the label into the fixed-size szLabel array of MP_PARAMINFO; GetParamText later
    // measures it with wcslen.
    std::wcscpy(description.info.szLabel, L"Enabled");
    description.internalMin = 0.0f;
    description.internalMax = 1.0f;
    return description;
}

// Slot 1: an integer parameter with every field zero.
ParamDescription emptyDescription()
{
    ParamDescription description = {};
    description.info.mpType = MPT_INT;
    return description;
}

// A short write counts as failure, so Save never reports success for a partly written record.
HRESULT writeBytes(IStream *stream, const void *bytes, ULONG size)
{
    ULONG written = 0;
    return SUCCEEDED(stream->Write(bytes, size, &written)) && written == size ? S_OK : E_FAIL;
}

// A short read is E_FAIL, which is how Load detects a stream that ends in the middle of a pair.
HRESULT readBytes(IStream *stream, void *bytes, ULONG size)
{
    ULONG read = 0;
    return SUCCEEDED(stream->Read(bytes, size, &read)) && read == size ? S_OK : E_FAIL;
}

} // namespace

// Construction succeeds even when the provider does not connect: the user is told by a message
// box, and the object stays usable.
CBridgeMediaParams::CBridgeMediaParams(IUnknown *outer) : CDsUnknown("CBridgeMediaParams", outer)
{
    envelopes_[0] = new (std::nothrow) CBridgeParamEnvelope(enabledDescription());
    envelopes_[1] = new (std::nothrow) CBridgeParamEnvelope(emptyDescription());
    // Room for 256 points is made once, so ChangePoints reuses this buffer and usually does not
    // allocate on the rendering path.
    points_.reserve(256);
    if (!provider_.Connect())
        Quorvane::showMessageBox(
            nullptr, "Can't connect to AudioStream Provider.\nRemove this instance out of project.",
            kDxiCaption, MB_OK | MB_ICONERROR);
}

// The callback reference taken in SetParamsUICallback is given back here, and the provider is
// disconnected before the envelopes are deleted.
CBridgeMediaParams::~CBridgeMediaParams()
{
    if (callback_)
        callback_->Release();
    provider_.Disconnect();
    for (CBridgeParamEnvelope *envelope : envelopes_)
        delete envelope;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::AddEnvelope(DWORD index, DWORD count,
                                                          MP_ENVELOPE_SEGMENT *segments)
{
    // Only parameter 0 takes envelopes; the "all envelopes" index also reaches slot 0 alone.
    if (index != 0 && index != kAllParams)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    // The whole array is checked for readability, with the size computed in UINT_PTR so that a
    // large count does not wrap in 32 bits.
    if (!segments || IsBadReadPtr(segments, static_cast<UINT_PTR>(count) * sizeof(MP_ENVELOPE_SEGMENT)))
        return E_POINTER;
    try {
        // AddSegments copies and merges vectors; the bad_alloc from that is turned into
        // E_OUTOFMEMORY so that no exception leaves a COM method.
        envelopes_[0]->AddSegments(count, segments, sampleRate_);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::FlushEnvelope(DWORD index, REFERENCE_TIME start,
                                                            REFERENCE_TIME end)
{
    // Equal start and end are accepted and flush the segments that touch that single time.
    if ((index != 0 && index != kAllParams) || start > end)
        return E_INVALIDARG;
    envelopes_[0]->Flush(start, end, sampleRate_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetParam(DWORD index, MP_DATA *value)
{
    // Both slots, 0 and 1, are reachable here and in SetParam, while GetParamCount and
    // GetParamInfo publish only slot 0.
    if (index >= kSlots)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    *value = envelopes_[index]->GetParam();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::SetParam(DWORD index, MP_DATA value)
{
    if (index >= kSlots)
        return E_INVALIDARG;
    envelopes_[index]->SetParam(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::SetTimeFormat(GUID format, MP_TIMEDATA)
{
    // The single supported time format; the MP_TIMEDATA argument is ignored.
    return format == GUID_BridgeTimeReference ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetParamCount(DWORD *count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetParamInfo(DWORD index, MP_PARAMINFO *info)
{
    if (index != 0)
        return E_INVALIDARG;
    if (!info || IsBadWritePtr(info, sizeof *info))
        return E_POINTER;
    *info = envelopes_[0]->Description().info;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetParamText(DWORD index, WCHAR **text)
{
    if (index != 0)
        return E_INVALIDARG;
    if (!text)
        return E_POINTER;
    // label, NUL, unit, NUL, then the enumeration's names each ended by a
    // NUL, and a final NUL.
    const ParamDescription &description = envelopes_[0]->Description();
    // Worked example: for label "Enabled" (7), an empty unit (0) and no enumeration, the length is
    // 7+1+0+1+0+1 = 10 characters.
    const size_t label = std::wcslen(description.info.szLabel);
    const size_t unit = std::wcslen(description.info.szUnitText);
    // One extra character for the enumeration's own terminator, which becomes the NUL after its
    // last name; "A,B" takes 3+1 = 4 characters and is written as A, NUL, B, NUL.
    const size_t names = description.enumeration ? std::wcslen(description.enumeration) + 1 : 0;
    const size_t length = label + 1 + unit + 1 + names + 1;
    *text = static_cast<WCHAR *>(CoTaskMemAlloc(length * sizeof(WCHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    WCHAR *at = *text;
    std::wmemcpy(at, description.info.szLabel, label + 1);
    at += label + 1;
    std::wmemcpy(at, description.info.szUnitText, unit + 1);
    at += unit + 1;
    // Each comma becomes a NUL, which splits the enumeration into separate names in place.
    if (description.enumeration) {
        for (const WCHAR *c = description.enumeration; *c; ++c)
            *at++ = *c == L',' ? L'\0' : *c;
        *at++ = L'\0';
    }
    *at = L'\0';
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetNumTimeFormats(DWORD *count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetSupportedTimeFormat(DWORD index, GUID *format)
{
    if (!format)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *format = GUID_BridgeTimeReference;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::GetCurrentTimeFormat(GUID *format, MP_TIMEDATA *data)
{
    if (!format)
        return E_POINTER;
    *format = GUID_BridgeTimeReference;
    if (data)
        *data = 0;
    return S_OK;
}

// AddRef comes before Release, so passing the callback that is already held does not drop it to
// zero references in between.
HRESULT STDMETHODCALLTYPE CBridgeMediaParams::SetParamsUICallback(IParamsUICallback *callback)
{
    if (callback)
        callback->AddRef();
    if (callback_)
        callback_->Release();
    callback_ = callback;
    return S_OK;
}

// Every index is checked before any envelope changes, so a bad index leaves all envelopes as they
// were.
HRESULT CBridgeMediaParams::setCapturing(const DWORD *indexes, DWORD count, bool capturing)
{
    if (count && !indexes)
        return E_POINTER;
    for (DWORD i = 0; i < count; ++i)
        if (indexes[i] >= kSlots)
            return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i)
        envelopes_[indexes[i]]->SetCapturing(capturing);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::ParamsBeginCapture(DWORD *indexes, DWORD count)
{
    // The host callback hears of a capture only after the envelopes are set to capture, and not at
    // all if an index was refused.
    if (const HRESULT hr = setCapturing(indexes, count, true); FAILED(hr))
        return hr;
    return callback_ ? callback_->ParamsBeginCapture(indexes, count) : S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::ParamsChanged(DWORD *indexes, DWORD count, MP_DATA *values)
{
    if (count && (!indexes || !values))
        return E_POINTER;
    // Values are applied in order, and the loop stops at the first refused index; values applied
    // before it stay set, and the callback is then not told.
    for (DWORD i = 0; i < count; ++i)
        if (const HRESULT hr = SetParam(indexes[i], values[i]); FAILED(hr))
            return hr;
    return callback_ ? callback_->ParamsChanged(indexes, count, values) : S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeMediaParams::ParamsEndCapture(DWORD *indexes, DWORD count)
{
    if (const HRESULT hr = setCapturing(indexes, count, false); FAILED(hr))
        return hr;
    return callback_ ? callback_->ParamsEndCapture(indexes, count) : S_OK;
}

// Example at 44100 Hz: step = trunc(44100 × 0.02) = 882; for from = 1000 and to = 3000 the first
// step point is (1000+881)/882×882 = 1764, then 2646, and the segment edges inside [1000, 3000)
// are added after them.
const std::vector<int64_t> &CBridgeMediaParams::ChangePoints(int64_t from, int64_t to)
{
    points_.clear();
    CBridgeParamEnvelope &enabled = *envelopes_[0];
    // With no segments in slot 0 the list is empty, and no step points are made either.
    if (!enabled.HasSegments())
        return points_;
    const int64_t step = static_cast<int64_t>(std::trunc(sampleRate_ * kChangeStepSeconds));
    // A rate below 50 Hz gives a step of 0, and then only the segment edges are listed.
    if (step > 0)
        for (int64_t point = (from + step - 1) / step * step; point < to; point += step)
            if (point >= from)
                points_.push_back(point);
    enabled.AddSegmentPoints(from, to, sampleRate_, points_);
    // Step points and segment edges are gathered in two runs, so the list is sorted at the end;
    // equal points are not merged.
    std::sort(points_.begin(), points_.end());
    return points_;
}

void CBridgeMediaParams::ValuesAt(int64_t sample)
{
    if (sampleRate_ <= 0.0)
        return;
    // Example: sample 44100 at 44100 Hz gives 44100 × 10,000,000 / 44100 = 10,000,000, which is
    // one second. With no rate set yet, the envelopes are not moved.
    const auto time = static_cast<REFERENCE_TIME>(std::llround(sample * kReferenceUnits / sampleRate_));
    for (CBridgeParamEnvelope *envelope : envelopes_)
        envelope->ValueAt(time);
}

// Layout: an int32 count, then for each slot an int32 index and a float value of 4 bytes each,
// both in the machine's byte order. The values are outside values from GetParam.
HRESULT CBridgeMediaParams::Save(IStream *stream)
{
    const int32_t count = kSlots;
    HRESULT hr = writeBytes(stream, &count, 4);
    for (DWORD index = 0; index < kSlots && SUCCEEDED(hr); ++index) {
        const int32_t number = static_cast<int32_t>(index);
        float value = 0.0f;
        GetParam(index, &value);
        hr = writeBytes(stream, &number, 4);
        if (SUCCEEDED(hr))
            hr = writeBytes(stream, &value, 4);
    }
    return hr;
}

// Each pair goes through SetParam, so an index of kSlots or above stops the load with
// E_INVALIDARG; pairs read before that stay applied. A count of zero or less reads only the count
// and returns S_OK.
HRESULT CBridgeMediaParams::Load(IStream *stream)
{
    int32_t count = 0;
    HRESULT hr = readBytes(stream, &count, 4);
    for (int32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
        int32_t index = 0;
        float value = 0.0f;
        hr = readBytes(stream, &index, 4);
        if (SUCCEEDED(hr))
            hr = readBytes(stream, &value, 4);
        if (SUCCEEDED(hr))
            hr = SetParam(static_cast<DWORD>(index), value);
    }
    return hr;
}

} // namespace Halvorin
