// The entry points every sound module of its own kind has: DllMain keeps the
// module's handle, the creation entry makes the module's object (every slot
// of it behind the module's barrier, sound/module_barrier.h), and the
// module registers itself by name under its kind's key. No exception leaves
// an entry: one that is thrown answers null or SELFREG_E_CLASS. One line in
// the module's main file names the module and its class:
//
//     TEMBRI_SOFT_SYNTH_MODULE("Tembri Audio", CAudioSynth)
#pragma once

#include "base/call_barrier.h"
#include "sound/module_barrier.h"
#include "sound/module_keys.h"

#include <windows.h>
#include <olectl.h>

// Expand once, at global scope, in one source file of the module: it defines DllMain and three
// exports, so a second expansion would define them twice. The handle is kept on process attach
// only, and thread attach and detach notices are switched off since nothing here uses them. The
// creation entry ignores both its arguments and uses plain new, so running out of memory throws
// and, like a throwing constructor, answers null. Registering and unregistering answer what the
// module key helpers return, or SELFREG_E_CLASS when they throw.
#define TEMBRI_SOUND_MODULE(Interface, createEntry, kindKey, moduleName, Class)                              \
    namespace {                                                                                              \
    HMODULE moduleSelf = nullptr;                                                                            \
    }                                                                                                        \
    BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)                                            \
    {                                                                                                        \
        if (reason == DLL_PROCESS_ATTACH) {                                                                  \
            moduleSelf = instance;                                                                           \
            DisableThreadLibraryCalls(instance);                                                             \
        }                                                                                                    \
        return TRUE;                                                                                         \
    }                                                                                                        \
    extern "C" __declspec(dllexport) Quorvane::Interface *createEntry(unsigned char, long)                   \
    {                                                                                                        \
        return Quorvane::Guarded<Quorvane::Interface *>(nullptr, [] { return new Class; });                  \
    }                                                                                                        \
    extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()                                                    \
    {                                                                                                        \
        return Quorvane::Guarded(SELFREG_E_CLASS, [] {                                                       \
            return Quorvane::RegisterModuleValue(Quorvane::kindKey, moduleName, moduleSelf);                 \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()                                                  \
    {                                                                                                        \
        return Quorvane::Guarded(                                                                            \
            SELFREG_E_CLASS, [] { return Quorvane::UnregisterModuleValue(Quorvane::kindKey, moduleName); }); \
    }

// The class is wrapped as GuardedSoftSynth, so the engine gets the guarded object and its Destroy
// deletes it whole; the class must be constructible with no arguments. It is exported as
// CreateSoftSynth and registered under the soft synth key.
#define TEMBRI_SOFT_SYNTH_MODULE(moduleName, Class)                                                          \
    TEMBRI_SOUND_MODULE(IQuorvaneSoftSynth, CreateSoftSynth, kSoftSynthKey, moduleName,                      \
                        Quorvane::GuardedSoftSynth<Class>)

// Made the same way for effects: CreateAudioEffect and the audio effect key here are the names an
// effect element looks up when it loads a module.
#define TEMBRI_AUDIO_EFFECT_MODULE(moduleName, Class)                                                        \
    TEMBRI_SOUND_MODULE(IQuorvaneAudioEffect, CreateAudioEffect, kAudioEffectKey, moduleName,                \
                        Quorvane::GuardedAudioEffect<Class>)
