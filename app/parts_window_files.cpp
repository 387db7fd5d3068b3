// The parts window's file, export, copy and option commands: the window
// seen as the store of parts and the source of the result that the units
// of app/files and app/options work on.
#include "app/parts_window.h"

#include "app/files/chain_drummers.h"
#include "app/files/part_commands.h"
#include "app/files/result_commands.h"
#include "app/files/result_export.h"
#include "app/options/accent_dialog.h"
#include "app/options/help_commands.h"
#include "app/options/metronome_level.h"
#include "app/options/option_settings.h"
#include "app/options/playback_dialog.h"
#include "app/parts_song.h"
#include "app/program_messages.h"
#include "app/resource_ids.h"
#include "data/track_midi.h"

#include <shellapi.h>

#include <memory>
#include <optional>

namespace Quorvane {

namespace {

// Drummer parameters the result is played with: velocity, bend, modulation.
constexpr LONG kVelocityParam = 6;
constexpr LONG kBendParam = 7;
constexpr LONG kModulationParam = 8;
// Set on every part's drummers to options_.strength once the playback dialog is accepted.
constexpr LONG kStrengthParam = 9;

} // namespace

// A part's drummer states; switching a fill drummer on or off also keeps
// the window's mirror of it.
class PartsWindowStates final : public PartStates {
public:
    PartsWindowStates(CMEffChain &chain, PartDrummers &drummers, int part)
        : chain_(chain), drummers_(drummers), part_(part)
    {
    }
    bool isActive(int element) override { return chain_.isActive(element); }
    void setActive(int element, bool active) override
    {
        chain_.setActive(element, active);
        // Element 0 is passed to the chain only; each element above 0 also sets its mirror's
        // inactive flag, 0 when switched on and 1 when switched off, so the window's copy matches
        // the chain.
        if (element > 0)
            drummers_.Mirror(part_, element).inactive = active ? 0 : 1;
    }
    bool saveState(int element, std::string &state) override { return chain_.saveState(element, state); }
    bool loadState(int element, const std::string &state) override
    {
        return chain_.loadState(element, state);
    }

private:
    // Built from the chain reference in the constructor; all four PartStates calls pass through
    // it.
    ChainDrummers chain_;
    PartDrummers &drummers_;
    int part_;
};

// Made when the user chooses a command: the command acts on the part that
// was current then, whatever a host's note switches while its dialog,
// message or drag stands open.
class PartsWindowFiles final : public PartFileHost, public ResultSource {
public:
    // The part is fixed here from window.current_, so every call below targets it even if the
    // window's current part changes later.
    explicit PartsWindowFiles(PartsWindow &window) : w_(window), part_(window.current_) {}

    // --- PartStore
    int32_t partLength(int part) override { return w_.lengths_[part]; }
    void setPartLength(int part, int32_t measures) override { w_.lengths_[part] = measures; }
    float tempo() override { return w_.transport_.Tempo(); }
    void setTempo(float beatsPerMinute) override { w_.transport_.SetTempo(beatsPerMinute); }
    PartStates *states(int part) override
    {
        CTrackMIDI *track = PartTrack(w_.song_, part);
        if (!track)
            return nullptr;
        // emplace replaces any earlier object for this part, so a pointer from an earlier call for
        // the same part must not be kept. The pointer lives only as long as this PartsWindowFiles.
        // Null is returned when the part has no track.
        states_[part].emplace(track->effects, w_.drummers_, part);
        return &*states_[part];
    }

    // --- PartFileHost
    HWND owner() override { return w_.window_; }
    int currentPart() override { return part_; }
    bool engineAnswers(bool readsParts) override { return w_.engineAnswers(readsParts); }
    void stopPlayback() override { w_.StopIfPlaying(); }
    // The time selection is applied before the relayout and redraw. Each export also calls this,
    // because prepareResult may have switched parts and changed drummer values.
    void partsLoaded() override
    {
        w_.applyTimeSelection();
        w_.relayout();
        w_.Redraw();
    }
    void fileNamed(const std::string &path) override
    {
        w_.fileTitle_ = path;
        w_.updateTitle();
    }
    std::string fileFolder() override { return w_.profile_.getString(option::StylePath); }
    void setFileFolder(const std::string &folder) override
    {
        w_.profile_.writeString(option::StylePath, folder);
    }

    // --- ResultSource
    bool midiChosen() override { return w_.options_.oleMidi != 0; }
    bool exportMidi(CStorage &storage) override
    {
        CTrackMIDI *track = prepareResult();
        // A null track skips the export and yields false, but partsLoaded below still runs. The
        // length is LoopTicks of the part's stored measure count, so a 2-measure part exports
        // LoopTicks(song, 2) ticks.
        const bool ok = track && ExportPartMidi(w_.song_, *track, LoopTicks(w_.song_, w_.lengths_[part_]),
                                                w_.exportChoices_.midiFormat0, storage);
        partsLoaded();
        return ok;
    }
    bool exportWave(CStorage &storage) override
    {
        CTrackMIDI *track = prepareResult();
        const bool ok = track && ExportPartWave(w_.song_, *track, LoopTicks(w_.song_, w_.lengths_[part_]),
                                                w_.exportChoices_.waveFormat, storage);
        partsLoaded();
        return ok;
    }
    bool saveCurrentPart(CStorage &storage) override { return SaveClipboardPart(storage, *this, part_); }
    void dragRendered() override {}

private:
    // The command's part plays alone, its drummers at the plain velocity:
    // the window comes back to it (sent, so the editors follow first).
    CTrackMIDI *prepareResult()
    {
        // No switch is made when the command's part is already both selected and current.
        if (w_.selected_ != part_ || w_.current_ != part_)
            w_.SwitchPart(part_, 2, false);
        w_.SetDrummerParam(part_, kVelocityParam, w_.options_.veloStat);
        w_.SetDrummerParam(part_, kBendParam, 0);
        w_.SetDrummerParam(part_, kModulationParam, 0);
        // The render starts from tick 0 whatever play position the song had.
        w_.song_.playStartTick = 0;
        return PartTrack(w_.song_, part_);
    }

    PartsWindow &w_;
    const int part_;
    std::optional<PartsWindowStates> states_[kPartCount];
};

// Returns true for each command id it handles and false otherwise. The before copy lets
// WriteChangedOptions store only the options that changed, and lets the playback case roll back.
bool PartsWindow::onFileCommand(int command)
{
    PartsWindowFiles files(*this);
    const ProgramOptions before = options_;
    switch (command) {
    case ID_OPEN_PART:
    case ID_OPEN_STYLE:
        OpenPartCommand(files, command == ID_OPEN_STYLE ? PartFileKind::Style : PartFileKind::Part);
        return true;
    case ID_SAVE_PART:
    case ID_SAVE_STYLE:
        SavePartCommand(files, command == ID_SAVE_STYLE ? PartFileKind::Style : PartFileKind::Part);
        return true;
    case ID_COPY_PART:
        CopyPartCommand(files);
        return true;
    case ID_PASTE_PART:
        PastePartCommand(files);
        return true;
    case ID_EXPORT_MIDI:
    case ID_EXPORT_AUDIO:
        // The audio export is counted as handled but does nothing when the parts' output renders
        // no audio.
        if (command == ID_EXPORT_AUDIO && !AudioAvailable())
            return true;
        ExportResultCommand(files, exportChoices_,
                            command == ID_EXPORT_MIDI ? ResultKind::Midi : ResultKind::Wave);
        return true;
    case ID_COPY_RESULT_MIDI:
    case ID_COPY_RESULT_WAVE:
        // Copying as MIDI or wave also makes that format the stored choice before the copy runs.
        options_.oleMidi = command == ID_COPY_RESULT_MIDI ? 1 : 0;
        WriteChangedOptions(before, options_, profile_);
        CopyResultCommand(files, AudioAvailable());
        return true;
    case ID_FORMAT_MIDI:
    case ID_FORMAT_WAVE:
        options_.oleMidi = command == ID_FORMAT_MIDI ? 1 : 0;
        WriteChangedOptions(before, options_, profile_);
        return true;
    case ID_ACCENT:
        StopIfPlaying();
        if (RunAccentDialog(window_, options_, DrummerNoteNamer(FirstAttachedDrummer(drummers_))))
            WriteChangedOptions(before, options_, profile_);
        return true;
    case ID_PLAYBACK:
        StopIfPlaying();
        // The drummers take the new values: refused whole while a module
        // holds the engine.
        if (!RunPlaybackDialog(window_, options_) || !engineAnswers(false)) {
            options_ = before;
            return true;
        }
        WriteChangedOptions(before, options_, profile_);
        // The options are stored first and the transport is reset next. Only then does the new
        // strength go to the drummers of all kPartCount parts.
        transport_.ResetPlaybackValues();
        for (int part = 0; part < kPartCount; ++part)
            SetDrummerParam(part, kStrengthParam, options_.strength);
        return true;
    case ID_METRONOME_LEVEL: {
        POINT cursor{};
        GetCursorPos(&cursor);
        // A missing songTract skips RunMetronomeLevel and shows the same message as a refusal.
        if (!song_.songTract || !RunMetronomeLevel(window_, cursor, *song_.songTract))
            ShowProgramText("The metronome's level cannot be set: the metronome sounds through the \"Default "
                            "Preview\" synthesizer, and the song's first output is not that synthesizer.",
                            window_);
        return true;
    }
    case ID_HELP_MANUAL:
    case ID_HELP_LOOP_SLICE:
    case ID_HELP_FILL: {
        const std::string failed =
            command == ID_HELP_MANUAL
                ? OpenManual(window_)
                : OpenDrummerHelp(window_,
                                  command == ID_HELP_FILL ? DrummerHelp::Fill : DrummerHelp::LoopSlice);
        // An empty string from OpenManual or OpenDrummerHelp means success; any other text is
        // shown to the user.
        if (!failed.empty())
            ShowProgramText(failed, window_);
        return true;
    }
    }
    // Unknown commands fall through so the caller can route them elsewhere.
    return false;
}

void PartsWindow::openStyleFile(const std::string &path)
{
    PartsWindowFiles files(*this);
    // A part named there opens as a part (and is told of as one); any
    // other name as a style.
    const PartFileKind kind = KindOfFileName(path);
    // Only a name that KindOfFileName reads as a part opens as a part; every other kind, including
    // an unrecognised one, opens as a style.
    OpenPartCommand(files, kind == PartFileKind::Part ? kind : PartFileKind::Style, path);
}

void PartsWindow::copyResult()
{
    // The busy step covers the whole copy, including rendering the result.
    BusyStep busy(*this);
    PartsWindowFiles files(*this);
    CopyResultCommand(files, AudioAvailable());
}

void PartsWindow::dragResult()
{
    BusyStep busy(*this);
    PartsWindowFiles files(*this);
    DragResultCommand(files, AudioAvailable());
}

void PartsWindow::onDropFiles(HDROP drop)
{
    const std::vector<std::string> names = DroppedFileNames(drop);
    // The names are copied out before DragFinish releases the drop handle, so the opening below
    // works on the copies only.
    DragFinish(drop);
    openDroppedFiles(names);
}

void PartsWindow::openDroppedFiles(const std::vector<std::string> &names)
{
    BusyStep busy(*this);
    PartsWindowFiles files(*this);
    // Busy for the whole open; a part switch made during it does not move the files object's part.
    OpenDroppedFiles(files, names);
}

} // namespace Quorvane
