/*
 * Builds what the clipboard copy and the drag hand out: the format lists, a data object whose
 * formats a FormatRenderer renders when asked, a clipboard copy that flushes at once, and the
 * drag. ResultRenderer stops playback and exports each format into memory, or into a temporary
 * file for the file list, then turns it into a global block. Its failed_ flag stops further
 * renders and messages after the first failure.
 */
#include "app/files/result_transfer.h"

#include "app/program_messages.h"
#include "app/files/export_choices.h"
#include "app/files/safe_file_storage.h"

#include "data/storage.h"
#include "plugin/framework/plugin/drummer_transfer.h"

#include <ole2.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

namespace Quorvane {

UINT MidiClipboardFormat()
{
    return DrummerTransfer::smfFormat();
}

UINT PartClipboardFormat()
{
    // Registered on the first call and kept in a static local variable.
    static const UINT format = RegisterClipboardFormatA("QNOV Style");
    return format;
}

std::vector<UINT> ResultFormats(bool midi, bool drag)
{
    const UINT wave[] = {CF_WAVE, CF_RIFF};
    const UINT smf[] = {MidiClipboardFormat()};
    // A MIDI result offers one format and a wave offers two; a drag adds CF_HDROP, so a wave drag
    // offers three.
    std::vector<UINT> formats(midi ? std::begin(smf) : std::begin(wave),
                              midi ? std::end(smf) : std::end(wave));
    if (drag)
        formats.push_back(CF_HDROP);
    return formats;
}

IDataObject *CreateDelayedDataSource(FormatRenderer &renderer, std::vector<UINT> formats)
{
    // The renderer is captured by reference, which is why it must outlive the data object.
    return DrummerTransfer::createRenderingDataObject(
        std::move(formats), [&renderer](UINT format) { return renderer.render(format); });
}

HRESULT CopyToClipboard(FormatRenderer &renderer, std::vector<UINT> formats)
{
    bool unrendered = false;
    // unrendered becomes true once any render during the flush returns null, and it stays true.
    IDataObject *data = DrummerTransfer::createRenderingDataObject(std::move(formats), [&](UINT format) {
        HGLOBAL global = renderer.render(format);
        unrendered = unrendered || !global;
        return global;
    });
    if (!data)
        return E_OUTOFMEMORY;
    // Empties the clipboard first. Setting the data and flushing then makes every offered format
    // render now.
    HRESULT result = OleSetClipboard(nullptr);
    if (SUCCEEDED(result))
        result = OleSetClipboard(data);
    if (SUCCEEDED(result))
        result = OleFlushClipboard();
    // The data object's own reference is released whether or not the clipboard took it.
    data->Release();
    // A format offered but not rendered would be listed with nothing
    // behind it.
    if (SUCCEEDED(result) && unrendered) {
        OleSetClipboard(nullptr);
        result = S_FALSE;
    }
    return result;
}

HRESULT DragOut(FormatRenderer &renderer, std::vector<UINT> formats)
{
    IDataObject *data = CreateDelayedDataSource(renderer, std::move(formats));
    if (!data)
        return E_OUTOFMEMORY;
    // The renderer is called while dragCopy runs, when a drop target asks.
    const HRESULT result = DrummerTransfer::dragCopy(data);
    data->Release();
    return result;
}

HGLOBAL GlobalFromStorage(CMemStorage &storage)
{
    void *block = nullptr;
    long length = 0;
    // Detach hands over the block; it is freed below in every case once detached.
    if (!storage.Detach(&block, &length))
        return nullptr;
    // A zero length still gets a block of one byte.
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, length > 0 ? length : 1);
    void *target = global ? GlobalLock(global) : nullptr;
    if (target) {
        if (length > 0)
            std::memcpy(target, block, length);
        GlobalUnlock(global);
    } else if (global) {
        GlobalFree(global);
        global = nullptr;
    }
    std::free(block);
    return global;
}

namespace {

constexpr char kResultNotMade[] = "The result could not be made: the drummers or the sound engine failed.";

} // namespace

ResultNotWritten WhyResultNotWritten(const std::string &path, bool made, const SafeFileStorage &file)
{
    // An export that failed while the file was open with no error is the drummers' or the engine's
    // fault, so byDisk is false; otherwise the disk's error explains it.
    if (!made && file.IsOpen() && !file.Error())
        return {false, kResultNotMade};
    return {true, WhyNotWritten(path, file.Error())};
}

std::string ResultFileNotWrittenText(int message, const std::string &path, const std::string &why)
{
    return std::string(ProgramMessageText(message)) + "\n\nFile: " + path + "\n" + why +
           "\nNothing on the disk changed.";
}

void ResultRenderer::tell(const std::string &text)
{
    // Later calls to render return null at once.
    failed_ = true;
    // The copy emptied the clipboard before it asked for the result.
    ShowProgramText(use_ == For::Clipboard ? text + "\n" + kClipboardEmptiedText : text, source_.owner());
}

HGLOBAL ResultRenderer::render(UINT format)
{
    // A result that failed once is not made again for another format
    // (the wave is offered twice), nor told twice.
    if (failed_)
        return nullptr;
    // A drop asks while the drag runs, long after the command began.
    if (!source_.engineAnswers(true)) {
        // No message is shown here; engineAnswers has already told the user.
        failed_ = true;
        return nullptr;
    }
    source_.stopPlayback();
    Sleep(100);
    if (format == CF_HDROP)
        return renderFileList();
    CMemStorage storage(1024);
    int failure = 0;
    if (format == MidiClipboardFormat()) {
        if (!source_.exportMidi(storage))
            failure = MsgCantExportMidi;
    } else if (format == CF_WAVE || format == CF_RIFF) {
        if (!source_.exportWave(storage))
            failure = MsgCantExportWave;
    } else if (format == PartClipboardFormat()) {
        if (!source_.saveCurrentPart(storage))
            failure = MsgCantSaveStyle;
    } else {
        // An unknown format returns null without setting failed_. In a clipboard copy, that still
        // turns the result into S_FALSE.
        return nullptr;
    }
    if (failure) {
        tell(std::string(ProgramMessageText(failure)) + "\n" +
             (failure == MsgCantSaveStyle ? "A drummer of the part did not give its settings."
                                          : kResultNotMade));
        return nullptr;
    }
    // The storage is left empty; a null block means memory ran out.
    HGLOBAL global = GlobalFromStorage(storage);
    if (!global)
        tell(ProgramMessageText(MsgNoMemory));
    return global;
}

HGLOBAL ResultRenderer::renderFileList()
{
    const bool midi = source_.midiChosen();
    const std::string path = TemporaryResultPath(midi ? ResultKind::Midi : ResultKind::Wave);
    bool exported;
    ResultNotWritten failure{false, {}};
    {
        // A drop target may still read the file of an earlier drag.
        SafeFileStorage file(path);
        const bool made = file.IsOpen() && (midi ? source_.exportMidi(file) : source_.exportWave(file));
        exported = made && file.Commit();
        if (!exported)
            failure = WhyResultNotWritten(path, made, file);
    }
    if (!exported) {
        // The temporary file lies in the program's folder, which a usual
        // install keeps read-only.
        const int message = failure.byDisk ? MsgCantCreateTempFile
                            : midi         ? MsgCantExportMidi
                                           : MsgCantExportWave;
        tell(ResultFileNotWrittenText(message, path, failure.why));
        return nullptr;
    }
    HGLOBAL global = DrummerTransfer::globalFromBytes(DrummerTransfer::fileDropList(path));
    if (!global)
        tell(ProgramMessageText(MsgNoMemory));
    // Called once a file list has been tried, whether or not its block was made.
    source_.dragRendered();
    return global;
}

} // namespace Quorvane
