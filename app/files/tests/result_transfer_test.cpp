/*
 * Tests how a rendered result reaches other programs: copied to the clipboard, or offered through
 * a delayed data object for drag and drop. A ResultRenderer wraps the fake source and renders only
 * when a receiver actually asks for a format; ResultFormats picks the offered formats from a MIDI
 * flag and a flag for the dropped-file list, as these tests use it. A drop goes through a
 * temporary file per kind, named by TemporaryResultPath and removed by DeleteTemporaryResults.
 * Failures are checked through the recorded message texts, the source's log and the bytes left in
 * the temporary file.
 */
#include "app/files/result_transfer.h"

#include "app/files/export_choices.h"
#include "app/files/tests/fake_result_source.h"
#include "base/message_box.h"
#include "data/storage.h"
#include "plugin/framework/plugin/drummer_transfer.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Quorvane;

namespace {

// Copies the block at the size GlobalSize reports, which may exceed what was written, so the
// drop-list test compares only a prefix.
std::string bytesOf(HGLOBAL global)
{
    std::string bytes(static_cast<const char *>(GlobalLock(global)), GlobalSize(global));
    GlobalUnlock(global);
    return bytes;
}

class ResultTransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Texts are recorded and answered with OK so a failed export never waits on a box.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        setMessageBoxHook({});
        OleSetClipboard(nullptr);
        // Temporary drop files are deleted while OLE is still up, so one test's drag file cannot
        // be read by the next.
        DeleteTemporaryResults();
        OleUninitialize();
    }

    // Asks the source's data object for one format.
    HRESULT get(IDataObject *data, UINT format, std::string &bytes)
    {
        // Only content in global memory is asked for, the one medium these tests read.
        FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        const HRESULT result = data->GetData(&wanted, &medium);
        // The medium is filled only on success, so only then are its bytes copied and it is
        // released; the caller sees the result code either way.
        if (SUCCEEDED(result)) {
            bytes = bytesOf(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        return result;
    }

    rallimoth_test::FakeResultSource source;
    // Built for drag; tests that need a second request after the first build another renderer
    // named next.
    ResultRenderer renderer{source, ResultRenderer::For::Drag};
    std::vector<std::string> messages;
};

} // namespace

// Offering MIDI alone stops playback and renders once on copy, and no wave format reaches the
// clipboard.
TEST_F(ResultTransferTest, TheClipboardGetsTheMidiFileRenderedWhenFlushed)
{
    ASSERT_EQ(CopyToClipboard(renderer, ResultFormats(true, false)), S_OK);
    EXPECT_EQ(source.log, "stop midi ");
    std::string bytes;
    ASSERT_TRUE(DrummerTransfer::readClipboard(MidiClipboardFormat(), bytes));
    EXPECT_EQ(bytes, "MThd-bytes");
    EXPECT_FALSE(DrummerTransfer::readClipboard(CF_WAVE, bytes));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResultTransferTest, TheWaveIsOfferedAsWaveAndAsRiff)
{
    // The wave is placed under both wave formats, each holding the same RIFF bytes.
    source.midi = false;
    ASSERT_EQ(CopyToClipboard(renderer, ResultFormats(false, false)), S_OK);
    std::string wave, riff;
    ASSERT_TRUE(DrummerTransfer::readClipboard(CF_WAVE, wave));
    ASSERT_TRUE(DrummerTransfer::readClipboard(CF_RIFF, riff));
    EXPECT_EQ(wave, "RIFF-bytes");
    EXPECT_EQ(riff, "RIFF-bytes");
    EXPECT_FALSE(DrummerTransfer::readClipboard(MidiClipboardFormat(), wave));
}

TEST_F(ResultTransferTest, NothingIsRenderedBeforeAReceiverAsks)
{
    // Creating the data object asks nothing of the source; it answers for the file list it offers
    // and refuses wave, which was not offered.
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    ASSERT_NE(data, nullptr);
    FORMATETC drop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC wave{CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&drop), S_OK);
    EXPECT_EQ(data->QueryGetData(&wave), DV_E_FORMATETC);
    EXPECT_EQ(source.log, "");
    std::string bytes;
    // Even a direct GetData for a format not offered is refused without rendering.
    EXPECT_EQ(get(data, CF_WAVE, bytes), DV_E_FORMATETC);
    data->Release();
}

TEST_F(ResultTransferTest, AFailedExportTellsTheUserAndGivesNoData)
{
    source.failMidi = true;
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(true, false));
    std::string bytes;
    EXPECT_FALSE(SUCCEEDED(get(data, MidiClipboardFormat(), bytes)));
    data->Release();
    source.failWave = true;
    ResultRenderer next{source, ResultRenderer::For::Drag};
    data = CreateDelayedDataSource(next, ResultFormats(false, false));
    EXPECT_FALSE(SUCCEEDED(get(data, CF_RIFF, bytes)));
    data->Release();
    // These messages name no file: a format request has none, unlike the drop cases below.
    const std::string notMade = "\nThe result could not be made: the drummers or the sound engine failed.";
    EXPECT_EQ(messages, (std::vector<std::string>{"Can't export MIDI-file." + notMade,
                                                  "Can't export WAVE-file." + notMade}));
}

TEST_F(ResultTransferTest, ADropGetsTheTemporaryFileByName)
{
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    std::string list;
    ASSERT_EQ(get(data, CF_HDROP, list), S_OK);
    data->Release();
    const std::string path = TemporaryResultPath(ResultKind::Midi);
    // The 20-byte header pointing past itself, the name and two zeros.
    std::string expected(20, '\0');
    expected[0] = 20;
    expected += path;
    expected.append(2, '\0');
    EXPECT_EQ(list.substr(0, expected.size()), expected);
    EXPECT_EQ(testing_support::readFile(path), "MThd-bytes");
    // The log shows the drag marked only after the file was rendered and written.
    EXPECT_EQ(source.log, "stop midi dragged ");

    // Deleting the temporary results removes the file a drop target was handed.
    DeleteTemporaryResults();
    EXPECT_FALSE(testing_support::fileExists(path));
}

// A drop target may still read the file of the last drag: a drag whose
// export fails leaves it whole and names no file.
TEST_F(ResultTransferTest, AFailedDragLeavesTheLastDraggedFileWhole)
{
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    std::string list;
    ASSERT_EQ(get(data, CF_HDROP, list), S_OK);
    data->Release();
    const std::string path = TemporaryResultPath(ResultKind::Midi);
    ASSERT_EQ(testing_support::readFile(path), "MThd-bytes");

    // The second drag fails in the source: no data, one message naming the temporary path, and the
    // earlier file still holds the first drag's bytes.
    source.failMidi = true;
    data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    EXPECT_FALSE(SUCCEEDED(get(data, CF_HDROP, list)));
    data->Release();
    EXPECT_EQ(messages, std::vector<std::string>{"Can't export MIDI-file.\n\nFile: " + path +
                                                 "\nThe result could not be made: the drummers or the sound "
                                                 "engine failed.\nNothing on the disk changed."});
    EXPECT_EQ(testing_support::readFile(path), "MThd-bytes");
}

// The temporary file of a drag lies in the program's folder, which a usual
// install keeps read-only: a drag that cannot write it names the file and
// says why, and the file of the last drag stays whole.
TEST_F(ResultTransferTest, ADragThatCannotWriteItsFileSaysWhichAndWhy)
{
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    std::string list;
    ASSERT_EQ(get(data, CF_HDROP, list), S_OK);
    data->Release();
    const std::string path = TemporaryResultPath(ResultKind::Midi);
    // Marking the earlier file read-only makes the next write to that path fail; the attribute is
    // put back right after so TearDown can delete it.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    source.log.clear();
    data = CreateDelayedDataSource(renderer, ResultFormats(true, true));
    const HRESULT readOnly = get(data, CF_HDROP, list);
    data->Release();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(SUCCEEDED(readOnly));
    // No dragged entry: the result was rendered, but no file was handed out.
    EXPECT_EQ(source.log, "stop midi ") << "no file was handed out";

    ResultRenderer next{source, ResultRenderer::For::Drag};
    data = CreateDelayedDataSource(next, ResultFormats(true, true));
    HRESULT onAFullDisk;
    {
        testing_support::RealTimeCounter counter;
        // Every write fails from the first while the counter is in scope, which the message
        // reports as a full disk.
        counter.failWritesAfter(0);
        onAFullDisk = get(data, CF_HDROP, list);
    }
    data->Release();
    EXPECT_FALSE(SUCCEEDED(onAFullDisk));
    const std::string told = "Cat't create temporary file.\n\nFile: " + path;
    EXPECT_EQ(messages,
              (std::vector<std::string>{told + "\nThe file is read-only.\nNothing on the disk changed.",
                                        told + "\nDisk full.\nNothing on the disk changed."}));
    // Neither failed write touched the first drag's file.
    EXPECT_EQ(testing_support::readFile(path), "MThd-bytes");
}

TEST_F(ResultTransferTest, ADroppedWaveUsesTheWaveFile)
{
    source.midi = false;
    IDataObject *data = CreateDelayedDataSource(renderer, ResultFormats(false, true));
    std::string list;
    ASSERT_EQ(get(data, CF_HDROP, list), S_OK);
    data->Release();
    // With MIDI off the drop list names the wave's temporary file, which holds the wave bytes.
    EXPECT_NE(list.find(TemporaryResultPath(ResultKind::Wave)), std::string::npos);
    EXPECT_EQ(testing_support::readFile(TemporaryResultPath(ResultKind::Wave)), "RIFF-bytes");
}

TEST_F(ResultTransferTest, ThePartTravelsInItsOwnFormat)
{
    // The part format alone is offered, and its bytes come back unchanged.
    ASSERT_EQ(CopyToClipboard(renderer, {PartClipboardFormat()}), S_OK);
    std::string bytes;
    ASSERT_TRUE(DrummerTransfer::readClipboard(PartClipboardFormat(), bytes));
    EXPECT_EQ(bytes, "part");
    // A new copy replaces what the clipboard held.
    ASSERT_EQ(CopyToClipboard(renderer, ResultFormats(true, false)), S_OK);
    EXPECT_FALSE(DrummerTransfer::readClipboard(PartClipboardFormat(), bytes));
}

// GlobalFromStorage hands over the bytes, the zero inside included, and leaves the storage empty;
// the caller owns the block and frees it.
TEST(GlobalFromStorageTest, TheBlockHoldsTheBytesAndTheStorageIsEmptied)
{
    CMemStorage storage(1024);
    ASSERT_TRUE(storage.PutBuffer("abc\0def", 7));
    HGLOBAL global = GlobalFromStorage(storage);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(bytesOf(global), std::string("abc\0def", 7));
    GlobalFree(global);
    EXPECT_EQ(storage.GetLength(), 0);
}
