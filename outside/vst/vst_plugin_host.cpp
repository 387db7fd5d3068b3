/*
 * Hosts one VST 2 plug-in: Open loads its library, opens it under the crash guard and sizes its
 * buffers, and Close takes it down again. On the render thread, QueueMidi fills a preallocated
 * event list, and Render tries lock_ to hand those events plus copied input to processReplacing,
 * folding the outputs into interleaved stereo. Every call into the plug-in passes through guarded,
 * which refuses once faulted_ is set; noteRun records the first fault and posts it to the notices_
 * window to be told. The editor's idle and closing calls run on the editor's own thread through
 * editor_, and the plug-in's questions reach answer through effect->user.
 */
#include "outside/vst/vst_plugin_host.h"

#include "base/call_barrier.h"
#include "data/seekable_stream.h"
#include "data/tembri_song.h"
#include "base/module_notice.h"
#include "outside/vst/vst_host_answers.h"

#include <algorithm>
#include <cstring>

namespace Quorvane {

namespace {

// The saved state's forms: the plug-in's own block, or its parameters.
constexpr uint32_t kStateChunk = 1;
// SaveState writes one of these forms first, then a count: the byte size for a chunk, the number
// of floats for parameters; LoadState reads the same pair.
constexpr uint32_t kStateParameters = 2;

// What reaches the host through its windows.
enum : WPARAM {
    // Posted through notices_ by noteRun; WindowMessage turns it into the user's message.
    kTellFault = 1,
    // The id of the editor's timer, started in OpenEditor.
    kEditorIdle = 2,
    // Sent through editor_.Call when the editor is closed from a thread other than its own.
    kCloseEditor = 3,
};

// How often an open editor gets its idle call, in milliseconds.
constexpr UINT kEditorIdleInterval = 50;

// The defaults let each call name only the arguments its opcode uses; the rest go as zero or null.
intptr_t Dispatch(vst2::Effect *effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                  void *ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// One of the editor's calls under the guard, as its window runs it outside
// the windows' lock: the plug-in and the opcode are all it needs, so it
// ends safely even when the host went meanwhile.
int dispatchGuarded(void *effect, intptr_t opcode)
{
    // Both values ride on the stack through RunGuarded's one context pointer; the GuardedRun comes
    // back as an int, and ForeignReturned casts it back.
    struct Call {
        vst2::Effect *effect;
        int32_t opcode;
    } call{static_cast<vst2::Effect *>(effect), static_cast<int32_t>(opcode)};
    return static_cast<int>(RunGuarded(
        [](void *context) {
            const Call &call = *static_cast<Call *>(context);
            Dispatch(call.effect, call.opcode);
        },
        &call));
}

} // namespace

// Once faulted_ is set the plug-in is not entered at all; the lambda adapts any callable to
// RunGuarded's function-and-context form.
template <typename Call> bool VstPluginHost::guarded(Call &call, const char *doing)
{
    if (faulted_)
        return false;
    return noteRun(RunGuarded([](void *context) { (*static_cast<Call *>(context))(); }, &call), doing);
}

bool VstPluginHost::noteRun(GuardedRun run, const char *doing)
{
    if (run == GuardedRun::Returned)
        return true;
    // A crashed plug-in's code stopped halfway: its library stays loaded.
    if (run == GuardedRun::Crashed)
        crashed_ = true;
    // The exchange lets only the first fault be told; faults while tellFaults_ is false (during
    // Open and Close) only mark the plug-in faulted.
    if (faulted_.exchange(true) || !tellFaults_)
        return false;
    // Told by the window thread; a render thread only posts.
    faultCrashed_ = run == GuardedRun::Crashed;
    faultDoing_ = doing;
    // A copy, because Close clears name_ before the window thread may build the message.
    std::memcpy(faultName_, name_, sizeof faultName_);
    // Only a post, so the render thread never waits on a window; WindowMessage builds the text
    // under kTellFault.
    notices_.Post(kTellFault);
    return false;
}

VstPluginHost::VstPluginHost(ChangedProc changed, void *owner) : changed_(changed), owner_(owner)
{
    // The events and the list of pointers to them are made once here, so the render thread never
    // allocates; each slot of the list points at its own entry of midi_ from now on.
    midi_.resize(kMaxEvents);
    eventList_.resize(sizeof(vst2::Events) + kMaxEvents * sizeof(vst2::Event *));
    auto *list = reinterpret_cast<vst2::Events *>(eventList_.data());
    for (int i = 0; i < kMaxEvents; ++i)
        list->events[i] = reinterpret_cast<vst2::Event *>(&midi_[i]);
    // The notices window belongs to the thread that made the host.
    notices_.Create(this);
    // Other threads asking for the time before any block see the defaults: 120 per minute in 4/4.
    readSongTime(songTime_, 0);
}

VstPluginHost::~VstPluginHost()
{
    // The plug-in and its editor go first, then the notices window, waiting at most
    // kWindowThreadBound for its thread.
    Close();
    notices_.Destroy(kWindowThreadBound);
}

bool VstPluginHost::Open(const std::string &path, bool instrument)
{
    Close();
    // The plug-in's own libraries are found beside it.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return false;
    const auto entry = reinterpret_cast<vst2::EntryProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, vst2::kEntryName)));
    if (!entry) {
        FreeLibrary(module);
        return false;
    }
    // Held across the opening, so the render thread's tryLock fails and it never renders a
    // half-opened plug-in.
    CriticalSectionGuard locked(lock_);
    module_ = module;
    faulted_ = crashed_ = false;
    vst2::Effect *effect = nullptr;
    auto open = [&] {
        effect = entry(&VstPluginHost::Callback);
        // Checked before any opcode is sent; the same checks are repeated at the result, because
        // the lambda cannot return them.
        if (!effect || effect->magic != vst2::kEffectMagic || !effect->dispatcher)
            return;
        // Set before effOpen so callbacks made while opening already reach answer.
        effect->user = this;
        Dispatch(effect, vst2::effIdentify);
        Dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, rate_);
        Dispatch(effect, vst2::effSetBlockSize, 0, frames_);
        Dispatch(effect, vst2::effOpen);
    };
    const bool opened = guarded(open, "while it was opened") && effect &&
                        effect->magic == vst2::kEffectMagic && effect->dispatcher;
    // An effect asked for but a synth found (or the other way round), no processReplacing, or no
    // output is refused.
    const bool wanted = opened && effect->processReplacing &&
                        ((effect->flags & vst2::effFlagsIsSynth) != 0) == instrument &&
                        effect->numOutputs > 0;
    if (!wanted) {
        if (opened) {
            auto close = [&] { Dispatch(effect, vst2::effClose); };
            guarded(close, "while it was closed");
        }
        // A crashed plug-in's code may still be halted inside the library, so it stays loaded.
        if (!crashed_)
            FreeLibrary(module_);
        module_ = nullptr;
        faulted_ = crashed_ = false;
        return false;
    }
    effect_ = effect;
    instrument_ = instrument;
    path_ = path;
    // Cleared so a plug-in that writes no name leaves an empty one.
    std::memset(name_, 0, sizeof name_);
    auto name = [&] { Dispatch(effect, vst2::effGetEffectName, 0, 0, name_); };
    guarded(name, "while it was opened");
    // Ends the name at the longest allowed, whatever the plug-in wrote.
    name_[vst2::kMaxEffectNameLength] = '\0';
    if (!name_[0]) {
        // The file name is used instead, e.g. a path ending in "\fx\Echo.dll" gives "Echo.dll".
        const size_t slash = path.find_last_of("\\/");
        std::strncpy(name_, path.c_str() + (slash == std::string::npos ? 0 : slash + 1),
                     vst2::kMaxEffectNameLength);
    }
    // Suspends, sets the format, resumes and sizes the buffers.
    applyFormat();
    // A fault while naming or formatting leaves tellFaults_ off and makes Open return false.
    tellFaults_ = !faulted_;
    return !faulted_;
}

void VstPluginHost::Close()
{
    tellFaults_ = false;
    // An editor its thread did not close in time keeps its windows and the
    // plug-in's code, cut from this host.
    bool editorLeft = false;
    // Closed before lock_ is taken, since that lock is never held while a window's thread is
    // waited for.
    if (editorOpen_ && !CloseEditor()) {
        // A zero wait: the window is destroyed without waiting for its thread.
        editor_.Destroy(0);
        editorOpen_ = false;
        editorLeft = true;
    }
    CriticalSectionGuard locked(lock_);
    if (effect_ && editorLeft) {
        // Its windows' questions get the answers of no host.
        effect_->user = nullptr;
    } else if (effect_ && !faulted_) {
        // Suspended, then closed, in one guarded run.
        vst2::Effect *effect = effect_;
        auto close = [&] {
            Dispatch(effect, vst2::effMainsChanged, 0, 0);
            Dispatch(effect, vst2::effClose);
        };
        guarded(close, "while it was closed");
    }
    // The library stays loaded after a crash or with an abandoned editor still running its code.
    if (module_ && !crashed_ && !editorLeft)
        FreeLibrary(module_);
    module_ = nullptr;
    effect_ = nullptr;
    path_.clear();
    name_[0] = '\0';
}

void VstPluginHost::SetFormat(float rate, int frames)
{
    CriticalSectionGuard locked(lock_);
    // A rate that is not positive keeps the last one; frames 0 or less becomes 1.
    if (rate > 0.0f)
        rate_ = rate;
    frames_ = std::max(frames, 1);
    if (effect_)
        applyFormat();
}

void VstPluginHost::applyFormat()
{
    // Plain copies for the lambda, taken while the caller holds lock_.
    vst2::Effect *effect = effect_;
    const float rate = rate_;
    const int frames = frames_;
    auto format = [&] {
        // The plug-in is suspended while its rate and block size change, then resumed.
        Dispatch(effect, vst2::effMainsChanged, 0, 0);
        Dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, rate);
        Dispatch(effect, vst2::effSetBlockSize, 0, frames);
        Dispatch(effect, vst2::effMainsChanged, 0, 1);
    };
    // After a fault the buffers keep their old sizes.
    if (!guarded(format, "while the sample rate or block size changed"))
        return;
    resizeBuffers();
}

void VstPluginHost::resizeBuffers()
{
    const auto size = static_cast<size_t>(frames_.load());
    // A negative channel count is taken as none.
    inputs_.assign(static_cast<size_t>(std::max(effect_->numInputs, 0)), std::vector<float>(size));
    outputs_.assign(static_cast<size_t>(std::max(effect_->numOutputs, 0)), std::vector<float>(size));
    inputPointers_.clear();
    outputPointers_.clear();
    for (auto &channel : inputs_)
        inputPointers_.push_back(channel.data());
    for (auto &channel : outputs_)
        outputPointers_.push_back(channel.data());
    // Plug-ins may look at the arrays even without channels.
    inputPointers_.push_back(nullptr);
    outputPointers_.push_back(nullptr);
}

void VstPluginHost::Transport(long code, long tick)
{
    // A start or a jump of the loop: the position from the next block on.
    if (code == 0 || code == 2) {
        playing_ = true;
        // Converted to engine samples now and taken by the next Render; without a song it starts
        // at sample 0.
        startAt_ = song_ ? song_->SongGetSampleFromTime(tick) : 0;
    } else if (code == 1) {
        playing_ = false;
    }
}

void VstPluginHost::QueueMidi(const uint8_t *message, int offset)
{
    // Data bytes without a status (below 0x80) and system messages (0xF0 and up) are refused.
    if (!message || message[0] < 0x80 || message[0] >= 0xF0)
        return;
    // noteOffs_ decides with the places still free, kMaxEvents - queued_; a refusal drops the
    // message.
    if (!noteOffs_.Take(message, kMaxEvents - queued_))
        return;
    vst2::MidiEvent &event = midi_[static_cast<size_t>(queued_++)];
    event = {};
    event.type = vst2::kEventMidi;
    event.byteSize = sizeof(vst2::MidiEvent);
    // E.g. offset 1500 with blocks of 1024 goes to frame 1023, a negative offset to 0.
    event.deltaFrames = std::clamp(offset, 0, frames_ - 1);
    // Three bytes are always copied from message.
    for (int i = 0; i < 3; ++i)
        event.midiData[i] = static_cast<char>(message[i]);
}

void VstPluginHost::keepEventsForNextBlock()
{
    // Every kept event moves to frame 0 of the next block.
    for (int i = 0; i < queued_; ++i)
        midi_[static_cast<size_t>(i)].deltaFrames = 0;
}

void VstPluginHost::dropEvents()
{
    // The note-offs owed for dropped note-ons are released with them.
    queued_ = 0;
    noteOffs_.Clear();
}

bool VstPluginHost::Render(float *buffer, int frames, bool add, const float *input)
{
    // A pending start is taken once and becomes the block's position.
    const int64_t start = startAt_.exchange(kNoStart);
    if (start != kNoStart)
        position_ = start;
    // Only tried, so the render thread never waits; songTime_ keeps the last block's time for
    // other threads.
    if (song_ && songTimeLock_.tryLock()) {
        readSongTime(songTime_, position_);
        songTimeLock_.unlock();
    }
    bool sound = false;
    if (!buffer || frames <= 0 || !lock_.tryLock()) {
        // The window thread has the plug-in (its state, format or opening):
        // the block's events sound from the start of the next one.
        keepEventsForNextBlock();
    } else {
        sound = renderLocked(buffer, frames, add, input);
        lock_.unlock();
    }
    // The position moves on even when the block was not rendered, e.g. 0 plus 256 frames gives
    // 256.
    position_ = position_ + std::max(frames, 0);
    return sound;
}

bool VstPluginHost::renderLocked(float *buffer, int frames, bool add, const float *input)
{
    if (!effect_ || faulted_) {
        // With no plug-in to take the queued events, they and their note-offs go.
        dropEvents();
        return false;
    }
    // The buffers are frames_ long, so longer requests are cut to the block size.
    frames = std::min(frames, frames_.load());
    for (size_t c = 0; c < inputs_.size(); ++c) {
        float *channel = inputs_[c].data();
        for (int i = 0; i < frames; ++i) {
            // A mono input takes both sides; a third and further take
            // nothing.
            float value = 0.0f;
            if (input && inputs_.size() == 1)
                value = 0.5f * (input[2 * i] + input[2 * i + 1]);
            else if (input && c < 2)
                value = input[2 * i + c];
            channel[i] = value;
        }
    }
    vst2::Effect *effect = effect_;
    auto *list = reinterpret_cast<vst2::Events *>(eventList_.data());
    // Set for each block, since queued_ changes between them.
    list->numEvents = queued_;
    float **ins = inputPointers_.data();
    float **outs = outputPointers_.data();
    auto process = [&] {
        if (list->numEvents)
            Dispatch(effect, vst2::effProcessEvents, 0, 0, list);
        effect->processReplacing(effect, ins, outs, frames);
    };
    // Lets callbacks made inside processReplacing know they come from the render thread.
    renderThread_ = GetCurrentThreadId();
    const bool ran = guarded(process, "while rendering");
    renderThread_ = 0;
    if (!ran) {
        dropEvents();
        return false;
    }
    // The plug-in took every queued event.
    queued_ = 0;
    bool sound = false;
    const size_t channels = outputs_.size();
    for (int i = 0; i < frames; ++i) {
        // Even channels to the left, odd ones to the right; a mono plug-in
        // sounds on both.
        float left = 0.0f, right = 0.0f;
        for (size_t c = 0; c < channels; ++c)
            (c % 2 ? right : left) += outputs_[c][static_cast<size_t>(i)];
        if (channels == 1)
            right = left;
        // True when any frame has a non-zero side.
        sound = sound || left != 0.0f || right != 0.0f;
        if (add) {
            buffer[2 * i] += left;
            buffer[2 * i + 1] += right;
        } else {
            buffer[2 * i] = left;
            buffer[2 * i + 1] = right;
        }
    }
    return sound;
}

void VstPluginHost::SaveState(Seekable::OutputStream *out)
{
    CriticalSectionGuard locked(lock_);
    if (!out || !effect_ || faulted_)
        return;
    vst2::Effect *effect = effect_;
    if (effect->flags & vst2::effFlagsProgramChunks) {
        void *data = nullptr;
        intptr_t size = 0;
        // The chunk's memory is the plug-in's; it is copied into the stream while lock_ is still
        // held.
        auto chunk = [&] { size = Dispatch(effect, vst2::effGetChunk, 0, 0, &data); };
        // A negative size, or a size with no data, writes nothing.
        if (!guarded(chunk, "while its state was saved") || size < 0 || (size > 0 && !data))
            return;
        out->writeUInt32(kStateChunk);
        out->writeUInt32(static_cast<uint32_t>(size));
        out->writeBytes(data, static_cast<uint32_t>(size));
        return;
    }
    const int32_t count = std::max(effect->numParams, 0);
    std::vector<float> values(static_cast<size_t>(count));
    auto parameters = [&] {
        for (int32_t i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = effect->getParameter(effect, i);
    };
    // With no parameters only the form and a zero count are written.
    if (count && (!effect->getParameter || !guarded(parameters, "while its state was saved")))
        return;
    out->writeUInt32(kStateParameters);
    out->writeUInt32(static_cast<uint32_t>(count));
    for (float value : values)
        out->writeFloat(value);
}

void VstPluginHost::LoadState(Seekable::InputStream *in)
{
    CriticalSectionGuard locked(lock_);
    if (!in || !effect_ || faulted_)
        return;
    uint32_t form = 0, count = 0;
    if (!in->read(form) || !in->read(count))
        return;
    // No more than the stream holds.
    const uint32_t left = in->length() - in->tell();
    vst2::Effect *effect = effect_;
    // A chunk is passed only to a plug-in that still takes chunks, and only when the stream holds
    // that many bytes.
    if (form == kStateChunk && (effect->flags & vst2::effFlagsProgramChunks) && count <= left) {
        std::vector<char> data(count);
        if (in->readBytes(data.data(), count) != count)
            return;
        auto chunk = [&] {
            Dispatch(effect, vst2::effSetChunk, 0, static_cast<intptr_t>(count), data.data());
        };
        guarded(chunk, "while its state was loaded");
    } else if (form == kStateParameters && count <= left / sizeof(float) && effect->setParameter) {
        std::vector<float> values(count);
        for (float &value : values)
            if (!in->read(value))
                return;
        // Values beyond the plug-in's parameters are read but not applied: 12 saved with 10
        // parameters sets the first 10.
        const uint32_t known = std::min(count, static_cast<uint32_t>(std::max(effect->numParams, 0)));
        auto parameters = [&] {
            for (uint32_t i = 0; i < known; ++i)
                effect->setParameter(effect, static_cast<int32_t>(i), values[i]);
        };
        guarded(parameters, "while its state was loaded");
    }
}

void VstPluginHost::EditorSize(int *width, int *height)
{
    int w = 0, h = 0;
    // Without an editor, after a fault or without a rectangle, the size is 0 by 0.
    if (effect_ && !faulted_ && (effect_->flags & vst2::effFlagsHasEditor)) {
        vst2::Effect *effect = effect_;
        vst2::EditorRect *rect = nullptr;
        auto ask = [&] { Dispatch(effect, vst2::effEditGetRect, 0, 0, &rect); };
        if (guarded(ask, "in its editor") && rect) {
            w = rect->right - rect->left;
            h = rect->bottom - rect->top;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

bool VstPluginHost::OpenEditor(HWND parent)
{
    if (!effect_ || faulted_ || !(effect_->flags & vst2::effFlagsHasEditor) || !parent)
        return false;
    if (editorOpen_)
        return true;
    // Its idle calls and its closing from other threads go through a
    // window of the editor's thread.
    if (!editor_.Create(this))
        return false;
    vst2::Effect *effect = effect_;
    auto open = [&] { Dispatch(effect, vst2::effEditOpen, 0, 0, parent); };
    if (!guarded(open, "in its editor")) {
        // After a fault the window made for it goes too.
        editor_.Destroy(0);
        return false;
    }
    editorOpen_ = true;
    // Each tick comes back to WindowMessage as kEditorIdle.
    editor_.StartTimer(kEditorIdleInterval, kEditorIdle);
    return true;
}

bool VstPluginHost::CloseEditor()
{
    if (!editorOpen_)
        return false;
    // On its own thread the editor is closed directly.
    if (editor_.OnItsThread()) {
        closeEditorHere();
        return true;
    }
    // Otherwise its thread is asked, waiting at most kWindowThreadBound.
    if (editor_.Call(kCloseEditor, kWindowThreadBound))
        return true;
    // Its thread is stuck in the plug-in: the plug-in is never called again
    // and its code stays loaded.
    if (editor_.InForeignCode() && !faulted_.exchange(true)) {
        crashed_ = true;
        TellUserLater(faultCaption(), faultText(name_, "stopped answering", "in its editor"));
    }
    return false;
}

void VstPluginHost::closeEditorHere()
{
    if (!editorOpen_)
        return;
    // Cleared first, so a repeated close returns at once.
    editorOpen_ = false;
    if (effect_ && !faulted_) {
        vst2::Effect *effect = effect_;
        auto close = [&] { Dispatch(effect, vst2::effEditClose); };
        guarded(close, "in its editor");
    }
    editor_.Destroy(0);
}

void VstPluginHost::WindowMessage(WPARAM what, std::string &text, std::string &caption,
                                  VstHostWindow::Foreign &foreign)
{
    switch (what) {
    case kEditorIdle:
        // The window runs the idle call outside its lock through dispatchGuarded, and its result
        // comes back to ForeignReturned.
        if (editorOpen_ && effect_ && !faulted_)
            foreign = {&dispatchGuarded, effect_, vst2::effEditIdle};
        break;
    case kCloseEditor:
        if (!editorOpen_)
            break;
        // Cleared before the close runs, so later idle ticks call nothing.
        editorOpen_ = false;
        if (effect_ && !faulted_)
            foreign = {&dispatchGuarded, effect_, vst2::effEditClose};
        else
            editor_.Destroy(0);
        break;
    case kTellFault:
        caption = faultCaption();
        // Built from the copies noteRun made, not from the live name.
        text = faultText(faultName_, faultCrashed_ ? "crashed" : "threw an exception", faultDoing_);
        break;
    default:
        break;
    }
}

void VstPluginHost::ForeignReturned(WPARAM what, int result)
{
    // The int is the GuardedRun from dispatchGuarded; a fault there marks the plug-in faulted and
    // is told.
    noteRun(static_cast<GuardedRun>(result), "in its editor");
    if (what == kCloseEditor)
        editor_.Destroy(0);
}

const char *VstPluginHost::faultCaption() const
{
    return instrument_ ? "Tembri VSTi" : "Tembri VST";
}

std::string VstPluginHost::faultText(const char *name, const char *happened, const char *doing) const
{
    return std::string("The VST ") + (instrument_ ? "instrument" : "effect") + " \"" + name + "\" " +
           happened + " " + doing + " and was stopped.\n\n" +
           (instrument_ ? "Its output stays silent until the instrument is chosen again."
                        : "The bus plays on without it until the effect is chosen again.");
}

bool VstPluginHost::onRenderThread() const
{
    const DWORD thread = renderThread_;
    // Zero means no thread is inside the plug-in's rendering.
    return thread && thread == GetCurrentThreadId();
}

vst2::TimeInfo &VstPluginHost::threadRecord()
{
    CriticalSectionGuard guard(threadTimesLock_);
    // A thread that asked before gets its own slot again.
    for (ThreadTime &record : threadTimes_)
        if (record.thread == GetCurrentThreadId())
            return record.time;
    // A new thread takes the next slot in turn: after eight threads the ninth reuses slot 0.
    ThreadTime &record = threadTimes_[nextThreadTime_];
    nextThreadTime_ = (nextThreadTime_ + 1) % kTimeThreads;
    record.thread = GetCurrentThreadId();
    return record.time;
}

vst2::TimeInfo *VstPluginHost::timeInfo()
{
    // The plug-in may read the record it is handed until it asks again on
    // the same thread: the render thread has the host's own, every other
    // thread (the editor's, the plug-in's own) one of its own.
    const bool rendering = onRenderThread();
    vst2::TimeInfo &time = rendering ? renderTime_ : threadRecord();
    const int64_t start = startAt_;
    // A pending start is shown before the block that takes it.
    const int64_t position = start != kNoStart ? start : position_.load();
    if (rendering) {
        readSongTime(time, position);
    } else {
        // As the song was at the last block.
        CriticalSectionGuard guard(songTimeLock_);
        // Other threads copy the last block's time instead of reading the song.
        time = songTime_;
    }
    time.sampleRate = rate_;
    time.samplePos = static_cast<double>(position);
    // The playing flag is refreshed on each answer.
    time.flags &= ~vst2::kTimeTransportPlaying;
    if (playing_)
        time.flags |= vst2::kTimeTransportPlaying;
    return &time;
}

void VstPluginHost::readSongTime(vst2::TimeInfo &time, int64_t position) const
{
    time = {};
    // Defaults: 120 per minute in 4/4 at position 0, kept when there is no song.
    time.tempo = 120.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = vst2::kTimeTempoValid | vst2::kTimeSigValid;
    if (!song_)
        return;
    const long perQuarter = song_->SongGetTimeBase();
    const float tempo = song_->SongGetTempoNow();
    if (tempo > 0.0f)
        time.tempo = tempo;
    const long tick = song_->SongGetTimeFromSample(position);
    QUICKMETER meter;
    if (song_->SongGetMeterByIndex(song_->SongGetMeterIndexAtTime(tick), meter) && meter.ticksPerBar > 0) {
        time.timeSigNumerator = static_cast<int32_t>(meter.numerator);
        // The power is clamped to 0..6, so the denominator is 1 to 64, e.g. power 3 gives 8.
        time.timeSigDenominator = 1 << std::clamp<long>(meter.power, 0, 6);
        if (perQuarter > 0) {
            // Rounded down to a bar's start: startTick 0, 1920 ticks a bar and tick 4000 give
            // 3840, which with 480 per quarter is 8.0 quarters.
            const long barStart =
                meter.startTick +
                (std::max(tick - meter.startTick, 0L) / meter.ticksPerBar) * meter.ticksPerBar;
            time.barStartPos = static_cast<double>(barStart) / perQuarter;
            time.flags |= vst2::kTimeBarsValid;
        }
    }
    if (perQuarter > 0) {
        // E.g. tick 960 at 480 per quarter is 2.0 quarters.
        time.ppqPos = static_cast<double>(tick) / perQuarter;
        time.flags |= vst2::kTimePpqPosValid;
    }
}

intptr_t VstPluginHost::answer(int32_t opcode, int32_t index, intptr_t, void *ptr, float)
{
    const bool rendering = onRenderThread();
    switch (opcode) {
    case vst2::hostAutomate:
    case vst2::hostEndEdit:
    case vst2::hostUpdateDisplay:
        // The user changed the plug-in: the song is modified. Changes the
        // plug-in makes while it renders are its own.
        if (!rendering && changed_)
            changed_(owner_);
        (void)index;
        return 1;
    case vst2::hostBeginEdit:
        return 1;
    case vst2::hostGetTime:
        return reinterpret_cast<intptr_t>(timeInfo());
    case vst2::hostTempoAt:
        // The tempo is scaled by 10000: 120 per minute answers 1200000.
        return static_cast<intptr_t>(timeInfo()->tempo * 10000.0);
    case vst2::hostGetSampleRate:
        return static_cast<intptr_t>(rate_.load());
    case vst2::hostGetBlockSize:
        return frames_;
    case vst2::hostGetCurrentProcessLevel:
        return rendering ? vst2::kProcessLevelRealtime : vst2::kProcessLevelUser;
    default:
        // Every other question gets the shared answers, as when no host is set.
        return AnswerAnyHostQuestion(opcode, ptr);
    }
}

intptr_t VST2_CALL VstPluginHost::Callback(vst2::Effect *effect, int32_t opcode, int32_t index,
                                           intptr_t value, void *ptr, float opt)
{
    // Runs the answer under the guard, with 0 as the value Guarded is given to fall back on.
    return Guarded<intptr_t>(0, [&]() -> intptr_t {
        // Before the plug-in is ours (inside its entry) it has no host object.
        auto *host = effect ? static_cast<VstPluginHost *>(effect->user) : nullptr;
        return host ? host->answer(opcode, index, value, ptr, opt) : AnswerAnyHostQuestion(opcode, ptr);
    });
}

} // namespace Quorvane
