// The churn scenario's edits that go through the program's own code: the
// tracks window's add and delete, a fill drummer's panel (Reset and a
// pattern choice) and the trigger notes that switch the drummer's pads.
#pragma once

#include <windows.h>

#include <memory>

namespace Quorvane {
class CSong;
class CTrack;
class CTracksWindow;
} // namespace Quorvane

namespace render_benchmark {

// The fill drummers' trigger notes in the scenario: one a beat, walking
// through four pads from this note up.
constexpr int kTriggerBase = 24;

// A tracks window on the song without a screen (its host draws nothing and
// answers nothing): a MIDI track added and deleted again as the window does
// it when the user adds and deletes one.
class HeadlessTracks {
public:
    explicit HeadlessTracks(Quorvane::CSong &song);
    ~HeadlessTracks();
    HeadlessTracks(const HeadlessTracks &) = delete;
    HeadlessTracks &operator=(const HeadlessTracks &) = delete;

    bool ok() const { return window_ != nullptr; }
    // False when the track did not come or did not go.
    bool addAndDelete();
    // An audio track added as the window adds one, holding frames frames
    // of a tone from tick 0 (what an imported wave gives it); null when it
    // did not come.
    Quorvane::CTrack *addAudio(long frames);
    // The track deleted as the window deletes the selected tracks.
    bool deleteTrack(Quorvane::CTrack *track);

private:
    class Client;
    Quorvane::CSong &song_;
    std::unique_ptr<Client> client_;
    Quorvane::CTracksWindow *window_ = nullptr;
};

// The part's fill drummer (element 1 or 2 of its chain) given its own
// state again with its trigger notes on, from kTriggerBase; false when the
// state could not be read or taken.
bool enableFillTriggers(Quorvane::CSong &song, int part, int element);

// A trigger note on every beat of the part's bars, for the pads 0..3 in
// turn; added under the song's lock as a window's edit.
void addTriggerNotes(Quorvane::CSong &song, int part, int bars);

// In the fill drummer's panel open in host: Reset pressed, then the
// pattern after the chosen one picked in its list (the list's
// notification chooses it, as a click does, once the posted choice is
// taken; the pads the trigger notes switch to may show others). False when
// the panel has no list or only one pattern in it.
bool resetAndChooseNextPattern(HWND host);

} // namespace render_benchmark
