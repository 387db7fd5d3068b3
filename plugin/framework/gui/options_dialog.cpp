/*
 * Implements the shared parts of the drum-map options dialogs. The self-drawn buttons load their
 * picture strip once per kind and free it with the last button of that kind. WM_DRAWITEM goes to
 * those buttons or to the object a control item carries. Save and Delete act on the name typed in
 * the name combo and keep its list in step with the files, while loading acts on the selected
 * line. List helpers fill the drum-map list and move a row's note, and handleDrumMapMessage turns
 * list key-downs and combo choices into calls of shiftSelectedRow and mapChosen.
 */
#include "plugin/framework/gui/options_dialog.h"

#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/gui/gui_resources.h"
#include "plugin/framework/gui/note_name_menus.h"

#include "base/message_box.h"

#include <commctrl.h>

namespace Quorvane {

namespace {

// One picture per button kind: users counts the buttons holding it, and the bitmap lives from the
// first acquire until users falls back to 0.
struct SharedPicture {
    WORD pictureId;
    volatile LONG users = 0;
    RefPtr<OpaqueBitmap> bitmap; // released at unload at the latest
};

SharedPicture savePicture{IDB_OPTIONS_SAVE, 0, {}};
SharedPicture deletePicture{IDB_OPTIONS_DELETE, 0, {}};

SharedPicture &sharedOf(WORD pictureId)
{
    return pictureId == IDB_OPTIONS_DELETE ? deletePicture : savePicture;
}

uint8_t red(COLORREF c)
{
    return GetRValue(c);
}
uint8_t green(COLORREF c)
{
    return GetGValue(c);
}
uint8_t blue(COLORREF c)
{
    return GetBValue(c);
}

// The name a map is shown by; the identity map has none.
std::string shownName(const DrumMap &map)
{
    return map.getName().empty() ? DrumMap::kDefaultName : map.getName();
}

} // namespace

OptionsDlgButton::~OptionsDlgButton()
{
    // Gives back this button's hold on the shared picture, freeing it when this was the last
    // button of its kind.
    initPicture(false);
}

Bitmap *OptionsDlgButton::sharedPicture(WORD pictureId)
{
    return sharedOf(pictureId).bitmap.get();
}

void OptionsDlgButton::initPicture(bool acquire)
{
    SharedPicture &shared = sharedOf(pictureId_);
    if (acquire) {
        if (!acquired_) {
            acquired_ = true;
            InterlockedIncrement(&shared.users);
        }
        if (!shared.bitmap) {
            // The picture's face and shadow become the system's.
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
            const ColourMapEntry map[2] = {{0x7C948C, red(face), green(face), blue(face), 0},
                                           {0x404040, red(shadow), green(shadow), blue(shadow), 0}};
            shared.bitmap =
                RefPtr<OpaqueBitmap>::adopt(OpaqueBitmap::loadMapped(MAKEINTRESOURCEA(pictureId_), map, 2));
        }
        Bitmap *picture = shared.bitmap.get();
        // The strip holds four cells side by side, so each cell is a quarter of its width: a
        // 96-pixel strip gives 24-pixel cells. Without a picture the cell width is 0.
        setPicture(picture, picture ? picture->width() / 4 : 0, 0, 0);
    } else if (acquired_) {
        acquired_ = false;
        setPicture(nullptr, 0, 0, 0);
        // Two Save buttons raise users to 2; the first to release leaves 1 and keeps the bitmap,
        // and the second frees it.
        if (InterlockedDecrement(&shared.users) == 0)
            shared.bitmap.reset();
    }
}

int OptionsDlgButton::attachToDialog(int id, HWND window)
{
    HWND item = window ? GetDlgItem(window, id) : nullptr;
    if (!item || !FlatButton::attachToDialog(id, window))
        return 0;
    // The dialog item's user data is pointed at this button only when nothing else holds it
    // already.
    if (GetWindowLongPtrA(item, GWLP_USERDATA) == 0)
        SetWindowLongPtrA(item, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<SelfDrawnItem *>(this)));
    return 1;
}

int OptionsDlgButton::getVisualState() const
{
    return (itemState_ & ODS_SELECTED) ? 2 : 0;
}

void OptionsDlgButton::draw(GraphicsContext &gc, const Rect &rect, UINT state)
{
    itemState_ = state;
    const Point old = gc.getViewportOrigin();
    // Moves the origin to the item's corner so paintSelf draws in its own coordinates; the old
    // origin is restored afterwards.
    gc.setViewportOrigin(old.x + rect.x, old.y + rect.y);
    paintSelf(gc);
    gc.setViewportOrigin(old.x, old.y);
}

void OptionsDlgButton::measure(int &width, int &height)
{
    width = bounds().width;
    height = bounds().height;
}

OptionsDlgBase::SaveButton::SaveButton() : OptionsDlgButton(IDB_OPTIONS_SAVE) {}

OptionsDlgBase::DeleteButton::DeleteButton() : OptionsDlgButton(IDB_OPTIONS_DELETE) {}

void OptionsDlgBase::drawItem(const DRAWITEMSTRUCT &item)
{
    SelfDrawnItem *object = nullptr;
    // Buttons and statics are found by their dialog id. Every other control type must carry a
    // SelfDrawnItem pointer in its item data, and a null one draws nothing.
    if (item.CtlType == ODT_BUTTON || item.CtlType == ODT_STATIC) {
        if (item.CtlID == IDC_OPTIONS_SAVE)
            object = &saveButton_;
        else if (item.CtlID == IDC_OPTIONS_DELETE)
            object = &deleteButton_;
    } else {
        object = reinterpret_cast<SelfDrawnItem *>(item.itemData);
    }
    if (object)
        drawSelfDrawnItem(*object, item);
}

std::string OptionsDlgBase::typedMapName() const
{
    char name[MAX_PATH] = {};
    GetDlgItemTextA(handle(), IDC_OPTIONS_MAP_NAME, name, MAX_PATH);
    return name;
}

void OptionsDlgBase::saveTypedMap(const DrumMapFolder &folder, DrumMap &map)
{
    const std::string name = typedMapName();
    // The first map saved makes the folder.
    std::string failure;
    // The map is written into the folder createFolder returns. On failure the message carries the
    // reason save gave, and the combo list stays as it was.
    if (!DrumMap::save(DrumMap::createFolder(folder.path()), name, map, &failure)) {
        tellMapFileFailure("The drum map could not be saved as \"" + name + "\".", failure);
        return;
    }
    HWND combo = item(IDC_OPTIONS_MAP_NAME);
    // CB_FINDSTRINGEXACT ignores case, so a name already listed in another case is not listed
    // twice.
    if (SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(name.c_str())) == CB_ERR)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void OptionsDlgBase::showMapName(const DrumMap &map)
{
    const std::string name = shownName(map);
    HWND combo = item(IDC_OPTIONS_MAP_NAME);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    // CB_ERR becomes -1, which clears the selection before the name is written as the combo's
    // text.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index == CB_ERR ? -1 : index), 0);
    // A map whose file went since the list was filled is shown unlisted.
    if (index == CB_ERR)
        SetWindowTextA(combo, name.c_str());
}

bool OptionsDlgBase::loadChosenMap(const DrumMapFolder &folder, DrumMap &map)
{
    // Uses the selected line, not the typed text: with nothing selected, nothing is loaded and no
    // message is shown.
    const std::string name = NoteNameMenus::selectedText(item(IDC_OPTIONS_MAP_NAME));
    if (name.empty())
        return false;
    std::string failure;
    if (DrumMap::load(folder, name, map, &failure))
        return true;
    // Rewrites the combo with the name of map as it stands after the failed load, so the combo no
    // longer names the file that failed.
    showMapName(map);
    tellMapFileFailure("The drum map \"" + name + "\" could not be loaded.",
                       "File: " + folder.fileOf(name) + "\n" + failure + "\nThe map in use is still \"" +
                           shownName(map) + "\".");
    return false;
}

void OptionsDlgBase::tellMapFileFailure(const std::string &what, const std::string &why)
{
    char caption[128] = {};
    GetWindowTextA(handle(), caption, sizeof caption);
    const std::string text = what + "\n" + why;
    showMessageBox(handle(), text.c_str(), caption, MB_OK | MB_ICONSTOP);
}

void OptionsDlgBase::deleteTypedMap(const DrumMapFolder &folder)
{
    const std::string name = typedMapName();
    std::string failure;
    if (!DrumMap::deleteFile(folder, name, DrumMap::askUser, &failure)) {
        // Nothing to say when the user said no.
        if (!failure.empty())
            tellMapFileFailure("The drum map \"" + name + "\" could not be deleted.", failure);
        return;
    }
    HWND combo = item(IDC_OPTIONS_MAP_NAME);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (index != CB_ERR)
        SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

INT_PTR OptionsDlgBase::dialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        // Every WM_DRAWITEM is reported handled, even when drawItem found no object to draw.
        SetWindowLongPtrA(handle(), DWLP_MSGRESULT, 1);
        return TRUE;
    }
    return ModalDialog::dialogProc(message, wParam, lParam);
}

bool OptionsDlgBase::handleMapFileCommand(int id, int code, const DrumMapFolder &folder, DrumMap &map)
{
    if (id == IDC_OPTIONS_SAVE && code == BN_CLICKED) {
        saveTypedMap(folder, map);
        return true;
    }
    if (id == IDC_OPTIONS_DELETE && code == BN_CLICKED) {
        deleteTypedMap(folder);
        return true;
    }
    return false;
}

void OptionsDlgBase::fillDrumMapList(HWND list, const DrumMap &map, const NoteNames &names)
{
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char *titles[] = {"Instrument", "MIDI Note"};
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNA info{};
        info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        info.fmt = LVCFMT_LEFT;
        info.cx = 20;
        info.pszText = const_cast<char *>(titles[column]);
        ListView_InsertColumn(list, column, &info);
    }
    // The rows go in before column 0 is auto-sized, since that sizing fits the text present.
    map.fillNoteList(list, names);
    ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE);
    RECT client{};
    GetClientRect(list, &client);
    // The second column takes what remains after the first column and a vertical scroll bar. A
    // client width of 300, a first column of 120 and a 17-pixel scroll bar leave 163; below 10
    // pixels the column is sized to its contents instead.
    const int rest = client.right - ListView_GetColumnWidth(list, 0) - GetSystemMetrics(SM_CXVSCROLL);
    ListView_SetColumnWidth(list, 1, rest >= 10 ? rest : LVSCW_AUTOSIZE);
}

void OptionsDlgBase::rewriteDrumMapRows(HWND list, const DrumMap &map, const NoteNames &names)
{
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row)
        map.updateRowText(list, row, names);
}

int OptionsDlgBase::shiftSelectedDrumMapRow(HWND list, DrumMap &map, const NoteNames &names, int delta)
{
    // Takes the first selected row from the top. With none selected, or when shiftRowNote refuses
    // the shift, nothing is redrawn and -1 comes back.
    const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (row < 0 || !map.shiftRowNote(list, row, delta))
        return -1;
    map.updateRowText(list, row, names);
    return map.getRowNote(list, row);
}

CMidiTrack::Event OptionsDlgBase::drumMapPreview(int note)
{
    // A note event on channel 9 at velocity 100 with duration 960; note is narrowed to a byte as
    // passed.
    CMidiTrack::Event event;
    event.kind = CMidiTrack::Event::Note;
    event.channel = 9;
    event.data1 = static_cast<uint8_t>(note);
    event.data2 = 100;
    event.duration = 960;
    return event;
}

bool OptionsDlgBase::handleDrumMapMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR listId)
{
    if (message == WM_NOTIFY) {
        const auto &header = *reinterpret_cast<const NMHDR *>(lParam);
        if (header.idFrom != listId || header.code != LVN_KEYDOWN)
            return false;
        const WORD key = reinterpret_cast<const NMLVKEYDOWN &>(header).wVKey;
        // Any key-down from that list counts as handled, but only the numeric-pad plus and minus
        // shift the row.
        if (key == VK_ADD)
            shiftSelectedRow(1);
        else if (key == VK_SUBTRACT)
            shiftSelectedRow(-1);
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_OPTIONS_MAP_NAME && HIWORD(wParam) == CBN_SELCHANGE) {
        mapChosen();
        return true;
    }
    return false;
}

} // namespace Quorvane
