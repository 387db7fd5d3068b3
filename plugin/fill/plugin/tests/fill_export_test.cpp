// The fill off line: rendered files, the clipboard round trip and the
// drag-out file. A real drag loop needs a mouse and is not run here; the
// data object and the file it names are what the drop target receives.
#include "base/message_box.h"
#include "base/string_stream.h"
#include "plugin/fill/plugin/fill_export.h"
#include "plugin/fill/plugin/fill_transfer.h"
#include "plugin/fill/plugin/tests/plugin_fixture.h"
#include "plugin/framework/midi/smf_chunks.h"
#include "testing/sandbox.h"

#include <shellapi.h>
#include <shlobj.h>

namespace grindel_test {
namespace {

using namespace Quorvane;

// Fixture for the export tests: every test begins with a connected drummer holding the "Rock 05"
// fill, and the helpers turn a render into raw bytes, a chunk count or a parsed track.
class FillExportTest : public PluginTest {
protected:
    // Connect has to succeed before the fill is loaded; ASSERT_EQ ends the setup there instead of
    // loading a fill into a drummer that failed to connect.
    void SetUp() override
    {
        PluginTest::SetUp();
        ASSERT_EQ(drummer->Connect(host.context()), S_OK);
        loadFill(*drummer.get(), "Rock 05");
    }
    // Undoes SetUp in reverse order: the drummer is disconnected before the base fixture tears
    // down its own state.
    void TearDown() override
    {
        drummer->Disconnect();
        PluginTest::TearDown();
    }

    // Renders the current fill into a fresh string. A failed render is recorded with EXPECT, not
    // ASSERT, so the caller still gets whatever bytes were written, possibly none, and its own
    // checks report the mismatch.
    std::string render()
    {
        std::string bytes;
        stringStream out(bytes);
        EXPECT_TRUE(FillExport::renderFill(*drummer.get(), out));
        return bytes;
    }

    // Reads from a private copy, so the caller's string is never handed to the stream. Returns -1
    // when the chunks cannot be read, so a broken file shows as a wrong count rather than stopping
    // the test.
    static int chunkCount(const std::string &bytes)
    {
        std::string copy = bytes;
        stringStream in(copy);
        SmfChunkList list;
        if (readSmfChunks(list, in) != SmfOk)
            return -1;
        return countSmfChunks(list);
    }

    // Parses the bytes into a track; loadSmf returns 0 on success. On failure the error is
    // recorded and the track is still returned.
    static CMidiTrack trackOf(const std::string &bytes)
    {
        std::string copy = bytes;
        stringStream in(copy);
        CMidiTrack track;
        EXPECT_EQ(track.loadSmf(in), 0);
        return track;
    }

    // Owns the plugin under test; SetUp connects it and TearDown disconnects it.
    Drummer drummer;
};

TEST_F(FillExportTest, OneTrackOrOnePerLooper)
{
    // The default render is one header chunk plus one track: 2. With multi-track export it is the
    // header plus ten tracks: 11.
    EXPECT_EQ(chunkCount(render()), 2);
    drummer->setMultiTrackExport(true);
    EXPECT_EQ(chunkCount(render()), 11);
}

// The rendered notes are the ones the loopers play in real time, at their
// place in the fill (time 0 = the fill start).
TEST_F(FillExportTest, RenderHoldsWhatPlaysBetweenThePunchPoints)
{
    // Fill in measure 1, punch range 0-960. At 480 ticks per quarter a 4/4 bar is 1920 ticks, so
    // the live run below over the closed range 0-1919 covers exactly the first bar.
    drummer->setFillMeasure(1);
    drummer->setPunchRange(0, 960);
    const CMidiTrack rendered = trackOf(render());
    EXPECT_EQ(rendered.getResolution(), 480);

    Queue in, out;
    drummer->processRange(0, 1919, &in, &out);
    std::vector<std::tuple<int32_t, int, int>> live, file;
    // Markers are dropped; notes are compared as (time, note, duration).
    for (const MfxEvent &e : withoutMarkers(out.events))
        if (e.kind == MfxNote)
            live.emplace_back(e.time, e.note, e.duration);
    for (const CMidiTrack::Event &e : rendered.events())
        if (e.isNote())
            file.emplace_back(e.time, e.data1, e.duration);
    // Both lists are sorted, so notes that share a time compare equal whatever order each source
    // gave them in.
    std::sort(live.begin(), live.end());
    std::sort(file.begin(), file.end());
    // An empty render would equal an empty live list, so the test demands notes first.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file, live);
    for (const auto &[time, note, duration] : file)
        EXPECT_LT(time, 1920) << "only the first bar of the two-bar fill";

    // The punch points cut the render.
    drummer->setPunchRange(960, 1920);
    // With the range moved to 960-1920 the test expects every event at 1920 or later, in the
    // fill's second bar.
    const CMidiTrack second = trackOf(render());
    // A non-zero count keeps the loop below from passing with nothing to check.
    ASSERT_GT(second.getEventCount(), 0u);
    for (const CMidiTrack::Event &e : second.events())
        EXPECT_GE(e.time, 1920);
}

// The tempo record holds whole BPM times 100, from 60,000,000 microseconds per quarter: 500000
// gives 120 BPM, 12000; 485437 gives 123.6, rounded to 124, 12400. The denominator becomes its
// power of two (2 is 1, 4 is 2, 8 is 3, 16 is 4); resolution and numerator pass through unchanged.
TEST_F(FillExportTest, SourceTempoRecord)
{
    struct Case {
        int32_t microseconds;
        int denominator;
        int32_t tempo;
        int32_t power;
    };
    // Tempos that are no whole number of BPM go to the nearest: 123.6 to
    // 124, 122.99998 to 123.
    for (const Case &c : {Case{500000, 4, 12000, 2}, Case{428571, 8, 14000, 3}, Case{600000, 2, 10000, 1},
                          Case{461538, 16, 13000, 4}, Case{485437, 4, 12400, 2}, Case{487805, 4, 12300, 2}}) {
        CMidiTrack track;
        track.setResolution(96);
        track.setTempo(c.microseconds);
        track.setTimeSignature(7, static_cast<uint16_t>(c.denominator));
        const OfflineTempo tempo = FillExport::sourceTempo(track);
        EXPECT_EQ(tempo.tempo, c.tempo) << c.microseconds;
        EXPECT_EQ(tempo.resolution, 96);
        EXPECT_EQ(tempo.numerator, 7);
        EXPECT_EQ(tempo.denominatorPower, c.power);
    }
}

// The exported file keeps the source track's own tempo and resolution and must hold more than four
// notes.
TEST_F(FillExportTest, ExportWritesTheFillInTheSourcesTempo)
{
    testing_support::TempFolder folder;
    const std::string path = folder.file("fill.mid");
    ASSERT_TRUE(FillExport::exportFill(*drummer.get(), path));
    CMidiTrack exported;
    ASSERT_EQ(exported.loadSmfFile(path), 0);
    EXPECT_EQ(exported.getTempo(), drummer->sourceTrack().getTempo());
    EXPECT_EQ(exported.getResolution(), drummer->sourceTrack().getResolution());
    EXPECT_GT(exported.getNoteEventCount(), 4);
    // A path inside a folder that does not exist makes the export fail.
    EXPECT_FALSE(FillExport::exportFill(*drummer.get(), folder.file("missing\\fill.mid")));
}

// The snapshot is taken before copying, so it is the state the paste must bring back byte for
// byte.
TEST_F(FillExportTest, ClipboardRoundTrip)
{
    std::string snapshot;
    stringStream out(snapshot);
    ASSERT_TRUE(drummer->saveLoop(out));
    ASSERT_EQ(FillTransfer::copyToClipboard(*drummer.get()), S_OK);

    // Another fill, then the clipboard's back.
    loadFill(*drummer.get(), "Rock 01");
    // Changing the punch range as well as the fill shows that the paste restores the whole saved
    // loop, settings included.
    drummer->setPunchRange(0, 100);
    ASSERT_TRUE(FillTransfer::pasteFromClipboard(*drummer.get()));
    std::string again;
    stringStream out2(again);
    ASSERT_TRUE(drummer->saveLoop(out2));
    EXPECT_EQ(again, snapshot);

    // The rendered file rides along for other programs.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The copy also puts the rendered file on the clipboard in the SMF format; the handle is
    // checked before it is read, so a missing format fails the expectation instead of reading a
    // null handle.
    HANDLE smf = GetClipboardData(DrummerTransfer::smfFormat());
    std::string bytes;
    EXPECT_TRUE(smf && DrummerTransfer::bytesFromGlobal(smf, bytes));
    CloseClipboard();
    EXPECT_EQ(bytes, render());
    // Two chunks: the clipboard carries the single-track render.
    EXPECT_EQ(chunkCount(bytes), 2);

    // Without the fill's own format nothing is pasted.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(DrummerTransfer::smfFormat(), DrummerTransfer::globalFromBytes(bytes));
    CloseClipboard();
    loadFill(*drummer.get(), "Rock 01");
    std::string before;
    stringStream beforeOut(before);
    drummer->saveLoop(beforeOut);
    EXPECT_FALSE(FillTransfer::pasteFromClipboard(*drummer.get()));
    std::string after;
    stringStream afterOut(after);
    drummer->saveLoop(afterOut);
    EXPECT_EQ(after, before);

    // A damaged snapshot is refused whole.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(FillTransfer::format(), DrummerTransfer::globalFromBytes(snapshot.substr(0, 40)));
    CloseClipboard();
    EXPECT_FALSE(FillTransfer::pasteFromClipboard(*drummer.get()));
    std::string afterDamage;
    stringStream afterDamageOut(afterDamage);
    drummer->saveLoop(afterDamageOut);
    EXPECT_EQ(afterDamage, before);
}

// prepareDragOut writes the render to a file named Grindelvosket.mid at the drag-out path and
// returns a data object that names only that file.
TEST_F(FillExportTest, DragOutOffersTheRenderedFile)
{
    std::string path;
    IDataObject *data = FillTransfer::prepareDragOut(*drummer.get(), &path);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(path, FillTransfer::dragOutPath());
    EXPECT_NE(path.find("\\Grindelvosket.mid"), std::string::npos);
    EXPECT_EQ(testing_support::readFile(path), render());

    // Asks for the file list as a drop target would: CF_HDROP in an HGLOBAL, content aspect, every
    // index (-1).
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&format), S_OK);
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    std::string list;
    ASSERT_TRUE(DrummerTransfer::bytesFromGlobal(medium.hGlobal, list));
    // DROPFILES is 20 bytes (pFiles 4, pt 8, fNC 4, fWide 4), then the ANSI path, then two NULs:
    // the path's terminator and the list's. A 30-character path gives 52 bytes.
    ASSERT_EQ(list.size(), 20 + path.size() + 2);
    const auto *header = reinterpret_cast<const DROPFILES *>(list.data());
    EXPECT_EQ(header->pFiles, 20u);
    // fWide FALSE means the list is in single-byte characters; pFiles 20 points just past the
    // header.
    EXPECT_EQ(header->fWide, FALSE);
    EXPECT_EQ(header->fNC, FALSE);
    EXPECT_EQ(list.substr(20, path.size()), path);
    EXPECT_EQ(list.substr(20 + path.size()), std::string(2, '\0'));
    char named[MAX_PATH] = {};
    // Index 0xFFFFFFFF makes DragQueryFile return the number of files: exactly one.
    EXPECT_EQ(DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFF, nullptr, 0), 1u);
    DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0, named, MAX_PATH);
    EXPECT_EQ(std::string(named), path);
    // Frees the global handed out by GetData.
    ReleaseStgMedium(&medium);

    // The SMF format that goes with the clipboard copy is not offered by the drag object.
    FORMATETC other{static_cast<CLIPFORMAT>(DrummerTransfer::smfFormat()), nullptr, DVASPECT_CONTENT, -1,
                    TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&other), DV_E_FORMATETC);
    IEnumFORMATETC *formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC first{};
    ULONG got = 0;
    EXPECT_EQ(formats->Next(1, &first, &got), S_OK);
    EXPECT_EQ(first.cfFormat, CF_HDROP);
    EXPECT_EQ(formats->Next(1, &first, &got), S_FALSE) << "the file list is the only format";
    formats->Release();
    // A count of 0 shows the test held the last reference; the written file is then removed by
    // hand.
    EXPECT_EQ(data->Release(), 0u);
    DeleteFileA(path.c_str());
}

// A drag-out whose file cannot be written (the last one, left read-only in
// the temporary folder) tells the user which file and why, and drags
// nothing.
TEST_F(FillExportTest, ADragOutThatCannotWriteItsFileSaysWhy)
{
    // The temporary path is redirected to a test folder, so the drag file lands where the test has
    // left a read-only copy holding "old".
    testing_support::TempFolder temp;
    testing_support::TempPathOverride tempPath(temp.path());
    const std::string file = temp.file("Grindelvosket.mid");
    ASSERT_TRUE(testing_support::writeFile(file, "old"));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> told;
    // Message boxes are captured as "caption: text" and drags are only counted, so neither needs a
    // user.
    const MessageBoxHook boxes =
        setMessageBoxHook([&told](HWND, const char *text, const char *caption, UINT) {
            told.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
    int drags = 0;
    const DrummerTransfer::DragHook drag = DrummerTransfer::setDragHook([&drags](IDataObject *, DWORD *) {
        ++drags;
        return DRAGDROP_S_DROP;
    });
    drummer->dragOutFill();
    // Both hooks go back to their previous values before the checks, because the lambdas refer to
    // locals of this test.
    DrummerTransfer::setDragHook(drag);
    setMessageBoxHook(boxes);
    // One message names the action, the file and the cause; no drag starts, and the old file is
    // untouched.
    EXPECT_EQ(told, std::vector<std::string>{"Grindelvosket: Can't drag the fill out.\nFile: " + file +
                                             "\nThe file is read-only."});
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(testing_support::readFile(file), "old");
    // The read-only flag is cleared so that the temporary folder can delete the file afterwards.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace grindel_test
