/*
 * A dialog strip with a tree combo of loop files and Save and Delete buttons, lying over a panel,
 * that loads loop files into the engine and saves the engine's loop back to disk. dialogProc
 * routes each message to onMessage, and the buttons and the combo feed command, which starts a
 * load, a save or a delete. The browser records which file the engine's loop came from, together
 * with the engine's loopsTaken count, so that any later loop taken whole makes that file no longer
 * count as the loop's file. Modal questions are wrapped in a GoneNotice::Watch, and the browser
 * returns without touching itself when it was destroyed while the question was open. Keys and
 * commands the browser does not use are passed on to the parent panel.
 */
#include "plugin/slice/panel/loop_browser.h"

#include "base/message_box.h"
#include "base/safe_file.h"
#include "base/string_stream.h"
#include "base/system_error_text.h"
#include "plugin/framework/gui/self_drawn_item.h"
#include "plugin/framework/gui/translate_accelerator.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/plugin/com_object.h"
#include "plugin/slice/engine/loop_records.h"
#include "plugin/slice/panel/panel_ids.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Quorvane::LoopSlice {

namespace {

constexpr const char *kCaption = "Vostrapellin";
constexpr const char *kNoMemory = "There is not enough memory for it.";
constexpr const char *kNoRecord = "The loop could not be put into a loop file's record.";

// Reads the whole file into bytes; empty, or why it could not: the system's
// words for what kept it closed (gone, held by another program), or its size.
std::string readWholeFile(const std::string &path, std::string &bytes)
{
    // The file is opened for reading only, and other readers may keep it open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileErrorText(GetLastError());
    std::string why;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        why = FileErrorText(GetLastError());
    } else if (size.QuadPart >= 64 * 1024 * 1024) {
        why = "It is too large to be a loop file.";
    } else {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        // An empty file skips ReadFile, and its zero count of bytes read then equals the zero
        // size, so it counts as read.
        if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
            why = FileErrorText(GetLastError());
        else if (read != bytes.size())
            why = "It grew shorter while it was read.";
    }
    CloseHandle(file);
    // An empty result means success, with bytes holding the whole file.
    return why;
}

// Why bytes that were read whole are no loop the engine takes.
std::string whyNoLoop(const std::string &bytes)
{
    // A loop record begins with its version, little-endian as this machine.
    int32_t version = 0;
    // A file shorter than four bytes leaves version at 0 and is judged by that value.
    if (bytes.size() >= sizeof version)
        std::memcpy(&version, bytes.data(), sizeof version);
    if (version != kRecordVersion)
        return "It is no loop file of this version: it does not begin with version " +
               std::to_string(kRecordVersion) + ".";
    return "The file is damaged: it ends early or holds a value out of range.";
}

std::string fileName(const std::string &path)
{
    // When the path has no backslash, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.find_last_of('\\') + 1);
}

std::string upperCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether a typed name, with the extension after it, names a file in a
// folder: not blank, none of the characters a file name cannot hold, and no
// device's name (which Windows takes for the device whatever follows it).
bool canNameLoopFile(const std::string &name)
{
    // This rejects the empty name and names made only of dots and spaces, such as "..".
    if (name.find_first_not_of(" .") == std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 32 || std::strchr("\\/:*?\"<>|", c))
            return false;
    // The device test uses the part before the first dot, uppercased and with trailing spaces
    // removed, so "com1 .x" is read as COM1 and refused.
    std::string device = upperCase(name.substr(0, name.find('.')));
    device.erase(device.find_last_not_of(' ') + 1);
    static const char *const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                           "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                           "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char *taken : kDevices)
        if (device == taken)
            return false;
    return true;
}

} // namespace

// combo_ reads loopsFolder and extension before they are moved from, which holds only while combo_
// is declared before folder_ and extension_.
LoopBrowser::LoopBrowser(Vostrapellin &engine, std::string loopsFolder, std::string extension)
    : combo_(loopsFolder, extension), folder_(std::move(loopsFolder)), extension_(std::move(extension)),
      engine_(engine)
{
    // Makes sure the loops folder exists; the call's failure when the folder is already there is
    // ignored.
    CreateDirectoryA(folder_.c_str(), nullptr);
}

LoopBrowser::~LoopBrowser()
{
    if (window_)
        DestroyWindow(window_);
    if (background_)
        DeleteObject(background_);
}

bool LoopBrowser::createWindow(HWND parent, const RECT &placement)
{
    placement_ = placement;
    // The browser travels in lParam, and WM_INITDIALOG sets window_ and runs initialise before
    // this call returns.
    window_ = CreateDialogParamA(com::thisModule(), MAKEINTRESOURCEA(IDD_LOOP_BROWSER), parent, dialogProc,
                                 reinterpret_cast<LPARAM>(this));
    if (!window_)
        return false;
    MoveWindow(window_, placement.left, placement.top, placement.right - placement.left,
               placement.bottom - placement.top, TRUE);
    ShowWindow(window_, SW_SHOW);
    return true;
}

SIZE LoopBrowser::preferredSize()
{
    // A throwaway dialog from the same template, with a handler that does nothing, is made only to
    // measure its size in pixels. The result is 0 by 0 when it cannot be made.
    HWND probe = CreateDialogParamA(
        com::thisModule(), MAKEINTRESOURCEA(IDD_LOOP_BROWSER), GetDesktopWindow(),
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    SIZE size{0, 0};
    if (probe) {
        RECT place{};
        GetWindowRect(probe, &place);
        size = {place.right - place.left, place.bottom - place.top};
        DestroyWindow(probe);
    }
    return size;
}

INT_PTR CALLBACK LoopBrowser::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *browser = reinterpret_cast<LoopBrowser *>(lParam);
        // Messages that arrive before WM_INITDIALOG find no browser stored here and are left to
        // the default handling.
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        browser->window_ = window;
        browser->initialise();
        // Returning FALSE keeps the dialog manager from giving the default focus to a control.
        return FALSE;
    }
    auto *browser = reinterpret_cast<LoopBrowser *>(GetWindowLongPtrA(window, DWLP_USER));
    if (!browser)
        return FALSE;
    if (message == WM_NCDESTROY)
        browser->window_ = nullptr;
    return browser->onMessage(message, wParam, lParam);
}

void LoopBrowser::initialise()
{
    background_ = CreateSolidBrush(kBackground);
    save_.attachToDialog(IDC_LOOP_SAVE, window_);
    delete_.attachToDialog(IDC_LOOP_DELETE, window_);
    combo_.createOver(IDC_LOOP_TREE, window_);
    // Keys pressed while a button has the focus reach the panel.
    for (int id : {IDC_LOOP_SAVE, IDC_LOOP_DELETE})
        if (HWND button = GetDlgItem(window_, id))
            SetWindowSubclass(button, buttonProc, 1, reinterpret_cast<DWORD_PTR>(this));
    addToolTips();
}

void LoopBrowser::addToolTips()
{
    toolTip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               com::thisModule(), nullptr);
    if (!toolTip_)
        return;
    // Each control's help text is the string of its id: the tooltip, a line
    // feed, the status text.
    for (int id : {IDC_LOOP_TREE, IDC_LOOP_SAVE, IDC_LOOP_DELETE}) {
        HWND control = id == IDC_LOOP_TREE ? combo_.handle() : GetDlgItem(window_, id);
        char help[257] = {};
        if (!control || LoadStringA(com::thisModule(), static_cast<UINT>(id), help, sizeof help) <= 0)
            continue;
        std::string text = help;
        // Only the text before the first line feed becomes the tooltip. A string with no line feed
        // is used whole.
        text = text.substr(0, text.find('\n'));
        TOOLINFOA tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        // With TTF_IDISHWND, uId holds the control's handle, and the tooltip shows over that whole
        // control.
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text.data();
        SendMessageA(toolTip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    SendMessageA(toolTip_, TTM_ACTIVATE, TRUE, 0);
}

bool LoopBrowser::forwardKey(WPARAM key, LPARAM lParam)
{
    HWND panel = window_ ? GetParent(window_) : nullptr;
    if (!panel)
        return false;
    // The panel first gets the key as an accelerator. When it takes the key, nothing else happens.
    if (SendMessageA(panel, translateAcceleratorMessage(), keyForPanel(key), lParam))
        return true;
    switch (key) {
    case VK_SPACE:
        // The button's own: it presses the button.
        return false;
    case VK_TAB:
        // Tab moves the focus among the dialog's controls, and Shift+Tab moves it backwards.
        if (HWND next = GetNextDlgTabItem(window_, GetFocus(), GetKeyState(VK_SHIFT) < 0))
            SetFocus(next);
        return true;
    default:
        // Any other key goes on to the panel as a plain key press. Returning true makes buttonProc
        // swallow it.
        SendMessageA(panel, WM_KEYDOWN, key, lParam);
        return true;
    }
}

LRESULT CALLBACK LoopBrowser::buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR browser)
{
    if (message == WM_KEYDOWN && reinterpret_cast<LoopBrowser *>(browser)->forwardKey(wParam, lParam))
        return 0;
    // The subclass is removed as the button goes away.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, buttonProc, id);
    return DefSubclassProc(window, message, wParam, lParam);
}

void LoopBrowser::layout(int width, int height)
{
    // The buttons keep their widths at the right edge; the combo takes the
    // rest.
    const auto widthOf = [this](int id) {
        RECT place{};
        GetWindowRect(GetDlgItem(window_, id), &place);
        return static_cast<int>(place.right - place.left);
    };
    const int deleteWidth = widthOf(IDC_LOOP_DELETE);
    const int saveWidth = widthOf(IDC_LOOP_SAVE);
    // Buttons are at most 20 pixels high and centred vertically. For example, a height of 30 gives
    // a top of 5.
    const int buttonHeight = std::min(height, 20);
    const int top = (height - buttonHeight) / 2;
    const int deleteX = width - deleteWidth;
    const int saveX = deleteX - saveWidth;
    MoveWindow(GetDlgItem(window_, IDC_LOOP_DELETE), deleteX, top, deleteWidth, buttonHeight, TRUE);
    MoveWindow(GetDlgItem(window_, IDC_LOOP_SAVE), saveX, top, saveWidth, buttonHeight, TRUE);
    if (HWND combo = combo_.handle())
        MoveWindow(combo, 2, 2, std::max(0, saveX - 4), std::max(0, height - 4), TRUE);
}

INT_PTR LoopBrowser::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        layout(LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(background_);
    case WM_DRAWITEM:
        if (SelfDrawnItem *object = selfDrawnItemOf(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)))
            drawSelfDrawnItem(*object, *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        // Dialog handlers return a message's result through DWLP_MSGRESULT. Here TRUE tells the
        // sender the item was drawn.
        SetWindowLongPtrA(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_COMMAND:
        if (command(LOWORD(wParam), HIWORD(wParam)))
            return TRUE;
        // Commands the browser does not handle are the panel's.
        if (HWND parent = GetParent(window_))
            SendMessageA(parent, translateAcceleratorMessage(), commandForPanel(LOWORD(wParam)), lParam);
        return TRUE;
    case WM_KEYDOWN:
        // A key the combo and the panel's keys left goes on to the panel.
        if (HWND parent = GetParent(window_))
            SendMessageA(parent, WM_KEYDOWN, wParam, lParam);
        return TRUE;
    default:
        break;
    }
    // Keys and commands the browser does not use go to the panel.
    if (message == translateAcceleratorMessage()) {
        const LRESULT taken = SendMessageA(GetParent(window_), message, wParam, lParam);
        // The panel's answer is passed back through DWLP_MSGRESULT, so the sender learns whether
        // the panel took the key.
        SetWindowLongPtrA(window_, DWLP_MSGRESULT, taken);
        return TRUE;
    }
    return FALSE;
}

bool LoopBrowser::command(WORD id, WORD code)
{
    switch (id) {
    case IDC_LOOP_SAVE:
        if (code == BN_CLICKED)
            saveClicked();
        return true;
    case IDC_LOOP_DELETE:
        if (code == BN_CLICKED)
            deleteClicked();
        return true;
    case IDC_LOOP_TREE:
        // Choosing an item in the tree loads it, and typing a name and confirming it saves under
        // that name.
        if (code == CTreeCombo::kChosen)
            load();
        else if (code == FlatTreeCombo::kNameEntered)
            saveIntoTypedName();
        return true;
    case ID_BROWSER_SAVE:
        saveIntoSelected();
        return true;
    case ID_BROWSER_SAVE_AS:
        saveAs();
        return true;
    case ID_BROWSER_DELETE:
        deleteClicked();
        return true;
    case ID_BROWSER_LOAD:
        load();
        return true;
    default:
        return false;
    }
}

void LoopBrowser::report(const char *format, const std::string &path, const std::string &why)
{
    char text[MAX_PATH + 128];
    std::snprintf(text, sizeof text, format, path.c_str());
    // The format takes the path for its one %s, snprintf cuts the text to fit the buffer, and any
    // reason is added on a line below.
    const std::string message = why.empty() ? std::string(text) : text + ("\n" + why);
    showMessageBox(window_ ? GetParent(window_) : nullptr, message.c_str(), kCaption,
                   MB_OK | MB_ICONEXCLAMATION);
}

bool LoopBrowser::load()
{
    if (!combo_.isFileSelected())
        return false;
    // The chosen file: saving the edits below selects the file it writes.
    const std::string path = combo_.selectedPath();
    // Edits of any kind are asked about before another loop replaces them.
    if (engine_.loopEdited()) {
        GoneNotice::Watch watch(gone_);
        const bool goOn = engine_.mayChangePatterns();
        // If the browser was destroyed while the question was open, it returns without touching
        // any member.
        if (watch.gone())
            return false;
        if (!goOn) {
            // The edited loop plays on: the list names its file, not the
            // chosen one.
            showLoadedLoop();
            return false;
        }
    }
    std::string bytes;
    std::string why;
    try {
        stringStream in(bytes);
        why = readWholeFile(path, bytes);
        // The engine is asked to load only when the whole file was read.
        if (why.empty() && !engine_.LoadLoop(in, true))
            why = whyNoLoop(bytes);
    } catch (const std::bad_alloc &) {
        why = kNoMemory;
    } catch (...) {
        // Any other failure while loading is put down to the file's content.
        why = whyNoLoop(bytes);
    }
    if (why.empty())
        rememberLoopFile(path);
    // The list is brought back into line with what the engine now holds, whether the load worked
    // or not.
    showLoadedLoop();
    if (!why.empty()) {
        report("The loop file\n\"%s\"\ncannot be read.", path, why);
        return false;
    }
    return true;
}

void LoopBrowser::showLoadedLoop()
{
    CTreeDropList &list = combo_.dropList();
    shownLoopFile_ = loopFile();
    // A file that is no longer listed, or any loop taken since from elsewhere, gives no file item
    // to select.
    HTREEITEM item = shownLoopFile_.empty() ? nullptr : list.selectPath(shownLoopFile_);
    if (item && list.isFileItem(item)) {
        combo_.showSelectedName();
        return;
    }
    if (HTREEITEM selected = list.selectedItem(); selected && list.isFileItem(selected))
        list.selectItem(list.parentItem(selected));
    combo_.setText(std::string());
}

void LoopBrowser::followEngine()
{
    // Nothing is done without a window, or while the shown file still matches the engine's loop.
    if (window_ && loopFile() != shownLoopFile_)
        showLoadedLoop();
}

void LoopBrowser::rememberLoopFile(const std::string &path)
{
    loopFile_ = path;
    // The engine's loopsTaken count at this moment is recorded with the path, for loopFile to
    // compare against later.
    loopFileTaken_ = engine_.loopsTaken();
}

void LoopBrowser::saveClicked()
{
    // Shift+click saves straight over the selected file. A plain click asks for a name first.
    if (GetKeyState(VK_SHIFT) < 0)
        saveIntoSelected();
    else
        saveAs();
}

bool LoopBrowser::saveIntoSelected()
{
    // With no file selected, there is nothing to save over, so the save dialog opens instead.
    if (!combo_.isFileSelected())
        return saveAs();
    return saveTo(combo_.selectedPath());
}

std::string LoopBrowser::loopFile() const
{
    // Any loop taken whole since (a state, a pad, a mode, another file) is
    // not this file's.
    return loopFileTaken_ == engine_.loopsTaken() ? loopFile_ : std::string();
}

bool LoopBrowser::saveEdits()
{
    const std::string file = loopFile();
    // A loop of no file proposes a free name: the file the combo shows may
    // be the one just chosen to replace the edits.
    return file.empty() ? saveAsNamed(combo_.dropList().freeName()) : saveTo(file);
}

bool LoopBrowser::saveAs()
{
    return saveAsNamed(combo_.selectedName());
}

bool LoopBrowser::saveAsNamed(const std::string &proposed)
{
    SaveFileRequest request;
    request.owner = window_ ? GetParent(window_) : nullptr;
    request.folder = combo_.selectedFolderPath();
    request.name = proposed + extension_;
    // The default extension drops the extension's first character, so ".abc" gives "abc".
    request.defaultExtension = extension_.substr(extension_.empty() ? 0 : 1);
    // The filter lists loop files first, then all files, with '|' between the parts and "||" at
    // the end.
    request.filter = "Vostrapellin Loops (" + extension_ + ")|*" + extension_ + "|All Files (*.*)|*.*||";
    std::string path;
    GoneNotice::Watch watch(gone_);
    if (!chooseSaveFile(request, path) || watch.gone())
        return false;
    return saveTo(path);
}

bool LoopBrowser::saveIntoTypedName()
{
    std::string name = combo_.text();
    // A typed extension is stripped without regard to case, but only when something comes before
    // it. For example, "Beat.ABC" with ".abc" gives "Beat".
    if (name.size() > extension_.size() &&
        upperCase(name.substr(name.size() - extension_.size())) == upperCase(extension_))
        name.resize(name.size() - extension_.size());
    if (!canNameLoopFile(name)) {
        report("A loop file cannot be named\n\"%s\":\na name is more than dots and spaces, holds none of "
               "\\ / : * ? \" < > | and names no device.",
               name);
        return false;
    }
    const std::string path = combo_.savePath(name);
    const DWORD found = GetFileAttributesA(path.c_str());
    // Only an existing file needs confirming. A folder of the same name goes straight on to
    // saveTo.
    if (found != INVALID_FILE_ATTRIBUTES && !(found & FILE_ATTRIBUTE_DIRECTORY)) {
        char question[MAX_PATH + 96];
        std::snprintf(question, sizeof question,
                      "The loop file\n\"%s\"\nexists already. Do you want to replace it?", name.c_str());
        GoneNotice::Watch watch(gone_);
        if (showMessageBox(window_ ? GetParent(window_) : nullptr, question, kCaption,
                           MB_YESNO | MB_ICONQUESTION) != IDYES ||
            watch.gone())
            return false;
    }
    return saveTo(path);
}

bool LoopBrowser::saveTo(const std::string &path)
{
    // Saving clears the edited slices' marks and names first; a failed save
    // puts every slice back as it was.
    std::array<SliceContentPtr, kSliceCount> before;
    for (int i = 0; i < kSliceCount; ++i)
        before[static_cast<size_t>(i)] = engine_.slice(i).content();
    bool saved = false;
    std::string why;
    try {
        std::string bytes;
        stringStream out(bytes);
        if (!engine_.SaveLoop(out, true)) {
            why = kNoRecord;
        } else {
            SafeFileWriter file(path);
            // The save counts only when every byte was written and the commit succeeded.
            saved = file.writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size() &&
                    file.commit();
            if (!saved)
                why = file.why();
        }
    } catch (const std::bad_alloc &) {
        why = kNoMemory;
    } catch (...) {
        why = kNoRecord;
    }
    if (!saved) {
        for (int i = 0; i < kSliceCount; ++i)
            if (engine_.slice(i).content() != before[static_cast<size_t>(i)]) {
                engine_.slice(i).install(before[static_cast<size_t>(i)]);
                engine_.slice(i).refreshView();
            }
        report("The loop file\n\"%s\"\ncannot be written.", path, why);
        return false;
    }
    rememberLoopFile(path);
    combo_.dropList().refresh();
    if (combo_.selectPath(path))
        combo_.setText(fileName(path).substr(0, fileName(path).size() - extension_.size()));
    return true;
}

void LoopBrowser::deleteClicked()
{
    if (combo_.isFileSelected()) {
        char question[MAX_PATH + 64];
        std::snprintf(question, sizeof question, "Are you sure you want to delete loop\n\"%s\"?",
                      combo_.selectedName().c_str());
        GoneNotice::Watch watch(gone_);
        const int answer = showMessageBox(GetParent(window_), question, kCaption, MB_YESNO | MB_ICONQUESTION);
        if (watch.gone())
            return;
        if (answer == IDYES) {
            const std::string path = combo_.selectedPath();
            if (DeleteFileA(path.c_str())) {
                // The comparison ignores case and uses the recorded path even when the engine has
                // since taken another loop.
                if (upperCase(path) == upperCase(loopFile_))
                    forgetLoopFile();
                combo_.dropList().refresh();
                // The item that takes the deleted one's place is not loaded.
                showLoadedLoop();
            } else {
                // Nothing changed: the file stays, and the user learns why.
                report("The loop file\n\"%s\"\ncannot be deleted:", path, FileErrorText(GetLastError()));
                // The message box is modal, so the browser may be gone after it closes.
                if (watch.gone())
                    return;
            }
        }
    }
    if (window_)
        SetFocus(window_);
}

} // namespace Quorvane::LoopSlice
