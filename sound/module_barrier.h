// A module's object as the engine is handed it: every slot of the contract
// runs the module's own through the barrier (base/call_barrier.h), so what
// a module's code throws stops at the module's edge and the slot answers
// its failure (false, null, 0, nothing). The entries of sound/module_entry.h
// make these; a module's host extension is kept as the guarded kind below.
#pragma once

#include "base/call_barrier.h"
#include "data/soft_synth.h"
#include "sound/audio_effect.h"

namespace Quorvane {

// The slots synthesizers and effects share (0 to 4 and 8 to 26), but for
// destroying, which the final kind does as itself.
template <class Module> class GuardedModuleSlots : public Module {
public:
    using Module::Module;

    // Slots with no result, like this one, answer a throw with nothing: the call just returns, so
    // the caller cannot tell a thrown call from one that finished.
    void Reset() override
    {
        Guarded([&] { Module::Reset(); });
    }
    void Resume() override
    {
        Guarded([&] { Module::Resume(); });
    }
    void SetSampleRate(float rate) override
    {
        Guarded([&] { Module::SetSampleRate(rate); });
    }
    void SetBlockSize(int frames) override
    {
        Guarded([&] { Module::SetBlockSize(frames); });
    }
    void ClearOutput() override
    {
        Guarded([&] { Module::ClearOutput(); });
    }
    // A throw part way through leaves whatever the module already wrote in out; nothing here
    // rewinds or clears the stream.
    void SaveState(Seekable::OutputStream *out) override
    {
        Guarded([&] { Module::SaveState(out); });
    }
    void LoadState(Seekable::InputStream *in) override
    {
        Guarded([&] { Module::LoadState(in); });
    }
    // Nothing here writes width or height, so when the module throws they keep what the caller put
    // there; preset them before the call.
    void GetEditorSize(int *width, int *height) override
    {
        Guarded([&] { Module::GetEditorSize(width, height); });
    }
    bool OpenEditor(HWND parent) override
    {
        return Guarded(false, [&] { return Module::OpenEditor(parent); });
    }
    bool CloseEditor() override
    {
        return Guarded(false, [&] { return Module::CloseEditor(); });
    }
    // The fallback is an empty string literal, not null, so a thrown call still hands back a
    // pointer the caller can read as text.
    const char *GetVendor() override
    {
        return Guarded<const char *>("", [&] { return Module::GetVendor(); });
    }
    const char *GetName() override
    {
        return Guarded<const char *>("", [&] { return Module::GetName(); });
    }
    int GetConstant1() override
    {
        return Guarded(0, [&] { return Module::GetConstant1(); });
    }
    int GetConstant2() override
    {
        return Guarded(0, [&] { return Module::GetConstant2(); });
    }
    const char *GetProductName() override
    {
        return Guarded<const char *>("", [&] { return Module::GetProductName(); });
    }
    int GetStateSize() override
    {
        return Guarded(0, [&] { return Module::GetStateSize(); });
    }
    int GetNumParams() override
    {
        return Guarded(0, [&] { return Module::GetNumParams(); });
    }
    float GetParam(int index) override
    {
        return Guarded(0.0f, [&] { return Module::GetParam(index); });
    }
    void SetParam(int index, float value) override
    {
        Guarded([&] { Module::SetParam(index, value); });
    }
    // On a throw out may be untouched or partly written: only what the module wrote before
    // throwing is there.
    void GetText1(char *out, int flag) override
    {
        Guarded([&] { Module::GetText1(out, flag); });
    }
    void GetText2(char *out, int flag) override
    {
        Guarded([&] { Module::GetText2(out, flag); });
    }
    void GetText3(char *out, int flag) override
    {
        Guarded([&] { Module::GetText3(out, flag); });
    }
    // A throw answers null, the same as a module with no such interface; the effect element stores
    // this answer as its host extension, so a throwing effect simply has none.
    void *GetSubInterface(int id) override
    {
        return Guarded<void *>(nullptr, [&] { return Module::GetSubInterface(id); });
    }

protected:
    // Protected and non-virtual: nothing can delete an object through this base or make one of it
    // alone, so objects end only through the Destroy of the final kinds below.
    ~GuardedModuleSlots() = default;
};

// Adds destroying, MIDI input and both render slots to the shared ones; being final, what Destroy
// deletes is exactly this type.
template <class Synth> class GuardedSoftSynth final : public GuardedModuleSlots<Synth> {
public:
    using GuardedModuleSlots<Synth>::GuardedModuleSlots;

    // The module's own destroying only deletes it; this deletes the object
    // as what it was made.
    void Destroy() override
    {
        // Deletes the whole guarded object, not just the module part; after this returns the
        // caller must not use the pointer again.
        Guarded([&] { delete this; });
    }
    void MidiIn(const uint8_t *message, int offset) override
    {
        Guarded([&] { Synth::MidiIn(message, offset); });
    }
    // A throw answers false, the same as a module reporting failure; the buffer may already be
    // partly written.
    bool RenderAdding(float **buffer, int frames) override
    {
        return Guarded(false, [&] { return Synth::RenderAdding(buffer, frames); });
    }
    bool RenderReplacing(float **buffer, int frames) override
    {
        return Guarded(false, [&] { return Synth::RenderReplacing(buffer, frames); });
    }
};

// The effect counterpart: destroying, the reserved slot and the two process slots on top of the
// shared ones.
template <class Effect> class GuardedAudioEffect final : public GuardedModuleSlots<Effect> {
public:
    using GuardedModuleSlots<Effect>::GuardedModuleSlots;

    void Destroy() override
    {
        Guarded([&] { delete this; });
    }
    void Reserved() override
    {
        Guarded([&] { Effect::Reserved(); });
    }
    bool Process(float **buffer, int frames) override
    {
        // Effect chains ignore this result, so a throwing effect here only leaves the buffer as it
        // stood when it threw.
        return Guarded(false, [&] { return Effect::Process(buffer, frames); });
    }
    bool ProcessSilence(float **buffer, int frames) override
    {
        // A throw answers false, which an effect chain reads as still silent, so the effects after
        // it keep getting silence calls.
        return Guarded(false, [&] { return Effect::ProcessSilence(buffer, frames); });
    }
};

// A synthesizer's host extension.
template <class Host> class GuardedSynthHost final : public Host {
public:
    using Host::Host;

    // Host extensions get the same barrier: each slot of the module's own host object is wrapped,
    // with 0 or false for failing results.
    void Nothing() override
    {
        Guarded([&] { Host::Nothing(); });
    }
    void SetSong(ITembriSong *song) override
    {
        Guarded([&] { Host::SetSong(song); });
    }
    void Transport(long code, long tick, long position, float factor) override
    {
        Guarded([&] { Host::Transport(code, tick, position, factor); });
    }
    int AudioBlock(long channels, const float *frames, long count) override
    {
        return Guarded(0, [&] { return Host::AudioBlock(channels, frames, count); });
    }
    bool GetInstrument(long flag, void *out) override
    {
        return Guarded(false, [&] { return Host::GetInstrument(flag, out); });
    }
    bool SelectInstrument(long flag, const void *data) override
    {
        return Guarded(false, [&] { return Host::SelectInstrument(flag, data); });
    }
};

// An effect's host extension.
template <class Host> class GuardedEffectHost final : public Host {
public:
    using Host::Host;

    // Mirrors the synthesizer's host extension with the effect's slots; selection queries answer
    // false on a throw.
    void Nothing() override
    {
        Guarded([&] { Host::Nothing(); });
    }
    void SetSong(ITembriSong *song) override
    {
        Guarded([&] { Host::SetSong(song); });
    }
    void Reserved() override
    {
        Guarded([&] { Host::Reserved(); });
    }
    bool GetSelection(long flag, void *out) override
    {
        return Guarded(false, [&] { return Host::GetSelection(flag, out); });
    }
    bool Select(long flag, const void *data) override
    {
        return Guarded(false, [&] { return Host::Select(flag, data); });
    }
};

} // namespace Quorvane
