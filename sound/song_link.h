// The song as a tract's modules see it: every question goes on to the song
// while the link holds it. A tract kept for a render thread stuck in one of
// its modules outlives its song; the song lets go of the link first, and
// from then on the modules get the answers of a song without a master track
// (as a fresh one gives) and their "modified" news goes nowhere.
#pragma once

#include "data/tembri_song.h"

#include <basetsd.h>

#include <atomic>

namespace Quorvane {

class CSong;

class SongLink final : public ITembriSong {
public:
    explicit SongLink(CSong *song) : song_(song) {}
    SongLink(const SongLink &) = delete;
    SongLink &operator=(const SongLink &) = delete;

    // The song goes: returns once no question is on its way to it.
    void Forget();

    // What modules call when their user changed something (code 2 marks the
    // song modified); user is the link.
    static void ModifiedCallback(unsigned long index, long code, ULONG_PTR user);

    int SongActivate() override;
    long SongGetTimeBase() override;
    long SongGetSPS() override;
    void SongGetMBTFromTime(long tick, long &bar, long &beat, long &tickInBeat) override;
    long SongGetTimeFromMBT(long bar, long beat, long tickInBeat) override;
    long SongGetNumMeters() override;
    long SongGetMeterIndexAtTime(long tick) override;
    int SongGetMeterByIndex(long index, QUICKMETER &meter) override;
    long SongGetNumTonals() override;
    long SongGetTonalIndexAtTime(long tick) override;
    int SongGetTonalByIndex(long index, QUICKTONAL &tonal) override;
    int64_t SongGetSampleFromTime(long tick) override;
    long SongGetTimeFromSample(int64_t sample) override;
    long SongGetNumTempos() override;
    long SongGetTempoIndexAtTime(long tick) override;
    int SongGetTempoByIndex(long index, QUICKTIMER &timer) override;
    float SongGetTempoNow() override;
    void SongSetModified() override;
    void SongPlayMMsg(unsigned long track, unsigned long message) override;

private:
    // Asks the song while it is held, else answers without it; a question
    // counts as on its way from before the song is read until it returns.
    template <typename Answer, typename Ask> Answer ask(Answer without, Ask question);

    std::atomic<CSong *> song_;
    std::atomic<long> asking_{0};
};

} // namespace Quorvane
