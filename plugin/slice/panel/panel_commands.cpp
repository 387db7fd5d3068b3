// The panel's commands, the listeners of its controls, the slice focus and
// the question about edited slices.
#include "plugin/slice/panel/vostrapellin_panel.h"

#include "base/message_box.h"
#include "plugin/framework/gui/user_answers.h"
#include "plugin/slice/panel/options_dialog.h"

#include <cstdio>

namespace Quorvane::LoopSlice {

bool VostrapellinPanel::onCommand(int id)
{
    // Without an engine no command is handled, so the message falls through to the caller's
    // default processing.
    if (!engine_)
        return false;
    // Pad ids form a contiguous range, and the offset is the pad number: ID_PAD_FIRST + 2 selects
    // pad 2.
    if (id >= ID_PAD_FIRST && id <= ID_PAD_LAST) {
        selectPad(id - ID_PAD_FIRST);
        return true;
    }
    // Browser commands are forwarded as WM_COMMAND to the browser's window and count as handled
    // even when that window does not exist.
    if (id >= ID_BROWSER_SAVE && id <= ID_BROWSER_LOAD) {
        if (browser_->handle())
            SendMessageA(browser_->handle(), WM_COMMAND, static_cast<WPARAM>(id), 0);
        return true;
    }
    switch (id) {
    case ID_COMPOSE_ALL:
        engine_->Random(nullptr);
        return true;
    case ID_OPTIONS: {
        OptionsDlg dialog(*engine_, handle());
        // The watch spans the modal loop: if the panel is destroyed while the dialog runs, the
        // method returns without touching any member, openDialog_ included.
        GoneNotice::Watch watch(gone_);
        // openDialog_ points at a stack object, so it is cleared as soon as doModal returns.
        openDialog_ = &dialog;
        dialog.doModal();
        if (watch.gone())
            return true;
        openDialog_ = nullptr;
        focusCurrentSlice();
        return true;
    }
    case ID_RESET:
        engine_->ResetPars();
        focusCurrentSlice();
        return true;
    case ID_HELP:
        focusCurrentSlice();
        engine_->openHelp(handle());
        return true;
    case ID_EDIT:
        // Toggles the mode; the button's look and every slice view follow the new state.
        editMode_ = !editMode_;
        edit_.setSelected(editMode_);
        for (auto &view : views_)
            view->setEditMode(editMode_);
        return true;
    case ID_FOCUS_CURRENT_SLICE:
        focusCurrentSlice();
        return true;
    case ID_NEXT_SLICE:
        moveFocus(1);
        return true;
    case ID_PREVIOUS_SLICE:
        moveFocus(-1);
        return true;
    case ID_HOST_COMMAND:
        engine_->hostCommand(0);
        return true;
    default:
        return false;
    }
}

LRESULT VostrapellinPanel::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // onCommand may run modal UI during which the panel can be destroyed; once that has
        // happened, returning is the only thing left to do.
        GoneNotice::Watch watch(gone_);
        const bool done = onCommand(id);
        if (watch.gone())
            return 0;
        // The focus moves are the panel's alone.
        if (done && (id == ID_FOCUS_CURRENT_SLICE || id == ID_NEXT_SLICE || id == ID_PREVIOUS_SLICE))
            return 0;
    } else if (message == WM_HELP) {
        const auto *info = reinterpret_cast<const HELPINFO *>(lParam);
        // The mouse position arrives in screen coordinates, while the hit test works in client
        // coordinates.
        POINT at = info->MousePos;
        ScreenToClient(handle(), &at);
        // A positive control id from the help message wins; otherwise the id comes from
        // hit-testing the panel's drawn controls.
        const int id = info->iCtrlId > 0 ? info->iCtrlId : helpIdAt(at.x, at.y);
        std::string tooltip;
        // Only the status part of the help is used here; the tooltip text is discarded.
        helpRequest(id, tooltip);
        return TRUE;
    }
    // Commands not stopped above, including handled ones other than the focus moves, still reach
    // the base panel.
    return DrummerPanel::windowProc(message, wParam, lParam);
}

void VostrapellinPanel::selectPad(int pad)
{
    // Re-selecting the current pad does nothing.
    if (pad == engine_->currentPad())
        return;
    // Ctrl keeps switching back and forth, Shift switches back after a cycle.
    const int32_t mode = isControlKeyDown() ? -1 : GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
    engine_->selectPad(pad, true, mode);
    // The pad strip shows the pad the engine reports, not the one that was requested.
    pads_.setCurrentPad(engine_->currentPad());
}

void VostrapellinPanel::padClicked(int index)
{
    // Clicks go through onCommand so they share its engine check and pad-range mapping.
    onCommand(ID_PAD_FIRST + index);
}

void VostrapellinPanel::dragOut()
{
    engine_->dragOutLoop();
}

// ---- Choosers and continuous controls

void VostrapellinPanel::modeChosen(int index)
{
    std::string name;
    mode_.getItemText(name, index);
    // The mode's own loop, which comes from no loop file, then plays.
    engine_->setVolume(name);
    refreshAll();
}

void VostrapellinPanel::chooseVariation(int level)
{
    engine_->setPatternLevel(level, true);
    refreshAll();
}

void VostrapellinPanel::setGrid(int divisions)
{
    int index = 0;
    // Picks the last of the seven entries equal to divisions; with no match the index stays 0, so
    // the views get kGridDivisions[0] rather than the requested value.
    for (int i = 0; i < 7; ++i)
        if (kGridDivisions[i] == divisions)
            index = i;
    grid_.setSelectedIndex(index);
    for (auto &view : views_)
        view->setGrid(kGridDivisions[index]);
}

void VostrapellinPanel::gridChosen(int index)
{
    // An index outside 0 to 6 asks for 0, which setGrid then matches like any other value.
    setGrid(index >= 0 && index < 7 ? kGridDivisions[index] : 0);
}

void VostrapellinPanel::parameterChosen(int index)
{
    std::string text;
    chooser_.getItemText(text, index);
    for (auto &view : views_)
        view->showParameter(text);
}

void VostrapellinPanel::noteNamesChosen(int index)
{
    std::string name;
    noteNames_.getItemText(name, index);
    engine_->selectNoteNameSet(name);
}

void VostrapellinPanel::quantizeClicked()
{
    engine_->setQuantize(!engine_->quantizeOn());
    quantize_.setSelected(engine_->quantizeOn());
    engine_->somethingChanged("OnQuantize");
}

void VostrapellinPanel::swingMoved(bool going)
{
    // sliding_ is true only while the slider moves; the release notifies the change once instead
    // of on every step.
    sliding_ = going;
    if (!going) {
        engine_->somethingChanged("OnSwing");
        return;
    }
    // While the slider moves, the engine value and the status text follow it.
    engine_->setSwingPc(swing_.value(), false);
    char text[64];
    std::snprintf(text, sizeof text, "Swing: %d%%", engine_->swingPercent());
    setStatusText(text);
}

void VostrapellinPanel::humanizeMoved(bool going)
{
    sliding_ = going;
    if (!going) {
        engine_->somethingChanged("OnHumanize");
        return;
    }
    engine_->setHumanizeVelo(humanize_.value(), false);
    char text[64];
    std::snprintf(text, sizeof text, "Humanize Velocity: %d", engine_->humanizeRange());
    setStatusText(text);
}

void VostrapellinPanel::dynamicsMoved(bool going)
{
    sliding_ = going;
    if (!going) {
        engine_->somethingChanged("OnVeloDyn");
        return;
    }
    engine_->setVelocityDynamics(dynamics_.firstValue());
    engine_->setVelocityCentre(dynamics_.secondValue());
    char text[96];
    std::snprintf(text, sizeof text, "Velocity Dinamics: %d%%; Center: %d%%", engine_->velocityDynamics(),
                  engine_->velocityCentre());
    setStatusText(text);
}

// ---- Slice focus

int VostrapellinPanel::rowOf(const LooperView *view) const
{
    // Linear search by pointer; returns -1 when the view is not one of the slice rows.
    for (int row = 0; row < kSlices; ++row)
        if (views_[static_cast<size_t>(row)].get() == view)
            return row;
    return -1;
}

void VostrapellinPanel::sliceFocusChanged(LooperView *view, int controlId)
{
    // A control id of -1 leaves the remembered control as it is, so moving between slices keeps
    // the same control focused.
    if (controlId != -1)
        rememberedControl_ = controlId;
    const int row = view ? rowOf(view) : -1;
    // When the focused row is unchanged, nothing is repainted. A null or unknown view clears the
    // focus to row -1.
    if (row == focused_)
        return;
    const int old = focused_;
    focused_ = row;
    if (old >= 0) {
        views_[static_cast<size_t>(old)]->setFocusedSlice(false, -1);
        repaintFrame(old);
    }
    if (row >= 0) {
        // lastFocused_ keeps the last real row even after the focus is cleared.
        lastFocused_ = row;
        views_[static_cast<size_t>(row)]->setFocusedSlice(true, rememberedControl_);
        repaintFrame(row);
    }
    // Paints the changed frames at once instead of waiting for the next WM_PAINT.
    if (handle())
        UpdateWindow(handle());
}

void VostrapellinPanel::focusCurrentSlice()
{
    const int row = currentSlice();
    if (row < 0 || row >= kSlices)
        return;
    // The view is focused directly because sliceFocusChanged returns early when this row is
    // already the focused one.
    views_[static_cast<size_t>(row)]->setFocusedSlice(true, rememberedControl_);
    sliceFocusChanged(views_[static_cast<size_t>(row)].get(), -1);
}

void VostrapellinPanel::moveFocus(int rows)
{
    const int row = currentSlice();
    if (row < 0 || row >= kSlices)
        return;
    // Wraps in both directions; adding kSlices before the second modulo brings a negative sum back
    // into range, so row 0 with rows -1 gives kSlices - 1.
    const int next = ((row + rows) % kSlices + kSlices) % kSlices;
    views_[static_cast<size_t>(next)]->setFocusedSlice(true, rememberedControl_);
    sliceFocusChanged(views_[static_cast<size_t>(next)].get(), -1);
}

// ---- The question about edited slices

bool VostrapellinPanel::mayChangePatterns()
{
    // The question names no loop: the list names the one it is about, not
    // the file just chosen to replace it.
    if (browser_)
        browser_->showLoadedLoop();
    GoneNotice::Watch watch(gone_);
    const int answer =
        showMessageBox(handle(), "Save edits to loop?", "Vostrapellin", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // Gone meanwhile: nothing is saved and the change does not go on.
    if (watch.gone())
        return false;
    // Cancel, or any other result from the box, stops the change.
    switch (answer) {
    case IDYES:
        // Only a save that went through lets the change go on.
        return browser_ && browser_->saveEdits();
    case IDNO:
        return true;
    default:
        return false;
    }
}

} // namespace Quorvane::LoopSlice
