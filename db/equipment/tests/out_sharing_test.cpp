// Output sharing with a real song and song tract.
#include "db/equipment/out_sharing.h"

#include "base/message_box.h"
#include "data/soft_synth.h"
#include "data/sound_interfaces.h"
#include "data/track.h"
#include "db/equipment/tests/song_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;
using namespace equipment_test;

namespace {

// Describes the preview output, so a test can offer COutSharing a descriptor equal to an output
// the song already has.
PORTDESCR previewDescr(IQuorvaneSongTract *tract)
{
    PORTDESCR d;
    tract->GetOutDescr(tract->GetOutPreview(), &d, 0);
    return d;
}

// Collects the tract's outputs in GetNextOut order, starting from nullptr and stopping at the
// first null; comparing two such lists with == shows that no output was added, removed or
// reordered.
std::vector<void *> outs(IQuorvaneSongTract *tract)
{
    std::vector<void *> list;
    for (void *out = tract->GetNextOut(nullptr); out; out = tract->GetNextOut(out))
        list.push_back(out);
    return list;
}

// The song holds its preview output and one named output; one descriptor equal to each claims
// them, so nothing is created and Commit finds no unclaimed output to delete.
TEST(OutSharing, OutputsEqualToTheSongsAreClaimedNotCreatedAndNoneIsDeleted)
{
    TestSong song;
    void *named = song.addNamedOut();
    ASSERT_NE(named, nullptr);
    const std::vector<void *> before = outs(song.tract());

    int ok = 0;
    COutSharing sharing(song.get(), ok);
    ASSERT_EQ(ok, 1);
    // The sharing starts with one entry for each output the tract already has.
    ASSERT_EQ(sharing.GetNumb(), long(before.size()));
    PORTDESCR preview = previewDescr(song.tract());
    PORTDESCR again = namedOut();
    EXPECT_EQ(sharing.ProcessOut(&preview, 0), 1);
    EXPECT_EQ(sharing.ProcessOut(&again, 0), 1);
    EXPECT_EQ(sharing.Commit(), 1);
    EXPECT_EQ(outs(song.tract()), before);
}

// Equal outputs are matched one to one: a and b take the two existing named outputs, leaving the
// count at before, and c finds none free, so a new output is made and appended.
TEST(OutSharing, TwoEqualOutputsClaimTheTwoExistingOnesAndAThirdGetsANewOne)
{
    TestSong song;
    void *first = song.addNamedOut();
    void *second = song.addNamedOut();
    ASSERT_TRUE(first && second);
    const int before = song.numOuts();

    int ok = 0;
    COutSharing sharing(song.get(), ok);
    PORTDESCR a = namedOut(), b = namedOut(), c = namedOut();
    ASSERT_EQ(sharing.ProcessOut(&a, 0), 1);
    ASSERT_EQ(sharing.ProcessOut(&b, 0), 1);
    EXPECT_EQ(song.numOuts(), before);
    ASSERT_EQ(sharing.ProcessOut(&c, 0), 1);
    EXPECT_EQ(song.numOuts(), before + 1);
    EXPECT_EQ(sharing.GetNumb(), long(before + 1));
    // The newest entry is last: made by the sharing (existed 0) and already claimed by the
    // descriptor that made it.
    const PORTSHARING *added = sharing.GetAt(sharing.GetNumb() - 1);
    EXPECT_EQ(added->existed, 0);
    EXPECT_EQ(added->claimed, 1);
}

// Commit deletes the outputs no descriptor claimed, here dropped and alone; onDropped moves to
// kept, which equals its output and is claimed, while onAlone, whose output has no claimed equal,
// moves to the preview output.
TEST(OutSharing, AnUnnamedOutputGoesAndItsTracksAndSysExEntriesMove)
{
    TestSong song;
    void *kept = song.addNamedOut();
    void *dropped = song.addNamedOut();
    void *alone = song.addNamedOut("Tembri Audio");
    ASSERT_TRUE(kept && dropped && alone);
    CTrack *onDropped = song->InsertNewTrack(TRACK_MIDI, -1, 0);
    CTrack *onAlone = song->InsertNewTrack(TRACK_MIDI, -1, 0);
    ASSERT_TRUE(onDropped && onAlone);
    onDropped->output = dropped;
    onAlone->output = alone;
    SYSEX entry;
    entry.SetName("Reset");
    entry.port = alone;
    ASSERT_TRUE(song->sysEx.Add(entry));

    int ok = 0;
    COutSharing sharing(song.get(), ok);
    PORTDESCR preview = previewDescr(song.tract());
    PORTDESCR named = namedOut();
    ASSERT_EQ(sharing.ProcessOut(&preview, 0), 1);
    // The single named descriptor claims kept, leaving dropped unclaimed.
    ASSERT_EQ(sharing.ProcessOut(&named, 0), 1);
    ASSERT_EQ(sharing.Commit(), 1);

    const std::vector<void *> after = outs(song.tract());
    EXPECT_EQ(std::count(after.begin(), after.end(), dropped), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), alone), 0);
    EXPECT_EQ(onDropped->output, kept) << "to the equal claimed output";
    EXPECT_EQ(onAlone->output, song.tract()->GetOutPreview()) << "to the preview output";
    // The SysEx entry that named alone is cleared, not moved to another output.
    EXPECT_EQ(song->sysEx.GetAt(0)->port, nullptr) << "no SysEx entry keeps a deleted output";
}

// An audio track brings its own output of kAudioOutKind; an equal audio descriptor still creates
// nothing, and Commit leaves the unclaimed preview and audio outputs in place.
TEST(OutSharing, ThePreviewOutputAndAudioOutputsAreNeverCreatedMovedOrDeleted)
{
    TestSong song;
    CTrack *audio = song->InsertNewTrack(TRACK_AUDIO, -1, 0);
    ASSERT_NE(audio, nullptr);
    void *audioOut = audio->output;
    ASSERT_NE(audioOut, nullptr);
    PORTDESCR audioDescr;
    ASSERT_TRUE(song.tract()->GetOutDescr(audioOut, &audioDescr, 0));
    ASSERT_EQ(audioDescr.kind, kAudioOutKind);
    const int before = song.numOuts();

    int ok = 0;
    COutSharing sharing(song.get(), ok);
    PORTDESCR another(kAudioOutKind);
    another.SetData("Tembri Audio");
    EXPECT_EQ(sharing.ProcessOut(&another, 0), 1);
    EXPECT_EQ(song.numOuts(), before);
    // The template names neither the preview nor the audio output.
    ASSERT_EQ(sharing.Commit(), 1);
    EXPECT_EQ(song.numOuts(), before);
    EXPECT_NE(song.tract()->GetOutPreview(), nullptr);
    EXPECT_EQ(audio->output, audioOut);
}

TEST(OutSharing, AnOutputThatCannotBeCreatedAsksAndCanFallBackToThePreviewSynth)
{
    TestSong song;
    std::vector<std::string> asked;
    int answer = IDNO;
    // The hook stands in for the message box: it records each question, checks that it offers Yes
    // and No, and returns the current answer.
    setMessageBoxHook([&](HWND, const char *text, const char *, UINT type) {
        asked.push_back(text);
        EXPECT_EQ(type & MB_YESNO, UINT(MB_YESNO));
        return answer;
    });
    int ok = 0;
    COutSharing sharing(song.get(), ok);
    const int before = song.numOuts();
    PORTDESCR missing = namedOut("No Such Synth");
    // Answering No makes ProcessOut fail and adds no output.
    EXPECT_EQ(sharing.ProcessOut(&missing, 0), 0);
    EXPECT_EQ(song.numOuts(), before);
    answer = IDYES;
    PORTDESCR missingToo = namedOut("No Such Synth");
    // Answering Yes adds an output with the preview synth's descriptor in place of the missing
    // one, as the last entry shows.
    EXPECT_EQ(sharing.ProcessOut(&missingToo, 0), 1);
    EXPECT_EQ(song.numOuts(), before + 1);
    // Removed before the checks below, which can return early, so later tests see no hook.
    setMessageBoxHook({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Can't load Quorvane Synth:\n\n[No Such Synth]\n\nContinue anyway?");
    const PORTSHARING *added = sharing.GetAt(sharing.GetNumb() - 1);
    EXPECT_EQ(added->descr.kind, 3);
    EXPECT_STREQ(static_cast<const char *>(added->descr.data), "Default Preview");
}

TEST(OutSharing, ALoadedOutputIsConnectedToItsBus)
{
    TestSong song;
    ASSERT_TRUE(song.tract()->AddNewBus());
    int ok = 0;
    COutSharing sharing(song.get(), ok);
    PORTDESCR named = namedOut();
    // The second argument is the bus number; bus 1 exists only because AddNewBus ran above.
    ASSERT_EQ(sharing.ProcessOut(&named, 1), 1);
    const PORTSHARING *added = sharing.GetAt(sharing.GetNumb() - 1);
    EXPECT_EQ(song.tract()->GetOutBus(added->out), 1);
}

// Instead of Commit, Undo takes away the outputs the sharing made and gives
// an output it took the state and bus it had; until then a loaded output
// feeds the bus it names, the main bus too.
TEST(OutSharing, UndoDeletesTheOutputsItMadeAndPutsBackThoseItTook)
{
    TestSong song;
    IQuorvaneSongTract *tract = song.tract();
    ASSERT_TRUE(tract->AddNewBus());
    void *audio = song.addNamedOut("Tembri Audio");
    // The existing audio output is moved from bus 0 to bus 1, so claiming it for bus 0 shows a
    // move and Undo must move it back.
    ASSERT_TRUE(audio && tract->ReconnectOutAndBus(audio, tract->GetBusByNumb(0), tract->GetBusByNumb(1)));
    void *preview = tract->GetOutPreview();
    IQuorvaneSoftSynth *synth = tract->GetISoftSynth(preview);
    // Parameter 0 is 20 when the descriptor is taken with last argument 1 and 90 afterwards, so
    // claiming with quiet must bring back 20 and Undo must bring back 90.
    synth->SetParam(0, 20.0f);
    PORTDESCR quiet;
    ASSERT_TRUE(tract->GetOutDescr(preview, &quiet, 1));
    synth->SetParam(0, 90.0f);
    const std::vector<void *> before = outs(tract);

    int ok = 0;
    COutSharing sharing(song.get(), ok);
    ASSERT_EQ(ok, 1);
    PORTDESCR sameAudio = namedOut("Tembri Audio"), another = namedOut("Default Preview");
    ASSERT_EQ(sharing.ProcessOut(&sameAudio, 0), 1);
    EXPECT_EQ(sharing.LastOut(), audio);
    EXPECT_EQ(tract->GetOutBus(audio), 0) << "moved to the main bus";
    ASSERT_EQ(sharing.ProcessOut(&quiet, 0), 1);
    EXPECT_EQ(sharing.LastOut(), preview);
    EXPECT_FLOAT_EQ(synth->GetParam(0), 20.0f);
    // The preview is already claimed, so another equal descriptor makes a new output, on bus 1.
    ASSERT_EQ(sharing.ProcessOut(&another, 1), 1);
    void *made = sharing.LastOut();
    EXPECT_EQ(outs(tract).size(), before.size() + 1);
    EXPECT_EQ(tract->GetOutBus(made), 1);

    sharing.Undo();
    EXPECT_EQ(outs(tract), before);
    EXPECT_EQ(tract->GetOutBus(audio), 1);
    EXPECT_FLOAT_EQ(synth->GetParam(0), 90.0f);
}

} // namespace
