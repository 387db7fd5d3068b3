/*
 * Carries out the churn scenario's edits through the program's own window and engine code instead
 * of writing to the song directly. HeadlessTracks owns a tracks window whose client draws and
 * answers nothing. It adds or deletes a track by selecting only that track and calling the
 * window's handlers, then checks the song's track count against the count before.
 * enableFillTriggers passes a chain element's saved state through a Grindelvosket engine and back
 * to turn its triggers on, and addTriggerNotes writes the notes those triggers hear.
 * resetAndChooseNextPattern finds the drummer panel from its list control, presses Reset, then
 * moves the list's selection.
 */
#include "app/benchmark/churn_edits.h"

#include "app/files/chain_drummers.h"
#include "app/parts_song.h"
#include "base/string_stream.h"
#include "data/event.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/track_audio.h"
#include "data/track_midi.h"
#include "gui/windows/gui_client.h"
#include "gui/windows/liaison.h"
#include "gui/windows/tracks_window.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/panel/patterns_view.h"

#include <commctrl.h>

#include <cmath>
#include <vector>

using namespace Quorvane;

namespace render_benchmark {

namespace {

// Trigger notes cycle through this many pads, so with kTriggerBase 24 they are 24, 25, 26, 27,
// then 24 again.
constexpr int kTriggeredPads = 4;

// The first window below root with the control id.
HWND findControl(HWND root, int id)
{
    // The callback cannot capture, so the wanted id and the result travel to it through the
    // LPARAM.
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    // EnumChildWindows visits every descendant, not only direct children. Returning FALSE stops at
    // the first match; with no match, found stays null.
    EnumChildWindows(
        root,
        [](HWND child, LPARAM user) -> BOOL {
            auto *s = reinterpret_cast<Search *>(user);
            if (GetDlgCtrlID(child) != s->id)
                return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

// Nothing to draw on and nothing to ask: the window's edits of the song are
// what the scenario wants of it.
class HeadlessTracks::Client final : public CGUIClient {
public:
    void GUICLGetKeys(long *key1, long *key2) override
    {
        *key1 = KEY_TRACKS;
        *key2 = 0;
    }
    void GUICLReserved() override {}
    void GUICLCloseWindow() override {}
    CGUIContext *GUICLGetContext() override { return nullptr; }
    void GUICLReleaseContext(CGUIContext *) override {}
    void GUICLSetScrollRange(long, long, long) override {}
    void GUICLSetScrollPos(long, long) override {}
    void GUICLScrollArea(QUAD *, long, long) override {}
    void GUICLInvalidate(QUAD *, int) override {}
    void GUICLSetCursor(long) override {}
    void GUICLSetMousePos(long, long) override {}
    void GUICLWheelScrolled() override {}
    void GUICLSetCapture(int) override {}
    void GUICLSetModified(int) override {}
    void GUICLSetStatusText(long, const char *) override {}
};

// window_ is set only when Init succeeds, so ok() is false and every edit returns early after a
// failed Init.
HeadlessTracks::HeadlessTracks(CSong &song) : song_(song), client_(std::make_unique<Client>())
{
    auto *window = new CTracksWindow;
    if (window->Init(&song_, nullptr, client_.get())) {
        window_ = window;
        window_->OnSize(900, 300);
    } else {
        delete window;
    }
}

HeadlessTracks::~HeadlessTracks()
{
    if (window_) {
        window_->Destroy();
        delete window_;
    }
}

bool HeadlessTracks::addAndDelete()
{
    if (!window_)
        return false;
    const long before = song_.GetNumTracks();
    // Both the handler's success and exactly one more track are required.
    if (!window_->OnAddNewTrack(TRACK_MIDI, -1) || song_.GetNumTracks() != before + 1)
        return false;
    // The new track is the last; it alone is deleted.
    CTrack *added = nullptr;
    // Every selected track is deselected, and added ends on the last track in list order, which is
    // the new one.
    for (CTrack *t = song_.GetNextTrack(nullptr); t; t = song_.GetNextTrack(t)) {
        if (t->IsSlct())
            song_.SelectTrack(t, 0, 0);
        added = t;
    }
    song_.SelectTrack(added, 1, 0);
    // The delete handler must report one track deleted and the count must be back to before.
    return window_->OnDeleteSelTracks() == 1 && song_.GetNumTracks() == before;
}

CTrack *HeadlessTracks::addAudio(long frames)
{
    if (!window_)
        return nullptr;
    const long before = song_.GetNumTracks();
    if (!window_->OnAddNewTrack(TRACK_AUDIO, -1) || song_.GetNumTracks() != before + 1)
        return nullptr;
    CTrack *added = nullptr;
    for (CTrack *t = song_.GetNextTrack(nullptr); t; t = song_.GetNextTrack(t))
        added = t;
    // The kind check guards the static_cast below.
    if (!added || added->GetKind() != TRACK_AUDIO)
        return nullptr;
    auto *audio = static_cast<CTrackAudio *>(added);
    // A quiet tone, written as an import writes it, then made the track's
    // length under the lock.
    std::vector<float> tone(static_cast<size_t>(2 * frames));
    // Interleaved stereo: both channels get the same 440 Hz sample at a 44100 rate with amplitude
    // 0.1. For example, frames = 44100 fills 88200 floats, one second.
    for (long i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            0.1f * std::sin(6.283185f * 440.0f * static_cast<float>(i) / 44100.0f);
    if (!audio->wave.Write(tone.data(), 0, static_cast<unsigned long>(frames)))
        return nullptr;
    // The lock is held until return, so length, last time and edition change together.
    CLock lock(song_.GetSyncObj(), 1);
    audio->wave.length = frames;
    audio->UpdateLastTime();
    song_.UpdateEdition();
    return added;
}

bool HeadlessTracks::deleteTrack(CTrack *track)
{
    if (!window_ || !track)
        return false;
    const long before = song_.GetNumTracks();
    // Deselecting first means OnDeleteSelTracks removes only track.
    for (CTrack *t = song_.GetNextTrack(nullptr); t; t = song_.GetNextTrack(t))
        if (t->IsSlct())
            song_.SelectTrack(t, 0, 0);
    song_.SelectTrack(track, 1, 0);
    return window_->OnDeleteSelTracks() == 1 && song_.GetNumTracks() == before - 1;
}

bool enableFillTriggers(CSong &song, int part, int element)
{
    CTrackMIDI *track = PartTrack(song, part);
    if (!track)
        return false;
    // The element's state is read, changed by a standalone engine and loaded back into the same
    // element.
    ChainDrummers drummers(track->effects);
    std::string bytes;
    if (!drummers.saveState(element, bytes))
        return false;
    Grindelvosket engine;
    {
        stringStream in(bytes);
        if (!engine.loadState(in))
            return false;
    }
    engine.setTriggerEnabled(true);
    engine.setTriggerBase(kTriggerBase);
    bytes.clear();
    {
        stringStream out(bytes);
        if (!engine.saveState(out))
            return false;
    }
    return drummers.loadState(element, bytes);
}

void addTriggerNotes(CSong &song, int part, int bars)
{
    CTrackMIDI *track = PartTrack(song, part);
    if (!track)
        return;
    // One bar split in four: a 1920-tick bar gives 480-tick beats and notes 120 ticks long. bars =
    // 2 writes 8 notes.
    const long beat = LoopTicks(song, 1) / 4;
    CLock lock(song.GetSyncObj(), 1);
    for (long b = 0; b < 4L * bars; ++b) {
        EVENT note;
        note.setNote(0, kTriggerBase + b % kTriggeredPads, 100);
        note.time = static_cast<int32_t>(b * beat);
        note.value = static_cast<int32_t>(beat / 4);
        track->AddToTail(&note, 1);
    }
    // Notes were appended at the tail, so the track is sorted before its times are updated.
    track->Sort();
    track->UpdateLastTime();
    track->UpdateEdition();
}

bool resetAndChooseNextPattern(HWND host)
{
    HWND list = findControl(host, PatternsView::kListId);
    // The panel is the host's child that holds the list; its buttons are
    // drawn by it, not windows of their own.
    HWND panel = list;
    // The loop climbs from the list to the ancestor that is a direct child of host.
    while (panel && GetParent(panel) != host)
        panel = GetParent(panel);
    if (!panel)
        return false;
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_RESET, BN_CLICKED), 0);
    const int count = ListView_GetItemCount(list);
    // Fewer than two patterns leave no other pattern to choose.
    if (count < 2)
        return false;
    // The selection wraps. With count 3 and item 2 selected, next is 0. With nothing selected,
    // GetNextItem gives -1, so next is 0.
    const int next = (ListView_GetNextItem(list, -1, LVNI_SELECTED) + 1) % count;
    ListView_SetItemState(list, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return true;
}

} // namespace render_benchmark
