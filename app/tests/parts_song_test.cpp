// Where the playing song stands, and the engine frame it stood there: the
// place a host's note applied late restarts its part from. Whatever the
// song has rendered since its start, and however far the engine's count
// went on without it since, the tick and the frame keep the start's own
// timeline.
#include "app/parts_song.h"

#include "data/song.h"
#include "data/track_master.h"
#include "data/tests/fake_sound.h"

#include <gtest/gtest.h>

namespace {

using namespace Quorvane;

constexpr long kStartTick = 480;
constexpr int64_t kEngineFrame = 50000;

TEST(SongPlace, KeepsTheStartsTimelineWhateverWasRenderedSince)
{
    struct Case {
        const char *name;
        int64_t standsFor; // the frame the start was made for (-1: none)
        long rendered;     // frames the song played since the start
        long without;      // frames the engine counted since without the song
    };
    const Case cases[] = {
        {"a start not rendered yet", -1, 0, 0},
        {"a start for an earlier frame, not rendered yet", kEngineFrame - 5000, 0, 0},
        {"a start that played on past its tick", -1, 1000, 0},
        {"a start for an earlier frame, caught up and played on", kEngineFrame - 5000, 1000, 0},
        {"a start that played on, then frames played without the engine", -1, 1000, 7000},
        {"a start not rendered yet, then frames played without the engine", kEngineFrame - 5000, 0, 7000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSoundMngr sound;
        CSong song(nullptr, &sound);
        ASSERT_EQ(song.SetDefault(), 1);
        song.songEnd = 64 * 960;
        sound.framesRendered = kEngineFrame;
        song.playStartTick = kStartTick;
        song.SetStartFrame(c.standsFor);
        ASSERT_EQ(song.OnStartPlayback(), 1);
        if (c.rendered) {
            song.AskPlayback(c.rendered);
            sound.framesRendered += c.rendered;
        }
        sound.CountFramesWithout(c.without);
        long tick = -1;
        int64_t frame = -1;
        SongPlace(song, tick, frame);
        // The song moves as the engine's frames do: from the start's tick
        // at the frame it stands for to the place given.
        const int64_t standsFor = c.standsFor >= 0 ? c.standsFor : kEngineFrame;
        CTrackMaster *master = song.GetTrackMaster();
        EXPECT_GE(tick, kStartTick);
        EXPECT_EQ(frame - standsFor, master->GetSampleFromTime(tick) - master->GetSampleFromTime(kStartTick))
            << "tick " << tick << ", frame " << frame;
    }
}

// Asked for an earlier frame (a note's, applied late), the place is where
// the song stood at that frame as it played on, and for a later one (a
// second note applied with the first) where it will stand, within the
// loop: on the start's own timeline, a part of a tick before the frame
// asked for.
TEST(SongPlace, AtAnotherFrameIsWhereTheSongStoodOrWillStand)
{
    struct Case {
        const char *name;
        bool looping;
        long rendered; // frames the song played since the start
        int64_t back;  // the frame asked for, so many before the last rendered
    };
    const Case cases[] = {
        {"within the frames rendered", false, 3000, 1000},
        {"before the start's own frame", false, 3000, 5000},
        {"before the loop's wrap", true, 30000, 8000},
        {"after the frames rendered", false, 3000, -2000},
        {"after a start not rendered yet", false, 0, -7000},
        {"past the loop's end", true, 20000, -5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSoundMngr sound;
        CSong song(nullptr, &sound);
        ASSERT_EQ(song.SetDefault(), 1);
        song.songEnd = 64 * 960;
        CTrackMaster *master = song.GetTrackMaster();
        const int64_t loop = master->GetSampleFromTime(960);
        if (c.looping) {
            song.loop = 1;
            song.SetTimeSelection(0, 960);
        }
        sound.framesRendered = kEngineFrame;
        song.playStartTick = kStartTick;
        ASSERT_EQ(song.OnStartPlayback(), 1);
        if (c.rendered) {
            song.AskPlayback(c.rendered);
            sound.framesRendered += c.rendered;
        }
        long tick = -1;
        int64_t frame = sound.framesRendered - c.back;
        SongPlace(song, tick, frame);
        const int64_t wanted = sound.framesRendered - c.back;
        EXPECT_LE(frame, wanted);
        EXPECT_GT(frame, wanted - (master->GetSampleFromTime(1) - master->GetSampleFromTime(0)) - 1);
        // The frames since the start against the samples the song moved
        // (whole passes of the loop aside).
        const int64_t off =
            frame - kEngineFrame - (master->GetSampleFromTime(tick) - master->GetSampleFromTime(kStartTick));
        EXPECT_EQ(c.looping ? (off % loop + loop) % loop : off, 0) << "tick " << tick << ", frame " << frame;
        if (c.looping) {
            EXPECT_LT(tick, 960);
        }
    }
}

} // namespace
