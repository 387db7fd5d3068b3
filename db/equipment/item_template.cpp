// Template items, the part every kind shares: listing, saving and loading
// frames, data blocks; and the song-tract and SysEx templates.
#include "base/error_reason.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "db/equipment/items_impl.h"
#include "db/equipment/tembri_db.h"
#include "db/equipment/tract_template_load.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Quorvane {

SDBNOTE *CTembriTemplate::GetNext(SDBNOTE *prev, uint32_t &id, char *&name)
{
    SDBNOTE *note = nextBelow(prev, parent);
    name = nullptr;
    if (!note)
        return nullptr;
    id = note->id;
    TEMPLATENOTE record(type, note->id);
    if (db->ReadNote(&record))
        name = takeName(record.name);
    return note;
}

int CTembriTemplate::GetData(uint32_t id, void **data, uint32_t *size)
{
    if (!data || !size)
        return 0;
    // The data block lives in the first template-data child of the template record; a template
    // without one returns 0.
    const SDBNOTE *note = db->GetFirstNote(id, RT_TEMPLATE_DATA);
    TEMPLATEDATANOTE record(note ? note->id : 0);
    if (!note || !db->ReadNote(&record))
        return 0;
    *data = record.blob;
    *size = record.blobSize;
    // Ownership of the blob passes to the caller with the pointer.
    record.blob = nullptr;
    return 1;
}

int CTembriTemplate::SetData(uint32_t id, const void *data, uint32_t size)
{
    // Only a template record of this item's type takes data.
    const SDBNOTE *note = db->GetNoteByID(id);
    if (!note || note->type != type)
        return 0;
    // Each call adds a new data record below id. Size 0 adds one with no blob and does not touch
    // data.
    TEMPLATEDATANOTE record(0, id);
    if (size) {
        if (!data || !(record.blob = std::malloc(size)))
            return 0;
        std::memcpy(record.blob, data, size);
        record.blobSize = size;
    }
    return db->AddNewNote(&record);
}

int CTembriTemplate::Save(CSong *song, uint32_t replaceId, const char *name, uint32_t *newId)
{
    if (!song)
        return 0;
    // Replacing writes a new record as well; the replaced template's name is carried over and the
    // name argument is then ignored.
    TEMPLATENOTE record(type, 0, parent);
    if (replaceId != kNoReplace) {
        TEMPLATENOTE old(type, replaceId);
        if (!readRecord(old))
            return 0;
        record.name = takeName(old.name);
    } else if (name && *name && !record.SetName(name)) {
        return 0;
    }
    // The content is saved below the new record's id, which exists only after AddNewNote.
    if (!SetBlob(song, record) || !db->AddNewNote(&record))
        return 0;
    // A half-saved template goes again; a replaced one only once the new one
    // is whole.
    if (!SaveContent(song, record.id) || (replaceId != kNoReplace && !db->DeleteNoteByID(replaceId))) {
        // Deleting the new record takes whatever content was already written below it.
        db->DeleteNoteByID(record.id);
        return 0;
    }
    // lastSaved and newId change only once the template is whole and any replaced one is deleted.
    lastSaved = record.id;
    if (newId)
        *newId = record.id;
    return 1;
}

int CTembriTemplate::Load(CSong *song, uint32_t id)
{
    TEMPLATENOTE record(type, id);
    if (!song || !readRecord(record))
        return 0;
    // CheckContent runs before the undo step opens, so a refused template leaves no undo entry. A
    // read error the file reported stays as the reason.
    if (!CheckContent(song, record)) {
        if (!db->GetXFile()->ReadError())
            SetErrorReason("Its records in the database are damaged.");
        return 0;
    }
    std::string caption = UndoCaption();
    // Commit is reached only when the content loaded.
    CUndoAccount undo(song, caption.data(), UNDO_ALL_TRACKS);
    // The content takes the song's mutex itself, only to put in place what
    // it made without it: the render thread plays under that mutex.
    if (!LoadContent(song, id))
        return 0;
    undo.Commit();
    return 1;
}

// --- song-tract templates

namespace {

template <typename Each> int forEachBelow(CTembriDB *db, uint32_t parent, uint8_t type, Each each)
{
    // Stops at the first callback that returns 0 and returns 0; a parent with no children of the
    // type gives 1.
    for (SDBNOTE *n = db->GetFirstNote(parent, type); n; n = db->GetNextNote(n, type))
        if (!each(n->id))
            return 0;
    return 1;
}

} // namespace

int CTemplateSongTract::SaveContent(CSong *song, uint32_t templateId)
{
    IQuorvaneSongTract *tract = song->GetSongTract();
    // A song without a tract, or with no buses, saves nothing and fails.
    const long buses = tract ? tract->GetNumBuses() : 0;
    if (buses < 1)
        return 0;
    for (long number = 0; number < buses; ++number) {
        void *bus = tract->GetBusByNumb(number);
        // Each bus becomes a child record holding volume, pan and its number. Its effects are
        // saved as audio-effect presets below that bus record.
        BUSNOTE record(0, templateId);
        long effects = 0;
        tract->GetBusInfo(bus, record.volume, record.pan, effects);
        record.number = uint32_t(number);
        if (!db->AddNewNote(&record))
            return 0;
        CTembriPreset presets(db, 0, RT_PRESET_AEFF, record.id);
        for (void *e = tract->GetNextSEffect(bus, nullptr); e; e = tract->GetNextSEffect(bus, e))
            if (!presets.Save(e, tract, kNoReplace, nullptr))
                return 0;
    }
    // Outputs are saved as presets directly below the template record, each keeping its bus number
    // in extra.
    CTembriPreset outputs(db, 0, RT_PRESET_OUT, templateId);
    for (void *out = tract->GetNextOut(nullptr); out; out = tract->GetNextOut(out))
        if (!outputs.Save(out, tract, kNoReplace, nullptr))
            return 0;
    return 1;
}

int CTemplateSongTract::LoadContent(CSong *song, uint32_t templateId)
{
    TractTemplateLoad load(song);
    // When staging fails nothing has been committed and the tract is as it was.
    if (!load.Stage(db, templateId))
        return 0;
    // Staged, the template is the tract's: what of the old could not go
    // stays beside it, and the load counts as done.
    load.Commit();
    return 1;
}

// --- SysEx templates

namespace {

// The identifying data of an output as a SysEx record keeps it: the
// descriptor's data up to its terminator.
std::string outIdentifier(IQuorvaneSongTract *tract, void *out, bool &ok)
{
    PORTDESCR d;
    ok = tract->GetOutDescr(out, &d, 0) != 0;
    if (!ok || !d.data || d.dataSize <= 0)
        return {};
    const char *bytes = static_cast<const char *>(d.data);
    // strnlen keeps the scan within dataSize: data "ab\0xy" of size 5 gives "ab", and data with no
    // terminator gives all its bytes.
    return std::string(bytes, strnlen(bytes, size_t(d.dataSize)));
}

} // namespace

int CTemplateSysEx::SaveContent(CSong *song, uint32_t templateId)
{
    IQuorvaneSongTract *tract = song->GetSongTract();
    for (long i = 0; i < song->sysEx.GetNumb(); ++i) {
        const SYSEX *entry = song->sysEx.GetAt(i);
        SYSEXNOTE record(0, templateId);
        record.setting = uint32_t(entry->muted);
        // An entry without an output saves an empty identifier.
        bool ok = true;
        // ok stays true for an entry without an output, so only a failed descriptor read aborts
        // the save.
        const std::string port = entry->port && tract ? outIdentifier(tract, entry->port, ok) : std::string();
        if (!ok || !record.SetName(entry->name) || !record.SetPortId(port.c_str()) ||
            !record.SetData(entry->data, uint32_t(entry->data ? entry->length : 0)) ||
            !db->AddNewNote(&record))
            return 0;
    }
    return 1;
}

int CTemplateSysEx::Read(CSong *song, uint32_t templateId, CSysEx &entries,
                         const TractTemplateLoad *tractLoad)
{
    IQuorvaneSongTract *tract = song->GetSongTract();
    // The outputs the song tract has once a staged load is committed.
    std::vector<void *> outs;
    // With a staged load, outputs the load will remove are left out, so no entry gets an output
    // about to go.
    for (void *out = tract ? tract->GetNextOut(nullptr) : nullptr; out; out = tract->GetNextOut(out))
        if (!tractLoad || tractLoad->Stays(out))
            outs.push_back(out);
    // The fallback is the first output whose GetOutType is 7. It may stay null, and it is used
    // when the stored port matches no output.
    void *fallback = nullptr;
    for (void *out : outs)
        if (!fallback && tract->GetOutType(out) == 7)
            fallback = out;
    return forEachBelow(db, templateId, RT_SYSEX, [&](uint32_t id) {
        SYSEXNOTE record(id);
        if (!db->ReadNote(&record))
            return 0;
        SYSEX entry;
        entry.muted = long(record.setting);
        entry.port = fallback;
        if (record.port)
            for (void *out : outs) {
                bool ok = true;
                // The ok check keeps a failed descriptor read, which yields an empty identifier,
                // from counting as a match.
                if (outIdentifier(tract, out, ok) == record.port && ok) {
                    entry.port = out;
                    break;
                }
            }
        // On failure the partly filled entry is cleared before 0 is returned.
        if ((record.name && !entry.SetName(record.name)) || !entry.SetData(record.data, long(record.size)) ||
            !entries.Add(entry)) {
            entry.Clear();
            return 0;
        }
        return 1;
    });
}

void CTemplateSysEx::PutInPlace(CSong *song, CSysEx &entries)
{
    CLock lock(song->GetSyncObj());
    // Swapping the four fields exchanges whole lists without copying. Doing it under the song's
    // lock means the render thread never sees a half-swapped list.
    std::swap(song->sysEx.data, entries.data);
    std::swap(song->sysEx.count, entries.count);
    std::swap(song->sysEx.capacity, entries.capacity);
    std::swap(song->sysEx.reserved, entries.reserved);
}

int CTemplateSysEx::LoadContent(CSong *song, uint32_t templateId)
{
    CSysEx entries;
    // Read fills a separate list without the lock, and a null tract load lets every current output
    // count.
    if (!Read(song, templateId, entries, nullptr))
        return 0;
    PutInPlace(song, entries);
    return 1;
}

} // namespace Quorvane
