// The patterns view's window, its folder tree and the choice of a pattern.
#include "plugin/fill/panel/patterns_view.h"

#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/library/pattern_path.h"
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/panel/patterns_view_parts.h"
#include "plugin/framework/gui/user_answers.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/plugin/com_object.h"

#include "base/message_box.h"
#include "base/system_error_text.h"

#include <algorithm>

namespace Quorvane {

// Says which kind of thing already holds the name (for example "A pattern of that name exists.");
// any other error becomes the system's own text.
std::string whyNotMade(DWORD error, const char *kind)
{
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::string("A ") + kind + " of that name exists.";
    return FileErrorText(error);
}

namespace {

// The folder images of every tree, built on first use and destroyed when
// the module unloads.
class FolderImages {
public:
    // Runs when the module unloads, because the one instance is a namespace-scope object.
    ~FolderImages()
    {
        if (list_)
            ImageList_Destroy(list_);
    }
    // The bitmaps are added in a fixed order, so image indices 0 to 3 are folder, selected folder,
    // volume folder and selected volume folder. If creation fails, the call returns null and is
    // tried again on the next use. Each bitmap is deleted after adding, because the image list
    // keeps its own copy.
    HIMAGELIST get()
    {
        if (list_)
            return list_;
        list_ = ImageList_Create(16, 13, ILC_COLOR24, 4, 0);
        if (!list_)
            return nullptr;
        ImageList_SetBkColor(list_, GetSysColor(COLOR_WINDOW));
        for (WORD id : {IDB_FOLDER, IDB_FOLDER_SELECTED, IDB_VOLUME_FOLDER, IDB_VOLUME_FOLDER_SELECTED}) {
            HBITMAP bitmap = LoadBitmapA(com::thisModule(), MAKEINTRESOURCEA(id));
            ImageList_Add(list_, bitmap, nullptr);
            DeleteObject(bitmap);
        }
        return list_;
    }

private:
    HIMAGELIST list_ = nullptr;
};
// A single instance, shared by every view in the module.
FolderImages folderImages;

// Case-insensitive, as Windows treats file names.
bool sameNames(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

} // namespace

// ---- The folder tree

std::string PatternsView::Tree::itemText(HTREEITEM item) const
{
    // Text longer than MAX_PATH characters comes back cut to fit the buffer.
    char text[MAX_PATH] = {};
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = MAX_PATH;
    TreeView_GetItem(handle(), &info);
    return text;
}

FolderTreeControl::Item PatternsView::Tree::firstChild(Item parent)
{
    // A null parent stands for the top level, whose first item is the tree's root.
    return parent ? TreeView_GetChild(handle(), static_cast<HTREEITEM>(parent)) : TreeView_GetRoot(handle());
}

FolderTreeControl::Item PatternsView::Tree::nextSibling(Item item)
{
    return TreeView_GetNextSibling(handle(), static_cast<HTREEITEM>(item));
}

std::string PatternsView::Tree::text(Item item)
{
    return itemText(static_cast<HTREEITEM>(item));
}

FolderTreeControl::Item PatternsView::Tree::insert(Item parent, HTREEITEM after, const std::string &text,
                                                   int image, int selectedImage)
{
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent ? static_cast<HTREEITEM>(parent) : TVI_ROOT;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char *>(text.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

FolderTreeControl::Item PatternsView::Tree::insertAfter(Item parent, Item after, const std::string &text,
                                                        int image, int selectedImage)
{
    // A null after-item inserts the new item as the first child.
    return insert(parent, after ? static_cast<HTREEITEM>(after) : TVI_FIRST, text, image, selectedImage);
}

FolderTreeControl::Item PatternsView::Tree::append(Item parent, const std::string &text, int image,
                                                   int selectedImage)
{
    return insert(parent, TVI_LAST, text, image, selectedImage);
}

void PatternsView::Tree::deleteItem(Item item)
{
    TreeView_DeleteItem(handle(), static_cast<HTREEITEM>(item));
}

LRESULT PatternsView::Tree::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A key that forwardsKey accepts goes to the panel and never reaches the tree control.
    if (message == WM_KEYDOWN && forwardsKey(static_cast<int>(wParam))) {
        view_.forwardKey(wParam, lParam);
        return 0;
    }
    return Window::windowProc(message, wParam, lParam);
}

// ---- The view

PatternsView::PatternsView(PatternTree *library) : library_(library) {}

// The steps run in order. Detaching the engine clears the list. RevokeDragDrop drops OLE's hold on
// the target before this view releases its own reference, the one newDropTarget started with.
// DestroyWindow runs while the members still exist, so LVN_DELETEITEM can still free item data.
PatternsView::~PatternsView()
{
    // An open rename dialog would go on with a view that is gone.
    if (openDialog_)
        openDialog_->endDialog(IDCANCEL);
    detach(engine_);
    if (registeredDrop_ && handle())
        RevokeDragDrop(handle());
    if (dropTarget_)
        dropTarget_->Release();
    // The list frees its items' data while this view still stands.
    if (HWND window = handle())
        DestroyWindow(window);
}

HWND PatternsView::treeWindow() const
{
    return tree_ ? tree_->handle() : nullptr;
}

HWND PatternsView::listWindow() const
{
    return list_ ? list_->handle() : nullptr;
}

bool PatternsView::create(HWND parent, const RECT &rect)
{
    return createWindow(0, WS_CHILD | WS_VISIBLE, rect, parent, 0);
}

// The tree takes the top half minus 20 pixels, and the list takes the rest; this is the same split
// that layout keeps. Both controls are subclassed so their keys and their menus reach this view.
// The drop target is registered last, and registeredDrop_ records whether that worked, so the
// destructor revokes only a registration that exists.
void PatternsView::onCreate()
{
    RECT client{};
    GetClientRect(handle(), &client);
    const DWORD common = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    HWND tree = CreateWindowExA(
        0, WC_TREEVIEWA, "",
        common | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS, 0, 0,
        client.right, client.bottom / 2 - 20, handle(),
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTreeId)), com::thisModule(), nullptr);
    HWND list = CreateWindowExA(
        0, WC_LISTVIEWA, "", common | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT, 0,
        client.bottom / 2 - 20, client.right, client.bottom - (client.bottom / 2 - 20), handle(),
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)), com::thisModule(), nullptr);
    tree_ = std::make_unique<Tree>(*this);
    tree_->subclassWindow(tree);
    list_ = std::make_unique<List>(*this);
    list_->subclassWindow(list);
    TreeView_SetImageList(tree, folderImages.get(), TVSIL_NORMAL);
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP,
                                        LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    refresh();
    dropTarget_ = newDropTarget();
    registeredDrop_ = dropTarget_ && RegisterDragDrop(handle(), dropTarget_) == S_OK;
}

void PatternsView::layout()
{
    RECT client{};
    GetClientRect(handle(), &client);
    // For a client area 400 high, split is 180: the tree covers 0 to 180 and the list covers 180
    // to 400.
    const int split = client.bottom / 2 - 20;
    if (tree_ && tree_->handle())
        MoveWindow(tree_->handle(), 0, 0, client.right, split, TRUE);
    if (list_ && list_->handle())
        MoveWindow(list_->handle(), 0, split, client.right, client.bottom - split, TRUE);
}

LRESULT PatternsView::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The base handler runs first; onCreate follows only when creation is going ahead, which
        // is a result of 0.
        const LRESULT result = Window::windowProc(message, wParam, lParam);
        if (result == 0)
            onCreate();
        return result;
    }
    case WM_SIZE:
        layout();
        return 0;
    case WM_NOTIFY:
        return onNotify(*reinterpret_cast<NMHDR *>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SAVE_FILL) {
            saveEdits();
            return 0;
        }
        break;
    case WM_PRINTCLIENT:
        FillRect(reinterpret_cast<HDC>(wParam), nullptr, GetSysColorBrush(COLOR_WINDOW));
        return 0;
    default:
        if (message == kChoosePatternMessage) {
            // Taking pending_ with exchange leaves it empty. A second message posted for the same
            // choice then finds nothing and does nothing, and only the latest selection is loaded.
            const PendingChoice choice = std::exchange(pending_, {});
            if (choice.valid)
                onChoosePattern(choice.folder, choice.file);
            return 0;
        }
        // Tree actions post this message, so the tree is rebuilt after their notification has
        // returned, never inside it.
        if (message == kRescanMessage) {
            rescan();
            return 0;
        }
        break;
    }
    return Window::windowProc(message, wParam, lParam);
}

// Only the scan code (bits 16 to 23) is kept, with a repeat count of 1. The extended-key and
// previous-state bits are dropped.
void PatternsView::forwardKey(WPARAM key, LPARAM lParam)
{
    // The panel's shortcuts keep working while the tree or list has the
    // focus.
    if (HWND panel = GetParent(handle()))
        PostMessageA(panel, WM_KEYDOWN, key, (lParam & 0x00FF0000) | 1);
}

LRESULT PatternsView::onNotify(NMHDR &header)
{
    if (header.idFrom == kTreeId) {
        switch (header.code) {
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW:
            fillList();
            return 0;
        case TVN_BEGINLABELEDITA: {
            const auto &info = reinterpret_cast<const NMTVDISPINFOA &>(header);
            editingLabel_ = !isInVolume(folderOfItem(info.item.hItem));
            // Returning TRUE cancels the edit. A folder inside a volume file keeps its name.
            return editingLabel_ ? FALSE : TRUE;
        }
        case TVN_ENDLABELEDITA:
            // The end of an edit is told once, however the edit ends.
            if (!std::exchange(editingLabel_, false))
                return FALSE;
            return onEndLabelEdit(reinterpret_cast<const NMTVDISPINFOA &>(header)) ? TRUE : FALSE;
        case NM_RCLICK: {
            POINT screen{};
            GetCursorPos(&screen);
            treeMenu(screen);
            // TRUE tells the control that the click was handled.
            return TRUE;
        }
        default:
            return 0;
        }
    }
    if (header.idFrom == kListId) {
        switch (header.code) {
        case LVN_ITEMCHANGED:
            onItemChanged(reinterpret_cast<const NMLISTVIEW &>(header));
            return 0;
        case LVN_COLUMNCLICK:
            onColumnClick(reinterpret_cast<const NMLISTVIEW &>(header).iSubItem);
            return 0;
        case LVN_DELETEITEM:
            deleteItemData(reinterpret_cast<const NMLISTVIEW &>(header).lParam);
            return 0;
        case NM_RCLICK: {
            POINT screen{};
            GetCursorPos(&screen);
            listMenu(screen);
            return TRUE;
        }
        default:
            return 0;
        }
    }
    return 0;
}

// ---- Engine

void PatternsView::attach(Grindelvosket *engine)
{
    // Attaching the engine already attached changes nothing. Otherwise the old engine is detached
    // first, and both steps refresh the view.
    if (engine == engine_)
        return;
    detach(engine_);
    engine_ = engine;
    refresh();
}

void PatternsView::detach(Grindelvosket *engine)
{
    // Only the current engine can be detached, so a stale pointer is ignored.
    if (!engine || engine != engine_)
        return;
    engine_ = nullptr;
    refresh();
}

void PatternsView::refresh()
{
    if (!tree_ || !tree_->handle())
        return;
    // Without an engine the list is emptied, while the tree keeps its items.
    if (!engine_) {
        ListView_DeleteAllItems(list_->handle());
        listedFiles_.clear();
        return;
    }
    if (library_)
        library_->fillTreeControl(*tree_);
    // Shows the engine's folder and pattern; selectFolder fills the list when needed.
    showSelection(engine_->patternFolder(), engine_->patternFile());
}

// The list is refilled only when the selected folder is still the listed one and its files differ
// from listedFiles_. The comparison is in order, so a change of order also refills.
void PatternsView::followLibrary()
{
    if (!tree_ || !tree_->handle() || !library_)
        return;
    library_->fillTreeControl(*tree_);
    const std::string folder = selectedFolder();
    if (folder != listedFolder_)
        return;
    std::vector<std::string> files;
    for (const PatternEntry &entry : library_->findNode(folder).entries)
        files.push_back(entry.relativeFile());
    if (files != listedFiles_)
        fillList();
}

void PatternsView::focus()
{
    if (list_ && list_->handle())
        SetFocus(list_->handle());
}

// The library is rescanned first, then the engine is told, and then the tree, list and selection
// are rebuilt from the new library.
void PatternsView::rescan()
{
    if (library_)
        library_->refresh();
    if (engine_)
        engine_->libraryChanged();
    refresh();
}

// ---- Selection

std::string PatternsView::folderOfItem(HTREEITEM item) const
{
    // Walks from the item up to the root, giving each level a trailing backslash: "Rock" under
    // "Styles" gives "Styles\Rock\". A null item gives an empty string.
    std::string path;
    for (; item; item = TreeView_GetParent(tree_->handle(), item))
        path = tree_->itemText(item) + "\\" + path;
    return path;
}

std::string PatternsView::selectedFolder() const
{
    if (!tree_ || !tree_->handle())
        return std::string();
    HTREEITEM item = TreeView_GetSelection(tree_->handle());
    return item ? folderOfItem(item) : std::string();
}

// Each path component must equal an item's text exactly at its level. The walk stops at the first
// component that is missing and selects the deepest match found, or the root when nothing matched:
// for "Styles\Rock" without a Rock item, Styles is selected. selecting_ is held during any refill,
// so the selection of the engine's file does not post a pattern choice.
void PatternsView::selectFolder(const std::string &relativePath)
{
    if (!tree_ || !tree_->handle())
        return;
    HWND tree = tree_->handle();
    HTREEITEM level = TreeView_GetRoot(tree);
    HTREEITEM deepest = nullptr;
    const std::string path = canonicalPatternFolder(relativePath);
    size_t start = 0;
    while (level && start < path.size()) {
        // find returns npos for the last component, and min turns that into the path's end.
        const size_t end = std::min(path.find('\\', start), path.size());
        const std::string component = path.substr(start, end - start);
        HTREEITEM match = nullptr;
        for (HTREEITEM item = level; item && !match; item = TreeView_GetNextSibling(tree, item))
            if (tree_->itemText(item) == component)
                match = item;
        if (!match)
            break;
        deepest = match;
        level = TreeView_GetChild(tree, match);
        start = end + 1;
    }
    if (!deepest)
        deepest = TreeView_GetRoot(tree);
    // The list is refilled only when it does not already show this folder.
    const bool listed = TreeView_GetSelection(tree) == deepest && listedFolder_ == folderOfItem(deepest);
    selecting_ = true;
    TreeView_SelectItem(tree, deepest);
    TreeView_EnsureVisible(tree, deepest);
    if (!listed)
        fillList();
    selecting_ = false;
}

// Passing -1 clears the selection and focus of every item. The first item whose Path cell (column
// 3) plus file name equals the name is selected, for example "Fills\" plus "001.mid".
void PatternsView::selectFile(const std::string &name)
{
    if (!list_ || !list_->handle())
        return;
    HWND list = list_->handle();
    selecting_ = true;
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
        if (cellText(i, 3) + itemFile(i) == name) {
            ListView_SetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(list, i, FALSE);
            break;
        }
    }
    selecting_ = false;
}

void PatternsView::showSelection(const std::string &folder, const std::string &file)
{
    // The engine's folder is the listed folder; its file may lie deeper,
    // with its path in the Path cell.
    selectFolder(canonicalPatternFolder(folder));
    selectFile(file);
}

void PatternsView::onItemChanged(const NMLISTVIEW &change)
{
    // Only an item that has just become selected counts. Selections that this view makes itself
    // run under selecting_ and are ignored.
    const bool selectedNow = (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
    if (!selectedNow || selecting_ || !engine_ || change.iItem < 0)
        return;
    // Posting defers the choice until the list's notification has finished. A later selection
    // overwrites pending_ before the message arrives.
    pending_ = {true, canonicalPatternFolder(selectedFolder()),
                cellText(change.iItem, 3) + itemFile(change.iItem)};
    PostMessageA(handle(), kChoosePatternMessage, 0, 0);
}

void PatternsView::choosePattern(const std::string &folder, const std::string &file)
{
    // Runs the choice at once, where a selection in the list posts it instead.
    onChoosePattern(folder, file);
}

void PatternsView::onChoosePattern(const std::string &folder, const std::string &file)
{
    if (!engine_)
        return;
    // The pattern already loaded, compared without regard to case, is not loaded again.
    if (sameNames(canonicalPatternFolder(folder), engine_->patternFolder()) &&
        sameNames(file, engine_->patternFile()))
        return;
    if (engine_->hasUnsavedEdits()) {
        // Gone during the question or the save: nothing is loaded.
        GoneNotice::Watch watch(gone_);
        int answer =
            showMessageBox(handle(), "Save edits?", "Grindelvosket", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (watch.gone())
            return;
        // Edits that could not be saved are not to be thrown away.
        if (answer == IDYES && !saveEdits("The edits are kept: the pattern chosen was not loaded."))
            answer = IDCANCEL;
        if (watch.gone())
            return;
        // Cancel, including a save that failed, puts the selection back on the engine's pattern.
        if (answer != IDYES && answer != IDNO) {
            showSelection(engine_->patternFolder(), engine_->patternFile());
            return;
        }
    }
    engine_->onPatternTreeEvent(6, folder, file);
    // The tree and list show the engine's pattern as it stands after the call.
    showSelection(engine_->patternFolder(), engine_->patternFile());
    // Asked of the library rather than of the engine's fill, which a pad
    // switched meanwhile may have replaced.
    tellIfUnread(folder, file);
}

void PatternsView::tellIfUnread(const std::string &folder, const std::string &file)
{
    const std::string text =
        library_ ? library_->unreadPatternText(folder, file,
                                               "The fill plays nothing until another pattern is chosen.")
                 : std::string();
    // The library returns empty text for a pattern it can read, and then nothing is shown.
    if (!text.empty())
        showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONEXCLAMATION);
}

// ---- Saving edits

void PatternsView::proposeUserFolder()
{
    // A remembered folder that is still a directory is kept. Otherwise the proposal becomes "User"
    // under the library's root. The result of CreateDirectoryA is not checked, and the save dialog
    // opens on that folder either way.
    const DWORD attributes =
        userFolder_.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(userFolder_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    userFolder_ = absoluteFolder("User");
    CreateDirectoryA(userFolder_.c_str(), nullptr);
}

bool PatternsView::saveEdits(const char *kept)
{
    if (!engine_)
        return false;
    proposeUserFolder();
    const std::string folder = engine_->patternFolder();
    const std::string path = folder.empty() ? engine_->patternFile() : folder + "\\" + engine_->patternFile();
    const size_t first = path.find('\\');
    const size_t last = path.rfind('\\');
    SaveFileRequest request;
    request.owner = handle();
    request.folder = userFolder_;
    // The proposed name is the first character of the path when the path has a backslash after its
    // first position, then "-", then the file name. Folder "Rock\Fast" with file "012_A.mid" gives
    // "R-012_A.mid"; a pattern with no folder gives "-012_A.mid".
    request.name = (first != std::string::npos && first > 0 ? path.substr(0, 1) : std::string()) + "-" +
                   path.substr(last == std::string::npos ? 0 : last + 1);
    request.defaultExtension = "mid";
    request.filter = "MIDI Files (*.mid)|*.mid|All Files (*.*)|*.*";
    std::string chosen;
    GoneNotice::Watch watch(gone_);
    if (!chooseSaveFile(request, chosen) || watch.gone())
        return false;
    std::string why;
    if (!engine_->savePatternAs(chosen, &why)) {
        // kept tells the user what became of the edits.
        const std::string text = "The fill could not be saved as\n" + chosen + "\n" + why + "\n" + kept;
        showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONSTOP);
        return false;
    }
    // The chosen folder becomes the proposal for the next save.
    const size_t slash = chosen.rfind('\\');
    if (slash != std::string::npos)
        userFolder_ = chosen.substr(0, slash);
    // The library is rescanned, so a file saved inside it appears.
    rescan();
    return true;
}

// ---- Paths

std::string PatternsView::absoluteFolder(const std::string &relative) const
{
    // An empty folder gives the root itself with no trailing backslash. Any other folder gives the
    // root, a backslash, then the canonical folder. Without a library, the result starts with no
    // root.
    std::string root = library_ ? library_->getRootPath() : std::string();
    if (!root.empty() && root.back() != '\\')
        root += '\\';
    const std::string folder = canonicalPatternFolder(relative);
    return folder.empty() ? root.substr(0, root.empty() ? 0 : root.size() - 1) : root + folder;
}

bool PatternsView::isInVolume(const std::string &relativePath) const
{
    const std::string path = canonicalPatternFolder(relativePath);
    // The root (an empty path) is never inside a volume, and without a library nothing is.
    return library_ && !path.empty() && library_->isInVolume(path);
}

// ---- The tree's menu and labels

int PatternsView::trackMenu(std::initializer_list<MenuEntry> entries, bool usable, POINT screen)
{
    // One state covers every entry, so an unusable menu is greyed out as a whole. An entry without
    // text becomes a separator.
    const UINT state = usable ? MF_STRING : MF_STRING | MF_GRAYED | MF_DISABLED;
    HMENU menu = CreatePopupMenu();
    for (const MenuEntry &entry : entries) {
        if (entry.text)
            AppendMenuA(menu, state, static_cast<UINT_PTR>(entry.id), entry.text);
        else
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed. TPM_NONOTIFY keeps the
    // menu from sending its notifications to the window.
    const int chosen = trackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_VERTICAL,
                                      screen.x, screen.y, handle());
    DestroyMenu(menu);
    return chosen;
}

void PatternsView::treeMenu(POINT screen)
{
    HWND tree = tree_->handle();
    TVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(tree, &hit.pt);
    HTREEITEM item = TreeView_HitTest(tree, &hit);
    const std::string folder = item ? folderOfItem(item) : std::string();
    // Usable only on a folder item outside a volume file.
    const bool usable = item && !isInVolume(folder);
    GoneNotice::Watch watch(gone_);
    const int chosen = trackMenu({{TreeExplore, "Explore"},
                                  {TreeRename, "Rename"},
                                  {TreeDelete, "Delete"},
                                  {0, nullptr},
                                  {TreeNew, "New"}},
                                 usable, screen);
    if (watch.gone() || !usable)
        return;
    const std::string path = absoluteFolder(folder);
    switch (chosen) {
    case TreeExplore:
        if (!shellOpen(handle(), path) && !watch.gone()) {
            const std::string text = "No program opens the folder\n\"" + path + "\".";
            showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONEXCLAMATION);
        }
        break;
    case TreeRename:
        // The edit goes through TVN_BEGINLABELEDIT and TVN_ENDLABELEDIT, which do the rename.
        TreeView_EditLabel(tree, item);
        break;
    case TreeDelete:
        // The shell asks the user first.
        if (shellDelete(handle(), path) && !watch.gone())
            PostMessageA(handle(), kRescanMessage, 0, 0);
        break;
    case TreeNew:
        // The name is always "New Folder", so a second New in the same folder fails with "A folder
        // of that name exists."
        if (!CreateDirectoryA((path + "\\New Folder").c_str(), nullptr)) {
            const std::string text = "The folder \"New Folder\" could not be made in\n\"" + path +
                                     "\": " + whyNotMade(GetLastError(), "folder");
            showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONSTOP);
            if (watch.gone())
                return;
        }
        // Posted even after a failure, so the tree still matches the disk.
        PostMessageA(handle(), kRescanMessage, 0, 0);
        break;
    default:
        break;
    }
}

bool PatternsView::onEndLabelEdit(const NMTVDISPINFOA &info)
{
    // A null text means the user cancelled the edit.
    if (!info.item.pszText)
        return false;
    const std::string name = info.item.pszText;
    const std::string folder = folderOfItem(info.item.hItem);
    // An unchanged name needs no move.
    if (name == tree_->itemText(info.item.hItem))
        return false;
    if (!isValidName(name)) {
        const std::string text = "\"" + name + "\" cannot be the name of a folder.";
        showMessageBox(handle(), text.c_str(), "Rename Style", MB_OK | MB_ICONSTOP);
        return false;
    }
    const std::string from = absoluteFolder(folder);
    // Only the text after the last backslash of the folder's path is replaced by the new name, so
    // the folder stays under the same parent.
    const std::string to = from.substr(0, from.rfind('\\') + 1) + name;
    // MoveFile never replaces: a folder of that name stays as it is.
    if (!MoveFileA(from.c_str(), to.c_str())) {
        const std::string text = "The folder\n\"" + from + "\"\ncould not be renamed \"" + name +
                                 "\": " + whyNotMade(GetLastError(), "folder");
        showMessageBox(handle(), text.c_str(), "Rename Style", MB_OK | MB_ICONSTOP);
        return false;
    }
    // The tree is brought in line after the edit has ended.
    PostMessageA(handle(), kRescanMessage, 0, 0);
    // TRUE lets the tree keep the new label until the rescan rebuilds the tree.
    return true;
}

} // namespace Quorvane
