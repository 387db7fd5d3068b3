/*
 * Tells what a library is by loading it and running its VST 2 entry. HasVstEntry only maps the
 * library to look for the export, while CheckVstPlugin loads it normally and runs OpenAndClose
 * through RunGuarded, which calls the entry, opens the effect, asks the bridge question and closes
 * it, writing what it learns into an OpenRun outside its own frame. The guarded outcome picks the
 * verdict and whether the library may be freed. IsWantedVstPlugin then filters the result by the
 * kind of port being listed.
 */
#include "sound/equipment/vst_plugin_check.h"

#include "platform/vst2/vst2.h"
#include "sound/equipment/plugin_guard.h"
#include "sound/equipment/port_enum.h"
#include "sound/equipment/vst_scan_host.h"

#include <windows.h>

namespace Quorvane {

namespace {

// The bridge's own plug-in answers this question with kBridgeAnswer.
constexpr char kBridgeQuestion[] = "isQuorvaneHalvorin";
constexpr intptr_t kBridgeAnswer = vst2::FourCC('q', 'v', 'H', 'V');

// What the guarded run learns; kept outside its frame, which a crash
// abandons.
struct OpenRun {
    vst2::EntryProc entry = nullptr;
    bool isPlugin = false;
    bool isBridge = false;
    int32_t flags = 0;
    int32_t inputs = 0;
    int32_t outputs = 0;
};

void OpenAndClose(void *context)
{
    auto *run = static_cast<OpenRun *>(context);
    vst2::Effect *effect = run->entry(&ScanHostCallback);
    // Without a result carrying the expected magic and a dispatcher, isPlugin stays false and the
    // check keeps VST_NOT_PLUGIN.
    if (!effect || effect->magic != vst2::kEffectMagic || !effect->dispatcher)
        return;
    run->isPlugin = true;
    const vst2::DispatcherProc dispatch = effect->dispatcher;
    // Sample rate and block size are set before effOpen, and the effect's fields are read only
    // once it is open.
    dispatch(effect, vst2::effIdentify, 0, 0, nullptr, 0.0f);
    dispatch(effect, vst2::effSetSampleRate, 0, 0, nullptr, kScanSampleRate);
    dispatch(effect, vst2::effSetBlockSize, 0, kScanBlockSize, nullptr, 0.0f);
    dispatch(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    // A writable local copy is passed rather than the constant; the static_assert keeps the two
    // arrays the same size.
    char question[] = "isQuorvaneHalvorin";
    static_assert(sizeof question == sizeof kBridgeQuestion);
    run->isBridge = dispatch(effect, vst2::effCanDo, 0, 0, question, 0.0f) == kBridgeAnswer;
    run->flags = effect->flags;
    run->inputs = effect->numInputs;
    run->outputs = effect->numOutputs;
    dispatch(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

} // namespace

bool HasVstEntry(const std::string &path)
{
    // DONT_RESOLVE_DLL_REFERENCES maps the file without calling its entry point or loading its
    // dependencies.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!module)
        return false;
    const bool found = GetProcAddress(module, vst2::kEntryName) != nullptr;
    FreeLibrary(module);
    return found;
}

VstPluginCheck CheckVstPlugin(const std::string &path)
{
    VstPluginCheck check;
    // The plug-in's own libraries are found beside it.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return check;
    OpenRun run;
    // The cast through a plain function pointer converts GetProcAddress's result to the entry
    // type.
    run.entry = reinterpret_cast<vst2::EntryProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, vst2::kEntryName)));
    if (!run.entry) {
        FreeLibrary(module);
        return check;
    }
    switch (RunGuarded(&OpenAndClose, &run)) {
    case GuardedRun::Crashed:
        // Its code stopped halfway: running its unload code is not safe.
        check.verdict = VST_CRUSHED;
        return check;
    case GuardedRun::Threw:
        // The frames were unwound, so the library is freed below, unlike the crash case.
        check.verdict = VST_CRUSHED;
        break;
    case GuardedRun::Returned:
        // Bridge comes first because the bridge's plug-in is also a valid effect.
        if (run.isBridge)
            check.verdict = VST_BRIDGE;
        else if (run.isPlugin)
            check.verdict = (run.flags & vst2::effFlagsIsSynth) ? VST_INSTRUMENT : VST_EFFECT;
        // Copied even when the entry gave no effect, in which case they stay zero.
        check.flags = run.flags;
        check.inputs = run.inputs;
        check.outputs = run.outputs;
        break;
    }
    FreeLibrary(module);
    return check;
}

bool IsWantedVstPlugin(const VstPluginCheck &check, long kind)
{
    // Bridge, crashed and non-plug-in verdicts are never wanted.
    if (check.verdict != VST_INSTRUMENT && check.verdict != VST_EFFECT)
        return false;
    const bool instrument = (check.flags & vst2::effFlagsIsSynth) != 0;
    if (kind == ENUM_OUT_VST)
        return instrument;
    // Every kind other than ENUM_OUT_VST gets this test: a stereo effect passes, while one with 1
    // input and 2 outputs, or any instrument, fails.
    return !instrument && check.inputs >= 2 && check.outputs >= 2;
}

} // namespace Quorvane
