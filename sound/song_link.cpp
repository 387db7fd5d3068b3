/*
 * Passes each song question from a tract's modules on to the song through one template, ask, which
 * answers with a fixed default once the song has been let go. The song pointer and the count of
 * questions in flight are both atomic and are shared with Forget. Forget clears the pointer and
 * then yields until the count reaches zero, so once it returns no question is still reading the
 * song. ModifiedCallback is the plain function each module gets as its host callback; it reaches
 * the link through the user value.
 */
#include "sound/song_link.h"

#include "data/io_params.h"
#include "data/song.h"

#include <windows.h>

namespace Quorvane {

template <typename Answer, typename Ask> Answer SongLink::ask(Answer without, Ask question)
{
    // Counted before the song is read, so that Forget, which lets go first
    // and counts after, either sees this question or is seen by it.
    asking_.fetch_add(1);
    CSong *song = song_.load();
    // The question runs only between the count's rise and fall, so Forget's wait covers all of it.
    Answer answer = song ? question(*song) : without;
    asking_.fetch_sub(1);
    return answer;
}

void SongLink::Forget()
{
    // Any ask counted after this store reads null and answers its default; any counted before is
    // waited for below.
    song_.store(nullptr);
    // A question on its way is a few reads of the song's maps.
    while (asking_.load() != 0)
        SwitchToThread();
}

void SongLink::ModifiedCallback(unsigned long, long code, ULONG_PTR user)
{
    // Any other code, or a zero user value, is ignored; user is the link's address that setHost
    // wrote into the module.
    if (code == 2 && user)
        reinterpret_cast<SongLink *>(user)->SongSetModified();
}

int SongLink::SongActivate()
{
    return ask(0, [](CSong &s) { return s.SongActivate(); });
}

long SongLink::SongGetTimeBase()
{
    return ask(kDefaultTimeBase, [](CSong &s) { return s.SongGetTimeBase(); });
}

long SongLink::SongGetSPS()
{
    return ask(kDefaultSampleRate, [](CSong &s) { return s.SongGetSPS(); });
}

void SongLink::SongGetMBTFromTime(long tick, long &bar, long &beat, long &tickInBeat)
{
    // Zeroed first because the lambda's return value is thrown away; without a song the caller
    // gets 0, 0, 0.
    bar = beat = tickInBeat = 0;
    ask(0, [&](CSong &s) {
        s.SongGetMBTFromTime(tick, bar, beat, tickInBeat);
        return 0;
    });
}

long SongLink::SongGetTimeFromMBT(long bar, long beat, long tickInBeat)
{
    return ask(0L, [&](CSong &s) { return s.SongGetTimeFromMBT(bar, beat, tickInBeat); });
}

long SongLink::SongGetNumMeters()
{
    return ask(0L, [](CSong &s) { return s.SongGetNumMeters(); });
}

long SongLink::SongGetMeterIndexAtTime(long tick)
{
    // Without a song the answer is -1, not 0, so it is never taken for a valid first index.
    return ask(-1L, [&](CSong &s) { return s.SongGetMeterIndexAtTime(tick); });
}

int SongLink::SongGetMeterByIndex(long index, QUICKMETER &meter)
{
    return ask(0, [&](CSong &s) { return s.SongGetMeterByIndex(index, meter); });
}

long SongLink::SongGetNumTonals()
{
    return ask(0L, [](CSong &s) { return s.SongGetNumTonals(); });
}

long SongLink::SongGetTonalIndexAtTime(long tick)
{
    return ask(-1L, [&](CSong &s) { return s.SongGetTonalIndexAtTime(tick); });
}

int SongLink::SongGetTonalByIndex(long index, QUICKTONAL &tonal)
{
    return ask(0, [&](CSong &s) { return s.SongGetTonalByIndex(index, tonal); });
}

int64_t SongLink::SongGetSampleFromTime(long tick)
{
    return ask(int64_t{0}, [&](CSong &s) { return s.SongGetSampleFromTime(tick); });
}

long SongLink::SongGetTimeFromSample(int64_t sample)
{
    return ask(0L, [&](CSong &s) { return s.SongGetTimeFromSample(sample); });
}

long SongLink::SongGetNumTempos()
{
    return ask(0L, [](CSong &s) { return s.SongGetNumTempos(); });
}

long SongLink::SongGetTempoIndexAtTime(long tick)
{
    return ask(-1L, [&](CSong &s) { return s.SongGetTempoIndexAtTime(tick); });
}

int SongLink::SongGetTempoByIndex(long index, QUICKTIMER &timer)
{
    return ask(0, [&](CSong &s) { return s.SongGetTempoByIndex(index, timer); });
}

float SongLink::SongGetTempoNow()
{
    return ask(100.0f, [](CSong &s) { return s.SongGetTempoNow(); });
}

void SongLink::SongSetModified()
{
    // Once the song is forgotten, the news is dropped.
    ask(0, [](CSong &s) {
        s.SongSetModified();
        return 0;
    });
}

void SongLink::SongPlayMMsg(unsigned long track, unsigned long message)
{
    // The message is dropped when no song is held.
    ask(0, [&](CSong &s) {
        s.SongPlayMMsg(track, message);
        return 0;
    });
}

} // namespace Quorvane
