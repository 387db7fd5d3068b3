// The tracks window's edits: values the host's editors and dialogs hand
// back, adding and deleting tracks, and the properties dialog.
#include "gui/windows/tracks_window.h"

#include "base/error_reason.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/strings.h"
#include "data/track.h"
#include "gui/windows/command_reason.h"
#include "gui/windows/edit_step.h"
#include "gui/windows/gui_client.h"
#include "gui/windows/liaison.h"
#include "gui/windows/meas_window.h"
#include "gui/windows/song_tract_window.h"
#include "gui/windows/tracks_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Quorvane {

using namespace tracks_layout;

namespace {

// The headlines of a refused add or delete; CommandFailed and RefuseCommand pair them with the
// reason text that says why.
constexpr char kCantAddTrack[] = "Can't add the track.";
constexpr char kCantDeleteTracks[] = "Can't delete the selected track(s).";

// Why the song made no track of that kind, when the song or the engine
// told nothing: a kind out of range is no track, an audio track's output
// is what can fail, any other track is only memory.
std::string whyNoTrack(CSong *song, long kind)
{
    // The chord case is tested first because TRACK_CHORDS is the lower bound of the valid kinds,
    // so a second chord track would otherwise get the memory message.
    if (kind == TRACK_CHORDS && song->GetTrackChords())
        return "The song has its chord track already, and a song has one only.";
    if (kind < TRACK_CHORDS || kind > TRACK_PATTSR)
        return "There is no kind of track numbered " + std::to_string(kind) + ".";
    if (kind == TRACK_AUDIO)
        return "Its audio output could not be made.";
    return "There is not enough memory for it.";
}

// Every window of the track is asked to close until none is left; one that
// its host keeps open is not asked again.
void closeTrackWindows(CLiason *liason, long id)
{
    CLiasonElem *passed = nullptr;
    // Each search starts after passed. A closed window's element leaves the list, so the same
    // start finds the next one. An element still registered to its window after the request
    // becomes the new start, which keeps the loop from asking it again forever.
    for (CLiasonElem *e = liason->Find(id, kAnyKey, passed); e; e = liason->Find(id, kAnyKey, passed)) {
        CAbstWindow *window = e->window;
        // An element without a GUI client is never asked to close; it stays registered and is
        // passed over by the check below.
        if (CGUIClient *windowClient = e->GetGUIClient())
            windowClient->GUICLCloseWindow();
        if (liason->Find(window) == e)
            passed = e;
    }
}

// Track ids from fromId on moved by delta: the windows of those tracks
// keep their registration with the new ids.
void shiftTrackKeys(CLiason *liason, long fromId, long delta)
{
    // Keys at or above kFirstSongWindowKey belong to song-wide windows and never move. The tracks
    // window's own key -2 is below any fromId of 0 or more. Example: deleting track 3 calls this
    // with fromId 4 and delta -1, so the windows of tracks 4 and 5 become 3 and 4.
    for (CLiasonElem *e = liason->First(); e; e = e->Next())
        if (e->key1 >= fromId && e->key1 < kFirstSongWindowKey)
            e->key1 += delta;
}

} // namespace

void CTracksWindow::OnNameChanged(CTrack *track, const char *text)
{
    // An unchanged name stores nothing and does not mark the song. A null copy of a non-empty text
    // leaves the old name in place.
    if (track && CompareStringA(track->name, text) != 0) {
        char *copy = CreateString(text);
        if (copy || LengthString(text) == 0) {
            std::free(track->name);
            track->name = copy;
            MarkModified(song, client);
        }
    }
    // The in-place editor ends whether or not the name was taken.
    OnCancelEditItem(track);
}

void CTracksWindow::OnCancelEditItem(CTrack *track)
{
    SetEditItem(kNoEditItem, kNoEditItem);
    if (track)
        UpdateTrack(static_cast<long>(track->GetID()), -1, 0);
    if (client)
        client->GUICLClearStatusText(0);
}

int CTracksWindow::ChangeSetting(CTrack *track, long column, long value, int force)
{
    if (!track)
        return 0;
    // SettingOf maps the column to a member pointer, so field aliases that column's long on the
    // track. The equality test uses the raw value, before any clamp.
    long &field = track->*SettingOf(column);
    if (!force && field == value)
        return 0;
    // Only key and time shifts are clamped; the other columns store the value as given.
    field = column == TRCOL_KEY || column == TRCOL_TIME ? ClampShift(track, column, value) : value;
    if (column == TRCOL_BANK || column == TRCOL_PROGRAM) {
        int accepted;
        {
            // The events at tick 0 follow the fields; playback reads them.
            CLock lock(song->GetSyncObj());
            // The check runs under the song's lock. The field keeps its new value either way; only
            // an accepted change updates the edition, is sent to the port and refreshes the
            // track's windows.
            accepted = track->CheckBankProgChanged(0);
        }
        if (accepted) {
            track->UpdateEdition();
            track->SendInitialToPort(column == TRCOL_BANK ? SEND_BANK : SEND_PROGRAM);
            if (liason)
                liason->CallUpdateTrack(track, UPDATE_TRACKS_ROW | UPDATE_TRACK_WINDOWS);
        }
    } else if (column == TRCOL_VOLUME || column == TRCOL_PAN) {
        int accepted;
        {
            CLock lock(song->GetSyncObj());
            accepted = track->CheckVolPanChanged(0);
        }
        if (accepted) {
            track->UpdateEdition();
            // The track's own window is found by its id, and its whole time range is redrawn.
            if (CLiasonElem *own =
                    liason ? liason->Find(static_cast<long>(track->GetID()), kAnyKey, nullptr) : nullptr)
                own->window->UpdateTime(0, kTimeMax, 1, 0);
        }
        // Unlike bank and program, volume and pan are sent to the port whatever the check
        // returned.
        track->SendInitialToPort(column == TRCOL_VOLUME ? SEND_VOLUME : SEND_PAN);
    }
    // Any stored value redraws only this cell, marks the song and returns 1.
    UpdateTrack(static_cast<long>(track->GetID()), column, 0);
    MarkModified(song, client);
    return 1;
}

// Each of these six forwards to ChangeSetting with its column, and the column chooses the field,
// the clamp and what is sent.
int CTracksWindow::OnBankChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_BANK, value, force);
}

int CTracksWindow::OnProgChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_PROGRAM, value, force);
}

int CTracksWindow::OnVolChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_VOLUME, value, force);
}

int CTracksWindow::OnPanChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_PAN, value, force);
}

int CTracksWindow::OnKeyPlChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_KEY, value, force);
}

int CTracksWindow::OnTimePlChanged(CTrack *track, long value, int force)
{
    return ChangeSetting(track, TRCOL_TIME, value, force);
}

int CTracksWindow::OnAddNewTrack(long kind, long row)
{
    if (!song)
        return 0;
    // Pattern tracks need the chord track, so one is added first, after the last track. This
    // recursion goes one level deep, because a chord kind never enters this branch. If that add
    // fails, its refusal is returned as is.
    if ((kind == TRACK_PATTMIDI || kind == TRACK_PATTSR) && !song->GetTrackChords() &&
        !OnAddNewTrack(TRACK_CHORDS, -1))
        return 0;
    if (CSongTractWindow *tract = liason ? liason->GetSongTract() : nullptr)
        tract->CloseMIDIEffects();
    // countBefore later tells whether rows were added. rowTaken tells whether later ids move up by
    // one.
    const long countBefore = song->GetNumTracks();
    const bool rowTaken = row >= 0 && song->GetTrack(row);
    // An audio track's output tells why it was not made.
    ClearErrorReason();
    // The track is made (an audio track's output module loaded) before the
    // step takes the lock the render thread plays under; it is only
    // linked under it.
    CTrack *track = song->MakeNewTrack(kind, row);
    // The step takes the song's lock. Every selected track is deselected under it before the new
    // track is linked.
    EditStep step(song, client, "New track", UNDO_ALL_TRACKS);
    for (CTrack *t = song->GetNextSelectedTrack(nullptr); t; t = song->GetNextSelectedTrack(t))
        song->SelectTrack(t, 0, 0);
    // On failure the lock is let go before the unlinked track is destroyed. whyNoTrack supplies
    // the fallback reason.
    if (!track || !song->LinkNewTrack(track)) {
        song->Update();
        step.Unlock();
        song->DestroyTrack(track);
        return CommandFailed(kCantAddTrack, whyNoTrack(song, kind));
    }
    // Example: inserting at a taken row 2 moves the windows of tracks 2, 3 and so on to keys 3, 4
    // and so on, which frees key 2 for the new track.
    if (rowTaken && liason)
        shiftTrackKeys(liason, row, 1);
    step.Done();
    song->SetModified(1);
    song->UpdateEdition();
    song->Update();
    // If nothing ended up selected, the first track is selected, so the selection is never left
    // empty.
    if (song->GetNumSelected() == 0)
        if (CTrack *first = song->GetNextTrack(nullptr))
            song->SelectTrack(first, 1, 0);
    if (kind == TRACK_CHORDS)
        song->UpdateNodes();
    // The windows follow with the lock let go: the render thread plays
    // under it.
    step.Unlock();
    const long newRow = static_cast<long>(track->GetID());
    // Column -2 redraws the new row and all rows below it, since their ids moved.
    updateAfterTracksChanged(song->GetNumTracks() > countBefore, kind == TRACK_CHORDS, newRow, -2);
    EnsureVisible(newRow);
    return 1;
}

void CTracksWindow::updateAfterTracksChanged(bool rowsChanged, bool chordsChanged, long row, long column)
{
    CMeasWindow *measures = liason ? liason->GetMainMeas() : nullptr;
    if (rowsChanged) {
        // OnSize with kTimeMax on both axes makes both windows take their sizes again for the new
        // row count.
        OnSize(kTimeMax, kTimeMax);
        if (measures)
            measures->OnSize(kTimeMax, kTimeMax);
    }
    UpdateTrack(row, column, 0);
    if (measures)
        measures->UpdateTrack(-2, 0, kTimeMax);
    if (chordsChanged && liason)
        liason->CallUpdateChords(0);
    if (liason)
        liason->CallUpdateSongTract();
}

int CTracksWindow::OnDeleteSelTracks()
{
    if (!song)
        return 0;
    if (CSongTractWindow *tract = liason ? liason->GetSongTract() : nullptr)
        tract->CloseMIDIEffects();
    // The master track never goes, nor a chord track that tracks staying
    // behind still need.
    bool patternStays = false;
    // A chord track can be deleted only while every pattern track is selected as well.
    for (CTrack *t = song->GetNextTrack(nullptr); t; t = song->GetNextTrack(t))
        patternStays = patternStays ||
                       (!t->IsSlct() && (t->GetKind() == TRACK_PATTMIDI || t->GetKind() == TRACK_PATTSR));
    std::vector<CTrack *> doomed;
    std::string whyKept;
    // Refused tracks leave a reason line, and the others are collected in list order.
    for (CTrack *t = song->GetNextSelectedTrack(nullptr); t; t = song->GetNextSelectedTrack(t)) {
        if (t->GetKind() == TRACK_MASTER)
            whyKept += "The master track stays in every song.\n";
        else if (t->GetKind() == TRACK_CHORDS && patternStays)
            whyKept += "The chord track stays while pattern tracks play by its chords.\n";
        else
            doomed.push_back(t);
    }
    if (doomed.empty()) {
        // The trailing newline is cut. An empty reason means nothing at all was selected.
        whyKept = whyKept.empty() ? "No track is selected." : whyKept.substr(0, whyKept.size() - 1);
        return RefuseCommand(kCantDeleteTracks, whyKept);
    }
    // GetNumSelected also counts the refused tracks. With the master and track 3 selected the
    // count is 2, so the undo scope is UNDO_ALL_TRACKS.
    const long scope =
        song->GetNumSelected() == 1 ? static_cast<long>(doomed.front()->GetID()) : UNDO_ALL_TRACKS;
    bool chordsGo = false;
    for (CTrack *t : doomed) {
        chordsGo = chordsGo || t->GetKind() == TRACK_CHORDS;
        // An audio track's synth editor is closed through the song tract window's client before
        // its output goes away.
        if (t->GetKind() == TRACK_AUDIO && liason && song->GetSongTract())
            if (CSongTractWindow *tract = liason->GetSongTract())
                if (CGUIClient *tractClient = tract->GetGUIClient())
                    tractClient->GUICLRequest(
                        STREQ_CLOSE_SYNTH_EDITOR,
                        reinterpret_cast<LONG_PTR>(song->GetSongTract()->GetISoftSynth(t->output)), 0);
        // The track's windows close while its id still names them.
        if (liason)
            closeTrackWindows(liason, static_cast<long>(t->GetID()));
    }
    {
        EditStep step(song, client, "Delete track(s)", scope);
        // Deleting from the last keeps the ids of the others in place
        // until their turn.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            const long id = static_cast<long>((*it)->GetID());
            song->DetachTrack(*it, 1);
            if (liason)
                shiftTrackKeys(liason, id + 1, -1);
        }
        song->Update();
        step.Done();
        step.Unlock();
        // Their drummers and output modules go without the lock the render
        // thread plays under; what follows updates the song under it again.
        for (CTrack *t : doomed)
            song->DestroyTrack(t);
        // The lock is taken again for the song updates and is held until the block ends.
        CLock relock(song->GetSyncObj());
        song->SetModified(1);
        if (CTrack *first = song->GetNextTrack(nullptr))
            song->SelectTrack(first, 1, 0);
        song->Update();
        if (chordsGo)
            song->UpdateNodes();
    }
    // The windows follow with the lock let go.
    updateAfterTracksChanged(true, chordsGo, -2, 0);
    return 1;
}

void CTracksWindow::OnTrackProperties()
{
    if (!song || !client)
        return;
    client->GUICLSetStatusText(0, "Edit track's Properties");
    // The dialog answers with a mask of PROP_ bits, and 0 means nothing changed. The fields are
    // then read back from the first selected track.
    const auto mask = static_cast<unsigned long>(client->GUICLRequest(TRREQ_PROPERTIES, 0, 0));
    CTrack *first = song->GetNextSelectedTrack(nullptr);
    if (!mask || !first) {
        client->GUICLClearStatusText(0);
        return;
    }
    // The forced calls re-send the first track's own values. Without force, ChangeSetting would
    // find them equal and do nothing.
    if (mask & (PROP_BANK | PROP_BANK_LSB))
        OnBankChanged(first, first->bank, 1);
    if (mask & PROP_PROGRAM)
        OnProgChanged(first, first->program, 1);
    if (mask & PROP_VOLUME)
        OnVolChanged(first, first->volume, 1);
    if (mask & PROP_PAN)
        OnPanChanged(first, first->pan, 1);
    if (mask & PROP_KEY)
        OnKeyPlChanged(first, first->transpose, 1);
    if (mask & PROP_TIME)
        OnTimePlChanged(first, first->timeOffset, 1);
    UpdateTrack(static_cast<long>(first->GetID()), -1, 0);
    // The other selected tracks take the masked properties from the first without force, so only
    // their differing values are stored and sent.
    if (song->GetNumSelected() > 1)
        for (CTrack *t = song->GetNextSelectedTrack(first); t; t = song->GetNextSelectedTrack(t))
            CopyProperties(first, t, mask);
    // Solo states are checked once, after every copy.
    if (mask & PROP_SOLO)
        song->CheckSolo();
    MarkModified(song, client);
    client->GUICLClearStatusText(0);
}

void CTracksWindow::CopyProperties(CTrack *from, CTrack *to, unsigned long mask)
{
    const long kind = to->GetKind();
    if (mask & PROP_NAME)
        OnNameChanged(to, from->name);
    if (mask & PROP_MUTE)
        to->SetMute(from->IsMute());
    if (mask & PROP_SOLO)
        to->SetSolo(from->IsSolo());
    if (mask & PROP_USE)
        to->SetUseS(from->IsUseS());
    if ((mask & PROP_PORT) && kind != TRACK_AUDIO) {
        IQuorvaneSongTract *tract = song->GetSongTract();
        char name[256];
        long portKind = -1;
        OutPortText(song, from->output, name, sizeof name, portKind);
        const bool preview = tract && from->output == tract->GetOutPreview();
        const bool chordPort = portKind == 1;
        // A chord track takes an output whose kind is below zero, the chord port, or the song
        // tract's preview output. Other tracks refuse the chord port and kind 2. Audio tracks
        // never get here.
        const bool allowed =
            kind == TRACK_CHORDS ? (portKind < 0 || chordPort || preview) : !(chordPort || portKind == 2);
        if (allowed && to->output != from->output) {
            to->output = from->output;
            if (liason)
                liason->CallUpdateTrackOnPortChanging(to);
        }
    }
    // Chord tracks keep their own channel.
    if ((mask & PROP_CHANNEL) && kind != TRACK_CHORDS)
        to->channel = from->channel;
    if (mask & PROP_BANK_MODE)
        to->bankMode = from->bankMode;
    // A copied bank mode alone also re-sends the bank, so the bank is sent under the new mode.
    if (mask & (PROP_BANK | PROP_BANK_MODE))
        OnBankChanged(to, from->bank, 0);
    if (mask & PROP_PROGRAM)
        OnProgChanged(to, from->program, 0);
    if (mask & PROP_VOLUME)
        OnVolChanged(to, from->volume, 0);
    if (mask & PROP_PAN)
        OnPanChanged(to, from->pan, 0);
    if (mask & PROP_KEY)
        OnKeyPlChanged(to, from->transpose, 0);
    if (mask & PROP_TIME)
        OnTimePlChanged(to, from->timeOffset, 0);
    UpdateTrack(static_cast<long>(to->GetID()), -1, 0);
}

} // namespace Quorvane
