/*
 * Matches the outputs that presets ask for against the outputs the song already has, so that an
 * existing output is reused instead of a duplicate being added. The constructor records every
 * existing output with its descriptor as an entry marked existed. ProcessOut claims an unclaimed
 * existing entry with an equal descriptor, or adds a new output. It then routes the output to a
 * bus and logs in taken the state and bus it overwrote. Undo puts those back and deletes the
 * outputs that were added, while Commit moves tracks off the outputs nobody claimed and deletes
 * those outputs through the song.
 */
#include "db/equipment/out_sharing.h"

#include "data/lock.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track.h"
#include "db/equipment/cant_load.h"
#include "db/equipment/equipment_records.h"

namespace Quorvane {

void PORTSHARING::Clear()
{
    descr.Clear(0);
    out = nullptr;
    existed = claimed = 0;
}

void PORTSHARING::Spoil()
{
    descr.Clear(1);
    out = nullptr;
    existed = claimed = 0;
}

COutSharing::COutSharing(CSong *song, int &ok) : CStructArray(sizeof(PORTSHARING), 16), song(song)
{
    // ok stays 0 when there is no tract, when a descriptor read fails, or when an insert fails.
    ok = 0;
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    if (!tract)
        return;
    for (void *out = tract->GetNextOut(nullptr); out; out = tract->GetNextOut(out)) {
        PORTSHARING element;
        element.out = out;
        element.existed = 1;
        if (!tract->GetOutDescr(out, &element.descr, 0) || !Insert(GetNumb(), 1, &element))
            return;
    }
    ok = 1;
}

long COutSharing::find(void *out) const
{
    for (long i = 0; i < GetNumb(); ++i)
        if (GetAt(i)->out == out)
            return i;
    return -1;
}

int COutSharing::ProcessOut(PORTDESCR *descriptor, long bus)
{
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    lastOut = nullptr;
    if (!tract || !descriptor)
        return 0;
    void *out = nullptr;
    for (long i = 0; i < GetNumb() && !out; ++i) {
        PORTSHARING *e = GetAt(i);
        // Only an output present at construction and not yet claimed is reused, so two presets
        // with equal descriptors get two outputs.
        if (e->existed && !e->claimed && e->descr.IsEqual(*descriptor)) {
            // What Undo puts back.
            Taken before{e->out, PORTDESCR(), busOf(e->out)};
            // The state and bus are saved before any change; if that read fails, nothing has been
            // changed.
            if (!tract->GetOutDescr(e->out, &before.state, 1))
                return 0;
            taken.push_back(before);
            e->claimed = 1;
            if (!tract->SetOutState(e->out, descriptor))
                return 0;
            out = e->out;
        }
    }
    if (!out) {
        // An audio-out descriptor that matched nothing is passed over with success, and no output
        // is made.
        if (descriptor->kind == kAudioOutKind)
            return 1;
        out = tract->AddNewOut(descriptor);
        if (!out) {
            if (!CantLoadQuestion(RT_PRESET_OUT, descriptor))
                return 0;
            // Once the user accepts, a kind 3 output with data "Default Preview" is added in its
            // place.
            descriptor->kind = 3;
            if (!descriptor->SetData("Default Preview") || !(out = tract->AddNewOut(descriptor)))
                return 0;
        }
        PORTSHARING element;
        element.out = out;
        element.descr.Pump(*descriptor);
        element.claimed = 1;
        // If the entry cannot be recorded, the descriptor is moved back to the caller and the new
        // output is deleted.
        if (!Insert(GetNumb(), 1, &element)) {
            descriptor->Pump(element.descr);
            tract->DeleteOut(out);
            return 0;
        }
    }
    void *main = tract->GetBusByNumb(0);
    // A bus above 0 moves the output from the main bus to that bus. Bus 0 is handled below, and a
    // negative bus leaves the routing as it is.
    if (bus > 0) {
        void *other = tract->GetBusByNumb(bus);
        if (main && other && !tract->ReconnectOutAndBus(out, main, other))
            return 0;
    } else if (bus == 0 && main) {
        // An existing output taken from another bus: the buses a template
        // does not name go, and their outputs feed the main bus. An output
        // on no bus (a MIDI port) stays off the buses.
        void *now = busOf(out);
        if (now && now != main && !tract->ReconnectOutAndBus(out, now, main))
            return 0;
    }
    lastOut = out;
    return 1;
}

void *COutSharing::busOf(void *out) const
{
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    const long position = tract ? tract->GetOutBus(out) : -1;
    // GetOutBus gives a position, and the bus is reached by stepping GetNextBus that many times:
    // position 2 gives the third bus, and -1 gives null.
    void *bus = position >= 0 ? tract->GetNextBus(nullptr) : nullptr;
    for (long i = 0; bus && i < position; ++i)
        bus = tract->GetNextBus(bus);
    return bus;
}

bool COutSharing::goes(const PORTSHARING &e, void *preview) const
{
    // An entry goes when it holds an output that nobody claimed, that is not of the audio-out
    // kind, and that is not the preview output.
    return e.out && !e.claimed && e.descr.kind != kAudioOutKind && e.out != preview;
}

bool COutSharing::Goes(void *out) const
{
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    const long index = find(out);
    return tract && index >= 0 && goes(*GetAt(index), tract->GetOutPreview());
}

void COutSharing::Undo()
{
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    if (!tract)
        return;
    // Walking in reverse restores the states last-in first-out, so an output changed twice ends
    // with its first saved state.
    for (auto t = taken.rbegin(); t != taken.rend(); ++t) {
        tract->SetOutState(t->out, &t->state);
        if (void *now = busOf(t->out); now != t->bus)
            tract->ReconnectOutAndBus(t->out, now, t->bus);
    }
    taken.clear();
    for (long i = 0; i < GetNumb(); ++i) {
        PORTSHARING *e = GetAt(i);
        // Only outputs ProcessOut added are deleted; existing outputs keep their restored state.
        if (e->existed || !e->claimed || !e->out)
            continue;
        song->DeleteOutPort(e->out);
        e->out = nullptr;
        e->claimed = 0;
    }
    lastOut = nullptr;
}

int COutSharing::Commit()
{
    IQuorvaneSongTract *tract = song ? song->GetSongTract() : nullptr;
    // Without a preview output Commit returns 0 before changing anything.
    void *preview = tract ? tract->GetOutPreview() : nullptr;
    if (!preview)
        return 0;
    {
        CLock lock(song->GetSyncObj());
        for (CTrack *t = song->GetNextTrack(nullptr); t; t = song->GetNextTrack(t)) {
            if (!t->output)
                continue;
            const long index = find(t->output);
            // A track on an output that the list does not hold makes Commit return 0.
            if (index < 0)
                return 0;
            const PORTSHARING *e = GetAt(index);
            if (!goes(*e, preview))
                continue;
            // A going output's tracks move to a claimed output with an equal descriptor, else to
            // the preview output.
            void *replacement = preview;
            for (long i = 0; i < GetNumb(); ++i)
                if (GetAt(i)->claimed && GetAt(i)->descr.IsEqual(e->descr)) {
                    replacement = GetAt(i)->out;
                    break;
                }
            t->output = replacement;
        }
    }
    // Through the song, so that no track or SysEx entry keeps a deleted
    // output: it moves them under its mutex and frees the output's module
    // after letting go of it.
    for (long i = 0; i < GetNumb(); ++i) {
        PORTSHARING *e = GetAt(i);
        if (!goes(*e, preview))
            continue;
        song->DeleteOutPort(e->out);
        // Nulling out makes goes() false for this entry afterwards, and Undo skips it.
        e->out = nullptr;
    }
    return 1;
}

} // namespace Quorvane
