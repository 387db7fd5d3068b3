// Where the playing song stands, and the engine frame it stood there: the
// place a host's note applied late restarts its part from. Whatever the
// song has rendered since its start, the tick and the frame keep the
// start's own timeline.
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
    };
    const Case cases[] = {
        {"a start not rendered yet", -1, 0},
        {"a start for an earlier frame, not rendered yet", kEngineFrame - 5000, 0},
        {"a start that played on past its tick", -1, 1000},
        {"a start for an earlier frame, caught up and played on", kEngineFrame - 5000, 1000},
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

} // namespace
