// The parts window's commands, keys and mouse.
#include "app/parts_window.h"

#include "app/options/output_strip.h"
#include "app/parts_keys.h"
#include "app/parts_labels.h"
#include "app/parts_texts.h"
#include "app/parts_song.h"
#include "data/meff_chain.h"
#include "data/track_midi.h"
#include "app/program_identity.h"
#include "app/resource_ids.h"
#include "plugin/framework/gui/text_keys.h"
#include "plugin/framework/plugin/qn3_request.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

namespace Quorvane {

void PartsWindow::onCommand(int command)
{
    // Under a chooser or dialog the window neither closes nor plays; what
    // reaches it meanwhile (posted, or keys from an editor window) is
    // dropped.
    if (busy_)
        return;
    switch (command) {
    case SC_CLOSE:
        // The sequence is closed before the frame is asked to close; the return skips updateMenu.
        CloseSequence();
        if (frame_)
            PostMessageA(frame_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    case ID_PLAY:
        // When stopped on another selected part, playback is set to the part shown before it
        // starts.
        if (!IsPlaying() && selected_ != current_)
            SwitchPart(current_, 0, false);
        transport_.TogglePlay();
        break;
    case ID_LOOP: {
        const bool wasPlaying = IsPlaying();
        loop_ = !loop_;
        applyTimeSelection();
        // Switching looping off during play stops and restarts the transport after the new
        // selection is applied; switching it on needs no restart.
        if (wasPlaying && !loop_) {
            transport_.Stop();
            transport_.Start();
        }
        invalidate(10); // the button shows the new state
        break;
    }
    case ID_METRONOME:
        metronome_ = !metronome_;
        // The song's metronome flag is kept in step with the window's.
        song_.metronome = metronome_;
        invalidate(10);
        break;
    case ID_PART_AUTO_SWITCH:
        // The assignment yields the toggled value, so the option is written with the new state.
        writeOption(option::AutoSwitch, options_.autoSwitch = !options_.autoSwitch);
        break;
    case ID_TOOLTIPS:
        writeOption(option::ToolTips, options_.toolTips = !options_.toolTips);
        if (tooltip_)
            SendMessageA(tooltip_, TTM_ACTIVATE, options_.toolTips, 0);
        break;
    case ID_NOTE_NAMES:
        writeOption(option::Notes, options_.notes = !options_.notes);
        invalidate(9);
        break;
    case ID_LATCH:
        writeOption(option::Latch, options_.latch = !options_.latch);
        break;
    case ID_SAVE_STATE:
        writeOption(option::SaveState, options_.saveState = !options_.saveState);
        break;
    case ID_APP_ABOUT:
        if (frame_)
            PostMessageA(frame_, WM_SYSCOMMAND, IDM_ABOUT, 0);
        // Like closing, this returns without refreshing the menu.
        return;
    default:
        // BusyStep lives only for this if statement, so the window is busy while a file or option
        // command runs but no longer when the measures check below is reached.
        if (BusyStep busy(*this); onFileCommand(command) || onOptionCommand(command))
            break;
        if (command >= ID_MEASURES_1 && command <= ID_MEASURES_8) {
            // The measure commands must be consecutive ids: ID_MEASURES_1 + 3 gives a length of 4
            // measures.
            lengths_[current_] = command - ID_MEASURES_1 + 1;
            applyTimeSelection();
            relayout();
            Redraw();
        }
        break;
    }
    // Every command that breaks rather than returns refreshes the menu's check marks.
    updateMenu();
}

void PartsWindow::onKey(WPARAM key, LPARAM flags)
{
    if (busy_)
        return;
    // Bit 30 of the key message's flags is the previous key state, set when the key auto-repeats.
    const bool repeat = (flags & (1 << 30)) != 0;
    const PartsKey meaning = ReadPartsKey(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0, repeat, current_);
    switch (meaning.action) {
    case PartsKeyAction::None:
        return;
    case PartsKeyAction::PlayStop:
        onCommand(ID_PLAY);
        return;
    case PartsKeyAction::Help:
        PostMessageA(window_, WM_COMMAND, ID_HELP_MANUAL, 0);
        return;
    case PartsKeyAction::EditorUp:
    case PartsKeyAction::EditorDown:
        // Up adds 3 and Down adds 1, both wrapped by kEditorWindows; adding rather than
        // subtracting keeps the index from going negative.
        frontEditor_ = (frontEditor_ + (meaning.action == PartsKeyAction::EditorUp ? 3 : 1)) % kEditorWindows;
        placeEditors();
        invalidate(2);
        return;
    case PartsKeyAction::SelectPart:
        // Choosing the part already shown does nothing; otherwise playback stops first and
        // SwitchPart is told whether it was running.
        if (meaning.part != current_) {
            const bool wasPlaying = IsPlaying();
            if (wasPlaying)
                transport_.Stop();
            SwitchPart(meaning.part, 1, wasPlaying);
        }
        return;
    }
}

namespace {

// The parts window whose keys its thread's message hook routes.
thread_local PartsWindow *keysWindow = nullptr;

} // namespace

void PartsWindow::hookKeys()
{
    if (keyHook_)
        return;
    // The hook procedure is static and finds its window through this thread-local pointer, so each
    // thread routes keys for one parts window.
    keysWindow = this;
    // A keyboard hook sees a key before any message hook of the thread does:
    // a drummer's panel opened later hooks the messages ahead of an older
    // message hook and would take Ctrl+digit for its own.
    keyHook_ = SetWindowsHookExA(WH_KEYBOARD, &PartsWindow::KeyHook, nullptr, GetCurrentThreadId());
}

void PartsWindow::unhookKeys()
{
    if (keyHook_)
        UnhookWindowsHookEx(keyHook_);
    keyHook_ = nullptr;
    // A newer window of the thread keeps its pointer; only this window's own entry is cleared.
    if (keysWindow == this)
        keysWindow = nullptr;
}

KeyPlace PartsWindow::keyPlace(HWND target) const
{
    // Without a focused window the key belongs nowhere here.
    if (!target)
        return KeyPlace::Elsewhere;
    const auto within = [target](HWND window) {
        return window && (target == window || IsChild(window, target));
    };
    // While the bank field is being edited its keys stay with it.
    if (bankEditor_.Editing() && target == bankEditor_.Handle())
        return KeyPlace::Elsewhere;
    if (within(window_) || (frame_ && target == frame_))
        return KeyPlace::PartsWindow;
    for (HWND editor : editors_)
        if (within(editor))
            return isTakingText(target) ? KeyPlace::TextField : KeyPlace::EditorWindow;
    return KeyPlace::Elsewhere;
}

LRESULT CALLBACK PartsWindow::KeyHook(int code, WPARAM key, LPARAM flags)
{
    PartsWindow *self = keysWindow;
    // Bit 31 of the flags is clear on a key press and set on release, so releases pass untouched.
    const bool down = (flags & (1u << 31)) == 0;
    // Alt's keys come as system keys, which the parts window leaves alone.
    const bool alt = (flags & (1 << 29)) != 0;
    if (code == HC_ACTION && self && down && !alt) {
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        const bool repeat = (flags & (1 << 30)) != 0;
        // The key goes to the window with the focus (none: it comes to the
        // active window as a system key).
        switch (RouteKey(self->keyPlace(GetFocus()), key, control, false, repeat)) {
        case KeyRoute::Pass:
            break;
        case KeyRoute::PartsWindow:
            // The parts window takes it in place of the focused window.
            PostMessageA(self->window_, kMsgPartsKey, key, flags);
            // A nonzero return from a keyboard hook keeps the key from its target, which here is
            // the focused window.
            return 1;
        case KeyRoute::Swallow:
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, key, flags);
}

void PartsWindow::Click(int x, int y)
{
    if (busy_)
        return;
    // The hit is set as the mouse mode first, so the pressed control is drawn at once; the end of
    // Click clears it again.
    const PartsHit hit = HitTestParts(x, y, options_.nameWidth);
    setMouseMode(hit);
    switch (hit.region) {
    case PartsRegion::PartGrid:
        if (hit.index != current_) {
            const bool wasPlaying = IsPlaying();
            if (wasPlaying)
                transport_.Stop();
            SwitchPart(hit.index, 1, wasPlaying);
        }
        break;
    case PartsRegion::DrummerRow:
        frontEditor_ = hit.index;
        placeEditors();
        invalidate(2);
        break;
    case PartsRegion::MuteColumn:
        // Without that element nothing is switched, but the mute column is still redrawn.
        if (CMEffElem *elem = PartElement(song_, current_, hit.index)) {
            // The chain switches the drummer under the song lock and tells
            // it of a running song's start or stop without the lock.
            PartTrack(song_, current_)->effects.ActiveMEffElem(elem);
            if (hit.index > 0)
                drummers_.Mirror(current_, hit.index).inactive = !elem->active;
        }
        invalidate(7);
        break;
    case PartsRegion::MeasureRuler:
        // Ruler indices start at 0, so the first cell gives a length of one measure.
        lengths_[current_] = hit.index + 1;
        applyTimeSelection();
        relayout();
        Redraw();
        break;
    case PartsRegion::MeasureCell:
        // A missing fill drummer is skipped, but the mirror is still set and laid out, so the
        // window shows the chosen measure.
        if (IQN3Request *fill = drummers_.Request(current_, hit.element))
            fill->SetParam(QN3FillMeasure, -1, hit.index);
        drummers_.Mirror(current_, hit.element).params[0] = hit.index;
        drummers_.LayOut(current_, hit.element);
        invalidate(3);
        break;
    case PartsRegion::PresetColumn:
        chooseDrummerPreset(hit.index);
        break;
    case PartsRegion::OutputPreset:
        chooseOutputPreset();
        break;
    case PartsRegion::DockColumn:
        setDocked(hit.index, !docked_[hit.index]);
        invalidate(6);
        break;
    case PartsRegion::OutputName:
        frontEditor_ = 3;
        placeEditors();
        invalidate(2);
        break;
    case PartsRegion::OutputChooser:
        onCommand(ID_OUT_PORT);
        break;
    case PartsRegion::Channel:
        // The chooser positions are offsets from the name column's width, so they follow when that
        // column is resized.
        chooseOutputField(OutputField::Channel, options_.nameWidth + 142);
        break;
    case PartsRegion::BankMethod:
        chooseOutputField(OutputField::BankMethod, options_.nameWidth + 194);
        break;
    case PartsRegion::Bank:
        editBank();
        break;
    case PartsRegion::BankList:
        chooseOutputField(OutputField::Bank, options_.nameWidth + 220);
        break;
    case PartsRegion::Program:
        chooseOutputField(OutputField::Program, options_.nameWidth + 298);
        break;
    case PartsRegion::CopyResult:
        copyResult();
        break;
    case PartsRegion::DragResult:
        dragResult();
        break;
    case PartsRegion::OutputDock:
        setDocked(3, !docked_[3]);
        invalidate(6);
        break;
    case PartsRegion::LevelDrag: {
        void *bus = nullptr;
        // Volume and panning (indices 0 and 1) need an output bus; the tempo (index 2) does not.
        if (hit.index < 2 && !outputBus(bus))
            break;
        drag_ = hit.index == 0 ? Drag::Volume : hit.index == 1 ? Drag::Panning : Drag::Tempo;
        SetCapture(window_);
        // The press itself sets the value under the mouse, before any movement.
        onDrag(x);
        break;
    }
    case PartsRegion::ResizeGrip:
        drag_ = Drag::Resize;
        // The resize works from where the press began and the width at that moment.
        dragOriginX_ = x;
        dragOriginWidth_ = options_.nameWidth;
        SetCapture(window_);
        if (images_.ResizeCursor())
            SetCursor(images_.ResizeCursor());
        break;
    case PartsRegion::LevelDefault: {
        float volume = 1.0f, panning = 1.0f;
        if (hit.index == 2) {
            transport_.SetTempo(kDefaultTempo);
        } else if (Levels(volume, panning)) {
            // The other level stays.
            setLevels(hit.index == 0 ? 1.0f : volume, hit.index == 1 ? 1.0f : panning);
        }
        invalidate(8);
        invalidate(1);
        break;
    }
    case PartsRegion::Metronome:
        onCommand(ID_METRONOME);
        break;
    case PartsRegion::PlayStop:
        onCommand(ID_PLAY);
        break;
    case PartsRegion::Loop:
        onCommand(ID_LOOP);
        break;
    default:
        break;
    }
    // Drags and default buttons last until the button is released.
    if (drag_ == Drag::None && hit.region != PartsRegion::LevelDefault)
        setMouseMode({});
}

PartsHit PartsWindow::MouseMode() const
{
    // While the bank field is being edited, the bank control shows as pressed whatever mouseMode_
    // holds.
    if (bankEditor_.Editing())
        return PartsHit{PartsRegion::Bank, 0, 0, 20};
    return mouseMode_;
}

void PartsWindow::setMouseMode(const PartsHit &mode)
{
    const RECT before = PartsControlArea(mouseMode_.region, mouseMode_.index, options_.nameWidth);
    const RECT after = PartsControlArea(mode.region, mode.index, options_.nameWidth);
    // A region without a control area clears the mode rather than storing it.
    mouseMode_ = IsRectEmpty(&after) ? PartsHit{} : mode;
    if (!window_ || (IsRectEmpty(&before) && IsRectEmpty(&after)))
        return;
    // Both areas are invalidated so the old control is drawn released and the new one pressed;
    // UpdateWindow paints them before the click's action, such as a modal chooser, runs.
    InvalidateRect(window_, &before, FALSE);
    InvalidateRect(window_, &after, FALSE);
    UpdateWindow(window_);
}

bool PartsWindow::outputBus(void *&bus)
{
    IQuorvaneSongTract *tract = song_.GetSongTract();
    // The levels belong to the selected part's output, not to the part shown.
    void *out = PartOutput(song_, selected_);
    if (!tract || !out)
        return false;
    const long number = tract->GetOutBus(out);
    // A negative bus number means the output has no bus.
    if (number < 0)
        return false;
    bus = tract->GetBusByNumb(number);
    return true;
}

bool PartsWindow::Levels(float &volume, float &panning)
{
    void *bus = nullptr;
    if (!outputBus(bus))
        return false;
    long effects = 0;
    // Unity values remain if GetBusInfo leaves them unset.
    volume = panning = 1.0f;
    song_.GetSongTract()->GetBusInfo(bus, volume, panning, effects);
    return true;
}

void PartsWindow::setLevels(float volume, float panning)
{
    void *bus = nullptr;
    if (outputBus(bus))
        song_.GetSongTract()->SetBusInfo(bus, volume, panning);
}

void PartsWindow::onDrag(int x)
{
    // Each bar spans its value's range: volume and panning 0..2 (1.0 unity
    // and centre), the tempo 10..500.
    const int left = options_.nameWidth + 382, width = 130;
    // With x at left + 65 the share is 0.5: volume or panning becomes 1.0, unity or centre, and
    // the tempo becomes round(10 + 0.5 * 490) = 255.
    const float share = std::clamp(static_cast<float>(x - left) / width, 0.0f, 1.0f);
    float volume = 1.0f, panning = 1.0f;
    if (drag_ == Drag::Tempo) {
        transport_.SetTempo(std::round(kMinTempo + share * (kMaxTempo - kMinTempo)));
        invalidate(8);
    } else if ((drag_ == Drag::Volume || drag_ == Drag::Panning) && Levels(volume, panning)) {
        if (drag_ == Drag::Volume)
            setLevels(2.0f * share, panning);
        else
            setLevels(volume, 2.0f * share);
        invalidate(8);
        invalidate(1);
    } else if (drag_ == Drag::Resize) {
        // The new width is relative to the drag origin and clamped to the column's limits.
        const int width = std::clamp(dragOriginWidth_ + x - dragOriginX_, kMinNameWidth, kMaxNameWidth);
        if (width != options_.nameWidth) {
            options_.nameWidth = width;
            RECT r;
            // The window's current position is saved so that placeWindow keeps its top-left corner
            // while the width changes.
            GetWindowRect(window_, &r);
            options_.posX = r.left;
            options_.posY = r.top;
            placeWindow();
            Redraw();
        }
    }
}

void PartsWindow::endDrag()
{
    // The mouse mode is cleared even without a drag, which ends a default button's press.
    setMouseMode({});
    if (drag_ == Drag::None)
        return;
    drag_ = Drag::None;
    if (GetCapture() == window_)
        ReleaseCapture();
    // The arrow replaces the resize cursor once the drag ends.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

bool PartsWindow::setCursor()
{
    POINT at;
    // Without a resize cursor the caller keeps its default cursor.
    if (!images_.ResizeCursor() || !GetCursorPos(&at) || !ScreenToClient(window_, &at))
        return false;
    // During a resize the cursor stays, even when the mouse leaves the grip.
    if (drag_ != Drag::Resize &&
        HitTestParts(at.x, at.y, options_.nameWidth).region != PartsRegion::ResizeGrip)
        return false;
    SetCursor(images_.ResizeCursor());
    return true;
}

namespace {

// Tooltip keys of the names without a help text: each drummer row's
// (-1 - row) and the output's.
constexpr int kOutputNameTip = -4;

// Row 0 gives -1, row 1 gives -2 and row 2 gives -3, so none of them collides with the output's -4
// or with the positive help keys.
int nameTipKey(const PartsHit &hit)
{
    if (hit.region == PartsRegion::DrummerRow)
        return -1 - hit.index;
    return hit.region == PartsRegion::OutputName ? kOutputNameTip : 0;
}

} // namespace

void PartsWindow::onMouseMove(int x, int y)
{
    const PartsHit hit = HitTestParts(x, y, options_.nameWidth);
    // A help text takes precedence over a name's tooltip.
    const int index = hit.tooltip ? hit.tooltip : nameTipKey(hit);
    // The tooltip text is updated only when the key under the mouse changes.
    if (index == tooltipIndex_ || !tooltip_)
        return;
    tooltipIndex_ = index;
    if (tooltipsPaused_) {
        // Back after a chooser, dialog or popup, once the mouse left the
        // control that opened it.
        tooltipsPaused_ = false;
        SendMessageA(tooltip_, TTM_ACTIVATE, options_.toolTips, 0);
    }
    if (!options_.toolTips)
        return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    std::string text = tooltipText(index);
    tool.lpszText = text.data();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string PartsWindow::tooltipText(int index)
{
    const int W = options_.nameWidth;
    if (index == kOutputNameTip) {
        IQuorvaneSongTract *tract = built_ ? song_.GetSongTract() : nullptr;
        if (!tract || !PartTrack(song_, selected_))
            return {};
        const std::string port = OutputPortText(*tract, PartOutput(song_, selected_));
        // The port's name is shown only when the panel fonts cannot fit it whole.
        return FitInPanelFonts(port, OutputNameBox(W)).whole ? std::string() : port;
    }
    if (index < 0) {
        const int row = -1 - index;
        std::vector<const char *> names;
        for (int element = 0; element < kDrummerElements; ++element) {
            // Before the song is built every name is null, which gives the "-" label.
            CMEffElem *elem = built_ ? PartElement(song_, current_, element) : nullptr;
            names.push_back(elem ? elem->GetName() : nullptr);
        }
        const std::string whole = DrummerLabelText(names[row], row);
        // A row's tooltip appears only when its fitted label differs from the whole text.
        return FitDrummerRows(names, W).labels[row] == whole ? std::string() : whole;
    }
    const OutputFieldPlace *field = OutputFieldOfTooltip(index);
    CTrackMIDI *output = built_ ? PartTrack(song_, selected_) : nullptr;
    // Without an output field or an output track, the fixed tooltip text for the key is used.
    if (!field || !output)
        return PartsTooltipText(index);
    return OutputFieldTooltip(*field, OutputFieldText(*output, field->field));
}

} // namespace Quorvane
