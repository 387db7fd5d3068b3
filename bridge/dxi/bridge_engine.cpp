/*
 * Renders one DXi block. PreparedBuffer finds the output and input buffers and, when needed,
 * silences them. Process sets the shared block's rate, tempo and mode and passes the host's
 * transport changes to the segmenter. It then turns each due MIDI event from the queue into a
 * segmenter call at its frame offset and song position, and End renders the rest. When the
 * provider is not connected, nothing is touched.
 */
#include "bridge/dxi/bridge_engine.h"

#include "dshow/ds_platform.h"
#include "platform/dxi.h"

#include <cmath>
#include <cstring>

namespace Halvorin {

namespace {

// Both formats are two-channel 32-bit float, so one frame takes 8 bytes.
constexpr int kStereo = 2;
constexpr int kFloatBytes = 4;

} // namespace

CBridgeEngine::CBridgeEngine()
{
    // These defaults hold until the first Process sets the host's rate and tempo.
    segmenter.block.sampleRate = 44100;
    segmenter.block.tempo = 100.0f;
    Reset();
}

HRESULT CBridgeEngine::CheckFormat(const WAVEFORMATEX &format)
{
    return format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.nChannels == kStereo
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBridgeEngine::CheckPair(const WAVEFORMATEX &input, const WAVEFORMATEX &output)
{
    return SUCCEEDED(CheckFormat(input)) && SUCCEEDED(CheckFormat(output)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CBridgeEngine::Reset()
{
    segmenter.Reset(kModeInterleaved);
}

float *PreparedBuffer(BridgeBufferRecord &record)
{
    BYTE *data = nullptr;
    // A missing sample, a failed pointer request and a null pointer all give nullptr, and the
    // segmenter then leaves that pointer where it is.
    if (!record.sample || FAILED(record.sample->GetPointer(&data)) || !data)
        return nullptr;
    auto *buffer = reinterpret_cast<float *>(data + record.offset);
    if (record.zeroPending) {
        IDXiFloatBuffer *floats = nullptr;
        if (SUCCEEDED(
                record.sample->QueryInterface(IID_IDXiFloatBuffer, reinterpret_cast<void **>(&floats)))) {
            // Its pointer, asked while the fill is pending, cleared it.
            floats->Release();
        } else {
            // Without the float-buffer interface the buffer is cleared by hand: 512 frames clear
            // 512 × 2 × 4 = 4096 bytes.
            std::memset(buffer, 0, static_cast<size_t>(record.frames) * kStereo * kFloatBytes);
        }
        // The flag is cleared after one clearing, so later calls for the same record return the
        // buffer untouched.
        record.zeroPending = false;
    }
    return buffer;
}

HRESULT CBridgeEngine::Process(const HalvorinConnection &provider, BridgeBufferRecord *outputs,
                               int outputCount, BridgeBufferRecord *input, int frames, int64_t blockStart,
                               bool last, const TempoState &tempo, int32_t sampleRate,
                               CBridgeMidiQueue &queue)
{
    // An unconnected provider renders nothing, yet the call still succeeds.
    if (!provider.Connected())
        return S_OK;
    float *a = outputCount > 0 ? PreparedBuffer(outputs[0]) : nullptr;
    float *b = input ? PreparedBuffer(*input) : nullptr;
    BridgeRenderBlock &block = segmenter.block;
    block.sampleRate = sampleRate;
    // The host's tempo is in hundredths, so 12000 becomes 120.0 beats per minute.
    block.tempo = static_cast<float>(tempo.tempo * 0.01);
    segmenter.Begin(provider, kModeInterleaved | tempo.renders, a, b, frames);
    // The stop is applied before the start, so a block with both flags ends with started_ set and
    // its notes ignored.
    if (tempo.justStopped)
        segmenter.TransportStopped();
    if (tempo.justStarted)
        segmenter.TransportStarted();
    // A host that reports no positive resolution is taken as 960 ticks per quarter.
    const int32_t quarter = tempo.ticksPerQuarter > 0 ? tempo.ticksPerQuarter : 960;
    queue.Take(blockStart + frames, last, [&](const QueuedEvent &event) {
        int64_t offset = event.sample - blockStart;
        // An event at or past the block's end is placed on the last frame. An event before the
        // block gets -1, which cuts nothing, so its change applies from the start of the current
        // segment.
        if (offset >= frames)
            offset = frames - 1;
        const EventPlace at = {static_cast<int>(offset < 0 ? -1 : offset),
                               static_cast<int32_t>(std::trunc(event.tick * 960.0 / quarter)),
                               {}};
        switch (event.kind) {
        case QueuedEvent::kWheel:
            // Wheel and modulation only change the current values, which go out with the segment
            // after the next cut.
            segmenter.Bend(event.wheel);
            break;
        case QueuedEvent::kController:
            if (event.number == 1)
                segmenter.Modulation(event.value);
            else if (event.number == 64 || event.number == 66 || event.number == 67)
                segmenter.Pedal(at, event.value >= 64);
            else if (event.number == 121)
                segmenter.ResetControllers(at);
            break;
        case QueuedEvent::kNote:
            // A note with velocity 0 is handled as the release.
            segmenter.Note(at, event.number, event.value);
            break;
        }
    });
    // End renders whatever follows the last cut, or the whole block when no event cut it.
    segmenter.End();
    return S_OK;
}

} // namespace Halvorin
