// Binding a MIDI effect: the module found by name, the effect it creates,
// and the effect's class id and state kept in a port descriptor.
#include "data/io_params.h"
#include "data/meff_chain.h"
#include "data/module_loader.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/stream_buffer.h"
#include "data/strings.h"
#include "data/track_midi.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Quorvane {

// Finds the module through LoadModuleByName under kMIDIEffectKey, then calls its CreateMIDIEffect;
// used receives the name actually tried, for the error reason, and is freed with std::free at the
// end whether or not anything loaded.
void LoadMEffectModule(const char *name, IQuorvaneMIDIEffect *&effect, HMODULE &module)
{
    effect = nullptr;
    char *used = nullptr;
    module = LoadModuleByName(kMIDIEffectKey, name, &used);
    if (!module) {
        // Stage 0 means the module itself could not be loaded; GetLastError is read here, before
        // any other call can overwrite it.
        TellWhyModuleGaveNothing(kMIDIEffectKey, used, "CreateMIDIEffect", 0, GetLastError());
    } else {
        auto create = reinterpret_cast<CreateMIDIEffectFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "CreateMIDIEffect")));
        effect = create ? create() : nullptr;
        // Stage 1 covers a missing entry and a null effect alike; the module is unloaded, so
        // module is null whenever effect is.
        if (!effect) {
            TellWhyModuleGaveNothing(kMIDIEffectKey, used, "CreateMIDIEffect", 1, 0);
            FreeLibrary(module);
            module = nullptr;
        }
    }
    std::free(used);
}

// The effect is released before its module is unloaded, since its code lives there; both
// references end null, so a second call does nothing.
void FreeMEffectModule(IQuorvaneMIDIEffect *&effect, HMODULE &module)
{
    if (effect)
        effect->Release();
    effect = nullptr;
    if (module)
        FreeLibrary(module);
    module = nullptr;
}

// --- the element ----------------------------------------------------------------

CMEffElem::CMEffElem(PORTDESCR *descriptor, void *host, void *owner)
    : kind(descriptor ? descriptor->kind : PORT_NONE)
{
    // Any kind other than by name or by class id returns here, leaving the element without an
    // effect, so IsActive stays 0.
    if (kind == PORT_BY_NAME) {
        // The name is the data up to its terminator, within its size.
        if (descriptor->dataSize > 0)
            moduleName = CreateString(static_cast<const char *>(descriptor->data), descriptor->dataSize);
    } else if (kind == PORT_BY_GUID)
        moduleName = CreateString(kMfxHostModule, -1);
    else
        return;
    // A class id needs the host module's name; if that string could not be made, nothing is
    // loaded.
    if (kind == PORT_BY_GUID && !moduleName)
        return;
    LoadMEffectModule(moduleName, effect, module);
    if (!effect)
        return;
    // Init, then for a class id binding the GUID, then loading the state; the first failure frees
    // the effect and the module together.
    bool ok = effect->Init(host, owner) != 0;
    if (ok && kind == PORT_BY_GUID)
        ok =
            descriptor->data && effect->GuidOperation(MEFF_BIND_GUID, descriptor->data, descriptor->dataSize);
    if (ok)
        ok = SetMEffectState(descriptor) != 0;
    if (!ok)
        FreeMEffectModule(effect, module);
}

CMEffElem::~CMEffElem()
{
    // chained marks the extra reference AddNewMEffElem took; it goes first, and the creation
    // reference goes in FreeMEffectModule.
    if (effect && chained)
        effect->Release();
    FreeMEffectModule(effect, module);
    std::free(moduleName);
}

const char *CMEffElem::GetName()
{
    const char *own = effect ? effect->GetName() : nullptr;
    return own ? own : moduleName;
}

namespace {

// Adapts the effect's SaveState to the callback WriteParamsBlock takes; user is the effect.
int saveEffect(Seekable::OutputStream *out, void *user)
{
    return static_cast<IQuorvaneMIDIEffect *>(user)->SaveState(out);
}

} // namespace

int CMEffElem::GetMEffectDescr(PORTDESCR *descriptor, int withState)
{
    if (!descriptor)
        return 0;
    descriptor->Clear(0);
    if (kind == PORT_BY_NAME) {
        if (!moduleName || !descriptor->SetData(moduleName))
            return 0;
    } else if (kind == PORT_BY_GUID) {
        GUID guid;
        if (!effect || !effect->GuidOperation(MEFF_GET_GUID, &guid, sizeof(guid)) ||
            !descriptor->SetData(&guid))
            return 0;
    } else {
        return 0;
    }
    descriptor->kind = kind;
    // With withState 0 the descriptor holds only kind and data, and the effect is not asked.
    return !withState || GetMEffectState(descriptor);
}

int CMEffElem::GetMEffectState(PORTDESCR *descriptor)
{
    if (!descriptor)
        return 0;
    // Asking an effect a stuck render thread is in could wait for it.
    CSong *song = track ? track->song : nullptr;
    IQuorvaneSoundMngr *manager = song ? song->GetSoundMngr() : nullptr;
    // Stuck means the sound manager reports a render thread inside this effect's mark name; then
    // the last state is copied instead of saving.
    return lastState.describe(manager && manager->StuckIn(MarkName()), descriptor, [this](PORTDESCR *into) {
        return effect && WriteParamsBlock(into, saveEffect, effect);
    });
}

int CMEffElem::SetMEffectState(PORTDESCR *descriptor)
{
    if (!effect || !descriptor)
        return 0;
    // No state to load counts as success and leaves the last state as it was.
    if (!descriptor->params || descriptor->paramsSize <= 0)
        return 1;
    StreamBuffer *buffer = new (std::nothrow)
        StreamBuffer(nullptr, false, descriptor->params, static_cast<uint32_t>(descriptor->paramsSize));
    if (!buffer)
        return 0;
    int ok;
    {
        // The inner scope ends the stream before the buffer is released.
        BufferStream in(buffer);
        ok = effect->LoadState(&in);
    }
    buffer->release();
    // Only a state the effect accepted becomes its last state.
    if (ok)
        lastState.loaded(*descriptor);
    return ok ? 1 : 0;
}

} // namespace Quorvane
