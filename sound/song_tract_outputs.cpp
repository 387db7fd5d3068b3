// The song tract's outputs: adding them from descriptors, removing,
// describing, saving and restoring their state, and routing them to buses.
#include "sound/song_tract.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"
#include "data/song.h"
#include "sound/module_keys.h"
#include "sound/module_state.h"
#include "sound/sound_mngr.h"

#include <cstring>
#include <new>
#include <string>

namespace Quorvane {

// Matches by address over the output list, as the effect lookups do. Every public call below goes
// through it, so an unknown handle yields null, 0 or -1 rather than being dereferenced.
CSSynthElem *CSongTract::output(void *out) const
{
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next))
        if (o == out)
            return o;
    return nullptr;
}

// Only instance 0 of the preview kind whose module name matches, ignoring case, is returned. Other
// instances and other preview modules are skipped.
void *CSongTract::GetOutPreview()
{
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next))
        if (o->kind == OUT_PREVIEW && o->instance == 0 && lstrcmpiA(o->ModuleName(), "Default Preview") == 0)
            return o;
    return nullptr;
}

// Same rule as the preview lookup, applied to the chord output kind and its module name.
void *CSongTract::GetOutChords()
{
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next))
        if (o->kind == OUT_CHORDS && o->instance == 0 && lstrcmpiA(o->ModuleName(), "Strummarel") == 0)
            return o;
    return nullptr;
}

// The kind check skips describing outputs that cannot match. Each candidate is described without
// state, so outputs equal in kind and data but different in state count as equal, and the first in
// list order wins.
void *CSongTract::GetOutByDescr(PORTDESCR *descriptor)
{
    if (!descriptor)
        return nullptr;
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next)) {
        if (o->kind != descriptor->kind)
            continue;
        PORTDESCR own;
        if (GetOutDescr(o, &own, 0) && own.IsEqual(*descriptor))
            return o;
    }
    return nullptr;
}

// Zero-based list position; -1 when the handle is not in the list, including null.
long CSongTract::GetOutNumb(void *out)
{
    long position = 0;
    for (CSSynthElem *o = outputs.First(); o; o = static_cast<CSSynthElem *>(o->next), ++position)
        if (o == out)
            return position;
    return -1;
}

// Inverse of GetOutNumb: number 0 gives the first output, and a number past the end gives null.
void *CSongTract::GetOutByNum(long number)
{
    if (number < 0)
        return nullptr;
    CSSynthElem *o = outputs.First();
    for (; o && number > 0; --number)
        o = static_cast<CSSynthElem *>(o->next);
    return o;
}

// An output feeds one bus at a time: every other bus drops it before the target connects it, and
// only the target's Connect result is returned. Both callers here hold the tract's lock.
int CSongTract::connect(CSSynthElem *out, CSBusElem *to)
{
    for (CSBusElem *bus = buses.First(); bus; bus = static_cast<CSBusElem *>(bus->next))
        if (bus != to)
            bus->Disconnect(out);
    return to->Connect(out);
}

CSSynthElem *CSongTract::takeOutput(CSSynthElem *out)
{
    // Every connection goes with it: a bus never mixes a deleted output.
    buses.DisconnectEverywhere(out);
    // The taken element comes back to the caller, who deletes or drops it outside the locks.
    return outputs.TakeSSynth(out);
}

void *CSongTract::AddNewOut(PORTDESCR *descriptor)
{
    // Accepts kinds OUT_PREVIEW through OUT_MIDI. By-name outputs use the descriptor's text as
    // their module name, MIDI outputs use it as a port name, and the rest use a fixed module name
    // per kind.
    if (!descriptor || descriptor->kind < OUT_PREVIEW || descriptor->kind > OUT_MIDI)
        return nullptr;
    const long kind = descriptor->kind;
    const std::string data = DescriptorText(descriptor);
    const char *moduleName = kind == OUT_BY_NAME ? data.c_str() : OutputModuleName(kind);

    // The module is loaded, given its instrument and state and resumed
    // before the output joins the tract: the render thread, which mixes
    // under the tract's lock, never waits for a module or a hosted
    // instrument to open.
    CSSynthElem *out = outputs.MakeSSynth(kind, moduleName);
    if (!out)
        return nullptr;
    if (out->hostExtension && song)
        out->hostExtension->SetSong(songForModules());
    IQuorvaneSoftSynth *synth = out->Synth();
    setHost(synth);

    bool chosen = true;
    // Hosted instruments are chosen from the descriptor's data by the host extension; an output
    // without one counts as not chosen.
    if (kind == OUT_VSTI || kind == OUT_DXI || kind == OUT_DLS) {
        chosen = out->hostExtension && out->hostExtension->SelectInstrument(0, descriptor->data);
    } else if (kind == OUT_MIDI) {
        // The port id is written to parameter 0 and read back. For example, port 3 stored as 3.0f
        // reads back as 3 and counts as chosen, while a synth that does not keep the value fails
        // the add.
        const long port = manager->GetMIDIPortID(1, const_cast<char *>(data.c_str()));
        if (port < 0) {
            chosen = false;
            Guarded([&] { SetErrorReason("There is no MIDI output port \"" + data + "\"."); });
        } else {
            synth->SetParam(0, static_cast<float>(port));
            chosen = static_cast<long>(synth->GetParam(0)) == port;
        }
    }
    // Any failure up to here deletes an output that nothing else has seen yet.
    if (!chosen || !LoadModuleState(synth, descriptor)) {
        delete out;
        return nullptr;
    }
    out->module.lastState.loaded(*descriptor);
    out->RefreshNames();
    synth->Resume();
    bool joined = false;
    {
        // Song's lock first, then the tract's: the order DeleteOut and the render pass take them
        // in too.
        CLock songLock(song ? song->GetSyncObj() : nullptr);
        CLock lock(syncObject);
        // A new output joins only with the bus at index 0. Without that bus it is never linked; if
        // connecting fails, it is unlinked again under the same locks, so no pass sees it
        // half-joined. Either way it is then deleted.
        if (CSBusElem *bus = buses.GetBus(0)) {
            outputs.InsertMade(out);
            joined = connect(out, bus) != 0;
            if (!joined)
                takeOutput(out);
        }
    }
    if (!joined) {
        delete out;
        return nullptr;
    }
    return out;
}

void CSongTract::DeleteOut(void *out)
{
    CSSynthElem *leaving = nullptr;
    {
        CLock songLock(song ? song->GetSyncObj() : nullptr);
        CLock lock(syncObject);
        // An unknown handle takes nothing out of the tract.
        if (CSSynthElem *o = output(out))
            leaving = takeOutput(o);
    }
    // The module goes without the tract's lock, which the render thread
    // takes: its editor window closes with it, and freeing a library takes
    // the loader's lock.
    dropOutput(leaving);
}

// Same contract as SetSEffectState, with the output's names refreshed once the new state is in.
bool CSongTract::SetOutState(void *out, PORTDESCR *descriptor)
{
    CSSynthElem *o = output(out);
    if (!o || !descriptor || !LoadModuleState(o->Synth(), descriptor))
        return false;
    o->module.lastState.loaded(*descriptor);
    o->RefreshNames();
    return true;
}

// Asks the module directly, unlike GetOutDescr with state, which can report the stored state
// instead.
bool CSongTract::GetOutState(void *out, PORTDESCR *descriptor)
{
    CSSynthElem *o = output(out);
    return o && descriptor && DescribeState<IQuorvaneSoftSynth>(o->module, false, descriptor);
}

void CSongTract::RefreshOut(void *out)
{
    if (CSSynthElem *o = output(out))
        o->RefreshNames();
}

long CSongTract::GetOutType(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->kind : -1;
}

ISysExPort *CSongTract::GetSysExPort(void *out)
{
    CSSynthElem *o = output(out);
    // Only MIDI outputs give a SysEx port. Parameter 0's float is truncated back to the port
    // index, and the manager returns null for a negative index or when no port lookup was loaded.
    if (!o || o->kind != OUT_MIDI || !o->Synth() || !manager)
        return nullptr;
    // Parameter 0 holds the port the output was made for.
    return manager->GetMIDIOutPort(static_cast<long>(o->Synth()->GetParam(0)));
}

void *CSongTract::GetNextOut(void *out)
{
    // Null starts the walk at the first output; an unknown handle ends it with null.
    if (!out)
        return outputs.First();
    CSSynthElem *o = output(out);
    return o ? o->next : nullptr;
}

IQuorvaneSoftSynth *CSongTract::GetISoftSynth(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->Synth() : nullptr;
}

IZQSSExEnum *CSongTract::GetISSExEnum(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->enumInterface : nullptr;
}

IZQSSExTembri *CSongTract::GetISSExTembri(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->hostExtension : nullptr;
}

const char *CSongTract::GetOutMarkName(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->ModuleName() : nullptr;
}

int CSongTract::GetOutDescr(void *out, PORTDESCR *descriptor, int withState)
{
    // Describes by kind: named kinds store the module name, hosted instruments ask the host
    // extension for their current instrument, and MIDI stores the synth's name. Any other kind, or
    // a failed hosted description, returns 0.
    CSSynthElem *o = output(out);
    if (!o || !descriptor)
        return 0;
    descriptor->Clear(0);
    descriptor->kind = o->kind;
    switch (o->kind) {
    case OUT_PREVIEW:
    case OUT_CHORDS:
    case OUT_AUDIO:
    case OUT_BY_NAME:
        descriptor->SetData(o->ModuleName());
        break;
    case OUT_VSTI:
    case OUT_DXI:
    case OUT_DLS:
        if (!o->hostExtension || !DescribeHosted(descriptor, o->kind == OUT_VSTI, [o](void *buffer) {
                return o->hostExtension->GetInstrument(0, buffer);
            }))
            return 0;
        break;
    case OUT_MIDI: {
        char text[kSoundNameSize];
        CopySoundName(text, o->Synth()->GetName());
        descriptor->SetData(text);
        break;
    }
    default:
        return 0;
    }
    // A module a stuck render thread is in is described with its last
    // stored state: asking for it could wait for that thread.
    return !withState ||
           DescribeState<IQuorvaneSoftSynth>(o->module, manager->StuckIn(o->ModuleName()), descriptor);
}

long CSongTract::GetOutInfo(void *out, char *name, long &instance)
{
    // Returns -1 for an unknown output; otherwise it returns the kind, with the product name and
    // instance number written out.
    CSSynthElem *o = output(out);
    if (!o)
        return -1;
    CopySoundName(name, o->Synth()->GetProductName());
    instance = o->instance;
    return o->kind;
}

long CSongTract::GetOutBus(void *out)
{
    CSSynthElem *o = output(out);
    // An unknown output, or one found on no bus, reports position 0. MIDI outputs always report
    // -1.
    if (!o)
        return 0;
    if (o->kind == OUT_MIDI)
        return -1;
    const long position = buses.Position(buses.BusOf(o));
    return position < 0 ? 0 : position;
}

int CSongTract::ReconnectOutAndBus(void *out, void *fromBus, void *toBus)
{
    CLock lock(syncObject);
    CSSynthElem *o = output(out);
    if (!o)
        return 0;
    // A null or unknown fromBus counts as disconnected (1). With no valid toBus, that result is
    // returned. Otherwise connect drops the output from every other bus anyway, so only connect's
    // result counts.
    CSBusElem *from = bus(fromBus);
    CSBusElem *to = bus(toBus);
    const int disconnected = from ? from->Disconnect(o) : 1;
    if (!to)
        return disconnected;
    return connect(o, to);
}

// --- names ----------------------------------------------------------------------

int CSongTract::IsBanksEnumed(void *out)
{
    // This and the name queries below return 0 for an unknown output and otherwise pass straight
    // to the output's name table.
    CSSynthElem *o = output(out);
    return o ? o->names.IsBanksEnumed() : 0;
}

int CSongTract::IsNotesEnumed(void *out, long channel, long bank, long program)
{
    CSSynthElem *o = output(out);
    return o ? o->names.IsNotesEnumed(channel, bank, program) : 0;
}

int CSongTract::EnumBanks(void *out, long index, char *name, long &number)
{
    CSSynthElem *o = output(out);
    return o ? o->names.GetBankAt(index, name, number) : 0;
}

int CSongTract::StringBank(void *out, char *name, long bank)
{
    CSSynthElem *o = output(out);
    return o ? o->names.StringBank(name, bank) : 0;
}

int CSongTract::StringProg(void *out, char *name, long bank, long program)
{
    CSSynthElem *o = output(out);
    return o ? o->names.StringProg(name, bank, program) : 0;
}

int CSongTract::StringCtrl(void *out, char *name, long controller)
{
    CSSynthElem *o = output(out);
    return o ? o->names.StringCtrl(name, controller) : 0;
}

int CSongTract::StringNote(void *out, char *name, long channel, long bank, long program, long note)
{
    CSSynthElem *o = output(out);
    return o ? o->names.StringNote(name, channel, bank, program, note) : 0;
}

char *CSongTract::GetZQSoftSynthName(void *out)
{
    CSSynthElem *o = output(out);
    return o ? o->module.name : nullptr;
}

} // namespace Quorvane
