/*
 * Builds the lists of installed equipment that TindrelEnumPorts hands out. EnumeratePorts
 * allocates an array of PORTENUM, wraps it in a PortList and, unless the kind's host module is
 * missing, runs the one enumerator that Enumerate picks by class and kind. Every enumerator adds
 * through PortList::Add, which builds a descriptor and lets Append drop duplicates. A unique_ptr
 * owns the array until success releases it to the caller; a failure or an exception deletes it and
 * gives null, and the exported wrapper then turns the cancelled flag into the thread's last error.
 */
#include "sound/equipment/port_enum.h"

#include "data/meff_chain.h"
#include "data/module_loader.h"
#include "sound/equipment/equipment_sources.h"
#include "sound/equipment/port_list.h"
#include "sound/module_keys.h"

#include <windows.h>

#include <memory>
#include <new>

namespace Quorvane {

PORTENUM::PORTENUM(const PORTENUM &other) : STRUCTELEM(other), descr(other.descr), recordId(other.recordId) {}

// A self-assignment returns at once and changes nothing.
PORTENUM &PORTENUM::operator=(const PORTENUM &other)
{
    if (this != &other) {
        descr = other.descr;
        recordId = other.recordId;
    }
    return *this;
}

void PORTENUM::Clear()
{
    descr.Clear(0);
    recordId = 0;
}

// Same as Clear but passes 1 to descr.Clear, so the name and data pointers are nulled without
// being freed; whoever now holds that memory must free it.
void PORTENUM::Spoil()
{
    descr.Clear(1);
    recordId = 0;
}

// Returns false and adds nothing when SetName or SetData fails; otherwise the answer is Append's.
bool PortList::Add(const char *name, long kind, const char *text)
{
    PORTENUM entry;
    entry.descr.kind = kind;
    if (!entry.descr.SetName(name) || !entry.descr.SetData(text))
        return false;
    return Append(entry);
}

// Same as the text overload, with the class id stored as the descriptor's data, which is what the
// DXi, DLS and MFX tests compare against guidData.
bool PortList::Add(const char *name, long kind, const GUID &id)
{
    PORTENUM entry;
    entry.descr.kind = kind;
    if (!entry.descr.SetName(name) || !entry.descr.SetData(&id))
        return false;
    return Append(entry);
}

// A linear scan: an entry whose descriptor IsEqual to one already held is dropped and still counts
// as success, so an enumerator that meets the same item twice does not fail; each Add costs time
// in proportion to the list's length.
bool PortList::Append(PORTENUM &entry)
{
    for (long i = 0; i < array_.GetNumb(); ++i)
        if (static_cast<PORTENUM *>(array_.GetElementAt(i))->descr.IsEqual(entry.descr))
            return true;
    // Inserting at the end keeps the order the enumerator found items in; a zero from Insert means
    // failure.
    return array_.Insert(array_.GetNumb(), 1, &entry) != 0;
}

namespace {

// Whether the kind is hosted by a module of the system's own that cannot be
// found: nothing of that kind could be loaded, so nothing is offered.
bool HostMissing(long equipmentClass, long kind)
{
    const char *key = nullptr;
    const char *host = nullptr;
    // Outputs are checked only from ENUM_OUT_VST (4) up, so ENUM_OUT_OWN lists without a host. For
    // example, ENUM_OUT_DXI (5) looks up OutputModuleName(5) under kSoftSynthKey. Every
    // audio-effect kind is checked, and of the MIDI effects only MFX.
    if (equipmentClass == ENUM_OUTPUTS && kind >= ENUM_OUT_VST) {
        key = kSoftSynthKey;
        host = OutputModuleName(kind);
    } else if (equipmentClass == ENUM_AUDIO_EFFECTS) {
        key = kAudioEffectKey;
        host = EffectModuleName(kind);
    } else if (equipmentClass == ENUM_MIDI_EFFECTS && kind == ENUM_MEFFECT_MFX) {
        key = kMIDIEffectKey;
        host = kMfxHostModule;
    }
    // A null host name means no check is made: the kind counts as present and Enumerate decides
    // the answer.
    return host && !FindModuleByName(key, host, nullptr, 0);
}

// Runs the enumerator of the class and kind; an unknown pair fails, and
// so does a VST scan the user cancelled (cancelled set).
bool Enumerate(PortList &list, long equipmentClass, long kind, IOPARAMS *params, CStructArray *known,
               CStructArray *scan, bool &cancelled)
{
    switch (equipmentClass) {
    case ENUM_OUTPUTS:
        switch (kind) {
        case ENUM_OUT_OWN:
            return ListOwnModules(list, OwnModules::SoftSynths);
        case ENUM_OUT_VST:
            // Only the two VST kinds receive params, known, scan and cancelled; every other
            // enumerator takes just the list.
            return RunVstScan(list, kind, params, known, scan, cancelled);
        case ENUM_OUT_DXI:
            return ListDxiSynths(list);
        case ENUM_OUT_DLS:
            return ListDlsSynths(list);
        case ENUM_OUT_MIDI:
            return ListMidiPorts(list);
        }
        // An unknown kind in a known class, like an unknown class below, returns false without
        // touching cancelled, so the caller reports ERROR_GEN_FAILURE.
        return false;
    case ENUM_AUDIO_EFFECTS:
        switch (kind) {
        case ENUM_AEFFECT_OWN:
            return ListOwnModules(list, OwnModules::AudioEffects);
        case ENUM_AEFFECT_VST:
            return RunVstScan(list, kind, params, known, scan, cancelled);
        case ENUM_AEFFECT_DX:
            return ListDirectXFilters(list);
        }
        return false;
    case ENUM_MIDI_EFFECTS:
        switch (kind) {
        case ENUM_MEFFECT_OWN:
            return ListOwnModules(list, OwnModules::MidiEffects);
        case ENUM_MEFFECT_MFX:
            return ListMfxFilters(list);
        }
        return false;
    }
    return false;
}

// The wait cursor while the enumeration runs.
class WaitCursor {
public:
    // Keeps the cursor that was showing so the destructor can put it back on every return path,
    // exceptions included; copying is deleted so it is restored only once.
    WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    HCURSOR previous_;
};

CStructArray *EnumeratePorts(long equipmentClass, long kind, IOPARAMS *params, CStructArray *known,
                             CStructArray *scan, bool &cancelled)
{
    // With nothrow new, running out of memory gives a null answer instead of an exception escaping
    // the exported function.
    std::unique_ptr<CStructArray> array(new (std::nothrow) CStructArray(sizeof(PORTENUM), kPortEnumGrowStep));
    if (!array)
        return nullptr;
    WaitCursor cursor;
    // The list writes into *array while the unique_ptr still owns it, so any null return below
    // deletes whatever was already added.
    PortList list(*array);
    try {
        // A missing host gives the empty array, not null: the caller sees an empty chooser and no
        // error.
        if (HostMissing(equipmentClass, kind))
            return array.release();
        if (!Enumerate(list, equipmentClass, kind, params, known, scan, cancelled))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return array.release();
}

} // namespace

} // namespace Quorvane

// The last error is set after everything here is freed.
extern "C" Quorvane::CStructArray *TindrelEnumPorts(long equipmentClass, long kind,
                                                    Quorvane::IOPARAMS *params, Quorvane::CStructArray *known,
                                                    Quorvane::CStructArray *scan)
{
    // Starts false, so only a VST scan can make the error ERROR_CANCELLED; on success the last
    // error is left untouched.
    bool cancelled = false;
    Quorvane::CStructArray *found =
        Quorvane::EnumeratePorts(equipmentClass, kind, params, known, scan, cancelled);
    if (!found)
        SetLastError(cancelled ? ERROR_CANCELLED : ERROR_GEN_FAILURE);
    return found;
}
