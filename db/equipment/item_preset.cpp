// Preset items: the stored states of one output, audio effect or MIDI
// effect, saved from and applied to a song.
#include "base/error_reason.h"
#include "data/meff_chain.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_midi.h"
#include "db/equipment/cant_load.h"
#include "db/equipment/items_impl.h"
#include "db/equipment/out_sharing.h"
#include "db/equipment/tembri_db.h"

#include <cstdlib>
#include <new>

namespace Quorvane {

SDBNOTE *CTembriPreset::GetNext(SDBNOTE *prev, uint32_t &id, char *&name)
{
    // Presets are listed below parent, the record they belong to, not at top level.
    SDBNOTE *note = nextBelow(prev, parent);
    name = nullptr;
    if (!note)
        return nullptr;
    id = note->id;
    PRESETNOTE record(type, note->id);
    if (db->ReadNote(&record))
        name = takeName(record.descr.name);
    return note;
}

int CTembriPreset::Recall(void *item, void *context, uint32_t presetId)
{
    // Recall is Apply with stateOnly 1: the preset's state goes onto an existing matching item and
    // nothing is created.
    return Apply(item, context, presetId, 1);
}

int CTembriPreset::describe(void *item, void *context, PRESETNOTE &record)
{
    // extra receives the output's bus number, the audio effect's enabled flag, or the MIDI
    // effect's active flag as 0 or 1. Any other type returns 0.
    switch (type) {
    case RT_PRESET_OUT: {
        auto *tract = static_cast<IQuorvaneSongTract *>(context);
        record.extra = uint32_t(tract->GetOutBus(item));
        return tract->GetOutDescr(item, &record.descr, 1);
    }
    case RT_PRESET_AEFF: {
        auto *tract = static_cast<IQuorvaneSongTract *>(context);
        int enabled = 0;
        tract->GetSEffectInfo(item, nullptr, enabled);
        record.extra = uint32_t(enabled);
        return tract->GetSEffectDescr(item, &record.descr, 1);
    }
    case RT_PRESET_MEFF: {
        auto *elem = static_cast<CMEffElem *>(item);
        record.extra = elem->active ? 1 : 0;
        return elem->GetMEffectDescr(&record.descr, 1);
    }
    }
    return 0;
}

int CTembriPreset::Save(void *item, void *context, uint32_t replaceId, const char *name)
{
    if (!item || !context)
        return 0;
    // The new preset is always added as a new record under parent. A replaced preset is read
    // first, so a missing replaceId fails before anything is written.
    PRESETNOTE record(type, 0, parent);
    PRESETNOTE old(type, replaceId);
    if (replaceId != kNoReplace && !readRecord(old))
        return 0;
    if (!describe(item, context, record)) {
        SetErrorReason("The output or effect did not give its settings.");
        return 0;
    }
    // A new name wins; else a replaced preset keeps its name.
    if (name && *name) {
        if (!record.descr.SetName(name))
            return 0;
    } else if (replaceId != kNoReplace) {
        // The name the item's descriptor brought is freed before the old preset's name is moved
        // in.
        std::free(record.descr.name);
        record.descr.name = takeName(old.descr.name);
    }
    // The old preset goes only once the new one is written.
    if (!db->AddNewNote(&record))
        return 0;
    // With a replacement the result is that of the delete; the new record has already been written
    // either way.
    return replaceId == kNoReplace || db->DeleteNoteByID(replaceId);
}

int CTembriPreset::Apply(void *item, void *context, uint32_t presetId, int stateOnly)
{
    PRESETNOTE preset(type, presetId);
    // The record is read before dispatch, so a gone or damaged preset sets the reason and leaves
    // the item untouched.
    if (!context || !readRecord(preset))
        return 0;
    switch (type) {
    case RT_PRESET_OUT:
        return applyOut(item, static_cast<IQuorvaneSongTract *>(context), preset, stateOnly);
    case RT_PRESET_AEFF:
        return applyAudioEffect(item, static_cast<IQuorvaneSongTract *>(context), preset, stateOnly);
    case RT_PRESET_MEFF:
        return applyMIDIEffect(item, context, preset, stateOnly);
    }
    return 0;
}

int CTembriPreset::applyOut(void *out, IQuorvaneSongTract *tract, PRESETNOTE &preset, int stateOnly)
{
    // A full apply of an output goes through the sharing object with extra as the bus; without a
    // sharing object it returns 0.
    if (!stateOnly)
        return sharing && sharing->ProcessOut(&preset.descr, long(preset.extra));
    PORTDESCR current;
    // A state-only apply needs the live output's descriptor to equal the preset's, so a preset
    // cannot land on a different port.
    return out && tract->GetOutDescr(out, &current, 0) && current.IsEqual(preset.descr) &&
           tract->SetOutState(out, &preset.descr);
}

int CTembriPreset::applyAudioEffect(void *item, IQuorvaneSongTract *tract, PRESETNOTE &preset, int stateOnly)
{
    if (stateOnly) {
        PORTDESCR current;
        return item && tract->GetSEffectDescr(item, &current, 0) && current.IsEqual(preset.descr) &&
               tract->SetSEffectState(item, &preset.descr);
    }
    // A full apply adds a new effect to item. If none could be made, CantLoadQuestion's answer
    // becomes the result.
    void *effect = tract->AddNewSEffect(item, nullptr, &preset.descr);
    if (!effect)
        return CantLoadQuestion(RT_PRESET_AEFF, &preset.descr);
    tract->SetSEffectInfo(effect, int(preset.extra));
    return 1;
}

int CTembriPreset::applyMIDIEffect(void *item, void *context, PRESETNOTE &preset, int stateOnly)
{
    if (stateOnly) {
        auto *elem = static_cast<CMEffElem *>(item);
        PORTDESCR current;
        return elem && elem->GetMEffectDescr(&current, 0) && current.IsEqual(preset.descr) &&
               elem->SetMEffectState(&preset.descr);
    }
    auto *track = static_cast<CTrack *>(item);
    auto *song = static_cast<CSong *>(context);
    // In a full apply item is the track and context the song, and only MIDI tracks take MIDI
    // effects.
    if (!track || track->GetKind() != TRACK_MIDI)
        return 0;
    auto *elem = new (std::nothrow) CMEffElem(&preset.descr, song->GetITembriSong(), track);
    if (!elem)
        return 0;
    // An element whose effect did not load is deleted rather than added to the track.
    if (!elem->effect) {
        delete elem;
        return 0;
    }
    elem->active = preset.extra ? 1 : 0;
    static_cast<CTrackMIDI *>(track)->effects.AddNewMEffElem(elem);
    return 1;
}

} // namespace Quorvane
