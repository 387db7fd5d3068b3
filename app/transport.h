// Play and stop of the selected part, the host's notes, transport, tempo,
// bend and modulation turned into part switches, starts and drummer
// parameters, and the accent that a hard note adds at the start. What it
// needs of the window, the song and the sound manager comes through
// TransportHost, so the rules can be followed without them.
#pragma once

#include "app/program_options.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>

namespace Quorvane {

class CEvntTransChain;
struct HostRequest;

class TransportHost {
public:
    virtual ~TransportHost() = default;
    virtual bool IsPlaying() = 0;
    // Sets the song's start offset and starts playback, as if at the
    // engine's frame fromFrame (its frame count; -1: now): the song's
    // first buffer moves on by the frames rendered since. playsOn: the
    // start goes on with what the song played until now (the same part at
    // its place), which is not played again.
    virtual void StartPlayback(long startOffset, int64_t fromFrame, bool playsOn) = 0;
    // Stops playback and clears the song's start offset.
    virtual void StopPlayback() = 0;
    // Set while a chooser, dialog or popup of the window runs: nothing
    // starts.
    virtual bool IsBusy() = 0;
    virtual long TicksPerQuarter() = 0;
    // The selected part's loop, and one measure.
    virtual long LoopLength() = 0;
    virtual long MeasureLength() = 0;
    virtual long SongPosition() = 0;
    // Where the playing song stands, or where it stood at the engine's
    // frame count given in frame (-1: now) as it played on: its position
    // (whole ticks) and the frame count when it was there.
    virtual void PlayingPlace(long &tick, int64_t &frame) = 0;
    // Playing, the song restarts at the tick as if at the engine's frame
    // (-1: now).
    virtual void JumpSongPtr(long tick, int64_t fromFrame) = 0;
    virtual int SelectedPart() = 0;
    // mode 0 redraws, 1 posts and 2 sends the switch to the window.
    virtual void SwitchPart(int part, int mode, bool restart) = 0;
    // On the part's three drummers.
    virtual void SetDrummerParam(int part, long id, long value) = 0;
    // The part track's MIDI channel (-1 when none).
    virtual long PartChannel(int part) = 0;
    virtual long SamplesOfTicks(long ticks) = 0;
    // The master track's first tempo event takes the tempo.
    virtual void WriteFirstTempo(float beatsPerMinute) = 0;
    // A tempo event at the play position; what the loop's end takes (the
    // inserted tempos gone, the first tempo this one) is made ready too.
    virtual void InsertTempoHere(float beatsPerMinute) = 0;
    // The events InsertTempoHere added go again.
    virtual void EraseInsertedTempos() = 0;
    // On the render thread at the loop's end, with the song lock held: the
    // tempo made ready by InsertTempoHere takes over, without the heap, a
    // wait or a message.
    virtual void TakeTempoAtLoopEnd() = 0;
    virtual void Redraw() = 0;
};

// Host notification codes (low 16 bits of the note code).
constexpr unsigned long kHostNoNote = 0xFFFF;
constexpr unsigned long kHostStartAt = 128;
constexpr unsigned long kHostRelocate = 129;
constexpr unsigned long kHostStop = 130;
constexpr unsigned long kHostStop2 = 131;
// Positions from the host come in 960 ticks per quarter.
constexpr long kHostTicksPerQuarter = 960;
// Bend and modulation that did not change.
constexpr long kHostUnchanged = INT_MAX;

constexpr float kMinTempo = 10.0f;
constexpr float kMaxTempo = 500.0f;
constexpr float kDefaultTempo = 100.0f;

class Transport {
public:
    Transport(TransportHost &host, const ProgramOptions &options) : host_(host), options_(options)
    {
        triggerVelocity_ = options.veloStat;
    }

    void TogglePlay();
    void Start();
    void Stop();
    // The host's news, which the stream provider's thread hands over: the
    // window's thread applies it. frame: the engine's frame count when the
    // news came (-1 when unknown), its place in the host's timeline; a
    // part starts as if there.
    void OnHostNotify(unsigned long noteCode, long position, float tempo, long bend, long mod,
                      int64_t frame = -1);
    // The news as the hand-over gives it: its first move (when a later news
    // joined it), then its values and its code.
    void OnHostNews(const HostRequest &news);
    // 10..500 beats per minute; others are ignored.
    void SetTempo(float beatsPerMinute);
    // On the render thread, with the song lock held: the loop's end takes a
    // pending tempo and ends the cut.
    void OnLoopFlip();
    // A part track's block of messages between two ticks (null: none):
    // silenced under the accent, the accent's notes added in the start's
    // first block, aftertouch and bends removed. Returns the chain to send,
    // null when nothing is left.
    CEvntTransChain *FilterBlock(CEvntTransChain *chain, long tick, long endTick);

    float Tempo() const { return tempo_.load(); }
    void SetTempoValue(float beatsPerMinute) { tempo_ = beatsPerMinute; }
    // After the playback options changed: the trigger velocity becomes the
    // plain velocity, and the host's last bend is forgotten.
    void ResetPlaybackValues()
    {
        triggerVelocity_ = options_.veloStat;
        lastBend_ = 0;
    }
    long TriggerVelocity() const { return triggerVelocity_; }
    long LastBend() const { return lastBend_; }
    long PendingOffset() const { return pendingOffset_; }
    bool AccentArmed() const { return accent_.load(); }
    bool CutArmed() const { return cut_.load(); }

private:
    void applyPendingTempo();
    // Position from the host in song ticks.
    long hostTicks(long position);
    // The tick within the period (0 when it is below 1).
    static long inPeriod(long tick, long period);

    // Start, Stop, the host's news and the tempo run on the window's thread;
    // OnLoopFlip and FilterBlock on the render thread. What both sides touch
    // is atomic: the tempo (read by anyone), and the cut and accent flags,
    // whose release publishes the accent's fields below to the render
    // thread.
    TransportHost &host_;
    const ProgramOptions &options_;
    std::atomic<float> tempo_{kDefaultTempo};
    // Tempo events were inserted while playing: the next start or stop
    // erases them (the loop's end takes them on its own).
    std::atomic<bool> tempoPending_{false};
    long pendingOffset_ = 0;
    // For a host's start: the engine's frame count the pending offset
    // stands for (-1 when unknown), the period the offset keeps to, and
    // whether the start goes on with what played (see StartPlayback).
    struct TimelinePlace {
        int64_t frame;
        long period;
        bool playsOn = false;
    };
    std::optional<TimelinePlace> startPlace_;
    long triggerVelocity_;
    long lastBend_ = 0;
    long lastMod_ = 0;
    // The accent: armed at start, its notes sent in the start's first
    // block (which holds its start, unless a late start's jump passed over
    // it); the drummers stay silent until the cut time.
    std::atomic<bool> cut_{false};
    std::atomic<bool> accent_{false};
    long cutTime_ = 0;
    long accentStart_ = 0;
    long accentNote1_ = 0;
    long accentNote2_ = 0;
    long accentVelocity_ = 0;
    long accentChannel_ = 9;
    long accentSamples_ = 0;
};

// Whether a note (of a part: its number 0..11) is a black key.
bool IsBlackKey(long note);

} // namespace Quorvane
