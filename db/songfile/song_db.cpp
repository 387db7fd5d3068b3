/*
 * Reads a song from a record file and saves it back through the CTembriDB base. Opening reads the
 * template record, binds track records to tracks by the track number stored in each, then reads
 * info, events, melody text, audio and app data. Saving updates records in place when the file's
 * database id equals the id the song kept and the root record still matches; otherwise it deletes
 * every record and writes the song anew. Tracks carry their record id through GetDBID/SetDBID,
 * with -1 for not stored, and a failed save puts the earlier ids back. A file refused for a
 * leftover rollback journal is recovered through a temporary copy first.
 */
#include "db/songfile/song_db.h"

#include "base/message_box.h"
#include "data/song.h"
#include "data/storage.h"
#include "data/strings.h"
#include "data/track.h"
#include "data/track_audio.h"
#include "data/track_master.h"
#include "data/track_meltext.h"
#include "db/equipment/equipment_records.h"
#include "db/equipment/items_impl.h"
#include "db/records/rollback_journal.h"
#include "db/songfile/song_audio.h"
#include "db/songfile/song_events.h"
#include "db/songfile/song_notes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Quorvane {

namespace {

// The time base and sample rate a New Song template's blob holds.
struct TemplateRates {
    // The template blob's bytes are copied straight into this struct, so a blob is accepted only
    // when it is exactly this size.
    uint32_t timeBase = 0;
    uint32_t sampleRate = 0;
};

int ReadTemplateRates(CSDB &db, const SDBNOTE *note, TemplateRates &rates)
{
    TEMPLATENOTE record(RT_TEMPLATE_NEWSONG, note->id);
    if (!db.ReadNote(&record) || record.blobSize != sizeof rates)
        return 0;
    std::memcpy(&rates, record.blob, sizeof rates);
    return 1;
}

bool SameId(const DBUID &uid, const GUID &kept)
{
    // Compares the file's id words byte for byte with the GUID the song kept from its last read or
    // save.
    return std::memcmp(uid.m_words, &kept, sizeof kept) == 0;
}

// Record ids of the tracks before a save, put back when it fails: the ids of
// a failed save name records that the file will not keep.
class TrackIdSnapshot {
public:
    explicit TrackIdSnapshot(CSong &song)
    {
        // Ids are kept per track pointer, so a track added after the snapshot is never restored.
        for (CTrack *t = song.GetNextTrack(nullptr); t; t = song.GetNextTrack(t))
            m_ids.emplace_back(t, t->GetDBID());
    }
    bool StoredBefore(CTrack *track) const
    {
        for (const auto &[t, id] : m_ids)
            if (t == track)
                return id != -1;
        return false;
    }
    void Restore()
    {
        for (auto &[t, id] : m_ids)
            t->SetDBID(id);
    }

private:
    std::vector<std::pair<CTrack *, long>> m_ids;
};

// Whether the file can be written and removed (also when it is missing).
// The read-only attribute refuses the removal of a played-back journal even
// where the file opens for writing (as for an administrator).
bool Writable(const char *file)
{
    const DWORD attributes = GetFileAttributesA(file);
    // A missing file counts as writable, since there is nothing to remove.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return false;
    CXFile probe;
    // Opening for writing tests the access; the probe closes in its destructor.
    return probe.Open(file, 1) != 0;
}

} // namespace

CTembriSongDB::CTembriSongDB(CSong *song, uint32_t version, const char *tag)
    : CTembriDB(version), m_song(song), m_tag(tag ? CreateString(tag) : nullptr)
{
}

CTembriSongDB::~CTembriSongDB()
{
    Close(0);
    std::free(m_tag);
}

int CTembriSongDB::Store(CSDBInterpretator *codec, const SDBNOTE *existing)
{
    // Without an existing record a new one is added; otherwise the codec takes that record's id
    // and parent so ChangeNote rewrites it in place.
    if (!existing)
        return AddNewNote(codec);
    codec->id = existing->id;
    codec->parent = existing->parent;
    return ChangeNote(codec);
}

// ---- open

int CTembriSongDB::OpenSong(const char *file, CStorage *appData)
{
    if (!m_song)
        return 0;
    if (Open(file, SONGFILE_MAGIC, 0))
        return ReadOpenSong(appData);
    // A save that a crash or a power cut ended left its journal: only an
    // open for writing plays it back, giving the song of before.
    return RefusedForJournal() ? OpenThroughJournal(file, appData) : 0;
}

int CTembriSongDB::ReadOpenSong(CStorage *appData)
{
    // The uid is taken under the lock and before Close; the song keeps it only when the whole read
    // succeeded.
    Lock();
    const DBUID uid = GetDataBaseUID();
    const int ok = ReadSong(appData);
    Unlock();
    Close(0);
    if (ok)
        std::memcpy(&m_song->songFileId, uid.m_words, sizeof m_song->songFileId);
    return ok;
}

// The journal is played back into a copy first, and the song read from it:
// only a song that reads there is played back into the file itself, so a
// journal that gives back no song leaves the file and the journal as they
// are. Without write access nothing is played back, and the user is told.
int CTembriSongDB::OpenThroughJournal(const char *file, CStorage *appData)
{
    // Both the song file and its journal must pass, since playback changes one and removes the
    // other.
    if (!Writable(file) || !Writable(RollbackJournal::NameOf(file).c_str())) {
        const std::string text = std::string("Cannot open the song ") + file +
                                 ": it holds a save that did not finish, and giving back the song of "
                                 "before that save needs write access to it. The file is left as it is.";
        showMessageBox(nullptr, text.c_str(), "Open Song", MB_OK | MB_ICONSTOP);
        return 0;
    }
    char folder[MAX_PATH], copy[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // GetTempFileNameA with 0 creates an empty file under a new name, which CopyFileA then
    // overwrites because it is called with FALSE.
    if (length == 0 || length >= MAX_PATH || !GetTempFileNameA(folder, "sng", 0, copy))
        return 0;
    const std::string copyJournal = RollbackJournal::NameOf(copy);
    // The write open plays the copy's journal back; closing and reopening for reading then reads
    // the song from the recovered copy.
    int ok = CopyFileA(file, copy, FALSE) &&
             CopyFileA(RollbackJournal::NameOf(file).c_str(), copyJournal.c_str(), FALSE) &&
             Open(copy, SONGFILE_MAGIC, 1) && Close(0) && Open(copy, SONGFILE_MAGIC, 0) &&
             ReadOpenSong(appData);
    Close(0);
    // The temporary files are deleted whether or not the read worked, and their results are
    // ignored.
    DeleteFileA(copyJournal.c_str());
    DeleteFileA(copy);
    // The song read: the file takes the same playback. Should that fail,
    // its journal stays for the next open, which gives back the same song.
    if (ok && Open(file, SONGFILE_MAGIC, 1))
        Close(0);
    // The result reflects the copy; the song is already loaded even when the playback into the
    // file itself failed.
    return ok;
}

int CTembriSongDB::ReadSong(CStorage *appData)
{
    SDBNOTE *templateNote = GetFirstNote(SDB_NO_PARENT, SONG_TEMPLATE);
    TemplateRates rates;
    // A file with no template record, or with a rate blob of the wrong size, is not read.
    if (!templateNote || !ReadTemplateRates(*this, templateNote, rates))
        return 0;
    const uint32_t templateId = templateNote->id;
    CTemplateNewSong songTemplate(this, 0);
    if (!songTemplate.Load(m_song, templateId) || !BindTrackRecords(templateId) || !ReadInfo())
        return 0;
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
        if (!ReadTrack(t))
            return 0;
    // When the stored rates differ from those the loaded template gave the song, each track is
    // converted, called with the stored rate and the song's rate; audio tracks first take the
    // stored sample rate.
    const long timeBase = m_song->GetTimeBase(), sampleRate = m_song->GetSPS();
    if (long(rates.timeBase) != timeBase || long(rates.sampleRate) != sampleRate) {
        for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t)) {
            if (t->GetKind() == TRACK_AUDIO)
                static_cast<CTrackAudio *>(t)->wave.sampleRate = long(rates.sampleRate);
            if (!t->ChangeTimebase(long(rates.timeBase), timeBase) ||
                !t->ChangeSPS(long(rates.sampleRate), sampleRate))
                return 0;
        }
    }
    if (CTrackMaster *master = m_song->GetTrackMaster())
        master->UpdateParams(0);
    // Clearing wave.changed marks the audio as matching the file, so the next update into this
    // file can keep its audio records.
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t)) {
        t->UpdateLastTime();
        t->UpdateEdition();
        if (t->GetKind() == TRACK_AUDIO)
            static_cast<CTrackAudio *>(t)->wave.changed = 0;
    }
    m_song->UpdateEdition();
    m_song->Update();
    m_song->UpdateNodes();
    ReadApp(appData);
    return 1;
}

int CTembriSongDB::BindTrackRecords(uint32_t templateId)
{
    // Every id is reset first, so a track without a record here stays -1 and ReadTrack skips it.
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
        t->SetDBID(-1);
    for (SDBNOTE *note = GetFirstNote(templateId, SONG_TRACK); note; note = GetNextNote(note, SONG_TRACK)) {
        CXFile *file;
        uint32_t trackId;
        // Each track record starts with the track's number in the song; a number no track has
        // binds nothing.
        if (!PrepareReadNote(note, &file, nullptr) || !file->Read32(&trackId))
            return 0;
        if (CTrack *t = m_song->GetTrack(long(trackId)))
            t->SetDBID(long(note->id));
    }
    return 1;
}

int CTembriSongDB::ReadInfo()
{
    // Info is cleared first, so a file without an info record gives empty info and still succeeds.
    m_song->songInfo.Clear(0);
    SDBNOTE *note = GetFirstNote(SDB_NO_PARENT, SONG_INFO);
    if (!note)
        return 1;
    SONGINFONOTE info(note->id);
    if (!ReadNote(&info))
        return 0;
    for (int i = 0; i < SONGINFONOTE::Items; ++i)
        if (!m_song->songInfo.SetItemText(i, info.texts[i]))
            return 0;
    return 1;
}

int CTembriSongDB::ReadTrack(CTrack *track)
{
    const long record = track->GetDBID();
    if (record == -1)
        return 1;
    if (SDBNOTE *note = GetFirstNote(uint32_t(record), SONG_EVENTS)) {
        SONGBLOBNOTE events(SONG_EVENTS, note->id, 0);
        CMemStorage storage;
        // The blob is copied into memory storage and rewound to 0 before parsing.
        if (!ReadNote(&events) || !storage.PutBuffer(events.data, long(events.size)) ||
            storage.SetPos(0) != 0 || !TakeEventBlock(*track, storage))
            return 0;
    }
    if (track->GetKind() == TRACK_MELTEXT) {
        if (SDBNOTE *note = GetFirstNote(uint32_t(record), SONG_MELTEXT)) {
            SONGBLOBNOTE text(SONG_MELTEXT, note->id, 0);
            CMemStorage storage;
            CText &lines = static_cast<CTrackMelText *>(track)->text;
            // The text is cleared first, so a failed load does not leave the earlier lines in
            // place.
            lines.Clear();
            if (!ReadNote(&text) || !storage.PutBuffer(text.data, long(text.size)) ||
                storage.SetPos(0) != 0 || !lines.Load(&storage))
                return 0;
        }
    }
    if (track->GetKind() == TRACK_AUDIO) {
        auto *audio = static_cast<CTrackAudio *>(track);
        if (!ReadAudioChain(*this, *audio, uint32_t(record)) || !audio->wave.CreateGraphics() ||
            !audio->wave.IsStateOk())
            return 0;
    }
    return 1;
}

void CTembriSongDB::ReadApp(CStorage *appData)
{
    SDBNOTE *note = GetFirstNote(SDB_NO_PARENT, SONG_APP);
    // App data is read only when there is a tag and the stored tag passes CompareStringA;
    // otherwise appFields and appData are left unchanged.
    if (!m_tag || !note)
        return;
    SONGAPPNOTE app(note->id);
    if (!ReadNote(&app) || CompareStringA(app.tag, m_tag) != 0)
        return;
    std::memcpy(m_song->appFields, app.words, sizeof m_song->appFields);
    if (appData && app.size)
        appData->PutBuffer(app.data, long(app.size));
}

// ---- save

int CTembriSongDB::SaveSong(const char *file, CStorage *appData)
{
    if (!m_song)
        return 0;
    // Taken before any id is reset, so a failed save can restore the ids the song had.
    TrackIdSnapshot before(*m_song);
    int ok;
    if (Open(file, SONGFILE_MAGIC, 1)) {
        Lock();
        // In place only when this is the file the song was last read from or saved to and its root
        // has this version and template rates.
        if (SameId(GetDataBaseUID(), m_song->songFileId) && RootMatches()) {
            ok = UpdateSong(appData);
        } else {
            for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
                t->SetDBID(-1);
            ok = DeleteAll() && WriteRoot() && SaveNewSong(appData);
        }
    } else {
        // A failed create answers 0 before any id has changed.
        if (!Create(file, SONGFILE_MAGIC))
            return 0;
        Lock();
        for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
            t->SetDBID(-1);
        ok = WriteRoot() && SaveNewSong(appData);
    }
    ok = ok && UpdateDBUID();
    // The id is read after UpdateDBUID and before Unlock, but the song takes it only after the
    // close succeeds.
    const DBUID uid = GetDataBaseUID();
    Unlock();
    // The song takes the file's new id only once the file holds the song.
    ok = ok && Close(1);
    // On failure the earlier ids come back, so the tracks name no records this file will not keep.
    if (!ok) {
        Close(0);
        before.Restore();
        return 0;
    }
    std::memcpy(&m_song->songFileId, uid.m_words, sizeof m_song->songFileId);
    // Audio now matches the file, so an update into this file can skip rewriting it.
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
        if (t->GetKind() == TRACK_AUDIO)
            static_cast<CTrackAudio *>(t)->wave.changed = 0;
    return 1;
}

int CTembriSongDB::RootMatches()
{
    SDBNOTE *note = GetFirstNote(SDB_NO_PARENT, SONG_ROOT);
    if (!note)
        return 0;
    SONGROOTNOTE root(note->id);
    return ReadNote(&root) && root.version == version &&
           root.fields[0] == uint32_t(m_song->templateTimeBase) &&
           root.fields[1] == uint32_t(m_song->templateSampleRate);
}

int CTembriSongDB::WriteRoot()
{
    SONGROOTNOTE root;
    root.SetTitle(version);
    root.version = version;
    root.fields[0] = uint32_t(m_song->templateTimeBase);
    root.fields[1] = uint32_t(m_song->templateSampleRate);
    // A null title after SetTitle fails the write.
    return root.title && AddNewNote(&root);
}

int CTembriSongDB::SaveNewSong(CStorage *appData)
{
    CTemplateNewSong songTemplate(this, 0);
    uint32_t templateId;
    if (!songTemplate.Save(m_song, kNoReplace, nullptr, &templateId) || !WriteInfo())
        return 0;
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
        if (!WriteTrack(t, false))
            return 0;
    return WriteApp(appData);
}

int CTembriSongDB::UpdateSong(CStorage *appData)
{
    SDBNOTE *templateNote = GetFirstNote(SDB_NO_PARENT, SONG_TEMPLATE);
    if (!templateNote)
        return 0;
    const uint32_t templateId = templateNote->id;
    // Records of tracks the song no longer has go, with all below them.
    for (SDBNOTE *note = GetFirstNote(templateId, SONG_TRACK); note;) {
        // The next note is taken before a deletion so the walk survives removing the current one.
        SDBNOTE *next = GetNextNote(note, SONG_TRACK);
        bool held = false;
        for (CTrack *t = m_song->GetNextTrack(nullptr); t && !held; t = m_song->GetNextTrack(t))
            held = t->GetDBID() == long(note->id);
        if (!held && !DeleteNoteByID(note->id))
            return 0;
        note = next;
    }
    // A track holding the id of a record this file lacks is stored anew.
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t)) {
        // Checked after the deletions: an id naming a missing record, a record of another type or
        // one under another template is reset to -1.
        SDBNOTE *record = t->GetDBID() == -1 ? nullptr : GetNoteByID(uint32_t(t->GetDBID()));
        if (!record || record->type != SONG_TRACK || record->parent != templateId)
            t->SetDBID(-1);
    }
    // Taken after the resets, so StoredBefore means the track's record survived in this file. The
    // template update must give every -1 track an id, since WriteTrack fails on -1.
    TrackIdSnapshot stored(*m_song);
    CTemplateNewSong songTemplate(this, 0);
    if (!songTemplate.Update(m_song, templateId) || !WriteInfo())
        return 0;
    for (CTrack *t = m_song->GetNextTrack(nullptr); t; t = m_song->GetNextTrack(t))
        if (!WriteTrack(t, stored.StoredBefore(t)))
            return 0;
    return WriteApp(appData);
}

int CTembriSongDB::WriteInfo()
{
    SONGINFONOTE info;
    for (int i = 0; i < SONGINFONOTE::Items; ++i)
        if (!info.SetText(i, m_song->songInfo.GetItemText(i)))
            return 0;
    return Store(&info, GetFirstNote(SDB_NO_PARENT, SONG_INFO));
}

int CTembriSongDB::WriteTrack(CTrack *track, bool storedBefore)
{
    const long record = track->GetDBID();
    // An unbound track fails the save instead of being skipped.
    if (record == -1)
        return 0;
    const auto parent = uint32_t(record);
    CMemStorage events;
    if (!track->CEventArray::Save(&events))
        return 0;
    SONGBLOBNOTE eventsNote(SONG_EVENTS, 0, parent);
    eventsNote.data = events.GetData();
    eventsNote.size = uint32_t(events.GetLength());
    if (!Store(&eventsNote, GetFirstNote(parent, SONG_EVENTS)))
        return 0;
    if (track->GetKind() == TRACK_MELTEXT) {
        CMemStorage text;
        if (!static_cast<CTrackMelText *>(track)->text.Save(&text))
            return 0;
        SONGBLOBNOTE textNote(SONG_MELTEXT, 0, parent);
        textNote.data = text.GetData();
        textNote.size = uint32_t(text.GetLength());
        if (!Store(&textNote, GetFirstNote(parent, SONG_MELTEXT)))
            return 0;
    }
    if (track->GetKind() == TRACK_AUDIO) {
        auto *audio = static_cast<CTrackAudio *>(track);
        // An audio track already stored here and unchanged since it was last read or saved keeps
        // its records, and its audio is not written.
        if (storedBefore && !audio->wave.changed && GetFirstNote(parent, SONG_AUDIO))
            return 1;
        // Otherwise the first audio record is deleted before the audio chain is written anew.
        if (SDBNOTE *first = GetFirstNote(parent, SONG_AUDIO))
            if (!DeleteNoteByID(first->id))
                return 0;
        return WriteAudioChain(*this, *audio, parent);
    }
    return 1;
}

int CTembriSongDB::WriteApp(CStorage *appData)
{
    SONGAPPNOTE app;
    if (!app.SetTag(m_tag))
        return 0;
    for (int i = 0; i < SONG_APP_FIELDS; ++i)
        app.words[i] = uint32_t(m_song->appFields[i]);
    CMemStorage blob;
    // Without appData the blob stays empty and the size is 0.
    if (appData && !appData->Copy(&blob))
        return 0;
    app.data = blob.GetData();
    app.size = uint32_t(blob.GetLength());
    return Store(&app, GetFirstNote(SDB_NO_PARENT, SONG_APP));
}

} // namespace Quorvane
