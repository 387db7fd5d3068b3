// The tests' own modules, in one library that registers under any name: a
// probe synthesizer, a probe effect, a probe drummer (a MIDI effect) and a
// probe stream provider. They keep
// what the engine did to them in one shared record the tests read and set.
#pragma once

#include "sound/audio_stream_provider.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace probe {

constexpr int kMaxMessages = 256;
constexpr int kMaxObjects = 4096;
constexpr int kLongNameSize = 300;

struct Message {
    uint32_t bytes;
    int offset;
};

struct PROBESTATE {
    // --- synthesizers
    // Level each synth writes into every sample while it sounds (0: silent).
    std::atomic<float> synthLevel{0.0f};
    std::atomic<long> synthsAlive{0};
    std::atomic<long> synthRenders{0};
    std::atomic<long> synthResets{0};
    std::atomic<long> synthResumes{0};
    std::atomic<long> synthRateCalls{0};
    std::atomic<long> synthBlockCalls{0};
    // A render, message or destroy reaching a destroyed synthesizer.
    std::atomic<long> afterDestroy{0};
    std::atomic<long> messageCount{0};
    Message messages[kMaxMessages];
    // Notes the synthesizers sound now: started by a note-on and not yet
    // ended by its note-off (or by the synth's end).
    std::atomic<long> notesSounding{0};
    // What SelectInstrument answers; what GetParam gives back (-1: the value
    // set).
    std::atomic<int> selectResult{1};
    std::atomic<float> paramAnswer{-1.0f};
    // What the state holds: SaveState writes stateBytes bytes of value.
    std::atomic<int> stateBytes{4};
    std::atomic<int32_t> stateValue{0};
    std::atomic<int32_t> loadedValue{-1};
    std::atomic<long> loads{0};
    // Names the synth's enumeration offers.
    std::atomic<int> offerNames{0};
    // Set: every render reads the song's tempo, meter and key maps through
    // the song interface, as a hosted DXi asks its host for musical time.
    std::atomic<int> readSongMaps{0};
    std::atomic<long> songReads{0};
    // Set: every render also tells its host the user changed something
    // (code 2), after any stall.
    std::atomic<int> tellModified{0};
    // States the synthesizers were asked for.
    std::atomic<long> stateSaves{0};
    // Reads that no whole map answers (a map caught while it was rebuilt).
    std::atomic<long> badSongReads{0};
    // Called by every render of a synth when set, on the rendering thread.
    std::atomic<void (*)(void *)> renderWatch{nullptr};
    std::atomic<void *> renderWatchContext{nullptr};
    // Called on the calling thread by every transport call of a synth's
    // host extension (with its code) and every effect's Reset (with -1),
    // when set: a test looks then at the locks that thread holds.
    std::atomic<void (*)(void *, long)> tellWatch{nullptr};
    std::atomic<void *> tellWatchContext{nullptr};
    // Renders and processing of a synth or effect while another thread
    // was telling the same one of a start or stop.
    std::atomic<long> runWhileTold{0};
    // --- effects
    std::atomic<long> effectsAlive{0};
    std::atomic<long> effectRateCalls{0};
    std::atomic<long> effectBlockCalls{0};
    std::atomic<long> effectProcess{0};
    std::atomic<long> effectSilence{0};
    // Process-from-silence calls that found audio in the buffer.
    std::atomic<long> effectSawAudio{0};
    // What each effect's processing multiplies the buffer by (1: it leaves
    // the buffer as it is), so a buffer that passed it can be told from one
    // that did not.
    std::atomic<float> effectGain{1.0f};
    // An effect's state, as a synth's: SaveState writes effectStateValue
    // (counted), LoadState reads it into effectLoaded.
    std::atomic<int32_t> effectStateValue{0};
    std::atomic<int32_t> effectLoaded{-1};
    std::atomic<long> effectStateSaves{0};
    // --- drummers (MIDI effects): alive, processing calls, play states
    // told (start, stop, jump) and states asked for; what their state
    // holds (SaveState writes drummerStateValue, LoadState reads it into
    // drummerLoaded).
    std::atomic<long> drummersAlive{0};
    // Unset, the module makes no drummer (its entry gives nothing), as a
    // module registered as a MIDI effect that is none.
    std::atomic<int> makeDrummers{0};
    std::atomic<long> drummerProcess{0};
    std::atomic<long> drummerStops{0};
    std::atomic<long> drummerStateSaves{0};
    std::atomic<int32_t> drummerStateValue{0};
    std::atomic<int32_t> drummerLoaded{-1};
    // Each drummer loaded with a state of 0 to 31 sets that bit when it is
    // told of a stop; with kHangDrummerStop only the one loaded with
    // hangingDrummer hangs (-1: every one).
    std::atomic<uint32_t> drummersStopped{0};
    std::atomic<int32_t> hangingDrummer{-1};
    // --- provider
    std::atomic<int> openResult{1};
    std::atomic<int> startResult{1};
    std::atomic<int> doneResult{1};
    std::atomic<long> bufferDones{0};
    Quorvane::ASPOPENPARAMS *block = nullptr;
    HANDLE doneEvent = nullptr;
    std::atomic<long> providersAlive{0};
    // --- a module that stops answering: the call named by hangIn sets
    // hangEntered and waits for hangRelease (manual-reset events).
    std::atomic<int> hangIn{0};
    HANDLE hangEntered = nullptr;
    HANDLE hangRelease = nullptr;
};

// Where a probe module hangs.
enum Hang : int {
    kHangNowhere = 0,
    kHangStart,
    kHangBufferDone,
    kHangRender,
    kHangProcess,
    kHangDrummerProcess,
    kHangDrummerStop,
    kHangLoopNews
};

using ProbeStateProc = PROBESTATE *(*)();
// Asks the engine for buffer index with frames (written as the frames
// wanted) and waits until it is done; false on a time-out.
using ProbeRequestProc = bool (*)(int index, int32_t frames);

} // namespace probe
