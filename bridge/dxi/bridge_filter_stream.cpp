// The stream side of the bridge filter: the audio types it accepts, the
// formats it keeps, and the rendering of each input block (cut at the
// parameters' change points) or, without input, of block after block.
#include "bridge/dxi/bridge_filter.h"

#include "base/module_notice.h"

#include <cstring>
#include <new>

namespace Halvorin {

namespace {

constexpr ULONG kFormatHead = 18; // the WAVEFORMATEX fields, without extra bytes
// Frames of a block rendered without input when no allocator says more.
constexpr LONG kDefaultBlockFrames = 2048;
// Ten seconds: far past any filter's answer to one block.
std::atomic<DWORD> endOfStreamBound{10000};

// The module holding this code, one reference more; null when not had.
HMODULE holdThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&holdThisModule),
                       &module);
    return module;
}

// The filter's own check of an audio type; the format's head into format.
HRESULT checkAudioType(const CDsMediaType *type, WAVEFORMATEX *format)
{
    if (!type)
        return E_POINTER;
    if (type->majortype != MEDIATYPE_Audio || type->bTemporalCompression || type->cbFormat < kFormatHead ||
        !type->pbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX head = {};
    std::memcpy(&head, type->pbFormat, kFormatHead);
    const bool encoding = (head.wFormatTag == WAVE_FORMAT_PCM && head.wBitsPerSample == 16) ||
                          (head.wFormatTag == WAVE_FORMAT_EXTENSIBLE && head.wBitsPerSample == 16) ||
                          (head.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && head.wBitsPerSample == 32);
    if (!encoding || (head.nChannels != 1 && head.nChannels != 2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Frames are counted by the block alignment: one that is not a frame's
    // size would make the engine read and write past the host's buffers.
    if (head.nBlockAlign != head.nChannels * (head.wBitsPerSample / 8))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (format)
        *format = head;
    return S_OK;
}

// The block alignment of a pin's connection; 0 without a pin.
int blockAlign(const CDsPin *pin)
{
    if (!pin)
        return 0;
    const CDsMediaType &type = pin->CurrentMediaType();
    if (type.cbFormat < kFormatHead || !type.pbFormat)
        return 0;
    return reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat)->nBlockAlign;
}

bool offersFloatBuffer(IMediaSample *sample, IDXiFloatBuffer **out = nullptr)
{
    IDXiFloatBuffer *floats = nullptr;
    if (FAILED(sample->QueryInterface(IID_IDXiFloatBuffer, reinterpret_cast<void **>(&floats))))
        return false;
    if (out)
        *out = floats;
    else
        floats->Release();
    return true;
}

} // namespace

HRESULT CBridgeFilter::CheckInputType(const CDsMediaType *type)
{
    WAVEFORMATEX format;
    const HRESULT hr = checkAudioType(type, &format);
    return FAILED(hr) ? hr : CBridgeEngine::CheckFormat(format);
}

HRESULT CBridgeFilter::CheckOutputType(const CDsMediaType *type)
{
    return CheckInputType(type);
}

HRESULT CBridgeFilter::CheckTypePair(const CDsMediaType *input, const CDsMediaType *output)
{
    WAVEFORMATEX in, out;
    if (FAILED(checkAudioType(input, &in)) || FAILED(checkAudioType(output, &out)) ||
        in.nSamplesPerSec != out.nSamplesPerSec)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return CBridgeEngine::CheckPair(in, out);
}

HRESULT CBridgeFilter::StoreFormat(const CDsMediaType *type, bool input)
{
    CDsAutoLock guard(&lock);
    WAVEFORMATEX format;
    HRESULT hr = checkAudioType(type, &format);
    if (SUCCEEDED(hr))
        hr = CBridgeEngine::CheckFormat(format);
    if (FAILED(hr))
        return hr;
    (input ? inputFormat_ : outputFormat_) = format;
    (input ? hasInputFormat_ : hasOutputFormat_) = true;
    if (hasInputFormat_)
        params_->SetSampleRate(inputFormat_.nSamplesPerSec);
    return S_OK;
}

int32_t CBridgeFilter::streamRate() const
{
    if (hasInputFormat_)
        return static_cast<int32_t>(inputFormat_.nSamplesPerSec);
    if (hasOutputFormat_)
        return static_cast<int32_t>(outputFormat_.nSamplesPerSec);
    return static_cast<int32_t>(params_->SampleRate());
}

HRESULT CBridgeFilter::ReconnectOutputs()
{
    CDsAutoLock guard(&lock);
    for (CBridgeOutputPin *pin : outputs_) {
        if (!pin->IsConnected() ||
            SUCCEEDED(CheckTypePair(&input_->CurrentMediaType(), &pin->CurrentMediaType())))
            continue;
        if (!graph_)
            return VFW_E_NOT_IN_GRAPH;
        if (const HRESULT hr = graph_->Reconnect(pin); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---- rendering

// The connected outputs, each with a reference. The room is made with the
// filter lock let go, once for each output added, so a block takes nothing
// from the heap.
HRESULT CBridgeFilter::holdOutputs(Delivery &delivery)
{
    for (;;) {
        size_t outputs = 0;
        {
            CDsAutoLock guard(&lock);
            outputs = outputs_.size();
            if (outputs <= delivery.pins.capacity() && outputs <= delivery.blocks.capacity()) {
                for (CBridgeOutputPin *pin : outputs_) {
                    if (pin->IsConnected()) {
                        static_cast<IPin *>(pin)->AddRef();
                        delivery.pins.push_back(pin);
                    }
                }
                return S_OK;
            }
        }
        try {
            delivery.pins.reserve(outputs);
            delivery.blocks.reserve(outputs);
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }
}

// A delivery buffer of each output held, marked from the input sample when
// there is one; the allocators are waited for without the filter lock.
HRESULT CBridgeFilter::takeBuffers(Delivery &delivery, const REFERENCE_TIME *start, IMediaSample *input)
{
    for (CBridgeOutputPin *pin : delivery.pins) {
        IMediaSample *sample = nullptr;
        if (const HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0); FAILED(hr))
            return hr;
        if (start)
            sample->SetTime(const_cast<REFERENCE_TIME *>(start), nullptr);
        if (input) {
            sample->SetSyncPoint(input->IsSyncPoint() == S_OK);
            sample->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
            sample->SetPreroll(input->IsPreroll() == S_OK);
            IDXiFloatBuffer *floats = nullptr;
            if (offersFloatBuffer(sample, &floats)) {
                floats->SetPendingFill(1);
                floats->Release();
            }
        }
        const int align = blockAlign(pin);
        delivery.blocks.push_back({align > 0 ? sample->GetSize() / align : 0, 0, pin->Id(), sample, true});
    }
    return S_OK;
}

// Each block rendered to its output when deliverThem says so, with result
// (S_FALSE: the end of the stream instead), without the filter lock, which
// the filters downstream may wait for; the buffers are let go. The first
// failure of a delivery, else result.
HRESULT CBridgeFilter::deliverBlocks(Delivery &delivery, HRESULT result, bool deliverThem)
{
    HRESULT hr = result;
    for (size_t i = 0; i < delivery.blocks.size(); ++i) {
        BridgeBufferRecord &block = delivery.blocks[i];
        if (deliverThem) {
            const HRESULT delivered = deliver(delivery.pins[i], block, result);
            if (SUCCEEDED(hr) && FAILED(delivered))
                hr = delivered;
        }
        block.sample->Release();
    }
    delivery.blocks.clear();
    return hr;
}

void CBridgeFilter::letGoOutputs(Delivery &delivery)
{
    for (CBridgeOutputPin *pin : delivery.pins)
        static_cast<IPin *>(pin)->Release();
    delivery.pins.clear();
}

HRESULT CBridgeFilter::processPart(int frames, int64_t blockStart, bool last, BridgeBufferRecord *input)
{
    for (BridgeBufferRecord &record : records_)
        record.frames = frames;
    if (input)
        input->frames = frames;
    TempoState tempo = {};
    GetTempoState(frames, &tempo);
    const HRESULT hr =
        engine_.Process(params_->Provider(), records_.data(), static_cast<int>(records_.size()), input,
                        frames, blockStart, last, tempo, streamRate(), queue_);
    for (BridgeBufferRecord &record : records_)
        record.offset += frames * blockAlign(FindOutputPin(record.pinId));
    if (input)
        input->offset += frames * inputFormat_.nBlockAlign;
    samplesSinceStart_ += frames;
    queue_.Flush();
    return hr;
}

HRESULT CBridgeFilter::deliver(CBridgeOutputPin *pin, BridgeBufferRecord &record, HRESULT result)
{
    if (result == S_FALSE)
        return pin->DeliverEndOfStream();
    const int align = blockAlign(pin);
    if (record.zeroPending && !offersFloatBuffer(record.sample)) {
        BYTE *data = nullptr;
        if (SUCCEEDED(record.sample->GetPointer(&data)))
            std::memset(data, 0, static_cast<size_t>(record.frames) * align);
    }
    record.zeroPending = false;
    record.sample->SetActualDataLength(record.frames * align);
    return pin->Deliver(record.sample);
}

// The host's streaming thread waits for the delivery buffers and delivers
// the blocks with the filter lock let go: a Stop takes that lock, and it is
// the Stop that frees an allocator's wait.
HRESULT CBridgeFilter::Receive(IMediaSample *sample)
{
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    HRESULT hr = holdOutputs(received_);
    if (SUCCEEDED(hr))
        hr = takeBuffers(received_, timed ? &start : nullptr, sample);
    bool rendered = false;
    if (SUCCEEDED(hr)) {
        CDsAutoLock guard(&lock);
        hr = renderInput(sample, timed, start, &rendered);
    }
    hr = deliverBlocks(received_, hr, rendered);
    letGoOutputs(received_);
    return hr;
}

// Under the filter lock: the input block rendered into the buffers taken,
// cut at the parameters' change points; rendered says whether the blocks
// are to be delivered.
HRESULT CBridgeFilter::renderInput(IMediaSample *sample, bool timed, REFERENCE_TIME start, bool *rendered)
{
    if (!hasInputFormat_ || inputFormat_.nBlockAlign == 0)
        return VFW_E_NOT_CONNECTED;
    if (timed && sample->IsDiscontinuity() == S_OK)
        renderPosition_ = start * static_cast<int64_t>(inputFormat_.nSamplesPerSec) / 10000000;
    const int frames = sample->GetActualDataLength() / inputFormat_.nBlockAlign;
    BridgeBufferRecord input = {frames, 0, -1, sample, false};
    IDXiFloatBuffer *floats = nullptr;
    if (offersFloatBuffer(sample, &floats)) {
        input.zeroPending = floats->GetPendingFill() != 0;
        floats->Release();
    }
    for (BridgeBufferRecord &record : received_.blocks) {
        if (record.frames < frames)
            return E_FAIL;
        record.frames = frames;
    }
    const std::vector<int64_t> &points = params_->ChangePoints(renderPosition_, renderPosition_ + frames);
    // The engine renders into records_, which only the lock's holder uses.
    records_.swap(received_.blocks);
    HRESULT hr = S_OK;
    int done = 0;
    int64_t last = renderPosition_;
    for (const int64_t point : points) {
        params_->ValuesAt(point);
        if (point != last) {
            const int length = static_cast<int>(std::min<int64_t>(point - last, frames - done));
            if (length > 0) {
                hr = processPart(length, renderPosition_ + done, done + length == frames, &input);
                done += length;
            }
        }
        last = point;
        if (FAILED(hr)) {
            // A part that failed at a change point leaves the blocks
            // undelivered.
            records_.swap(received_.blocks);
            return hr;
        }
    }
    // The last part's answer goes with the blocks.
    if (done < frames)
        hr = processPart(frames - done, renderPosition_ + done, true, &input);
    for (BridgeBufferRecord &record : records_) {
        record.offset = 0;
        record.frames = frames;
    }
    records_.swap(received_.blocks);
    *rendered = true;
    renderPosition_ += frames;
    queue_.Flush();
    return hr;
}

// ---- rendering without input

void CBridgeFilter::SetEndOfStreamBound(DWORD bound)
{
    endOfStreamBound = bound;
}

// The thread holds a reference on the filter and on this module: a host
// that lets the filter go while the thread is stuck downstream frees
// neither under it.
HRESULT CBridgeFilter::StartEndOfStream()
{
    CDsAutoLock guard(&lock);
    if (endOfStream_) {
        // One still running (or stuck) renders on, or ends as asked.
        if (WaitForSingleObject(endOfStream_, 0) == WAIT_TIMEOUT)
            return S_OK;
        CloseHandle(endOfStream_);
        endOfStream_ = nullptr;
    }
    endOfStreamStop_ = false;
    endOfStreamTold_ = false;
    HMODULE module = holdThisModule();
    GetOwner()->AddRef();
    endOfStream_ = CreateThread(nullptr, 0, endOfStreamThread, this, 0, &endOfStreamId_);
    if (endOfStream_)
        return S_OK;
    GetOwner()->Release();
    if (module)
        FreeLibrary(module);
    return E_OUTOFMEMORY;
}

void CBridgeFilter::stopEndOfStream()
{
    endOfStreamStop_ = true;
    if (!endOfStream_)
        return;
    // The thread let go of its reference last: nothing to wait for.
    if (GetCurrentThreadId() == endOfStreamId_) {
        CloseHandle(endOfStream_);
        endOfStream_ = nullptr;
        return;
    }
    if (WaitForSingleObject(endOfStream_, endOfStreamBound.load()) != WAIT_OBJECT_0) {
        if (!endOfStreamTold_)
            Quorvane::TellUserLater(
                kDxiCaption, "A filter of the host after Rallimoth Omvel stopped taking its audio. Rallimoth "
                             "Omvel renders nothing more on its own until that filter answers, and stays "
                             "loaded until then.");
        endOfStreamTold_ = true;
        return;
    }
    CloseHandle(endOfStream_);
    endOfStream_ = nullptr;
}

DWORD WINAPI CBridgeFilter::endOfStreamThread(void *self)
{
    auto *filter = static_cast<CBridgeFilter *>(self);
    filter->renderWithoutInput();
    // The filter may go with this reference; the module with the one taken
    // at the start, once this code has no more to run.
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&holdThisModule), &module);
    filter->GetOwner()->Release();
    if (module)
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

// Block after block into every connected output, until the filter stops
// or a delivery fails; then the outputs are told the stream ended. The
// delivery buffers are waited for without the filter lock, so a Stop can
// always take it.
void CBridgeFilter::renderWithoutInput()
{
    Delivery delivery;
    HRESULT hr = S_OK;
    while (!endOfStreamStop_ && SUCCEEDED(hr)) {
        if (FAILED(hr = holdOutputs(delivery)))
            break;
        if (delivery.pins.empty())
            return;
        hr = takeBuffers(delivery, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            CDsAutoLock guard(&lock);
            std::vector<BridgeBufferRecord> &blocks = delivery.blocks;
            for (const BridgeBufferRecord &block : blocks)
                if (block.frames > blocks.front().frames)
                    hr = E_FAIL;
            const int frames = blocks.empty() ? 0 : blocks.front().frames;
            if (SUCCEEDED(hr) && !endOfStreamStop_ && frames > 0) {
                records_.swap(blocks);
                hr = processPart(frames, renderPosition_, true, nullptr);
                for (BridgeBufferRecord &record : records_) {
                    record.offset = 0;
                    record.frames = frames;
                }
                records_.swap(blocks);
                renderPosition_ += frames;
            } else if (SUCCEEDED(hr)) {
                hr = E_ABORT;
            }
        }
        const HRESULT delivered = deliverBlocks(delivery, S_OK, SUCCEEDED(hr));
        if (SUCCEEDED(hr))
            hr = delivered;
        if (FAILED(hr) || endOfStreamStop_)
            for (CBridgeOutputPin *pin : delivery.pins)
                pin->DeliverEndOfStream();
        letGoOutputs(delivery);
    }
}

} // namespace Halvorin
