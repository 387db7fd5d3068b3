// "Tembri VST", the audio effect that runs a VST 2 effect on a bus, in
// place on the bus's buffer; the plug-in is chosen by the path its host
// extension is handed.
#pragma once

#include "outside/vst/vst_plugin_host.h"
#include "sound/audio_effect.h"
#include "sound/module_barrier.h"

// Wraps one VstPluginHost: state, editor and song calls go straight to plugin_, while Host lets
// the module's extension interface reach that same plugin_ through a reference to this effect.
class CVstEffect : public Quorvane::IQuorvaneAudioEffect {
public:
    CVstEffect();

    void Reset() override {}
    void Resume() override {}
    void SetSampleRate(float rate) override;
    void SetBlockSize(int frames) override;
    void Reserved() override {}
    bool Process(float **buffer, int frames) override;
    bool ProcessSilence(float **buffer, int frames) override;
    void ClearOutput() override {}
    // State goes wholly through plugin_'s streams, even though GetStateSize reports 0.
    void SaveState(Quorvane::Seekable::OutputStream *out) override { plugin_.SaveState(out); }
    void LoadState(Quorvane::Seekable::InputStream *in) override { plugin_.LoadState(in); }
    void GetEditorSize(int *width, int *height) override { plugin_.EditorSize(width, height); }
    bool OpenEditor(HWND parent) override { return plugin_.OpenEditor(parent); }
    bool CloseEditor() override { return plugin_.CloseEditor(); }
    const char *GetVendor() override { return "Quorvane"; }
    const char *GetName() override;
    int GetConstant1() override { return 1; }
    int GetConstant2() override { return -1; }
    const char *GetProductName() override { return GetName(); }
    // No parameters of its own are exposed: GetParam always gives 0 and SetParam ignores every
    // call.
    int GetStateSize() override { return 0; }
    int GetNumParams() override { return 0; }
    float GetParam(int) override { return 0.0f; }
    void SetParam(int, float) override {}
    void GetText1(char *out, int flag) override { emptyText(out, flag); }
    void GetText2(char *out, int flag) override { emptyText(out, flag); }
    void GetText3(char *out, int flag) override { emptyText(out, flag); }
    void *GetSubInterface(int id) override;

    Quorvane::VstPluginHost &Plugin() { return plugin_; }

protected:
    // Destroyed (slot 2) as the guarded object the module's entry makes
    // (sound/module_barrier.h).
    ~CVstEffect() = default;

private:
    static void changed(void *owner);
    // Writes an empty string only when flag is nonzero and out is non-null; otherwise out is left
    // untouched.
    static void emptyText(char *out, int flag)
    {
        if (flag && out)
            *out = '\0';
    }

    // Holds only a reference to its effect, so it is valid only while that effect lives; as the
    // host_ member it is destroyed together with it.
    class Host : public Quorvane::IZQAEExTembri {
    public:
        explicit Host(CVstEffect &effect) : effect_(effect) {}
        void Nothing() override {}
        void SetSong(Quorvane::ITembriSong *song) override { effect_.plugin_.SetSong(song); }
        void Reserved() override {}
        bool GetSelection(long flag, void *out) override;
        bool Select(long flag, const void *data) override;

    private:
        CVstEffect &effect_;
    };

    // Declared before host_, so it is built first and destroyed after host_, and Host never
    // forwards to a plugin_ that is gone.
    Quorvane::VstPluginHost plugin_;
    Quorvane::GuardedEffectHost<Host> host_{*this};
};
