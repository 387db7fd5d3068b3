/*
 * Runs the parts window's export, copy and drag commands over a ResultSource. Export asks
 * ExportChoices for a path, checks the engine, stops playback and writes through a
 * SafeFileStorage, which replaces the target only on Commit. Copy and drag first refuse a WAVE
 * result when no audio is available, then hand a ResultRenderer to the clipboard or drag code,
 * which renders each format when it is asked for.
 */
#include "app/files/result_commands.h"

#include "app/files/safe_file_storage.h"
#include "app/program_messages.h"
#include "base/system_error_text.h"

namespace Quorvane {

bool ExportResultCommand(ResultSource &source, ExportChoices &choices, ResultKind kind)
{
    const bool midi = kind == ResultKind::Midi;
    const std::string path = choices.choose(source.owner(), kind);
    // An empty path, or an engine that does not answer, ends the command before playback is
    // stopped.
    if (path.empty() || !source.engineAnswers(true))
        return false;
    source.stopPlayback();
    // Waits 100 ms after stopping playback, before the export reads the parts.
    Sleep(100);
    bool exported;
    std::string why;
    {
        SafeFileStorage file(path);
        // made is true only when the file beside the target opened and the export wrote into it.
        // Commit runs only then, so a failed export never replaces the target.
        const bool made = file.IsOpen() && (midi ? source.exportMidi(file) : source.exportWave(file));
        exported = made && file.Commit();
        // The reason is taken inside the block, while the storage still exists, because it reads
        // the file's error code.
        if (!exported)
            why = WhyResultNotWritten(path, made, file).why;
    }
    if (!exported)
        ShowProgramText(ResultFileNotWrittenText(midi ? MsgCantExportMidi : MsgCantExportWave, path, why),
                        source.owner());
    return exported;
}

namespace {

// A WAVE result asked for while the parts play through an output that
// renders no audio: why there is none, and what gives one.
bool refusedWithoutAudio(ResultSource &source, bool midi, bool audioAvailable)
{
    // For example, midi false and audioAvailable false: the message is shown and true (refused) is
    // returned.
    if (ResultAvailable(midi, audioAvailable))
        return false;
    ShowProgramText(std::string(ProgramMessageText(MsgCantExportWave)) +
                        "\nThe parts play through an output that gives no audio (a MIDI port). Copy or drag "
                        "the result as MIDI (Options > Copy/Drag format MIDI), or choose an output that "
                        "plays (Options > Out Port...).",
                    source.owner());
    return true;
}

} // namespace

bool ResultAvailable(bool midi, bool audioAvailable)
{
    return midi || audioAvailable;
}

bool CopyResultCommand(ResultSource &source, bool audioAvailable)
{
    const bool midi = source.midiChosen();
    if (refusedWithoutAudio(source, midi, audioAvailable))
        return false;
    ResultRenderer renderer(source, ResultRenderer::For::Clipboard);
    const HRESULT copied = CopyToClipboard(renderer, ResultFormats(midi, false));
    if (FAILED(copied))
        ShowProgramText(ClipboardFailureText(copied), source.owner());
    // S_FALSE passes FAILED but means a format was not rendered. The renderer has already told the
    // user, so nothing more is shown and false is returned.
    return copied == S_OK;
}

bool DragResultCommand(ResultSource &source, bool audioAvailable)
{
    const bool midi = source.midiChosen();
    if (refusedWithoutAudio(source, midi, audioAvailable))
        return false;
    ResultRenderer renderer(source, ResultRenderer::For::Drag);
    return SUCCEEDED(DragOut(renderer, ResultFormats(midi, true)));
}

} // namespace Quorvane
