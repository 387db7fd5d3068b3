/*
 * Edits the engine's output port, channel, restart mode, velocity limits, drum map and note-name
 * set in a modal dialog. The constructor takes a snapshot of the engine's settings, and
 * onInitDialog fills the controls from that snapshot. Drum-map and note-name changes are written
 * to the engine at once, and each drum-map change is announced with drumMapChanged. Port, channel,
 * mode and velocity reach the engine only in onOK, after both velocity fields pass readLimit.
 * onCancel puts back the saved note-name set and drum map, since those were the only settings
 * already written.
 */
#include "plugin/fill/panel/fill_options_dialog.h"

#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/framework/gui/gui_resources.h"

#include "base/message_box.h"

#include <commctrl.h>

#include <cstdio>

namespace Quorvane {

// Combo indices are the engine values plus one, because index 0 is "---". For example, output port
// -1 gives index 0 and port 0 gives index 1, shown as "1". savedMap_ and savedNoteNames_ are kept
// so that onCancel can restore them.
OptionsDlg::OptionsDlg(Grindelvosket &engine, HWND parent)
    : OptionsDlgBase(IDD_OPTIONS, parent), engine_(engine), savedMap_(engine.drumMap()),
      folder_(FillModule::dataFolders().drumMaps), savedNoteNames_(engine.noteNames().getName()),
      portIndex_(engine.outputPort() + 1), channelIndex_(engine.outputChannel() + 1),
      modeIndex_(engine.restartHostOnChange() ? 0 : 1), from_(engine.minOutputVelocity()),
      to_(engine.maxOutputVelocity())
{
}

BOOL OptionsDlg::onInitDialog()
{
    const uint32_t capabilities = engine_.capabilityBits();
    // A disabled combo keeps its initial selection, so onOK writes the engine's own value back
    // unchanged.
    if (!(capabilities & 2)) {
        EnableWindow(item(IDC_PORT), FALSE);
        EnableWindow(item(IDC_CHANNEL), FALSE);
    }
    if (!(capabilities & 1))
        EnableWindow(item(IDC_MODE), FALSE);

    saveButton().attachToDialog(IDC_OPTIONS_SAVE, handle());
    deleteButton().attachToDialog(IDC_OPTIONS_DELETE, handle());
    RECT save{};
    GetWindowRect(item(IDC_OPTIONS_SAVE), &save);
    // With a count of 2, the RECT is mapped as two POINTs. This turns the save button's screen
    // rectangle into dialog client coordinates, the space the delete button is placed in.
    MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT *>(&save), 2);
    // The delete button sits flush against the save button's right edge at the same top, 10 wide
    // and as tall as the save button.
    deleteButton().setRect({save.right, save.top, 10, save.bottom - save.top});

    // "---": no port; for the channel, each event keeps its own (-1), which
    // the engine starts with and the user can choose again.
    SendMessageA(item(IDC_PORT), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("---"));
    SendMessageA(item(IDC_CHANNEL), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("---"));
    // Items 1 to 16 follow "---", so a chosen index n becomes port or channel n-1 in onOK.
    for (int n = 1; n <= 16; ++n) {
        const std::string text = std::to_string(n);
        SendMessageA(item(IDC_PORT), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(item(IDC_CHANNEL), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The order matters: index 0 means restart-on-change is true, and index 1 means it is false.
    for (const char *mode : {"Instant (via Stop/Start)", "Buffered (host default)"})
        SendMessageA(item(IDC_MODE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
    SendMessageA(item(IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(portIndex_), 0);
    SendMessageA(item(IDC_CHANNEL), CB_SETCURSEL, static_cast<WPARAM>(channelIndex_), 0);
    SendMessageA(item(IDC_MODE), CB_SETCURSEL, static_cast<WPARAM>(modeIndex_), 0);
    SetDlgItemInt(handle(), IDC_VELOCITY_FROM, static_cast<UINT>(from_), FALSE);
    SetDlgItemInt(handle(), IDC_VELOCITY_TO, static_cast<UINT>(to_), FALSE);

    fillList();
    DrumMap::fillFileCombo(folder_, item(IDC_DRUM_MAP_NAME));
    showMapName(engine_.drumMap());
    engine_.fillNoteNameCombo(item(IDC_OPTIONS_NOTE_NAMES));
    return TRUE;
}

void OptionsDlg::fillList()
{
    HWND list = item(IDC_DRUM_MAP_LIST);
    fillDrumMapList(list, engine_.drumMap(), engine_.noteNames());
    const int count = ListView_GetItemCount(list);
    // The list is scrolled so that its last row is visible.
    if (count > 0)
        ListView_EnsureVisible(list, count - 1, FALSE);
}

void OptionsDlg::rewriteRows()
{
    rewriteDrumMapRows(item(IDC_DRUM_MAP_LIST), engine_.drumMap(), engine_.noteNames());
}

void OptionsDlg::shiftSelectedRow(int delta)
{
    const int note =
        shiftSelectedDrumMapRow(item(IDC_DRUM_MAP_LIST), engine_.drumMap(), engine_.noteNames(), delta);
    // A negative note means no row moved, so the engine is neither previewed nor notified.
    if (note < 0)
        return;
    engine_.previewEvent(drumMapPreview(note));
    engine_.drumMapChanged();
}

void OptionsDlg::mapChosen()
{
    // When loading fails, the rows and the engine are left untouched.
    if (!loadChosenMap(folder_, engine_.drumMap()))
        return;
    rewriteRows();
    engine_.drumMapChanged();
}

INT_PTR OptionsDlg::dialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Drum-map list messages are handled first and never reach the handlers below.
    if (handleDrumMapMessage(message, wParam, lParam, IDC_DRUM_MAP_LIST))
        return TRUE;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_OPTIONS_NOTE_NAMES && code == CBN_SELCHANGE) {
            HWND combo = item(IDC_OPTIONS_NOTE_NAMES);
            const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            char name[256] = {};
            if (index != CB_ERR && SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                reinterpret_cast<LPARAM>(name)) > 0) {
                engine_.selectNoteNameSet(name);
                rewriteRows();
            }
            // TRUE is returned even when the text could not be read, so the base procedure never
            // sees this notification.
            return TRUE;
        }
        if (handleMapFileCommand(id, code, folder_, engine_.drumMap()))
            return TRUE;
        if (id == IDHELP) {
            engine_.openHelp(handle());
            return TRUE;
        }
    }
    return OptionsDlgBase::dialogProc(message, wParam, lParam);
}

// Accepts only 1 to 127 and leaves value untouched on failure. The field is then focused and fully
// selected so that the user can retype it.
bool OptionsDlg::readLimit(int id, int &value)
{
    BOOL read = FALSE;
    const UINT number = GetDlgItemInt(handle(), id, &read, FALSE);
    if (read && number >= 1 && number <= 127) {
        value = static_cast<int>(number);
        return true;
    }
    showMessageBox(handle(), "Please enter an integer between 1 and 127.", "Grindelvosket Options",
                   MB_OK | MB_ICONEXCLAMATION);
    SetFocus(item(id));
    SendMessageA(item(id), EM_SETSEL, 0, -1);
    return false;
}

void OptionsDlg::onOK()
{
    int from = 0;
    int to = 0;
    // Short-circuiting means the second field is checked only when the first passes, so at most
    // one message appears.
    if (!readLimit(IDC_VELOCITY_FROM, from) || !readLimit(IDC_VELOCITY_TO, to))
        return;
    portIndex_ = static_cast<int>(SendMessageA(item(IDC_PORT), CB_GETCURSEL, 0, 0));
    channelIndex_ = static_cast<int>(SendMessageA(item(IDC_CHANNEL), CB_GETCURSEL, 0, 0));
    modeIndex_ = static_cast<int>(SendMessageA(item(IDC_MODE), CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL yields CB_ERR (-1) when nothing is selected, and the engine setting is then
    // left as it was.
    if (portIndex_ >= 0)
        engine_.setOutputPort(portIndex_ - 1);
    if (channelIndex_ >= 0)
        engine_.setOutputChannel(channelIndex_ - 1);
    if (modeIndex_ >= 0)
        engine_.setRestartHostOnChange(modeIndex_ != 1);
    // A lower limit above the upper one raises the upper limit. For example, 100 and 40 become 100
    // and 100.
    if (from > to)
        to = from;
    from_ = from;
    to_ = to;
    engine_.setVelocityMax(to);
    engine_.setVelocityMin(from);
    OptionsDlgBase::onOK();
}

void OptionsDlg::onCancel()
{
    engine_.selectNoteNameSet(savedNoteNames_);
    // The map is assigned and announced only when it differs, so an untouched map causes no change
    // notice.
    if (!engine_.drumMap().equals(savedMap_)) {
        engine_.drumMap().assign(savedMap_);
        engine_.drumMapChanged();
    }
    OptionsDlgBase::onCancel();
}

} // namespace Quorvane
