/*
 * Makes a VST 2 instrument whose output comes from an audio stream provider. Create checks the
 * host, builds the object and connects the provider. From then on the host holds only the embedded
 * effect_ struct, and its object field leads every static entry back to the instance. Between
 * blocks, processEvents queues the host's MIDI as PendingEvent records. render then passes the
 * queue, with the host's rate, tempo, song position and transport, to segmenter_ and clears it.
 * effClose deletes the instance, which frees the editor and disconnects the provider.
 */
#include "bridge/vst/bridge_vst_effect.h"

#include "base/message_box.h"
#include "bridge/vst/bridge_vst_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace Halvorin {

namespace {

constexpr int32_t kUniqueId = vst2::FourCC('Q', 'N', '3', 'e');
constexpr int32_t kVendorVersion = 1000;
constexpr intptr_t kVstVersion = 2300;
// What "isQuorvaneHalvorin" answers: the engine recognises the bridge by it.
constexpr intptr_t kHalvorinAnswer = vst2::FourCC('q', 'v', 'H', 'V');
constexpr char kVendor[] = "Quorvane";
constexpr char kProduct[] = "Quorvane Rallimoth Omvel";

// Always writes a terminator at index length, so to must hold length + 1 bytes; a longer text is
// cut at length characters, and a null buffer is ignored.
void copyText(void *to, const char *text, int length)
{
    if (!to)
        return;
    std::strncpy(static_cast<char *>(to), text, length);
    static_cast<char *>(to)[length] = '\0';
}

// Matches by exact, case-sensitive comparison: 1 for the three receiving abilities,
// kHalvorinAnswer for the bridge question, 0 for null or any other string.
intptr_t canDo(const char *question)
{
    if (!question)
        return 0;
    for (const char *yes : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"})
        if (std::strcmp(question, yes) == 0)
            return 1;
    return std::strcmp(question, "isQuorvaneHalvorin") == 0 ? kHalvorinAnswer : 0;
}

} // namespace

// A missing callback or a host version of 0 is refused before any message box. A failed allocation
// or provider connection also gives null, and the connection path frees the half-built object
// first. On success the host gets the address of effect_, not of the object.
vst2::Effect *CBridgeVstEffect::Create(vst2::HostCallback host)
{
    if (!host || host(nullptr, vst2::hostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto *plugin = new (std::nothrow) CBridgeVstEffect(host);
    if (!plugin)
        return nullptr;
    if (!plugin->ConnectStreamProvider()) {
        delete plugin;
        return nullptr;
    }
    return &plugin->effect_;
}

// The editor is allocated with nothrow, so editor_ may be null, and every editor opcode in
// dispatch checks it.
CBridgeVstEffect::CBridgeVstEffect(vst2::HostCallback host) : host_(host)
{
    effect_.magic = vst2::kEffectMagic;
    effect_.dispatcher = dispatcherEntry;
    effect_.process = processEntry;
    effect_.processReplacing = processReplacingEntry;
    effect_.setParameter = setParameterEntry;
    effect_.getParameter = getParameterEntry;
    effect_.numPrograms = 1;
    effect_.numParams = 0;
    effect_.numInputs = 0;
    effect_.numOutputs = 2;
    effect_.flags = vst2::effFlagsIsSynth | vst2::effFlagsCanReplacing | vst2::effFlagsHasEditor;
    effect_.ioRatio = 1.0f;
    // of() finds the instance from the effect pointer the host passes to each entry through this
    // field.
    effect_.object = this;
    effect_.uniqueId = kUniqueId;
    effect_.version = kVendorVersion;
    editor_ = new (std::nothrow) CBridgeVstEditor(*this);
}

CBridgeVstEffect::~CBridgeVstEffect()
{
    delete editor_;
    // Disconnecting hands the channel back, so a later instance can take it.
    provider_.Disconnect();
}

intptr_t CBridgeVstEffect::callHost(int32_t opcode, intptr_t value, void *ptr)
{
    // Every call to the host passes this effect, index 0 and opt 0.0.
    return host_(&effect_, opcode, 0, value, ptr, 0.0f);
}

bool CBridgeVstEffect::ConnectStreamProvider()
{
    // The && only shows the yes/no box when the host does not confirm sendVstTimeInfo. Any answer
    // but IDYES fails creation before the provider is touched.
    if (callHost(vst2::hostCanDo, 0, const_cast<char *>("sendVstTimeInfo")) <= 0 &&
        Quorvane::showMessageBox(nullptr, "Insufficient host functionality.\nContinue anyway?", kVstCaption,
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (!provider_.Connect()) {
        Quorvane::showMessageBox(nullptr, "Can't connect to AudioStream Provider.", kVstCaption,
                                 MB_OK | MB_ICONERROR);
        return false;
    }
    // These defaults stand until the host sets a rate or sends time information with a tempo.
    segmenter_.block.sampleRate = sampleRate_ = 44100;
    segmenter_.block.tempo = 100.0f;
    reset();
    return true;
}

// Drops queued events and marks the transport as stopped, so a later block that flags a change
// with playing set reports a start.
void CBridgeVstEffect::reset()
{
    segmenter_.Reset(kModeReplace);
    playing_ = false;
    pendingCount_ = 0;
}

// Names the single program after the provider's channel, counted from 1, so channel 2 gives "3". A
// channel outside 0..kChannels-1 keeps "Not connected.", which fits name[16] with its terminator.
void CBridgeVstEffect::programName(void *to) const
{
    char name[16] = "Not connected.";
    if (provider_.Channel() >= 0 && provider_.Channel() < kChannels)
        std::snprintf(name, sizeof name, "%i", provider_.Channel() + 1);
    copyText(to, name, vst2::kMaxProgramNameLength);
}

CBridgeVstEffect *CBridgeVstEffect::of(vst2::Effect *effect)
{
    return effect ? static_cast<CBridgeVstEffect *>(effect->object) : nullptr;
}

intptr_t CBridgeVstEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void *ptr, float opt)
{
    switch (opcode) {
    case vst2::effClose:
        // Nothing after this may touch a member, so a constant is returned.
        delete this;
        return 1;
    case vst2::effGetProgramName:
        programName(ptr);
        return 0;
    case vst2::effGetProgramNameIndexed:
        // The one program: a host's list of programs is never empty.
        if (index != 0)
            return 0;
        programName(ptr);
        return 1;
    case vst2::effGetPlugCategory:
        return vst2::kPlugCategSynth;
    case vst2::effSetSampleRate: {
        // lround turns an opt of 48000.0f into 48000. A rate of zero or below leaves the stored
        // rate unchanged, but the provider is still told.
        int rate = static_cast<int>(std::lround(opt));
        if (rate > 0)
            sampleRate_ = segmenter_.block.sampleRate = rate;
        provider_.Request(kOpSampleRate, &rate);
        return 0;
    }
    case vst2::effSetBlockSize: {
        int frames = static_cast<int>(value);
        provider_.Request(kOpBlockSize, &frames);
        return 0;
    }
    case vst2::effMainsChanged:
        reset();
        // Suspend and resume both drop queued events; only a resume asks the host for events.
        if (value)
            callHost(vst2::hostWantEvents, 1, nullptr);
        return 0;
    case vst2::effEditGetRect:
        return editor_ ? editor_->GetRect(static_cast<vst2::EditorRect **>(ptr)) : 0;
    case vst2::effEditOpen:
        return editor_ ? editor_->Open(static_cast<HWND>(ptr)) : 0;
    case vst2::effEditClose:
        if (editor_)
            editor_->Close();
        return 0;
    case vst2::effEditIdle:
        if (editor_)
            editor_->Idle();
        return 0;
    case vst2::effProcessEvents:
        // Answers 1 even for a null list. Events are only queued here and reach the segmenter in
        // the next render.
        processEvents(static_cast<const vst2::Events *>(ptr));
        return 1;
    case vst2::effGetEffectName:
        copyText(ptr, kVstEffectName, vst2::kMaxEffectNameLength);
        return 1;
    case vst2::effGetVendorString:
        copyText(ptr, kVendor, vst2::kMaxVendorStringLength);
        return 1;
    case vst2::effGetProductString:
        copyText(ptr, kProduct, vst2::kMaxProductStringLength);
        return 1;
    case vst2::effGetVendorVersion:
        return kVendorVersion;
    case vst2::effCanDo:
        return canDo(static_cast<const char *>(ptr));
    case vst2::effGetVstVersion:
        return kVstVersion;
    // Every other opcode, effSetProgramName and effGetProgram among them, answers 0 and changes
    // nothing.
    default:
        return 0;
    }
}

// Keeps events in arrival order with their frame offsets. The channel bits are masked off, so all
// MIDI channels are handled alike. Once kMaxPendingEvents records wait, the rest of the list is
// dropped until render empties the queue.
void CBridgeVstEffect::processEvents(const vst2::Events *events)
{
    if (!events)
        return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst2::Event *event = events->events[i];
        if (!event || event->type != vst2::kEventMidi)
            continue;
        if (pendingCount_ >= kMaxPendingEvents)
            return;
        const auto *midi = reinterpret_cast<const vst2::MidiEvent *>(event);
        const int data1 = midi->midiData[1] & 0x7F;
        const int data2 = midi->midiData[2] & 0x7F;
        // Code -1 marks dropped messages, such as program changes and controllers other than 1,
        // 64, 66, 67 and 121.
        PendingEvent pending = {-1, 0, midi->deltaFrames};
        switch (midi->midiData[0] & 0xF0) {
        case 0x80:
            // The release velocity is discarded, so a note-off equals a note-on with velocity 0.
            pending = {data1, 0, midi->deltaFrames};
            break;
        case 0x90:
            pending = {data1, data2, midi->deltaFrames};
            break;
        case 0xB0:
            if (data1 == 1)
                pending = {kModulationEvent, data2, midi->deltaFrames};
            else if (data1 == 64 || data1 == 66 || data1 == 67)
                pending = {kPedalEvent, data2 >= 64 ? 1 : 0, midi->deltaFrames};
            else if (data1 == 121)
                pending = {kResetEvent, 0, midi->deltaFrames};
            break;
        case 0xE0:
            // The LSB and MSB form 0..16383, centred to -8192..8191. LSB 0x00 with MSB 0x50 gives
            // 10240 - 8192 = 2048.
            pending = {kBendEvent, (data2 << 7 | data1) - 8192, midi->deltaFrames};
            break;
        }
        if (pending.code >= 0)
            pending_[pendingCount_++] = pending;
    }
}

// mode is kModeAdd or kModeReplace, chosen by the calling entry, and the host's process level adds
// an off-line or real-time mark. The stored rate applies unless time information brings one of at
// least 1. Tempo keeps its last value when the host's is invalid.
void CBridgeVstEffect::render(float **outputs, int32_t frames, int32_t mode)
{
    BridgeRenderBlock &block = segmenter_.block;
    switch (callHost(vst2::hostGetCurrentProcessLevel, 0, nullptr)) {
    case vst2::kProcessLevelOffline:
        mode |= kModeOffline;
        break;
    case vst2::kProcessLevelRealtime:
    case vst2::kProcessLevelPrefetch:
        mode |= kModeRealTime;
        break;
    default:
        break; // unknown: the provider judges the host by its pace
    }
    segmenter_.Begin(provider_, mode, outputs ? outputs[0] : nullptr, outputs ? outputs[1] : nullptr, frames);
    double quarters = 0.0;
    // A null answer leaves the stored rate, the last tempo and position 0 for this block.
    const auto *time = reinterpret_cast<const vst2::TimeInfo *>(
        callHost(vst2::hostGetTime, vst2::kTimeTempoValid | vst2::kTimePpqPosValid, nullptr));
    block.sampleRate = sampleRate_;
    if (time) {
        if (time->sampleRate >= 1.0)
            block.sampleRate = static_cast<int32_t>(time->sampleRate);
        if (time->flags & vst2::kTimeTempoValid)
            block.tempo = static_cast<float>(time->tempo);
        // An invalid or non-positive position leaves quarters at 0.
        if ((time->flags & vst2::kTimePpqPosValid) && time->ppqPos > 0.0)
            quarters = time->ppqPos;
        const bool playing = (time->flags & vst2::kTimeTransportPlaying) != 0;
        // Each start or stop reaches the segmenter once, because it needs both the change flag and
        // a playing bit that differs from the remembered one.
        if ((time->flags & vst2::kTimeTransportChanged) && playing != playing_) {
            playing_ = playing;
            if (playing)
                segmenter_.TransportStarted();
            else
                segmenter_.TransportStopped();
        }
    }
    // The position of the segment that starts at an event.
    const auto position = [&block, quarters](int32_t delta) {
        // Frames become quarters, then 960 ticks per quarter, truncated. For example, 100 frames
        // at 120 bpm and 48000 Hz after quarter 4 give 960 x 4.0041667 = 3844. block is read by
        // reference, so this uses the rate settled above.
        const double beats = block.sampleRate > 0 ? delta * block.tempo / (60.0 * block.sampleRate) : 0.0;
        return static_cast<int32_t>(std::trunc(960.0 * (quarters + beats)));
    };
    for (int i = 0; i < pendingCount_; ++i) {
        const PendingEvent &event = pending_[i];
        const EventPlace at = {event.deltaFrames, {}, position(event.deltaFrames)};
        switch (event.code) {
        case kBendEvent:
            // Bend and modulation are given no place in the block, unlike pedals, resets and
            // notes.
            segmenter_.Bend(event.value);
            break;
        case kModulationEvent:
            segmenter_.Modulation(event.value);
            break;
        case kPedalEvent:
            segmenter_.Pedal(at, event.value != 0);
            break;
        case kResetEvent:
            segmenter_.ResetControllers(at);
            break;
        default:
            // Any other code is a key number; velocity 0 releases it.
            segmenter_.Note(at, event.code, event.value);
            break;
        }
    }
    // Clearing before End makes sure each event is handed over in one block only.
    pendingCount_ = 0;
    segmenter_.End();
}

intptr_t VST2_CALL CBridgeVstEffect::dispatcherEntry(vst2::Effect *effect, int32_t opcode, int32_t index,
                                                     intptr_t value, void *ptr, float opt)
{
    CBridgeVstEffect *plugin = of(effect);
    return plugin ? plugin->dispatch(opcode, index, value, ptr, opt) : 0;
}

// The accumulating call. The inputs are ignored, since the instrument has none.
void VST2_CALL CBridgeVstEffect::processEntry(vst2::Effect *effect, float **, float **outputs, int32_t frames)
{
    if (CBridgeVstEffect *plugin = of(effect))
        plugin->render(outputs, frames, kModeAdd);
}

void VST2_CALL CBridgeVstEffect::processReplacingEntry(vst2::Effect *effect, float **, float **outputs,
                                                       int32_t frames)
{
    if (CBridgeVstEffect *plugin = of(effect))
        plugin->render(outputs, frames, kModeReplace);
}

// With no parameters, setting does nothing and reading always gives 0.
void VST2_CALL CBridgeVstEffect::setParameterEntry(vst2::Effect *, int32_t, float) {}

float VST2_CALL CBridgeVstEffect::getParameterEntry(vst2::Effect *, int32_t)
{
    return 0.0f;
}

} // namespace Halvorin
