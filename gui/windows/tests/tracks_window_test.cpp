// The tracks window in the tests' host: its layout and painting, and every
// gesture changing the song as its host would see it.
#include "gui/windows/tests/editor_host.h"
#include "gui/windows/tests/test_window.h"

#include "base/error_reason.h"
#include "data/storage.h"
#include "data/tests/wave_support.h"
#include "data/track.h"
#include "data/track_audio.h"
#include "data/track_master.h"
#include "data/track_midi.h"
#include "gui/draw/shared_objects.h"
#include "gui/windows/meas_window.h"
#include "gui/windows/tracks_window.h"
#include "gui/windows/window_globals.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quorvane;
using namespace windows_test;

namespace {

// Tracks: 1 chords, 2 MIDI "Bass", 3 melody text, 4 drum pattern. Rows are
// 26 high from y 22 + 26 * row; the columns' default widths put Name at
// 57..174, M 174..200, S 200..226, U 226..252, Out 252..382, Chan
// 382..421, Bank 421..460, Program 460..538, Volume 538..616, Panning
// 616..694, Key+ 694..733, Time+ 733..785, Eff 785..816.
struct TracksTest : ::testing::Test {
    // The global column widths, which dragging a border writes into; TearDown restores them for
    // the next test.
    long savedWidths[kTracksColumns];
    Host host;
    CTrack *chords = nullptr, *bass = nullptr, *melody = nullptr, *drums = nullptr;
    Editor *tracksEditor = nullptr;
    Editor *measEditor = nullptr;
    CTracksWindow *tracks = nullptr;

    void SetUp() override
    {
        std::copy(tabTracksClmns, tabTracksClmns + kTracksColumns, savedWidths);
        // Added in this order they get ids 1 to 4 after the master at 0, and each id is also the
        // track's row in the window.
        chords = host.addTrack(TRACK_CHORDS);
        bass = host.addTrack(TRACK_MIDI, "Bass");
        melody = host.addTrack(TRACK_MELTEXT);
        drums = host.addTrack(TRACK_PATTDRUMS);
        host.song.playStartTick = 10000000;
        // The measures window is opened too, so tests can check that it follows the track list and
        // the tracks window's vertical scroll.
        tracksEditor = &host.open<CTracksWindow>(KEY_TRACKS, 0, 900, 300);
        measEditor = &host.open<CMeasWindow>(KEY_MEASURES, 0, 600, 300);
        tracks = tracksEditor->as<CTracksWindow>();
        // Adding the tracks marked the song modified; this clears it so a test sees only its own
        // changes.
        host.song.modified = 0;
    }
    void TearDown() override { std::copy(savedWidths, savedWidths + kTracksColumns, tabTracksClmns); }

    // Vertical middle of track row n: row 1 (the chord track) is pressed at y 61 and row 2 (Bass)
    // at y 87.
    static long mid(long row) { return 22 + 26 * row + 13; }
    Editor &editor() { return *tracksEditor; }
    // Collects, in order, the messages the tract recorded for one output, so a test reads only
    // what went to that port.
    std::vector<unsigned long> sentTo(void *out)
    {
        std::vector<unsigned long> messages;
        for (const auto &s : host.sound.tract.sent)
            if (s.out == out)
                messages.push_back(s.message);
        return messages;
    }
};

// One x inside each column of the layout above, away from its borders; Key+ and Time+ have marks
// at their right edge, so the tests that drag those use other x values.
constexpr long kNameX = 100, kMuteX = 187, kSoloX = 213, kUseX = 239, kOutX = 300, kChanX = 400, kBankX = 440,
               kProgX = 500, kVolX = 577, kPanX = 655, kKeyX = 710, kTimeX = 750, kEffX = 800;

} // namespace

TEST_F(TracksTest, RowsBeginBelowTheHeaderAndColumnsAtTheirBorders)
{
    // The header reaches y 48, so row 1 runs from 49 to 73, and y 74 is already row 2.
    EXPECT_EQ(tracks->GetRow(48), -1) << "a press at y 48 is in the header";
    EXPECT_EQ(tracks->GetRow(49), 1);
    EXPECT_EQ(tracks->GetRow(73), 1);
    EXPECT_EQ(tracks->GetRow(74), 2);
    // The number column ends at 31, so x 32 is in column 1.
    EXPECT_EQ(tracks->GetColumn(31), 0);
    EXPECT_EQ(tracks->GetColumn(32), 1);
    EXPECT_EQ(tracks->GetColumn(kNameX), TRCOL_NAME);
    // 815 is the last pixel of Eff (785..816); 816 is past every column.
    EXPECT_EQ(tracks->GetColumn(815), TRCOL_EFFECTS);
    EXPECT_EQ(tracks->GetColumn(816), -1);
    // A border is found at its own x and one pixel to its left: Name's border at 174 answers for
    // 173 and 174 but not for 175.
    EXPECT_EQ(tracks->GetColumnBorder(173), TRCOL_NAME);
    EXPECT_EQ(tracks->GetColumnBorder(174), TRCOL_NAME);
    EXPECT_EQ(tracks->GetColumnBorder(175), -1);
    EXPECT_EQ(tracks->GetItemQuad(2, TRCOL_NAME, 0), QUAD(57, 74, 174, 100));
    // Column index 15 is the space after Eff, which reaches to the window's right edge at 900.
    EXPECT_EQ(tracks->GetItemQuad(2, 15, 0), QUAD(816, 74, 900, 100));
    // Scrolled: the number column stays, the others move.
    tracksEditor->size(400, 300);
    tracksEditor->scroll(0, 40);
    EXPECT_EQ(tracks->GetColumn(kNameX), TRCOL_NAME);
    // Scrolled 40 pixels, Name's left edge moves from 57 to 17; the third argument 1 clips it to
    // 31, where the fixed number column ends.
    EXPECT_EQ(tracks->GetItemQuad(2, TRCOL_NAME, 0).left, 17);
    EXPECT_EQ(tracks->GetItemQuad(2, TRCOL_NAME, 1).left, 31);
    EXPECT_EQ(tracks->GetColumnBorder(31), 0);
}

TEST_F(TracksTest, ScrollsOverEveryRowAndColumn)
{
    // (4 tracks after the master + 23 empty rows) x 26 against 300 - 48
    EXPECT_EQ(tracksEditor->scrollMax[1], (5 + 23) * 26 - 252);
    // The page is the window's height less the 48-pixel header, so the range above is 728 - 252 =
    // 476.
    EXPECT_EQ(tracksEditor->scrollPage[1], 252);
    EXPECT_EQ(tracks->scrollMaxX, 0) << "all columns fit";
    tracksEditor->size(400, 300);
    long sum = 0;
    for (long w : tabTracksClmns)
        sum += w;
    // The number column's 31 pixels stay fixed, so only 400 - 31 = 369 pixels of the columns'
    // total width are seen at once.
    EXPECT_EQ(tracksEditor->scrollMax[0], sum - (400 - 31));
    // The header stays when the rows scroll.
    tracksEditor->scrolled.clear();
    tracksEditor->scroll(1, 26);
    ASSERT_EQ(tracksEditor->scrolled.size(), 1u);
    // The vertical scroll moves only the part below y 48.
    EXPECT_EQ(tracksEditor->scrolled[0].top, 48);
    tracksEditor->scroll(0, 26);
    // A horizontal scroll moves only the part right of the number column, from x 32.
    EXPECT_EQ(tracksEditor->scrolled[1].left, 32);
}

TEST_F(TracksTest, PaintsRowsByKindAndTheSelection)
{
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(t == bass);
    bass->volume = 100;
    tracksEditor->paintAll();
    Editor &e = editor();
    // row backgrounds at their flat middle
    EXPECT_EQ(e.pixel(165, 22 + 26 + 21), colourOf(colBkgndChords));
    EXPECT_EQ(e.pixel(165, 22 + 52 + 21), colourOf(colBkgndMIDI));
    EXPECT_EQ(e.pixel(165, 22 + 78 + 21), colourOf(colBkgndMelText));
    EXPECT_EQ(e.pixel(165, 22 + 104 + 21), colourOf(colBkgndPattern));
    // the number cell of the selected track and of another
    EXPECT_EQ(e.pixel(3, 22 + 52 + 21), colourOf(colSlctTrMeas));
    EXPECT_EQ(e.pixel(3, 22 + 26 + 21), colourOf(colLtGray));
    // an empty row keeps the window's background
    EXPECT_EQ(e.pixel(100, 22 + 26 * 7 + 13), colourOf(colBkgndTrMeas));
    // the volume slider: 100 of 127 over 78 pixels is 61
    EXPECT_EQ(e.pixel(538 + 30, 22 + 52 + 21), colourOf(colSlctMIDI));
    EXPECT_EQ(e.pixel(538 + 62, 22 + 52 + 21), colourOf(colBkgndMIDI));
    // no slider without a value: the MIDI track's panning is "-"
    EXPECT_EQ(e.pixel(616 + 30, 22 + 52 + 21), colourOf(colBkgndMIDI));
    // the chord track's channel is disabled: a dash in the middle
    EXPECT_EQ(e.pixel(401, 22 + 26 + 13), colourOf(colDkGray));
    // the column borders over the rows
    EXPECT_EQ(e.pixel(173, 22 + 52 + 13), colourOf(colDkGray));
    // The border line is drawn at x 173, one pixel left of the column edge at 174.
    EXPECT_EQ(e.pixel(174, 22 + 52 + 13), colourOf(colWhite));
    // the header: a black line under it
    EXPECT_EQ(e.pixel(100, 47), RGB(0, 0, 0));
    e.screenshot("pannikel_tracks_window");
}

TEST_F(TracksTest, SwitchesToggleAndMarkTheSongModified)
{
    // Pressing the M cell of row 2 mutes Bass and marks the song modified once through the host.
    tracksEditor->press(kMuteX, mid(2));
    EXPECT_TRUE(bass->IsMute());
    EXPECT_EQ(tracksEditor->modifiedCalls, 1);
    EXPECT_EQ(host.song.IsModified(), 1);
    tracksEditor->press(kSoloX, mid(2));
    EXPECT_TRUE(bass->IsSolo());
    // A solo track sets the song's solo mode; the second press clears the track's solo and the
    // mode with it.
    EXPECT_EQ(host.song.soloMode, 1);
    tracksEditor->press(kSoloX, mid(2));
    EXPECT_EQ(host.song.soloMode, 0);
    tracksEditor->press(kUseX, mid(2));
    EXPECT_TRUE(bass->IsUseS());
    // A double click on a switch is a press.
    tracksEditor->doubleClick(kMuteX, mid(3));
    EXPECT_FALSE(melody->IsMute()) << "pressed twice: once by the press, once by the double click";
    EXPECT_TRUE(host.song.steps.empty()) << "no undo step for a switch";
}

TEST_F(TracksTest, SelectionByTheNumberColumn)
{
    CTrack *master = host.song.GetTrackMaster();
    auto selected = [&] {
        std::vector<long> ids;
        for (CTrack *t = host.song.GetNextSelectedTrack(nullptr); t; t = host.song.GetNextSelectedTrack(t))
            ids.push_back(static_cast<long>(t->GetID()));
        return ids;
    };
    // A plain press on the number cell selects that track alone.
    tracksEditor->press(10, mid(2));
    EXPECT_EQ(selected(), (std::vector<long>{2}));
    // The third argument is the toggle modifier; the fourth, used further down, extends a range.
    tracksEditor->press(10, mid(4), 1, 0); // toggle
    EXPECT_EQ(selected(), (std::vector<long>{2, 4}));
    tracksEditor->press(10, mid(2), 1, 0);
    tracksEditor->press(10, mid(4), 1, 0);
    // With both toggled off nothing is selected, so the first track, the master with id 0, becomes
    // the selection.
    EXPECT_EQ(selected(), (std::vector<long>{0})) << "with none left the first track is taken";
    // A range up to the nearest selected track above: the master.
    tracksEditor->press(10, mid(3), 0, 1);
    EXPECT_EQ(selected(), (std::vector<long>{1, 2, 3})) << "the master was not chosen";
    EXPECT_FALSE(master->IsSlct());
    tracksEditor->press(10, mid(1));
    tracksEditor->press(10, mid(4), 0, 1);
    EXPECT_EQ(selected(), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(host.song.GetNumSelected(), 4);
    // Column 1 double-clicked: every track of that kind.
    CTrack *bass2 = host.addTrack(TRACK_MIDI);
    tracks->OnSize(kTimeMax, kTimeMax);
    // x 40 lies in column 1 (31..57); double-clicking it on Bass selects both MIDI tracks.
    tracksEditor->doubleClick(40, mid(2));
    EXPECT_EQ(selected(), (std::vector<long>{2, static_cast<long>(bass2->GetID())}));
}

TEST_F(TracksTest, ColumnBordersResizeDownToTheirMinimum)
{
    // 174 is Name's right border: dragState 1000 marks a column resize, and the pointer is
    // captured.
    tracksEditor->press(174, 40);
    EXPECT_EQ(tracks->dragState, 1000);
    EXPECT_EQ(tracksEditor->status[0], "Resize 'Name'");
    EXPECT_TRUE(tracksEditor->captured);
    tracksEditor->move(204, 40);
    // Dragged 30 pixels right, Name grows from 117 to 147, and the global table follows.
    EXPECT_EQ(tracks->columnWidths[TRCOL_NAME], 147);
    EXPECT_EQ(tabTracksClmns[TRCOL_NAME], 147);
    tracksEditor->move(-200, 40);
    // Dragging far to the left stops at a width of 3.
    EXPECT_EQ(tracks->columnWidths[TRCOL_NAME], 3);
    tracksEditor->move(60 + 5, 40); // the border stays with the pointer
    // The width follows the pointer from Name's left edge at 57, so x 65 gives a width of 8.
    EXPECT_EQ(tracks->columnWidths[TRCOL_NAME], 8);
    tracksEditor->release(65, 40);
    EXPECT_EQ(tracks->dragState, 0);
    EXPECT_FALSE(tracksEditor->captured);
    // The border of the fixed "M" column resizes "Name".
    const long mBorder = tracks->GetItemQuad(1, TRCOL_MUTE, 0).right;
    tracksEditor->press(mBorder, 48);
    // A press on M's right border edits Name; 10 pixels to the right make Name 8 + 10 = 18, while
    // M keeps 26.
    EXPECT_EQ(tracks->editColumn, TRCOL_NAME);
    tracksEditor->move(mBorder + 10, 48);
    EXPECT_EQ(tracks->columnWidths[TRCOL_NAME], 18);
    EXPECT_EQ(tracks->columnWidths[TRCOL_MUTE], 26);
    tracksEditor->release(mBorder + 10, 48);
    // Hovering over a border says so.
    tracksEditor->move(tracks->GetItemQuad(1, TRCOL_NAME, 0).right, 10);
    EXPECT_EQ(tracksEditor->status[0], "Resize column");
}

TEST_F(TracksTest, TheVolumeSliderDragsAndCommitsOnce)
{
    // The output is the MIDI port, so the messages sent during the drag can be read back with
    // sentTo.
    bass->volume = 64;
    bass->output = &host.sound.tract.other;
    tracksEditor->press(kVolX, mid(2));
    // dragState 1 is the volume drag; the pointer is placed at the slider's current end, 538 + 78
    // * 64 / 127 = 577.
    EXPECT_EQ(tracks->dragState, 1);
    ASSERT_FALSE(tracksEditor->mousePositions.empty());
    EXPECT_EQ(tracksEditor->mousePositions.back().x, 538 + 78 * 64 / 127);
    EXPECT_EQ(tracksEditor->status[0], "Edit track's Volume");
    const long start = tracksEditor->mousePositions.back().x;
    // 10 pixels right of the placed pointer take the volume from 64 to 68, and 2 more right of the
    // latest placed position give 69.
    tracksEditor->move(start + 10, mid(2));
    EXPECT_EQ(bass->volume, 68);
    tracksEditor->move(tracksEditor->mousePositions.back().x + 2, mid(2));
    EXPECT_EQ(bass->volume, 69);
    // sent to the port at once
    const auto sent = sentTo(&host.sound.tract.other);
    ASSERT_FALSE(sent.empty());
    // By the MIDI layout, the low bytes B0 07 are a control change for controller 7 on the first
    // channel, and bits 16..22 hold the value, 69.
    EXPECT_EQ(sent.back() & 0xFFFF, 0x07B0u);
    EXPECT_EQ((sent.back() >> 16) & 0x7F, 69u);
    // Forty more steps of 50 pixels stop at 127.
    for (int i = 0; i < 40; ++i)
        tracksEditor->move(tracksEditor->mousePositions.back().x + 50, mid(2));
    EXPECT_EQ(bass->volume, 127);
    // Nothing is committed during the drag; the release commits once, drops the capture and ends
    // the edit.
    EXPECT_EQ(tracksEditor->modifiedCalls, 0);
    tracksEditor->release(700, mid(2));
    EXPECT_EQ(bass->volume, 127);
    EXPECT_EQ(tracksEditor->modifiedCalls, 1);
    EXPECT_FALSE(tracksEditor->captured);
    EXPECT_EQ(tracks->editRow, kNoEditItem);
    // A drag that ends where it began changes nothing.
    tracksEditor->press(kVolX, mid(2));
    const long end = tracksEditor->mousePositions.back().x;
    tracksEditor->move(end - 10, mid(2));
    tracksEditor->move(tracksEditor->mousePositions.back().x + 10, mid(2));
    tracksEditor->release(end, mid(2));
    EXPECT_EQ(bass->volume, 127);
    EXPECT_EQ(tracksEditor->modifiedCalls, 1);
}

TEST_F(TracksTest, KeyShiftsStayWithinTheKindsRange)
{
    // 730 is 3 pixels inside Key+'s right edge at 733, on the mark that starts a drag; the pointer
    // is then placed at 732 on the row's middle.
    const long markX = 733 - 3;
    tracksEditor->press(markX, mid(1)); // the chord track's Key+
    EXPECT_EQ(tracks->dragState, 2);
    EXPECT_EQ(tracksEditor->mousePositions.back().x, 732);
    EXPECT_EQ(tracksEditor->mousePositions.back().y, mid(1));
    // Moving up raises the shift: ten moves of 20 stop at 12 for the chord track, and moving 2
    // pixels down lowers it to 11.
    for (int i = 0; i < 10; ++i)
        tracksEditor->move(markX, mid(1) - 20);
    EXPECT_EQ(chords->transpose, 12);
    tracksEditor->move(markX, mid(1) + 2);
    EXPECT_EQ(chords->transpose, 11);
    tracksEditor->release(markX, mid(1));
    EXPECT_EQ(tracksEditor->modifiedCalls, 1);
    // Time+ of the MIDI track: at most a quarter.
    tracksEditor->press(785 - 3, mid(2));
    for (int i = 0; i < 400; ++i)
        tracksEditor->move(782, mid(2) + 30);
    EXPECT_EQ(bass->timeOffset, -960);
    tracksEditor->release(782, mid(2));
    // On the number the host's editor opens.
    tracksEditor->press(kKeyX, mid(2));
    ASSERT_FALSE(tracksEditor->requests.empty());
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_EDIT_KEY);
    EXPECT_EQ(tracksEditor->requests.back().a, reinterpret_cast<LONG_PTR>(bass));
    EXPECT_EQ(tracksEditor->status[0], "Edit track's Key+");
    // A value from the editor is clamped as well: 40 for the chord track gives 12.
    EXPECT_EQ(tracks->OnKeyPlChanged(chords, 40, 0), 1);
    EXPECT_EQ(chords->transpose, 12);
}

// The sound engine takes no key shift for audio: Key+ of an audio track,
// one with a wave too, is a number within -6..6 that reaches nothing.
TEST_F(TracksTest, AnAudioTracksKeyShiftIsOnlyItsNumber)
{
    using namespace wave_test;
    // Builds in memory a mono 16-bit WAV at 44100 Hz with 4410 equal samples, a tenth of a second
    // long, and imports it as track 5.
    const std::string bytes = riff(chunk("fmt ", fmtBody(1, 1, 44100, 16)) +
                                   chunk("data", pcm16(std::vector<int16_t>(4410, 8192))));
    CMemStorage storage;
    storage.PutBuffer(bytes.data(), static_cast<long>(bytes.size()), 1);
    storage.SetPos(0);
    ASSERT_EQ(host.song.ImportWave(&storage), 1);
    auto *audio = static_cast<CTrackAudio *>(host.song.GetTrack(5));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->GetKind(), TRACK_AUDIO);
    ASSERT_GT(audio->wave.length, 0);
    // This resize gives track 5 its row in the window.
    tracks->OnSize(kTimeMax, kTimeMax);
    tracksEditor->paintAll();
    // The counts of sent messages and added outputs before the edits, to check later that they did
    // not change.
    const size_t sent = host.sound.tract.sent.size();
    const size_t added = host.sound.tract.addedKinds.size();

    const long markX = 733 - 3;
    tracksEditor->press(markX, mid(5));
    ASSERT_EQ(tracks->dragState, 2);
    for (int i = 0; i < 10; ++i)
        tracksEditor->move(markX, mid(5) - 20);
    // For an audio track the drag stops at 6 going up and at -6 going down.
    EXPECT_EQ(audio->transpose, 6);
    for (int i = 0; i < 10; ++i)
        tracksEditor->move(markX, mid(5) + 20);
    EXPECT_EQ(audio->transpose, -6);
    tracksEditor->release(markX, mid(5));
    EXPECT_EQ(tracks->OnKeyPlChanged(audio, 3, 0), 1);
    EXPECT_EQ(audio->transpose, 3);
    EXPECT_EQ(host.sound.tract.sent.size(), sent) << "nothing went to the output";
    EXPECT_EQ(host.sound.tract.addedKinds.size(), added);
    EXPECT_TRUE(host.sound.tract.deleted.empty());
}

TEST_F(TracksTest, PortChannelBankAndProgramComeFromTheHost)
{
    void *other = &host.sound.tract.other;
    QUAD cell{0, 0, 0, 0};
    // Keeps the cell rectangle of the latest request from r.b and answers each chooser with a
    // fixed value: the other output for either port request, channel 9, bank 1 and program 33.
    tracksEditor->answer = [&](const Request &r) -> LONG_PTR {
        cell = *reinterpret_cast<QUAD *>(r.b);
        switch (r.code) {
        case TRREQ_CHORD_PORT:
        case TRREQ_PORT:
            return reinterpret_cast<LONG_PTR>(other);
        case TRREQ_CHANNEL:
            return 9;
        case TRREQ_BANK:
            return 1;
        case TRREQ_PROGRAM:
            return 33;
        default:
            return 0;
        }
    };
    // On the chord track the Out cell sends TRREQ_CHORD_PORT, not the ordinary port request.
    tracksEditor->press(kOutX, mid(1));
    ASSERT_EQ(tracksEditor->requests.size(), 1u);
    EXPECT_EQ(tracksEditor->requests[0].code, TRREQ_CHORD_PORT);
    EXPECT_EQ(chords->output, other);
    tracksEditor->press(kOutX, mid(2));
    EXPECT_EQ(tracksEditor->requests[1].code, TRREQ_PORT);
    // The request carries the whole clicked cell, with no inset.
    EXPECT_EQ(cell, tracks->GetItemQuad(2, TRCOL_OUT, 0));
    EXPECT_EQ(bass->output, other);
    EXPECT_EQ(tracksEditor->status[0], "");
    // The chord track has no channel.
    tracksEditor->press(kChanX, mid(1));
    // Still two requests: the chord row's channel cell asks the host nothing.
    EXPECT_EQ(tracksEditor->requests.size(), 2u);
    tracksEditor->press(kChanX, mid(2));
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_CHANNEL);
    EXPECT_EQ(bass->channel, 9);
    // The bank only on its mark, and only where banks have names.
    tracksEditor->press(kBankX - 10, mid(2));
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_CHANNEL);
    // 457 is 3 pixels inside Bank's right edge at 460, on the mark.
    tracksEditor->press(460 - 3, mid(2));
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_BANK);
    EXPECT_EQ(bass->bank, 1);
    host.sound.tract.sent.clear();
    tracksEditor->press(kProgX, mid(2));
    EXPECT_EQ(bass->program, 33);
    const auto sent = sentTo(other);
    ASSERT_EQ(sent.size(), 1u);
    // By the MIDI layout, C9 is a program change on channel 10 (the stored 9 counts from zero),
    // and 0x21 is 33.
    EXPECT_EQ(sent[0] & 0xFFFF, 0x21C9u) << "program 33 on channel 10";
    // The output, channel, bank and program changes each marked the song modified.
    EXPECT_GE(tracksEditor->modifiedCalls, 4);
    tracksEditor->paintAll();
    tracksEditor->screenshot("pannikel_tracks_window_ports");
}

TEST_F(TracksTest, ADoubleClickOnAnEmptyRowAddsATrackThere)
{
    std::vector<std::string> log;
    // A window registered for track 1, the chord track, to see what becomes of it when the rows
    // below a new track move.
    Editor &other = host.openWindow(new TestWindow(&log, "chord editor"), 1, 0, 100, 100, false);
    tracksEditor->answer = [](const Request &r) -> LONG_PTR {
        return r.code == TRREQ_NEW_TRACK_KIND ? 3 : 0;
    };
    // Row 7 is past the last track (id 4), so the double click on its number cell adds a track
    // there instead of selecting.
    tracksEditor->doubleClick(10, mid(7));
    ASSERT_FALSE(tracksEditor->requests.empty());
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_NEW_TRACK_KIND);
    // The new track takes id 7, the clicked row, not the next free id 5.
    CTrack *added = host.song.GetTrack(7);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetKind(), TRACK_MIDI);
    EXPECT_TRUE(added->IsSlct());
    EXPECT_EQ(host.song.GetNumSelected(), 1);
    ASSERT_EQ(host.song.steps.size(), 1u);
    EXPECT_EQ(host.song.steps[0].caption, "New track");
    // A new track is one undo step, with scope -1.
    EXPECT_EQ(host.song.steps[0].scope, -1);
    EXPECT_TRUE(tracksEditor->lockHeldAtModified);
    EXPECT_EQ(host.song.IsModified(), 1);
    // Both windows grew.
    EXPECT_EQ(tracksEditor->scrollMax[1], (8 + 23) * 26 - 252);
    EXPECT_EQ(measEditor->scrollMax[1], (6 + 23) * 26 - 252);
    // A track inserted at a taken row moves the rows below, and their
    // windows keep their registration under the new ids.
    EXPECT_EQ(tracks->OnAddNewTrack(TRACK_MELTEXT, 1), 1);
    EXPECT_EQ(host.song.GetTrack(1)->GetKind(), TRACK_MELTEXT);
    EXPECT_EQ(chords->GetID(), 2u);
    // The window opened for the chord track is now found under key 2, and an update for the chord
    // track still reaches it.
    EXPECT_EQ(host.liason.Find(other.get())->key1, 2);
    other.invalidated.clear();
    host.liason.CallUpdateTrack(chords, UPDATE_TRACK_WINDOWS);
    EXPECT_EQ(other.invalidated.size(), 1u);
}

TEST(TracksAdding, APatternTrackBringsAChordTrackFirst)
{
    Host host;
    Editor &editor = host.open<CTracksWindow>(KEY_TRACKS, 0, 900, 300);
    auto *tracks = editor.as<CTracksWindow>();
    // In a fresh song a pattern track needs a chord track, so one is made first at id 1, the
    // pattern track follows at 2, and each is its own undo step.
    EXPECT_EQ(tracks->OnAddNewTrack(TRACK_PATTMIDI, -1), 1);
    ASSERT_NE(host.song.GetTrackChords(), nullptr);
    EXPECT_EQ(host.song.GetTrackChords()->GetID(), 1u);
    EXPECT_EQ(host.song.GetTrack(2)->GetKind(), TRACK_PATTMIDI);
    EXPECT_EQ(host.song.steps.size(), 2u);
    // The song refuses a second chord track: nothing is committed.
    const int modified = editor.modifiedCalls;
    // The second chord track fails: there is no modified call, and the undo step opened for it is
    // undone, which restored counts once.
    EXPECT_EQ(tracks->OnAddNewTrack(TRACK_CHORDS, -1), 0);
    EXPECT_EQ(editor.modifiedCalls, modified);
    EXPECT_EQ(host.song.restored, 1) << "the undo step was taken back";
}

TEST_F(TracksTest, DeletingSelectedTracksClosesTheirWindows)
{
    std::vector<std::string> log;
    // Windows registered for tracks 2, 3 and 4, to see which are closed and how the others are
    // re-keyed.
    Editor &bassEditor = host.openWindow(new TestWindow(&log, "bass"), 2, 0, 100, 100, false);
    Editor &melodyEditor = host.openWindow(new TestWindow(&log, "melody"), 3, 0, 100, 100, false);
    Editor &drumEditor = host.openWindow(new TestWindow(&log, "drums"), 4, 0, 100, 100, false);
    // The master alone, or the chord track while a pattern track needs it,
    // stays.
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(t == host.song.GetTrackMaster());
    EXPECT_EQ(tracks->OnDeleteSelTracks(), 0);
    CTrack *pattern = host.addTrack(TRACK_PATTMIDI);
    ASSERT_NE(pattern, nullptr);
    pattern->SetSlct(0);
    host.song.GetTrackMaster()->SetSlct(0);
    chords->SetSlct(1);
    // With a pattern track present, the chord track selected alone is refused as well, and no undo
    // step is left.
    EXPECT_EQ(tracks->OnDeleteSelTracks(), 0);
    EXPECT_TRUE(host.song.steps.empty());
    // The master, the needed chord track and the bass selected: only the
    // bass goes.
    host.song.GetTrackMaster()->SetSlct(1);
    bass->SetSlct(1);
    host.song.Update();
    // Of the three selected tracks only Bass can go, and the call still succeeds.
    EXPECT_EQ(tracks->OnDeleteSelTracks(), 1);
    EXPECT_NE(host.song.GetTrackMaster(), nullptr);
    EXPECT_EQ(host.song.GetTrackChords(), chords);
    EXPECT_FALSE(bassEditor.isOpen());
    EXPECT_EQ(bassEditor.closeCalls, 1);
    ASSERT_EQ(host.song.steps.size(), 1u);
    EXPECT_EQ(host.song.steps[0].caption, "Delete track(s)");
    EXPECT_EQ(host.song.steps[0].scope, -1) << "three tracks were selected";
    EXPECT_TRUE(tracksEditor->lockHeldAtModified);
    // The rows closed up, and the windows below kept their tracks.
    EXPECT_EQ(melody->GetID(), 2u);
    // After the deletion melody has id 2 and drums id 3, and their windows are re-keyed to match.
    EXPECT_EQ(host.liason.Find(melodyEditor.get())->key1, 2);
    EXPECT_EQ(host.liason.Find(drumEditor.get())->key1, 3);
    EXPECT_TRUE(host.song.GetTrackMaster()->IsSlct()) << "the first remaining track";
    // One track: its id is the undo scope; a host that keeps the window
    // open is asked once.
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(t == drums);
    host.song.Update();
    // The drums window refuses to close; the host is asked once and the track is still deleted,
    // leaving four tracks: master, chords, melody and the pattern track.
    drumEditor.closeRefused = true;
    EXPECT_EQ(tracks->OnDeleteSelTracks(), 1);
    // With one track selected the undo scope is its id, 3 after the rows closed up.
    EXPECT_EQ(host.song.steps.back().scope, 3);
    EXPECT_EQ(drumEditor.closeCalls, 1);
    EXPECT_EQ(host.song.GetNumTracks(), 4);
}

// An add or a delete that does nothing leaves what and why for the host
// to tell (the windows show no message), and the song as it was.
TEST_F(TracksTest, AnAddOrDeleteThatDoesNothingSaysWhy)
{
    // A pattern track, so the chord track is needed and a second chord track is refused.
    CTrack *pattern = host.addTrack(TRACK_PATTMIDI);
    ASSERT_NE(pattern, nullptr);
    CTrack *master = host.song.GetTrackMaster();
    ASSERT_NE(master, nullptr);
    struct Case {
        const char *what;
        long addKind;                    // -1: a delete of the selection
        std::vector<CTrack *> selection; // for a delete
        bool refuseOut;                  // the engine makes no audio output
        const char *engineSays;
        std::string why;
    };
    const Case cases[] = {
        {"a second chord track",
         TRACK_CHORDS,
         {},
         false,
         "",
         "Can't add the track.\nThe song has its chord track already, and a song has one only."},
        {"a kind that is no track",
         99,
         {},
         false,
         "",
         "Can't add the track.\nThere is no kind of track numbered 99."},
        {"an audio track whose output the engine refused, saying why",
         TRACK_AUDIO,
         {},
         true,
         "The module \"Tembri Audio\" does not load.",
         "Can't add the track.\nThe module \"Tembri Audio\" does not load."},
        {"an audio track whose output the engine refused, saying nothing",
         TRACK_AUDIO,
         {},
         true,
         "",
         "Can't add the track.\nIts audio output could not be made."},
        {"nothing selected", -1, {}, false, "", "Can't delete the selected track(s).\nNo track is selected."},
        {"the master alone",
         -1,
         {master},
         false,
         "",
         "Can't delete the selected track(s).\nThe master track stays in every song."},
        {"the chord track that a pattern track plays by",
         -1,
         {chords},
         false,
         "",
         "Can't delete the selected track(s).\nThe chord track stays while pattern tracks play by its "
         "chords."},
        {"both",
         -1,
         {master, chords},
         false,
         "",
         "Can't delete the selected track(s).\nThe master track stays in every song.\nThe chord track stays "
         "while pattern tracks play by its chords."},
    };
    const long tracksBefore = host.song.GetNumTracks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
            t->SetSlct(std::find(c.selection.begin(), c.selection.end(), t) != c.selection.end());
        host.song.Update();
        // refuseOut makes the tract refuse to make an output, giving outRefusal as its reason;
        // with an empty reason the window uses its own text.
        host.sound.tract.refuseOut = c.refuseOut;
        host.sound.tract.outRefusal = c.engineSays;
        // A stale reason: each case expects its own text alone, so the refusal must replace it.
        SetErrorReason("a reason from before");
        EXPECT_EQ(c.addKind >= 0 ? tracks->OnAddNewTrack(c.addKind, -1) : tracks->OnDeleteSelTracks(), 0);
        EXPECT_EQ(TakeErrorReason(), c.why);
        // Nothing was added or deleted, and the song is not marked modified.
        EXPECT_EQ(host.song.GetNumTracks(), tracksBefore);
        EXPECT_EQ(host.song.IsModified(), 0);
    }
    host.sound.tract.refuseOut = false;
}

// Adding and deleting tracks change the song under its lock, but the
// windows (the tracks, the measures) are updated once it is let go: the
// render thread plays under it.
TEST_F(TracksTest, TracksComeAndGoWithTheWindowsUpdatedAfterTheLock)
{
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(0);
    const size_t invalidatedBefore = tracksEditor->invalidated.size();
    const long heightBefore = tracksEditor->scrollMax[1];
    // A chord track exists already, so this add is refused.
    ASSERT_EQ(tracks->OnAddNewTrack(TRACK_CHORDS, -1), 0) << "one chord track only";
    // A MIDI track inserted at row 2 and a melody track appended each add one row of 26 to the
    // scroll range.
    ASSERT_EQ(tracks->OnAddNewTrack(TRACK_MIDI, 2), 1);
    ASSERT_EQ(tracks->OnAddNewTrack(TRACK_MELTEXT, -1), 1);
    EXPECT_GT(tracksEditor->invalidated.size(), invalidatedBefore);
    EXPECT_EQ(tracksEditor->scrollMax[1], heightBefore + 2 * 26) << "the window grew by two rows";
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(t == chords || t == bass);
    host.song.Update();
    ASSERT_EQ(tracks->OnDeleteSelTracks(), 1);
    EXPECT_EQ(host.song.GetNumTracks(), 5);
    // Neither window was updated while the song lock was held.
    EXPECT_EQ(tracksEditor->updatesUnderLock, 0);
    EXPECT_EQ(measEditor->updatesUnderLock, 0);
    tracksEditor->paint();
    tracksEditor->screenshot("pannikel_tracks_window_after_adding_and_deleting");
}

TEST_F(TracksTest, TheWheelScrollsBothWindowsByWholePixels)
{
    // 0.03 of a notch is under one pixel (a notch is 26 pixels here), so nothing moves and no
    // scroll is counted.
    tracksEditor->wheel(0.03f, 1); // under 1/26 of a notch
    EXPECT_EQ(tracks->scrollPosY, 0);
    EXPECT_EQ(tracksEditor->wheelScrolls, 0);
    tracksEditor->wheel(-1.0f, 1);
    // One notch down scrolls one row, 26 pixels, and the measures window follows.
    EXPECT_EQ(tracks->scrollPosY, 26);
    EXPECT_EQ(measEditor->get()->scrollPosY, 26);
    EXPECT_EQ(tracksEditor->wheelScrolls, 1);
    tracksEditor->size(300, 300);
    // At 300 pixels wide the columns can scroll; 2 notches sideways move 40 pixels.
    tracksEditor->wheel(-2.0f, 0);
    EXPECT_EQ(tracks->scrollPosX, 40);
}

TEST_F(TracksTest, NamesFromTheHostsEditor)
{
    QUAD place{0, 0, 0, 0};
    // Records the cell sent with the edit-name request and answers 0, so the test drives the edit
    // itself.
    tracksEditor->answer = [&](const Request &r) -> LONG_PTR {
        if (r.code == TRREQ_EDIT_NAME)
            place = *reinterpret_cast<QUAD *>(r.b);
        return 0;
    };
    tracksEditor->doubleClick(kNameX, mid(2));
    ASSERT_FALSE(tracksEditor->requests.empty());
    const Request r = tracksEditor->requests.back();
    EXPECT_EQ(r.code, TRREQ_EDIT_NAME);
    EXPECT_EQ(r.a, reinterpret_cast<LONG_PTR>(bass));
    // Name is 57..174 on row 2 (74..100).
    EXPECT_EQ(place, QUAD(60, 74, 171, 100)) << "the cell less 3 pixels each side";
    EXPECT_EQ(tracksEditor->status[0], "Edit track's Name");
    EXPECT_EQ(tracks->editColumn, TRCOL_NAME);
    // The same name ends the edit without a modified call.
    tracks->OnNameChanged(bass, "Bass");
    EXPECT_EQ(tracksEditor->modifiedCalls, 0) << "the same name";
    EXPECT_EQ(tracks->editRow, kNoEditItem);
    tracks->OnNameChanged(bass, "Fretless");
    EXPECT_STREQ(bass->name, "Fretless");
    // An empty name is stored as null; the two changes make two modified calls.
    tracks->OnNameChanged(bass, "");
    EXPECT_EQ(bass->name, nullptr);
    EXPECT_EQ(tracksEditor->modifiedCalls, 2);
    // A null name equals the stored null one, so nothing changes.
    tracks->OnNameChanged(bass, nullptr);
    EXPECT_EQ(tracksEditor->modifiedCalls, 2) << "no name equals the empty one";
    // The other double clicks: open the track's editor, show its effects.
    tracksEditor->doubleClick(10, mid(3));
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_OPEN_EDITOR);
    EXPECT_EQ(tracksEditor->requests.back().a, 3);
    tracksEditor->doubleClick(kEffX, mid(2));
    EXPECT_EQ(tracksEditor->requests.back().code, TRREQ_SHOW_EFFECTS);
}

TEST_F(TracksTest, PropertiesGoToEverySelectedTrack)
{
    for (CTrack *t = host.song.GetNextTrack(nullptr); t; t = host.song.GetNextTrack(t))
        t->SetSlct(t == bass || t == melody || t == drums);
    host.song.Update();
    // The dialog edits the first selected track, Bass, and returns which fields it changed;
    // OnTrackProperties copies only those fields to the other selected tracks.
    tracksEditor->answer = [&](const Request &r) -> LONG_PTR {
        if (r.code != TRREQ_PROPERTIES)
            return 0;
        bass->volume = 90; // the dialog changed the first selected track
        bass->SetMute(1);
        bass->channel = 4;
        return PROP_VOLUME | PROP_MUTE | PROP_CHANNEL;
    };
    tracks->OnTrackProperties();
    EXPECT_EQ(melody->volume, 90);
    EXPECT_EQ(drums->volume, 90);
    EXPECT_TRUE(melody->IsMute());
    EXPECT_EQ(drums->channel, 4);
    EXPECT_FALSE(chords->IsSlct());
    // The unselected chord track keeps its volume of 100.
    EXPECT_EQ(chords->volume, 100);
    EXPECT_EQ(tracksEditor->status[0], "");
}

namespace {

// A MIDI track that notes whether the song lock was held while its tick-0
// events were brought in line with its fields.
class LockProbeTrack : public CTrackMIDI {
public:
    // Keeps the owner as a TestSong so the override can ask it about the lock.
    LockProbeTrack(unsigned long id, TestSong *owner) : CTrackMIDI(id, owner), testSong(owner) {}
    // Records lockHeld before passing on to CTrackMIDI, so the test sees the lock state at the
    // moment the events are matched to the fields.
    int CheckVolPanChanged(int fromEvents) override
    {
        lockHeld = testSong->lockHeldElsewhere();
        return CTrackMIDI::CheckVolPanChanged(fromEvents);
    }
    TestSong *testSong;
    bool lockHeld = false;
};

} // namespace

TEST(TracksLocking, VolumeEventsChangeUnderTheSongLock)
{
    Host host;
    // A probe track with id 1, given its default contents before it is inserted.
    auto *probe = new LockProbeTrack(1, &host.song);
    ASSERT_EQ(probe->SetDefault(), 1);
    ASSERT_EQ(host.song.InsertTrack(probe, 0), 1);
    host.song.Update();
    Editor &editor = host.open<CTracksWindow>(KEY_TRACKS, 0, 900, 300);
    // Changing the volume from the window runs CheckVolPanChanged on the probe while the song lock
    // is held.
    EXPECT_EQ(editor.as<CTracksWindow>()->OnVolChanged(probe, 90, 0), 1);
    EXPECT_TRUE(probe->lockHeld);
    EXPECT_EQ(probe->volume, 90);
    bool event = false;
    // Looks for a controller 7 event at tick 0 with the value 90.
    for (long i = 0; i < probe->GetNumb(); ++i)
        event = event || (probe->GetEvent(i)->IsCtrl(7) && probe->GetEvent(i)->time == 0 &&
                          probe->GetEvent(i)->getCtrlVal() == 90);
    EXPECT_TRUE(event) << "the tick-0 volume event follows the field";
}
