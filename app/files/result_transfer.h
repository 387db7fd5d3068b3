// The result and the current part handed to other programs: a data source
// that offers its formats and renders one only when a receiver asks for it
// (the clipboard, when it is flushed, or a drop target), the clipboard
// copy and the drag out.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

namespace Quorvane {

class CMemStorage;
class CStorage;

// The registered formats "Standard MIDI File" and "QNOV Style".
UINT MidiClipboardFormat();
UINT PartClipboardFormat();

// What the source offers: the MIDI file, or the wave as CF_WAVE and
// CF_RIFF; a drag also offers the file list (CF_HDROP).
std::vector<UINT> ResultFormats(bool midi, bool drag);

// Makes one format's data when a receiver asks for it.
class FormatRenderer {
public:
    // A new global memory block, or null (the renderer has told the user).
    virtual HGLOBAL render(UINT format) = 0;

protected:
    ~FormatRenderer() = default;
};

// A new data source holding one reference. The renderer must outlive it
// (the clipboard renders at once when flushed; a drag ends before its
// command returns). Null when out of memory.
IDataObject *CreateDelayedDataSource(FormatRenderer &renderer, std::vector<UINT> formats);

// Empties the clipboard, offers the formats and flushes them at once, so the
// data is rendered now and stays when the program goes. S_FALSE when a
// format was not rendered (the renderer has told why): the clipboard is
// left empty.
HRESULT CopyToClipboard(FormatRenderer &renderer, std::vector<UINT> formats);

// Runs the drag (copy only): DRAGDROP_S_DROP, DRAGDROP_S_CANCEL or a
// failure.
HRESULT DragOut(FormatRenderer &renderer, std::vector<UINT> formats);

// The storage's bytes in a moveable, shareable global block; the storage
// is left empty. Null when out of memory.
HGLOBAL GlobalFromStorage(CMemStorage &storage);

// What the program's data source renders, from what the program knows.
class ResultSource {
public:
    // The window the messages belong to.
    virtual HWND owner() = 0;
    // Asked before an export past its dialog, or a render asked for by a
    // drop, plays the parts: false while a module that stopped answering
    // holds the engine (the user is told what keeps the parts); nothing is
    // made then.
    virtual bool engineAnswers(bool readsParts) = 0;
    virtual void stopPlayback() = 0;
    // Copy and drag carry MIDI (option "OLEMidi" = 1) or WAVE.
    virtual bool midiChosen() = 0;
    virtual bool exportMidi(CStorage &storage) = 0;
    virtual bool exportWave(CStorage &storage) = 0;
    // The current part as the clipboard carries it.
    virtual bool saveCurrentPart(CStorage &storage) = 0;
    // A file list has been handed out: the drag is over.
    virtual void dragRendered() = 0;

protected:
    ~ResultSource() = default;
};

class SafeFileStorage;

// Why a result was not written to the file at path: the drummers' or the
// engine's when the file took every byte it was given (made false), else
// why the disk refused it.
struct ResultNotWritten {
    bool byDisk;
    std::string why;
};
ResultNotWritten WhyResultNotWritten(const std::string &path, bool made, const SafeFileStorage &file);

// Added to what a copy could not do: the copy empties the clipboard before
// it asks for the data.
constexpr char kClipboardEmptiedText[] = "The clipboard was emptied first: it holds nothing now.";

// The message of a result file not written: the text of the message id
// (506, 507 or 512), the file and why, and that the file on the disk is as
// it was.
std::string ResultFileNotWrittenText(int message, const std::string &path, const std::string &why);

// Renders each format with playback stopped, and tells the user what
// failed and why: the MIDI file (506), the wave (507), the temporary file
// of a drag (512) and its contents, or memory (511). A render for the
// clipboard also says that the clipboard was emptied.
class ResultRenderer final : public FormatRenderer {
public:
    enum class For { Drag, Clipboard };
    ResultRenderer(ResultSource &source, For use) : source_(source), use_(use) {}
    HGLOBAL render(UINT format) override;

private:
    HGLOBAL renderFileList();
    // Shows a failure's text, adding what became of the clipboard.
    void tell(const std::string &text);
    ResultSource &source_;
    For use_;
    bool failed_ = false;
};

} // namespace Quorvane
