/*
 * Tests the export, copy and drag commands against a fake result source, with the message box and
 * the file dialog both replaced by hooks set up for each test. The dialog hook answers with
 * whatever path a test puts in answer, or acts as a cancel when answer is empty. The message hook
 * records each text shown and answers OK. Each test then compares the source's log of calls, the
 * recorded messages and the bytes on disk or on the clipboard with what the command should leave
 * behind.
 */
#include "app/files/result_commands.h"

#include "app/files/file_choice.h"
#include "app/files/tests/fake_result_source.h"
#include "base/message_box.h"
#include "data/storage.h"
#include "testing/clipboard_held.h"
#include "testing/realtime_counters.h"
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Quorvane;

namespace {

class ResultCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // OLE is initialized first because the copy commands use the OLE clipboard; TearDown
        // empties that clipboard before uninitializing, so nothing a test placed there outlives
        // the test.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Messages are recorded instead of shown so no box waits for a click, and tests compare
        // them as exact texts, so any change of wording breaks them.
        setMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        // An empty answer makes the dialog report a cancel; otherwise the path is copied into the
        // dialog's buffer as the chosen file, and the second argument is ignored.
        SetFileDialogRunner([this](OPENFILENAMEA &dialog, bool) {
            if (answer.empty())
                return false;
            std::strcpy(dialog.lpstrFile, answer.c_str());
            return true;
        });
    }
    void TearDown() override
    {
        // The hooks capture this, so they are cleared before the fixture goes and no later test
        // runs a lambda from this one.
        SetFileDialogRunner({});
        setMessageBoxHook({});
        OleSetClipboard(nullptr);
        OleUninitialize();
    }

    // Each test gets its own folder, so the file count checked below sees only that test's files.
    testing_support::TempFolder temp;
    rallimoth_test::FakeResultSource source;
    // Shared by every export within one test; after one successful wave export its waveCounter
    // reads 2.
    ExportChoices choices;
    std::string answer;
    std::vector<std::string> messages;
};

} // namespace

// The source's log shows playback stopped before the wave was made, and the fake's wave bytes land
// at the chosen path with no message shown.
TEST_F(ResultCommandsTest, AnExportWritesTheChosenFileWithPlaybackStopped)
{
    answer = temp.file("take.wav");
    ASSERT_TRUE(ExportResultCommand(source, choices, ResultKind::Wave));
    EXPECT_EQ(source.log, "stop wave ");
    EXPECT_EQ(testing_support::readFile(answer), "RIFF-bytes");
    EXPECT_EQ(choices.waveCounter, 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResultCommandsTest, AFailedExportIsReportedAndACancelledOneDoesNothing)
{
    // The wave path lies in a folder that was never created, so that export fails at the disk
    // while the MIDI one fails in the source; each message names the file and its own cause.
    const std::string midi = temp.file("take.mid"), wave = temp.file("missing\\take.wav");
    answer = midi;
    source.failMidi = true;
    EXPECT_FALSE(ExportResultCommand(source, choices, ResultKind::Midi));
    answer = wave;
    source.failMidi = false;
    EXPECT_FALSE(ExportResultCommand(source, choices, ResultKind::Wave));
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Can't export MIDI-file.\n\nFile: " + midi +
                      "\nThe result could not be made: the drummers or the sound engine failed.\nNothing "
                      "on the disk changed.",
                  "Can't export WAVE-file.\n\nFile: " + wave +
                      "\nIts folder does not exist.\nNothing on the disk changed."}));
    // With answer empty the dialog is cancelled: the command returns false and never asks the
    // source to stop or render, so the log stays empty.
    answer.clear();
    source.log.clear();
    EXPECT_FALSE(ExportResultCommand(source, choices, ResultKind::Midi));
    EXPECT_EQ(source.log, "");
}

// An export over an earlier one that fails in the drummers or at the disk
// tells the user and leaves the earlier file byte for byte.
TEST_F(ResultCommandsTest, AFailedExportLeavesTheEarlierFileAsItWas)
{
    // Seventeen bytes with a zero inside, so the final comparison covers the whole earlier file,
    // not just a C string.
    const std::string old("RIFF\0earlier take", 17);
    // The first pass fails in the source with writes allowed; the second lets the source succeed
    // and fails the writes instead.
    for (const bool fullDisk : {false, true}) {
        answer = temp.file(fullDisk ? "disk.wav" : "render.wav");
        ASSERT_TRUE(testing_support::writeFile(answer, old));
        source.failWave = !fullDisk;
        messages.clear();
        bool exported;
        {
            // The counter lives only for the export call, so the file reads and checks after it
            // run with no write limit.
            testing_support::RealTimeCounter counter;
            counter.failWritesAfter(fullDisk ? 0 : -1);
            exported = ExportResultCommand(source, choices, ResultKind::Wave);
        }
        EXPECT_FALSE(exported) << fullDisk;
        EXPECT_EQ(messages,
                  std::vector<std::string>{
                      "Can't export WAVE-file.\n\nFile: " + answer + "\n" +
                      (fullDisk ? "Disk full."
                                : "The result could not be made: the drummers or the sound engine failed.") +
                      "\nNothing on the disk changed."})
            << fullDisk;
        EXPECT_EQ(testing_support::readFile(answer), old) << fullDisk;
    }
    // Two files for two passes: a failed export leaves nothing partial or temporary beside its
    // target.
    EXPECT_EQ(testing_support::filesIn(temp.path()).size(), 2u) << "nothing is left beside the files";
}

// A copy whose result cannot be made says so once, and that the clipboard,
// emptied before the result was asked for, holds nothing now.
TEST_F(ResultCommandsTest, ACopyWhoseResultFailsSaysTheClipboardWasEmptied)
{
    const struct {
        bool midi;
        const char *first;
    } cases[] = {{true, "Can't export MIDI-file."}, {false, "Can't export WAVE-file."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // The old text goes on the clipboard first so the test can see that a failed copy empties
        // it.
        ASSERT_TRUE(testing_support::leaveOnClipboard(CF_TEXT, std::string("old", 4)));
        source.midi = c.midi;
        // Both kinds fail, so whichever kind source.midi picks fails, and the first line of the
        // message names that kind.
        source.failMidi = source.failWave = true;
        messages.clear();
        EXPECT_FALSE(CopyResultCommand(source, true));
        EXPECT_EQ(messages,
                  std::vector<std::string>{std::string(c.first) +
                                           "\nThe result could not be made: the drummers or the sound "
                                           "engine failed.\nThe clipboard was emptied first: it "
                                           "holds nothing now."});
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "what the clipboard held is gone";
    }
}

// Every call here passes false as the second argument, the case the test name calls without audio:
// the wave is refused before the source is touched.
TEST_F(ResultCommandsTest, WithoutAudioAWaveIsNeitherCopiedNorDragged)
{
    source.midi = false;
    EXPECT_FALSE(CopyResultCommand(source, false));
    EXPECT_FALSE(DragResultCommand(source, false));
    EXPECT_EQ(source.log, "");
    // Each says why.
    const std::string whyNot = "Can't export WAVE-file.\nThe parts play through an output that gives no "
                               "audio (a MIDI port). Copy or "
                               "drag the result as MIDI (Options > Copy/Drag format MIDI), or choose an "
                               "output that plays (Options > "
                               "Out Port...).";
    EXPECT_EQ(messages, (std::vector<std::string>{whyNot, whyNot}));
    // MIDI needs no audio.
    source.midi = true;
    // The same call for MIDI succeeds and only then stops playback and renders.
    EXPECT_TRUE(CopyResultCommand(source, false));
    EXPECT_EQ(source.log, "stop midi ");
}
