// What the panel's controls, keys and commands do to the engine.
#include "plugin/fill/panel/grindelvosket_panel.h"

#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/fill_options_dialog.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/panel/patterns_view.h"
#include "plugin/framework/gui/user_answers.h"

#include <cstdio>

namespace Quorvane {

namespace {

// Divisions per bar of the grid combo's entries, and the quantize
// durations of the resolution combo's.
constexpr int kGridDivisions[] = {0, 8, 12, 16, 24, 32, 48};

} // namespace

// The time locators' handles set the punch range.
class GrindelvosketPanel::TimeListener final : public CountedDelegate<TwinSlider::Listener> {
public:
    // Starts with a count of one, which is the reference newTimeListener adopts.
    explicit TimeListener(GrindelvosketPanel &panel) : CountedDelegate(1), panel_(panel) {}
    // Every move of the locators' handles reaches onTimeLocators.
    void changed(TwinSlider &) override { panel_.onTimeLocators(); }

private:
    // Only a reference is held, so the panel must outlive the listener.
    GrindelvosketPanel &panel_;
};

RefPtr<TwinSlider::Listener> GrindelvosketPanel::newTimeListener()
{
    return RefPtr<TwinSlider::Listener>::adopt(new TimeListener(*this));
}

// Returns true only for the three commands that move the row selection; every other id, handled or
// not, returns false.
bool GrindelvosketPanel::command(int id, int code)
{
    // Without an engine, no command runs.
    if (!engine_)
        return false;
    Grindelvosket &engine = *engine_;
    // Pad ids form one contiguous range, so IDC_PADS + 3 chooses pad 3.
    if (id >= IDC_PADS && id <= IDC_PADS_LAST) {
        choosePad(id - IDC_PADS);
        return false;
    }
    switch (id) {
    case IDC_SWING_DURATION:
    case IDC_SWING_DURATION_NOTIFY:
        // Neither swing-duration id does anything here; any code other than 1 just returns early
        // with false.
        if (code != 1)
            return false;
        break;
    case IDC_TRANSPORT_SPACE:
        engine.hostTransport(0);
        break;
    case IDC_TRANSPORT_W:
        engine.hostTransport(1);
        break;
    case IDC_NEXT_BAR:
        // The row below: looper index - 1, from 0 round to 9.
        selectLooperView(row(current_ <= 0 ? kRows - 1 : current_ - 1), -1);
        return true;
    case IDC_PREVIOUS_BAR:
        // Moves to looper index + 1 and wraps 9 round to 0; a current_ of -1 (no row) also goes to
        // 0. Passing -1 keeps the remembered child.
        selectLooperView(row(current_ < 0 || current_ >= kRows - 1 ? 0 : current_ + 1), -1);
        return true;
    case IDC_LOOPER_VIEW:
        selectLooperView(row(current_), -1);
        return true;
    case IDC_XFORM:
        engine.autoTransform(isControlKeyDown());
        break;
    case IDC_OPTIONS: {
        // The dialog runs modally while openDialog_ points at it. If the panel is destroyed during
        // doModal, the watch reports it and the function returns without touching any member.
        OptionsDlg dialog(engine, handle());
        GoneNotice::Watch watch(goneNotice());
        openDialog_ = &dialog;
        dialog.doModal();
        if (watch.gone())
            return false;
        // Cleared before the dialog goes out of scope at the end of the block.
        openDialog_ = nullptr;
        restoreLooperFocus();
        break;
    }
    case IDC_HELP_BUTTON:
        restoreLooperFocus();
        engine.openHelp(handle());
        break;
    case IDC_RESET:
        engine.ResetPars();
        restoreLooperFocus();
        break;
    case IDC_COMPARE:
        engine.toggleOriginal();
        break;
    case IDC_EDIT_MODE:
        // Toggles: the new mode is the opposite of the button's state, and setEditMode sets the
        // button to match.
        setEditMode(!edit_.isSelected());
        break;
    case IDC_GRID:
        // comboChosen forwards unhandled combos with code 1, and only that code applies the grid.
        if (code == 1)
            applyGrid();
        break;
    case IDC_SAVE_FILL:
        if (patternsView_ && patternsView_->handle())
            SendMessageA(patternsView_->handle(), WM_COMMAND, IDC_SAVE_FILL, 0);
        break;
    case IDC_MIXER:
        if (code == 1)
            engine.setMixerMode(mixer_.getSelectedIndex());
        break;
    default:
        break;
    }
    return false;
}

void GrindelvosketPanel::buttonCommand(int id)
{
    if (!engine_)
        return;
    switch (id) {
    case IDC_LOCK:
        // The button is flipped here first and its new state read back; keep-punch is on while the
        // lock button is not selected.
        lock_.setSelected(!lock_.isSelected());
        engine_->setKeepPunch(!lock_.isSelected());
        break;
    case IDC_QUANTIZE:
        quantize_.setSelected(!quantize_.isSelected());
        engine_->setQuantizeOn(quantize_.isSelected(), true);
        break;
    default:
        // Any other button is sent to the panel's own window as WM_COMMAND with code 0.
        SendMessageA(handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        break;
    }
}

void GrindelvosketPanel::comboChosen(int id)
{
    if (!engine_)
        return;
    switch (id) {
    case IDC_CONTROL_SELECTION: {
        std::string text;
        // The chosen name goes to every row, and each row looks up its parameter by that name.
        controlSelection_.getSelectedText(text);
        for (LooperViewPane *row : rows_)
            if (row)
                row->showParameter(text);
        break;
    }
    case IDC_NOTE_NAMES: {
        std::string name;
        noteNames_.getSelectedText(name);
        // An empty name leaves the note-name set unchanged.
        if (!name.empty())
            engine_->selectNoteNameSet(name);
        break;
    }
    case IDC_SWING_DURATION:
        // The engine's index is one above the combo's: entry 0 sets 1.
        engine_->setSwingDurIdx(swingDuration_.getSelectedIndex() + 1, true);
        break;
    case IDC_RESOLUTION: {
        // Entry 2 quantizes to 16. An index outside 0..6, such as -1 for no selection, changes
        // nothing.
        constexpr int kDurations[] = {8, 12, 16, 24, 32, 48, 64};
        const int index = resolution_.getSelectedIndex();
        if (index >= 0 && index < 7)
            engine_->setQuantizeDur(kDurations[index], true);
        break;
    }
    default:
        // Other combos go back through the window with code 1, which command takes as a chosen
        // entry for the grid and mixer.
        SendMessageA(handle(), WM_COMMAND, MAKEWPARAM(id, 1), 0);
        break;
    }
}

void GrindelvosketPanel::applyGrid()
{
    const int index = grid_.getSelectedIndex();
    // Entry 0 and any out-of-range index give 0 divisions; entry 3 gives 16 per bar.
    const int divisions = index >= 0 && index < 7 ? kGridDivisions[index] : 0;
    for (LooperViewPane *row : rows_)
        if (row)
            row->setGridDivisions(divisions);
}

void GrindelvosketPanel::setEditMode(bool on)
{
    edit_.setSelected(on);
    for (LooperViewPane *row : rows_)
        if (row)
            row->setEditMode(on);
}

// ---- Quick pads

void GrindelvosketPanel::padClicked(int pad)
{
    choosePad(pad);
}

void GrindelvosketPanel::choosePad(int pad)
{
    // Choosing the current pad or an out-of-range pad does nothing. pads_ is not touched here;
    // padSelected updates it.
    if (engine_ && pad >= 0 && pad < Grindelvosket::kPadCount && pad != engine_->currentPad())
        engine_->selectPad(pad);
}

void GrindelvosketPanel::padSelected(int pad)
{
    pads_.setCurrentPad(pad);
}

void GrindelvosketPanel::setLoopIndex(int index)
{
    // News from another thread: the pad, and whatever else changed.
    padSelected(index);
    engineChanged();
}

// ---- Drum parts

LooperViewPane *GrindelvosketPanel::row(int looperIndex) const
{
    // Any index outside 0..kRows-1, including -1 for no row, gives null.
    return looperIndex >= 0 && looperIndex < kRows ? rows_[looperIndex] : nullptr;
}

void GrindelvosketPanel::selectLooperView(LooperViewPane *view, int child)
{
    // -1 keeps the remembered child.
    if (child != -1)
        child_ = child;
    int index = -1;
    // A null view or one not in rows_ leaves index at -1, which deselects every row.
    for (int i = 0; i < kRows; ++i)
        if (view && rows_[i] == view)
            index = i;
    // An unchanged row returns here, so a new child number alone moves no focus.
    if (index == current_)
        return;
    // The invalidated area grows by 2 on each side to cover the focus frame: a row at (185, 87,
    // 393, 19) repaints (183, 85, 397, 23).
    const auto frame = [](const Rect &r) { return Rect{r.x - 2, r.y - 2, r.width + 4, r.height + 4}; };
    if (LooperViewPane *old = row(current_)) {
        old->setFocusState(false, child_);
        invalidate(frame(old->bounds()));
    }
    current_ = index;
    if (LooperViewPane *now = row(index)) {
        // lastValid_ keeps the last real row so that restoreLooperFocus can return to it after the
        // selection is cleared.
        lastValid_ = index;
        now->setFocusState(true, child_);
        invalidate(frame(now->bounds()));
    }
    // Paints the invalidated frames at once instead of waiting for the next paint message.
    if (handle())
        UpdateWindow(handle());
}

void GrindelvosketPanel::rowFocused(LooperViewPane &focused, int child)
{
    selectLooperView(&focused, child);
}

void GrindelvosketPanel::rowFocusLeft(LooperViewPane &)
{
    // The focus went to another row (which says so itself) or away from the
    // rows altogether.
    Pane *owner = getFocusOwner();
    for (LooperViewPane *row : rows_)
        if (row && owner && row->isAncestorOf(owner))
            return;
    selectLooperView(nullptr, -1);
}

void GrindelvosketPanel::restoreLooperFocus()
{
    // Acts only when no row is selected now but one was selected before.
    if (current_ == -1 && lastValid_ != -1)
        selectLooperView(row(lastValid_), -1);
}

// ---- Continuous controls

void GrindelvosketPanel::onSwing(bool changing)
{
    if (!engine_)
        return;
    const int value = swing_.value();
    // While the mouse is captured, the value goes to the engine with false and the status line
    // shows it; swingDragging_ marks that the release must still finish the change.
    if (changing && hasMouseCapture()) {
        // Dragging: the engine hears of it when the drag ends.
        swingDragging_ = true;
        engine_->setSwingPc(value, false);
        char text[32];
        std::snprintf(text, sizeof text, "Swing: %d%%", engine_->swingPc());
        setStatusText(text);
        return;
    }
    // The release after a drag sets the value once more and reports a single change.
    if (!changing && swingDragging_) {
        swingDragging_ = false;
        engine_->setSwingPc(value, false);
        engine_->somethingChanged("setSwingPc");
        return;
    }
    // Any other change sets the value with true.
    engine_->setSwingPc(value, true);
}

void GrindelvosketPanel::onVeloDyn(bool changing)
{
    if (!engine_)
        return;
    // Both values go in with false. While changing, the status line shows them; once changing is
    // false, the engine is told of the change once.
    engine_->setVeloDyn(dynamics_.firstValue(), false);
    engine_->setVeloCenterPC(dynamics_.secondValue(), false);
    if (changing) {
        char text[64];
        std::snprintf(text, sizeof text, "Velocity Dinamics: %d%%; Center: %d%%", engine_->veloDyn(),
                      engine_->veloCenterPC());
        setStatusText(text);
    } else {
        engine_->somethingChanged("OnVeloDyn");
    }
}

void GrindelvosketPanel::onEnvelopeChanged(const EnvelopeControl::ChangedArgs &args)
{
    if (!engine_)
        return;
    // Every row's bar repaints on any envelope change, but the engine hears of it only when a drag
    // ends.
    for (LooperViewPane *row : rows_)
        if (row)
            row->refreshEvents();
    if (args.kind == EnvelopeControl::DragEnded)
        engine_->somethingChanged("GrindelvosketPanel::OnEnvelopeChamged(END_DRAG)");
    if (args.kind == EnvelopeControl::MenuChanged)
        dynamics_.setActiveLook(!engine_->velocityEnvelope().isOn());
    if (args.text)
        setStatusText(args.text);
}

void GrindelvosketPanel::onTimeLocators()
{
    if (!engine_)
        return;
    // The window text shows the range read back from the engine after setPunchRange, not the raw
    // locator values.
    engine_->setPunchRange(locators_.low(), locators_.high());
    refreshCompare();
    char text[64];
    std::snprintf(text, sizeof text, "StartTime: %d, EndTime: %d", engine_->punchIn(), engine_->punchOut());
    SetWindowTextA(handle(), text);
}

void GrindelvosketPanel::onMeasure()
{
    if (engine_)
        engine_->setFillMeasure(measure_.getValue());
}

// ---- Engine news

void GrindelvosketPanel::onTimer()
{
    if (!engine_)
        return;
    // News from the host's thread, which calls no window.
    engine_->takeViewNews();
    // Positions are updated only while the engine has a current time; -1 means it has none.
    if (engine_->currentTime() != -1)
        engine_->updatePositions();
}

void GrindelvosketPanel::showStatus(const std::string &text)
{
    setStatusText(text.c_str());
}

void GrindelvosketPanel::showPatternSelection(const std::string &folder, const std::string &file)
{
    // Without a patterns view, the selection is not shown.
    if (patternsView_)
        patternsView_->showSelection(folder, file);
}

} // namespace Quorvane
