/*
 * A DirectShow-style DXi filter with one float audio input pin and a list of output pins that
 * grows and shrinks at run time. It renders through engine_ and keeps the parameters, per-source
 * settings and the host's callback object. Pin changes are serialized by the pinChanges critical
 * section. Each change is announced to the host's pin listener in two phases, 1 before and 2
 * after, while the filter lock is not held. Under the lock the output list is only swapped or
 * edited and the pin version bumped, so rendering waits as little as possible.
 */
#include "bridge/dxi/bridge_filter.h"

#include "bridge/dxi/bridge_ids.h"
#include "platform/media_params.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace Halvorin {

namespace {

const WCHAR kFilterName[] = L"Quorvane Rallimoth Omvel";

const DsPinTypeSetup audioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_IEEE_FLOAT}};
// Registration lists one input pin and one output pin, both for IEEE float audio.
const DsPinSetup pinSetups[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, audioTypes},
    {L"Output", FALSE, TRUE, FALSE, TRUE, &GUID_NULL, nullptr, 1, audioTypes},
};
// MERIT_DO_NOT_USE keeps the filter out of automatic graph building, so it is inserted by its
// class id.
const DsFilterSetup filterSetup = {&CLSID_BridgeDxiFilter, kFilterName, MERIT_DO_NOT_USE, 2, pinSetups};

// The graph-changed event of the filter graph's event sink.
constexpr long kGraphChanged = 0x50;

} // namespace

CDsUnknown *CBridgeFilter::Create(IUnknown *outer, HRESULT *result)
{
    HRESULT hr = S_OK;
    // Construction reports failure through hr rather than by throwing. A filter that was built but
    // failed is deleted here, so the destructor must cope with members left null.
    auto *filter = new (std::nothrow) CBridgeFilter(outer, &hr);
    if (!filter) {
        if (result)
            *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(hr)) {
        delete filter;
        if (result)
            *result = hr;
        return nullptr;
    }
    return filter;
}

CBridgeFilter::CBridgeFilter(IUnknown *outer, HRESULT *result)
    : CDsFilter("QN3_HalvorinDXi", outer, &lock, CLSID_BridgeDxiFilter, result),
      CDsPersistStream(nullptr, result)
{
    // names_ is reference-counted and released in the destructor. Each early return below leaves
    // the result failed, so Create deletes the object.
    names_ = new (std::nothrow) CBridgeInstrumentNames("QN3_HalvorinDXi");
    if (!names_) {
        *result = E_OUTOFMEMORY;
        return;
    }
    names_->AddRef();
    input_ = new (std::nothrow) CBridgeInputPin(this, &lock, result);
    params_ = new (std::nothrow) CBridgeMediaParams(GetOwner());
    if (!input_ || !params_) {
        *result = E_OUTOFMEMORY;
        return;
    }
    // This also catches a failure reported by the input pin's constructor or by the base
    // constructors.
    if (FAILED(*result))
        return;
    int id = 0;
    *result = AddOutputPin(nullptr, &id);
    engine_.Reset();
}

CBridgeFilter::~CBridgeFilter()
{
    stopEndOfStream();
    // Each output pin holds the reference taken in AddOutputPin, which is dropped here through
    // IPin.
    for (CBridgeOutputPin *pin : outputs_)
        static_cast<IPin *>(pin)->Release();
    outputs_.clear();
    delete params_;
    delete input_;
    releaseHost();
    if (names_)
        names_->Release();
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::NonDelegatingQueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IDispatch)
        return DsGetInterface(static_cast<IDispatch *>(this), out);
    if (iid == IID_ISpecifyPropertyPages)
        return DsGetInterface(static_cast<ISpecifyPropertyPages *>(this), out);
    if (iid == IID_IPersistStream)
        return DsGetInterface(static_cast<IPersistStream *>(this), out);
    // Both synth interfaces are answered with the same IDXiSynth pointer.
    if (iid == IID_IDXiSynth || iid == IID_IDXiSynthNames)
        return DsGetInterface(static_cast<IDXiSynth *>(this), out);
    if (iid == IID_IDXiSourceSettings)
        return DsGetInterface(static_cast<IDXiSourceSettings *>(this), out);
    if (iid == IID_IDXiHostObjectAccess)
        return DsGetInterface(static_cast<IDXiHostObjectAccess *>(this), out);
    // The parameter interfaces are answered only while params_ exists.
    if (params_) {
        if (iid == IID_BridgeMediaParams)
            return DsGetInterface(static_cast<IMediaParams *>(params_), out);
        if (iid == IID_BridgeMediaParamInfo)
            return DsGetInterface(static_cast<IMediaParamInfo *>(params_), out);
        if (iid == IID_IParamsUICallbackSetter)
            return DsGetInterface(static_cast<IParamsUICallbackSetter *>(params_), out);
        if (iid == IID_IParamsUICallback)
            return DsGetInterface(static_cast<IParamsUICallback *>(params_), out);
    }
    return CDsFilter::NonDelegatingQueryInterface(iid, out);
}

int CBridgeFilter::GetPinCount()
{
    // The input pin is always index 0, and the outputs follow from index 1.
    return 1 + static_cast<int>(outputs_.size());
}

CDsPin *CBridgeFilter::GetPin(int index)
{
    if (index == 0)
        return input_;
    if (index >= 1 && index <= static_cast<int>(outputs_.size()))
        return outputs_[index - 1];
    return nullptr;
}

// Setup and GetSetupData return the same registration data.
const DsFilterSetup *CBridgeFilter::Setup()
{
    return &filterSetup;
}

const DsFilterSetup *CBridgeFilter::GetSetupData()
{
    return &filterSetup;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::GetClassID(CLSID *classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_BridgeDxiFilter;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::Stop()
{
    HRESULT hr = S_OK;
    {
        CDsAutoLock guard(&lock);
        // Stopping a filter that is already stopped does nothing, so stopEndOfStream runs only on
        // a real stop.
        if (state_ == State_Stopped)
            return S_OK;
        endOfStreamStop_ = true;
        hr = CDsFilter::Stop();
        engine_.StopNotice();
    }
    // Outside the lock: the rendering thread takes it for each block.
    stopEndOfStream();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::Pause()
{
    CDsAutoLock guard(&lock);
    if (state_ == State_Paused)
        return S_OK;
    const bool fromStopped = state_ == State_Stopped;
    // Each pause restarts the render position at 0, even a pause reached from running.
    renderPosition_ = 0;
    const HRESULT hr = CDsFilter::Pause();
    if (FAILED(hr))
        return hr;
    if (!input_->IsConnected())
        StartEndOfStream();
    // StartNotice is sent only on the move from stopped, not from running to paused.
    if (fromStopped)
        engine_.StartNotice();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::Run(REFERENCE_TIME start)
{
    CDsAutoLock guard(&lock);
    const HRESULT hr = CDsFilter::Run(start);
    if (FAILED(hr))
        return hr;
    // Run, like Pause, calls StartEndOfStream when the input pin is unconnected.
    if (!input_->IsConnected())
        StartEndOfStream();
    return S_OK;
}

// The host's stream is written and read without the filter lock: the
// values are the parameters', each guarded by its envelope's own lock.
HRESULT CBridgeFilter::WriteToStream(IStream *stream)
{
    return params_->Save(stream);
}

HRESULT CBridgeFilter::ReadFromStream(IStream *stream)
{
    return params_->Load(stream);
}

// QueryInterface offers IDispatch, yet none of its methods is implemented.
HRESULT STDMETHODCALLTYPE CBridgeFilter::GetTypeInfoCount(UINT *)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::GetTypeInfo(UINT, LCID, ITypeInfo **)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                                EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::GetPages(CAUUID *pages)
{
    if (!pages)
        return E_POINTER;
    // The page list is allocated with CoTaskMemAlloc, which by COM rule the caller frees; exactly
    // one page is listed.
    pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_BridgeDxiPropertyPage;
    return S_OK;
}

// ---- output pins

CBridgeFilter::PinChangeListeners CBridgeFilter::pinChangeListeners()
{
    CDsAutoLock guard(&lock);
    // The listeners are copied under the lock, so announce can call out to the host without
    // holding it.
    return {connected_, pinListener_, graph_};
}

HRESULT CBridgeFilter::announce(const PinChangeListeners &listeners, int phase, int count)
{
    // Phase 2 also tells the graph's event sink that the graph changed, but only once a connected
    // filter has a listener; otherwise it fails first.
    if (phase == 2) {
        if (listeners.connected && !listeners.listener)
            return E_FAIL;
        if (listeners.graph) {
            IMediaEventSink *sink = nullptr;
            if (SUCCEEDED(
                    listeners.graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&sink)))) {
                sink->Notify(kGraphChanged, 0, 0);
                sink->Release();
            }
        }
    }
    // A filter not connected to the host needs no listener; once connected, a missing listener is
    // an error.
    if (!listeners.connected)
        return S_OK;
    if (!listeners.listener)
        return E_FAIL;
    // count is the number of output pins the change leaves, for example 3 when a third pin is
    // added.
    return listeners.listener->OnPinChange(phase, static_cast<IBaseFilter *>(this), count);
}

HRESULT CBridgeFilter::AddOutputPin(const WCHAR *name, int *id)
{
    Quorvane::CriticalSectionGuard changing(pinChanges);
    const PinChangeListeners listeners = pinChangeListeners();
    int count = 0;
    {
        CDsAutoLock guard(&lock);
        count = static_cast<int>(outputs_.size()) + 1;
    }
    // A failing phase-1 answer stops the change before anything is built.
    if (const HRESULT hr = announce(listeners, 1, count); FAILED(hr))
        return hr;
    // The pin and the longer list are made outside the filter lock, which
    // the host's audio thread takes to render; under it the lists are only
    // exchanged. Only pin changes change the list, and they wait for each
    // other: it is read here without the filter lock.
    HRESULT hr = S_OK;
    auto *pin = new (std::nothrow) CBridgeOutputPin(this, &lock, &hr, name, count);
    if (!pin)
        return E_OUTOFMEMORY;
    // This reference is the one the output list owns; if construction failed, releasing it frees
    // the pin.
    static_cast<IPin *>(pin)->AddRef();
    if (FAILED(hr)) {
        static_cast<IPin *>(pin)->Release();
        return hr;
    }
    std::vector<CBridgeOutputPin *> grown;
    try {
        // Only reserve can throw here; once it succeeds, the copy and push_back need no more
        // memory.
        grown.reserve(outputs_.size() + 1);
    } catch (const std::bad_alloc &) {
        static_cast<IPin *>(pin)->Release();
        return E_OUTOFMEMORY;
    }
    grown.assign(outputs_.begin(), outputs_.end());
    grown.push_back(pin);
    {
        CDsAutoLock guard(&lock);
        // The swap is the only work done under the lock, so the audio thread waits no longer than
        // the exchange.
        outputs_.swap(grown);
        IncrementPinVersion();
    }
    if (id)
        *id = pin->Id();
    // The phase-2 answer is not passed back, since the pin is already in place.
    announce(listeners, 2, count);
    // The list replaced goes with grown, once the lock is let go.
    return S_OK;
}

HRESULT CBridgeFilter::RemoveOutputPin(int id)
{
    Quorvane::CriticalSectionGuard changing(pinChanges);
    const PinChangeListeners listeners = pinChangeListeners();
    // The search is repeated after phase 1 rather than kept, so it always runs on the list as it
    // stands under the lock.
    const auto found = [this, id] {
        return std::find_if(outputs_.begin(), outputs_.end(),
                            [id](CBridgeOutputPin *p) { return p->Id() == id; });
    };
    int count = 0;
    {
        CDsAutoLock guard(&lock);
        if (found() == outputs_.end())
            return E_FAIL;
        // Removing one pin from three gives a count of 2.
        count = static_cast<int>(outputs_.size()) - 1;
    }
    if (const HRESULT hr = announce(listeners, 1, count); FAILED(hr))
        return hr;
    CBridgeOutputPin *pin = nullptr;
    {
        CDsAutoLock guard(&lock);
        // Only pin changes remove pins, and they wait for each other.
        const auto at = found();
        // A connected pin is kept and E_UNEXPECTED is returned; phase 1 has then gone out and
        // phase 2 is not sent.
        if ((*at)->IsConnected())
            return E_UNEXPECTED;
        pin = *at;
        outputs_.erase(at);
        IncrementPinVersion();
    }
    // The list's reference is released outside the lock, and this may free the pin.
    static_cast<IPin *>(pin)->Release();
    return announce(listeners, 2, count);
}

HRESULT CBridgeFilter::RemoveAllOutputPins()
{
    Quorvane::CriticalSectionGuard changing(pinChanges);
    const PinChangeListeners listeners = pinChangeListeners();
    if (const HRESULT hr = announce(listeners, 1, 0); FAILED(hr))
        return hr;
    // Room for the pins taken out is made before the filter lock; only pin
    // changes change the list, so its length holds.
    std::vector<CBridgeOutputPin *> removed;
    try {
        // Reserving the full length first means push_back under the lock cannot throw.
        removed.reserve(outputs_.size());
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    {
        CDsAutoLock guard(&lock);
        while (!outputs_.empty()) {
            CBridgeOutputPin *pin = outputs_.front();
            // Pins are taken from the front until one is connected. With A, a connected B and C,
            // only A goes, and E_UNEXPECTED comes back without phase 2.
            if (pin->IsConnected()) {
                hr = E_UNEXPECTED;
                break;
            }
            outputs_.erase(outputs_.begin());
            IncrementPinVersion();
            removed.push_back(pin);
        }
    }
    for (CBridgeOutputPin *pin : removed)
        static_cast<IPin *>(pin)->Release();
    return FAILED(hr) ? hr : announce(listeners, 2, 0);
}

CBridgeOutputPin *CBridgeFilter::FindOutputPin(int id)
{
    // The pin comes back without an added reference.
    CDsAutoLock guard(&lock);
    for (CBridgeOutputPin *pin : outputs_)
        if (pin->Id() == id)
            return pin;
    return nullptr;
}

int CBridgeFilter::OutputPinCount()
{
    CDsAutoLock guard(&lock);
    return static_cast<int>(outputs_.size());
}

int CBridgeFilter::OutputPinId(int index)
{
    CDsAutoLock guard(&lock);
    // An index outside the list gives -1.
    return index >= 0 && index < static_cast<int>(outputs_.size()) ? outputs_[index]->Id() : -1;
}

// ---- per-source settings and the host object

std::array<uint8_t, 6> CBridgeFilter::SourceSettings(int32_t key)
{
    CDsAutoLock guard(&lock);
    const auto found = sourceSettings_.find(key);
    // A key never set reads as the default: 255 in the first byte and 0 in the rest.
    return found == sourceSettings_.end() ? std::array<uint8_t, 6>{255, 0, 0, 0, 0, 0} : found->second;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::SetSourceSetting(const DXI_SOURCE_SETTING *setting)
{
    if (!setting)
        return E_POINTER;
    CDsAutoLock guard(&lock);
    // Kinds outside 0 to 5 would index past the six bytes, so they are ignored, yet the call still
    // succeeds.
    if (setting->kind < 0 || setting->kind > 5)
        return S_OK;
    // The first setting for a key starts from the same default that SourceSettings reports.
    auto [entry, added] =
        sourceSettings_.try_emplace(setting->key, std::array<uint8_t, 6>{255, 0, 0, 0, 0, 0});
    uint8_t &value = entry->second[setting->kind];
    value =
        setting->kind == 1 ? static_cast<uint8_t>(setting->value | (value & ~setting->mask)) : setting->value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::SetHostObject(IHostCallback *object)
{
    // AddRef comes before the exchange, so setting the same object again cannot free it when the
    // old one is released. The release happens outside the lock.
    if (object)
        object->AddRef();
    IHostCallback *before = nullptr;
    {
        CDsAutoLock guard(&lock);
        before = hostObject_;
        hostObject_ = object;
    }
    if (before)
        before->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBridgeFilter::GetHostObject(IHostCallback **object)
{
    if (!object)
        return E_POINTER;
    CDsAutoLock guard(&lock);
    *object = hostObject_;
    if (!hostObject_)
        return S_FALSE;
    hostObject_->AddRef();
    return S_OK;
}

} // namespace Halvorin
