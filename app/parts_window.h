// The program's main window: twelve parts of drummer chains in one song,
// the drummers reached through their request interface, the options, the
// saved state, transport and the painted parts list. It lives as a
// modeless dialog owned by the frame dialog.
#pragma once

#include "app/files/export_choices.h"
#include "app/host_news_hand_over.h"
#include "app/live_tempo.h"
#include "app/modal_steps.h"
#include "app/part_drummers.h"
#include "app/parts_images.h"
#include "app/parts_layout.h"
#include "app/parts_sink.h"
#include "app/parts_texts.h"
#include "app/program_options.h"
#include "app/program_profile.h"
#include "app/saved_state.h"
#include "app/sound_session.h"
#include "app/transport.h"
#include "app/window_waker.h"
#include "app/value_editor.h"
#include "data/song.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace Quorvane {

class CHalvorinApp;
class FilesDropTarget;
class CEvntTransChain;
class CGUIContext;
class IQuorvaneSoftSynth;
class ProgramDatabase;
enum class OutputField;
enum class KeyPlace;

// Messages posted to the window by other threads (never the render thread)
// and by itself.
constexpr UINT kMsgSwitchPart = WM_USER + 202;
constexpr UINT kMsgEditorClosed = WM_USER + 203;
// Another thread (the stream provider's) changed what the window shows.
constexpr UINT kMsgRedraw = WM_USER + 204;
// A key of the parts window pressed in any of the program's windows
// (wParam and lParam those of its WM_KEYDOWN).
constexpr UINT kMsgPartsKey = WM_USER + 205;
// The output chooser fresh parts ask for, when no busy step runs.
constexpr UINT kMsgOwedOutputChooser = WM_USER + 206;
// The minimised frame became active: the keys come back to the parts.
constexpr UINT kMsgTakeKeys = WM_USER + 208;
// The stream provider's thread recorded the host's news.
constexpr UINT kMsgHostRequests = WM_USER + 209;
// A file a later start of the program handed over waits to be opened.
constexpr UINT kMsgOpenHandedFile = WM_USER + 230;
// Files dragged onto the window wait to be opened.
constexpr UINT kMsgOpenDroppedFiles = WM_USER + 231;

// The status where the levels show while the stream plays to no device.
constexpr char kPlaysWithoutSound[] = "Plays without sound";
// The status there while a module that stopped answering holds the engine,
// before the module's name.
constexpr char kEngineHeldBy[] = "Held by ";

struct PartsWindowSetup {
    ProgramDatabase &database;
    SoundSession &session;
    CHalvorinApp &bridge;
    const ProgramProfile &profile;
    bool noReload = false;
    std::string stylePath;
    // The style fresh parts start from when no style is named; none when
    // empty or missing.
    std::string starterStylePath;
};

class PartsWindow : public TransportHost, public SoundSessionClient {
public:
    explicit PartsWindow(const PartsWindowSetup &setup);
    ~PartsWindow() override;
    PartsWindow(const PartsWindow &) = delete;
    PartsWindow &operator=(const PartsWindow &) = delete;

    // The modeless dialog owned by the frame; null on failure.
    HWND Create(HINSTANCE instance, HWND frame);
    HWND Handle() const { return window_; }

    // The deferred set-up (normally run by the first WM_TIMER); false when
    // the parts could not be built.
    bool FinishSetUp();
    // Stops, saves the state into the database, lets go of the engine and
    // the editors. A second run finds nothing to do.
    void CloseSequence();
    // The frame, which only stands behind the windows that show, became
    // active (its modal run shows it once the set-up is done, or the user
    // clicked it): the parts window takes the keys back, unless a dialog
    // of its own is up.
    void FrameActivated();
    // A later start of the program handed over (RunningProgram): the window
    // comes to the front, or the box or dialog it waits for, and opens the
    // style file (none when empty) once no step runs. False once the window
    // closes: the file would never open.
    bool TakeHandOver(const std::string &file);

    // --- what tests and the frame look at
    bool IsBuilt() const { return built_; }
    int CurrentPart() const { return current_; }
    int SelectedPart() override { return selected_; }
    int PartLength(int part) const { return lengths_[part]; }
    bool Loop() const { return loop_ != 0; }
    bool Metronome() const { return metronome_ != 0; }
    PartDrummers &Drummers() { return drummers_; }
    Transport &Playback() { return transport_; }
    SavedPartsState CurrentState() const;
    void Click(int x, int y);
    HWND EditorWindow(int index) const { return editors_[index]; }
    int FrontEditor() const { return frontEditor_; }
    bool Docked(int editor) const { return docked_[editor] != 0; }
    int NameWidth() const { return options_.nameWidth; }
    const int *PositionMarkers() const { return markers_; }
    // False while the output the parts play through renders no audio (no
    // WAVE result then).
    bool AudioAvailable();
    // Whether a hand-over or let-go of the bridge waits for a busy step's
    // end.
    bool BridgeNewsHeld() const { return heldBridgeNews_ != BridgeNews::None; }
    // The module that held the engine when the window last looked (empty:
    // none).
    const std::string &EngineHolder() const { return engineHolder_; }
    // The control the mouse works now (region None when idle): a chooser,
    // popup or copy until it returns, the bank editor while it edits, a
    // drag or default button until the button is released.
    PartsHit MouseMode() const;
    // The in-place editor of the output's bank.
    ValueEditor &BankEditor() { return bankEditor_; }
    // What files dragged onto the window through OLE meet.
    IDropTarget *DropTarget() const;
    // Every later paint adds the texts it draws to the log (null: none).
    void KeepPaintedTexts(std::vector<PaintedText> *log) { paintedTexts_ = log; }
    // The output's volume and panning (1.0 each: unity and centre); false
    // while the output renders no audio.
    bool Levels(float &volume, float &panning);

    // --- TransportHost
    bool IsPlaying() override;
    void StartPlayback(long startOffset, int64_t fromFrame, bool playsOn) override;
    void StopPlayback() override;
    bool IsBusy() override { return busy_; }
    long TicksPerQuarter() override;
    long LoopLength() override;
    long MeasureLength() override;
    long SongPosition() override;
    void PlayingPlace(long &tick, int64_t &frame) override;
    void JumpSongPtr(long tick, int64_t fromFrame) override;
    void SwitchPart(int part, int mode, bool restart) override;
    void SetDrummerParam(int part, long id, long value) override;
    long PartChannel(int part) override;
    long SamplesOfTicks(long ticks) override;
    void WriteFirstTempo(float beatsPerMinute) override;
    void InsertTempoHere(float beatsPerMinute) override;
    void EraseInsertedTempos() override;
    void TakeTempoAtLoopEnd() override;
    void Redraw() override;

    // --- SoundSessionClient
    void StopIfPlaying() override;
    void EnableAudioStreamCommand(bool enable) override;
    CSong *Song() override { return &song_; }
    ASPNotifyProc HostNotifyProc() override { return &PartsWindow::OnHostNotify; }
    ULONG_PTR HostNotifyUser() override { return reinterpret_cast<ULONG_PTR>(this); }

private:
    // Set around every modal step (a chooser, dialog, popup or the drag of
    // the result): the window is not closed and nothing starts playing; the
    // host's notes still stop and switch the part, its tempo, bend and
    // modulation wait for the step's end.
    class BusyStep {
    public:
        explicit BusyStep(PartsWindow &window) : window_(window), was_(window.busy_.exchange(true))
        {
            if (!was_)
                window_.busyBegins();
        }
        ~BusyStep()
        {
            window_.busy_ = was_;
            if (!was_)
                window_.busyEnds();
        }
        BusyStep(const BusyStep &) = delete;
        BusyStep &operator=(const BusyStep &) = delete;

    private:
        PartsWindow &window_;
        bool was_;
    };
    // The tooltip goes before a chooser, dialog or popup shows and stays
    // away until the mouse moves on to another control; what the host
    // changed meanwhile is applied, and a chooser owed is asked for.
    void busyBegins();
    void busyEnds();
    // The tooltip about to show, placed by the cursor (PlaceTooltip).
    void placeTooltip();
    // The host's news recorded by the provider's thread, applied in order
    // on the window's thread.
    static bool wakeForHostNews(void *self);
    // The engine's frame count (-1 without an engine).
    int64_t framesPlayed();
    void takeHostRequests();
    void applyHostRequest(const HostRequest &request);
    // The host's last tempo, bend and modulation seen during a busy step,
    // applied once the step is over.
    void holdHostValues(float tempo, long bend, long mod);
    void applyHeldHostValues();
    // A channel the bridge handed over, or the bridge letting go: the
    // engine restarts on it, after the busy step when one runs.
    enum class BridgeNews { None, HandedOver, LetGo };
    void onBridgeNews(BridgeNews news, long channel);
    // No busy step of the window and no modal step on its thread (a box,
    // dialog or menu of the program or of a drummer): what waits for the
    // window to be free may run. Work that waits looks again by a timer.
    bool isFree() const;
    ModalStep modalStep() const;
    void lookAgainWhenFree();
    // Whether the caller runs on the window's thread: other threads only
    // post to the window.
    bool onWindowThread() const { return GetCurrentThreadId() == windowThread_; }
    // Whether a module that stopped answering holds the engine (the song's
    // lock): asked of the sound manager, which waits for a module call under
    // way up to wait milliseconds and never past its own bound, gives the
    // module up then and tells the user once. The status shows the module.
    bool engineHeld(unsigned long wait);
    // Whether a step may take the song's lock or call a module: asks the
    // watch (a module may have come to hold the engine under the step's
    // dialog, box or drag), and while a module holds the engine tells the
    // user as of a refused message (tellEngineHeld).
    bool engineAnswers(bool readsParts);
    // What a message or step refused while a module holds the engine tells:
    // what keeps the parts when it reads them, else a beep.
    void tellEngineHeld(bool readsParts);
    // Whether the message may take the song's lock (a command, key, click,
    // drag, drop or news that changes the parts or the engine): while a
    // module holds the engine, such a message changes nothing.
    bool needsTheEngine(UINT message, WPARAM wParam) const;
    // Whether the message is a command that saves, exports or copies the
    // parts: refused while a module holds the engine, it says what keeps
    // them.
    static bool readsTheParts(UINT message, WPARAM wParam);

    static INT_PTR CALLBACK EditorHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog();
    bool buildOrRestore();
    // False when a drummer is missing (its element in failedElement).
    bool attachDrummers(int *failedElement);
    // Drummers, time selection, tempo and track hooks of the song's parts;
    // fresh parts get their fill measures. False when a drummer is missing
    // (its element in failedElement).
    bool attachParts(bool fresh, int *failedElement = nullptr);
    void applyState(const SavedPartsState &state);
    // The parts window active, with the keyboard focus.
    void takeFocus();
    void applyTimeSelection();
    void relayout();
    // The current part's drummer editors in their host windows.
    void openEditors();
    void closeEditors(int part);
    // The output's soft synth's editor in the fourth editor window.
    void openOutputEditor();
    void closeOutputEditor();
    void placeEditors();
    void setDocked(int editor, bool docked);
    // An editor window sized to its editor plus its frame.
    void sizeEditor(int editor);
    // The top-left corner of the place beside the parts window.
    POINT besidePartsWindow() const;
    // Where an editor window floats the first time.
    POINT firstFloatingPlace(HWND host) const;
    bool isDocked(HWND host) const;
    // A floating editor window remembers where the user moved it.
    void editorMoved(HWND host);
    void updatePosition();
    void onDrag(int x);
    // The bus the selected part's output plays into; false while the
    // output renders no audio.
    bool outputBus(void *&bus);
    void setLevels(float volume, float panning);
    void endDrag();
    // Highlights the control of a mouse mode (one without a control ends
    // the mode) and paints it at once, before a chooser takes over.
    void setMouseMode(const PartsHit &mode);
    void onCommand(int command);
    // The file, export, copy, option and help commands (parts_window_files);
    // false for another command.
    bool onFileCommand(int command);
    void onDropFiles(HDROP drop);
    // The first part or style of the names opens; none: the user is told.
    void openDroppedFiles(const std::vector<std::string> &names);
    // A style named on a command line, this start's or one handed over.
    void openStyleFile(const std::string &path);
    // The copy-result and drag-result buttons, in the chosen format.
    void copyResult();
    void dragResult();
    friend class PartsWindowFiles;
    // The output port, stream and VST folder commands
    // (parts_window_options); false for another command.
    bool onOptionCommand(int command);
    void chooseOutPort();
    // The database's preset chooser for the current part's drummer of an
    // element, or for the output.
    void chooseDrummerPreset(int element);
    void chooseOutputPreset();
    void chooseAudioStream();
    void chooseVstFolders();
    // The template chooser; before a template loads, the parts let go of
    // their editors, drummers and output (releaseParts).
    void chooseTemplate();
    void releaseParts();
    // A popup of the output strip under the field that starts at x; the
    // choice goes to every part.
    void chooseOutputField(OutputField field, int x);
    // The bank as a number 0..16383 in the in-place editor; its commit
    // reaches every part.
    void editBank();
    void bankEdited();
    void onKey(WPARAM key, LPARAM flags);
    // The thread's keyboard hook that hands the parts window its keys
    // wherever the focus is among the program's windows.
    void hookKeys();
    void unhookKeys();
    KeyPlace keyPlace(HWND target) const;
    static LRESULT CALLBACK KeyHook(int code, WPARAM key, LPARAM flags);
    void onMouseMove(int x, int y);
    // The tooltip of that index: an output field's names what the field
    // shows cut. The names of the drummer rows and of the output, which
    // have no help text, have keys below 0 (see onMouseMove): their tip is
    // the name when the list shows it cut.
    std::string tooltipText(int index);
    // The column grip's cursor over the grip and while its drag lasts.
    bool setCursor();
    void paint(HDC dc, const RECT &client);
    void paintParts(CGUIContext &context, const RECT &client);
    void placeWindow();
    // The window's fixed size for the name column's width.
    SIZE windowSize() const;
    void updateMenu();
    void updateTitle();
    void writeOption(const char *name, int value) { profile_.writeInt(name, value); }
    void invalidate(int area);

    // Engine and song callbacks. The render thread's (OnEngineNotify,
    // OnSongPointer, OnLoopFlip, OnPartTrackEvents) call no window function:
    // a post under Wine is a round trip to the server, which waits while
    // the window's thread does not run.
    static void OnHostNotify(ULONG_PTR user, long noteCode, long position, float tempo, long bend, long mod);
    static void OnEngineNotify(ULONG_PTR user);
    static void OnSongPointer(void *user);
    static void OnLoopFlip(CSong *song, ULONG_PTR user);
    static CEvntTransChain *OnPartTrackEvents(CEvntTransChain *chain, long tick, long endTick, void *user);
    // On the window thread, by its timers: what the render thread and the
    // drummers noted since (the position, the levels, a drummer's change)
    // shown.
    void takeEngineNews();
    // The tract's monitor is left as it is while a module holds the engine
    // (it takes the tract's lock); nothing calls it once the engine stopped.
    void clearCallbacks(bool engineHeld);

    ProgramDatabase &database_;
    SoundSession &session_;
    CHalvorinApp &bridge_;
    ProgramProfile profile_;
    ProgramOptions options_;
    bool noReload_;
    std::string stylePath_;
    std::string starterStylePath_;
    // The parts were built fresh (no saved state came back).
    bool freshParts_ = false;
    // Saved parts are there that did not load whole (the song, or the
    // window's state beside it where it could not be kept aside): the close
    // keeps them.
    bool keepSavedParts_ = false;
    // The style a later start handed over, until it is opened.
    std::string handedFile_;
    // Files dragged onto the window, until they are opened.
    std::vector<std::string> droppedFiles_;
    FilesDropTarget *dropTarget_ = nullptr;

    HWND window_ = nullptr;
    HWND frame_ = nullptr;
    HWND editors_[kEditorWindows] = {};
    HWND tooltip_ = nullptr;
    HHOOK keyHook_ = nullptr;
    // The list's pictures and the column grip's cursor.
    PartsImages images_;
    // The soft synth whose editor the fourth window shows.
    IQuorvaneSoftSynth *outputEditor_ = nullptr;
    CSong song_;
    LiveTempo liveTempo_{song_};
    PartDrummers drummers_;
    PartsSink sink_{drummers_};
    Transport transport_{*this, options_};

    DWORD windowThread_ = 0;
    // built_ is read by the stream provider's thread too.
    std::atomic<bool> built_{false};
    std::atomic<bool> busy_{false};
    // The host's news from the provider's thread (OnHostNotify).
    HostNewsHandOver hostNews_{&PartsWindow::wakeForHostNews, this};
    // Posts kMsgHostRequests for the provider's thread, which posts nothing.
    WindowWaker hostNewsWaker_;
    // Host values held during a busy step (none: -1 and kHostUnchanged).
    std::atomic<float> heldTempo_{-1.0f};
    std::atomic<long> heldBend_{kHostUnchanged};
    std::atomic<long> heldMod_{kHostUnchanged};
    // The bridge's last news during a busy step (on the window's thread).
    BridgeNews heldBridgeNews_ = BridgeNews::None;
    long heldBridgeChannel_ = -1;
    // Fresh parts ask for their output port once the set-up's busy step is
    // over (kMsgOwedOutputChooser).
    bool outputChooserOwed_ = false;
    // Noted by the render thread, taken by takeEngineNews.
    std::atomic<bool> positionMoved_{false};
    std::atomic<bool> levelsMixed_{false};
    // The status painted last said the stream plays to no device.
    bool silentShown_ = false;
    // The module that holds the engine, as the status shows it.
    std::string engineHolder_;
    bool tooltipsPaused_ = false;
    bool setUpDone_ = false;
    // A template that failed to load took the parts with it.
    bool partsLost_ = false;
    bool closed_ = false;
    int current_ = 0;
    int selected_ = 0;
    int frontEditor_ = 1;
    int lengths_[kPartCount];
    int loop_ = 1;
    int metronome_ = 0;
    int docked_[kEditorWindows] = {1, 1, 1, 1};
    // What each editor window shows: its editor's size, and where it
    // floats (once it floated).
    SIZE editorSizes_[kEditorWindows] = {{100, 100}, {100, 100}, {100, 100}, {100, 100}};
    POINT floatingAt_[kEditorWindows] = {};
    bool floatingPlaced_[kEditorWindows] = {};
    int tooltipIndex_ = 0;
    std::vector<PaintedText> *paintedTexts_ = nullptr;
    // The position display: the marked measure of the loop-slice row and
    // of the two fill rows (-1 none).
    int markers_[kDrummerElements] = {-1, -1, -1};
    // What the export commands proposed last, and the part or style file
    // last opened or saved (for the title).
    ExportChoices exportChoices_;
    ValueEditor bankEditor_;
    std::string fileTitle_;
    // Mouse drags: none, the tempo or the name column's width.
    enum class Drag { None, Volume, Panning, Tempo, Resize } drag_ = Drag::None;
    PartsHit mouseMode_;
    int dragOriginX_ = 0;
    int dragOriginWidth_ = 0;
};

} // namespace Quorvane
