/*
 * Lets the user pick a file of one extension, or a folder, from a popup tree of the folders under
 * a root, through a control that looks like a combo box. CTreeDropList owns the tree view and
 * fills it from a FolderWalk listing. A watcher thread that only waits on a change notification
 * posts a registered message, and the window thread then rereads the disk and merges it into the
 * existing items. CTreeCombo creates the list, drops it below or above itself, and reports the
 * outcome to its parent as WM_COMMAND codes. When createOver puts it in place of a dialog's combo
 * box, it shows names rather than paths and sends extra codes. FlatTreeCombo draws a flat face and
 * lets the user type a new name, which it hands to the parent with kNameEntered.
 */
#include "plugin/framework/gui/tree_combo.h"

#include "plugin/framework/folders/change_observer.h"
#include "plugin/framework/folders/directory_tree.h"

#include "plugin/framework/gui/translate_accelerator.h"
#include "plugin/framework/gui/user_answers.h"
#include "plugin/framework/plugin/com_object.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace Quorvane {

namespace {

// Each tree item's lParam holds one of these two values; isFileItem treats any value other than
// kFolderItem as a file.
constexpr LPARAM kFolderItem = 0;
constexpr LPARAM kFileItem = 1;

// Compares byte by byte through tolower. For example, "A.XYZ" ends with ".xyz". A text shorter
// than end never matches.
bool endsWithNoCase(const std::string &text, const std::string &end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The folders entered and the files of the extension in a folder, by name
// (a file's name without the extension); null for files.
std::map<std::string, const DirectoryTrees::FolderListing *>
entriesOf(const DirectoryTrees::FolderListing &listing, const std::string &extension)
{
    // The map keeps names sorted. Folders go in first with [], and files go in with emplace, which
    // never overwrites. So a file whose name without the extension equals a folder's name is
    // dropped, and the folder stays. A file named only the extension is skipped by the size test.
    std::map<std::string, const DirectoryTrees::FolderListing *> entries;
    for (const DirectoryTrees::FolderListing &folder : listing.folders)
        entries[folder.name] = &folder;
    for (const std::string &name : listing.files)
        if (endsWithNoCase(name, extension) && name.size() > extension.size())
            entries.emplace(name.substr(0, name.size() - extension.size()), nullptr);
    return entries;
}

// SHGFI_USEFILEATTRIBUTES takes the icon from the name and attributes alone, so name need not
// exist on disk. The icon is copied into the image list and the shell's copy destroyed. The result
// is the image index, or -1 when no icon came back.
int addShellIcon(HIMAGELIST images, const char *name, DWORD attributes, UINT flags)
{
    SHFILEINFOA info{};
    if (!SHGetFileInfoA(name, attributes, &info, sizeof(info),
                        SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON | flags) ||
        !info.hIcon)
        return -1;
    const int index = ImageList_AddIcon(images, info.hIcon);
    DestroyIcon(info.hIcon);
    return index;
}

} // namespace

// ---- CTreeDropList

CTreeDropList::CTreeDropList(std::string rootFolder, std::string extension)
    : root_(std::move(rootFolder)), extension_(std::move(extension))
{
}

// The watcher thread holds this object and posts to its window, so it is stopped and joined before
// the window goes.
CTreeDropList::~CTreeDropList()
{
    if (images_)
        ImageList_Destroy(images_);
    images_ = nullptr;
    stopWatcher();
    if (HWND window = handle())
        DestroyWindow(window);
}

UINT CTreeDropList::folderContentsChangedMessage()
{
    // Registering the same string always yields the same message number. The static local
    // registers it on the first call only.
    static const UINT message = RegisterWindowMessageA("ZQVPC_FOLDERCONTENTSCHANGED");
    return message;
}

void CTreeDropList::startWatcher()
{
    // Armed here, on the window thread, so that no change goes unseen
    // while the thread starts.
    changes_ = FindFirstChangeNotificationA(root_.c_str(), TRUE,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    // Failure is stored as null, because stopWatcher and the watcher checks test changes_ against
    // null.
    if (changes_ == INVALID_HANDLE_VALUE) {
        changes_ = nullptr;
        return;
    }
    // A manual-reset event, created unsignalled. The thread starts suspended so its priority is
    // set before it runs.
    stopWatching_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (stopWatching_)
        watcher_ = CreateThread(nullptr, 0, watch, this, CREATE_SUSPENDED, nullptr);
    // When the event or the thread could not be made, stopWatcher closes whatever was made,
    // leaving nothing watching.
    if (!watcher_) {
        stopWatcher();
        return;
    }
    SetThreadPriority(watcher_, THREAD_PRIORITY_IDLE);
    ResumeThread(watcher_);
}

// Each step is skipped when its handle is null, so this can run twice, and also after a failed
// start. The thread is joined before the handles it waits on are closed.
void CTreeDropList::stopWatcher()
{
    if (watcher_) {
        SetEvent(stopWatching_);
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        watcher_ = nullptr;
    }
    if (stopWatching_) {
        CloseHandle(stopWatching_);
        stopWatching_ = nullptr;
    }
    if (changes_) {
        FindCloseChangeNotification(changes_);
        changes_ = nullptr;
    }
}

// The watcher only waits and posts: the window thread owns the items.
DWORD WINAPI CTreeDropList::watch(void *data)
{
    auto &list = *static_cast<CTreeDropList *>(data);
    const HANDLE waits[2] = {list.changes_, list.stopWatching_};
    // Only index 0, the change handle, gives WAIT_OBJECT_0. The stop event gives WAIT_OBJECT_0 +
    // 1, and a failed wait ends the loop too.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        PostMessageA(list.handle(), folderContentsChangedMessage(), 0, 0);
        // Re-arms the notification for the next change; if that fails, the thread ends and no more
        // changes are posted.
        if (!FindNextChangeNotification(list.changes_))
            break;
    }
    return 0;
}

// Creates the list as a popup owned by ownerWindow, sized width by height, and subclasses it so
// windowProc gets its messages. Items are filled once here; later changes arrive through the
// watcher. Returns false only when the window or its subclassing fails. A missing image list or
// watcher leaves the list usable, without icons or without updates.
bool CTreeDropList::create(CTreeCombo &combo, HWND ownerWindow, int width, int height)
{
    combo_ = &combo;
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                WS_POPUP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                    TVS_SHOWSELALWAYS,
                                0, 0, width, height, ownerWindow, nullptr, com::thisModule(), nullptr);
    if (!tree || !subclassWindow(tree))
        return false;
    images_ = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                               ILC_COLOR24 | ILC_MASK, 50, 50);
    if (images_) {
        // The extension string itself serves as the file name the shell looks up, so every file
        // item shares that type's icon.
        fileImage_ = addShellIcon(images_, extension_.c_str(), FILE_ATTRIBUTE_NORMAL, 0);
        folderImage_ = addShellIcon(images_, "folder", FILE_ATTRIBUTE_DIRECTORY, 0);
        // Folders show the closed icon and, while selected, the open one.
        openFolderImage_ = addShellIcon(images_, "folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_OPENICON);
        TreeView_SetImageList(tree, images_, TVSIL_NORMAL);
    }
    // Watching starts before the fill reads the folders: a change made
    // while they are read is seen, and the system learns the whole subtree.
    startWatcher();
    const DirectoryTrees::FolderListing listing =
        DirectoryTrees::FolderWalk().read(root_, DirectoryTrees::kMaxDepth);
    if (isWatching())
        BringFoldersIntoWatch(root_, listing);
    fillFolder(TVI_ROOT, listing);
    return true;
}

// TVI_SORT keeps siblings sorted by text. image shows while the item is unselected and openImage
// while it is selected.
HTREEITEM CTreeDropList::insertItem(HTREEITEM parent, const std::string &name, LPARAM kind, int image,
                                    int openImage)
{
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char *>(name.c_str());
    insert.item.lParam = kind;
    insert.item.iImage = image;
    insert.item.iSelectedImage = openImage;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(handle(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

HTREEITEM CTreeDropList::insertFolderItem(HTREEITEM parent, const std::string &name)
{
    return insertItem(parent, name, kFolderItem, folderImage_, openFolderImage_);
}

HTREEITEM CTreeDropList::insertFileItem(HTREEITEM parent, const std::string &name)
{
    return insertItem(parent, name, kFileItem, fileImage_, fileImage_);
}

// Recurses through the whole listing, adding files as leaves and a branch for each folder.
void CTreeDropList::fillFolder(HTREEITEM parent, const DirectoryTrees::FolderListing &listing)
{
    for (const auto &[name, folder] : entriesOf(listing, extension_)) {
        if (!folder)
            insertFileItem(parent, name);
        else
            fillFolder(insertFolderItem(parent, name), *folder);
    }
}

void CTreeDropList::refresh()
{
    // Before create has made the window, there are no items to update.
    if (!handle())
        return;
    refreshFolder(TVI_ROOT, root_, DirectoryTrees::FolderWalk().read(root_, DirectoryTrees::kMaxDepth));
}

// Merges the listing into the items under parent. An item whose name and kind (file or folder) are
// still on disk stays, with its state, and a folder recurses. Any other item is deleted. What is
// left on disk afterwards is inserted. For example, items {A folder, b file} against disk {A file,
// c file}: both items are deleted, then A (file) and c are added. The parent can keep a folder's
// whole subtree by answering the unchanged message.
void CTreeDropList::refreshFolder(HTREEITEM parent, const std::string &path,
                                  const DirectoryTrees::FolderListing &listing)
{
    if (combo_ && combo_->parentSaysUnchanged(path))
        return;
    auto onDisk = entriesOf(listing, extension_);
    HTREEITEM item = parent == TVI_ROOT ? rootItem() : firstChild(parent);
    while (item) {
        // The next sibling is taken before the item may be deleted.
        HTREEITEM next = TreeView_GetNextSibling(handle(), item);
        const std::string name = itemText(item);
        const auto entry = onDisk.find(name);
        const bool isFolder = !isFileItem(item);
        if (entry != onDisk.end() && (entry->second != nullptr) == isFolder) {
            if (isFolder)
                refreshFolder(item, path + separator_ + name, *entry->second);
            // Erasing the matched entry leaves onDisk holding only what has no item yet.
            onDisk.erase(entry);
        } else {
            // Gone, or of the other kind now (added again below).
            TreeView_DeleteItem(handle(), item);
        }
        item = next;
    }
    for (const auto &[name, folder] : onDisk) {
        if (!folder)
            insertFileItem(parent, name);
        else
            fillFolder(insertFolderItem(parent, name), *folder);
    }
}

// An empty root stays empty, and a root already ending in separator_ is returned as it is.
// Otherwise one separator is appended, so root + relative path joins cleanly.
std::string CTreeDropList::rootWithSeparator() const
{
    if (root_.empty() || root_.back() == separator_)
        return root_;
    return root_ + separator_;
}

bool CTreeDropList::isFileSelected() const
{
    HTREEITEM item = selectedItem();
    return item && isFileItem(item);
}

// A file gives its parent folder, which is null for a top-level file and stands for the root. A
// folder gives itself, and no selection gives null.
HTREEITEM CTreeDropList::selectedFolderItem() const
{
    HTREEITEM item = selectedItem();
    return item && isFileItem(item) ? parentItem(item) : item;
}

std::string CTreeDropList::selectedFolder() const
{
    return getItemPath(selectedFolderItem());
}

// A selected file gives its own name. Otherwise a free name is made in the selected folder, or
// among the top-level items when nothing is selected.
std::string CTreeDropList::selectedName() const
{
    HTREEITEM item = selectedItem();
    if (item && isFileItem(item))
        return itemText(item);
    return freeNameIn(item);
}

std::string CTreeDropList::freeName() const
{
    return freeNameIn(selectedFolderItem());
}

// Tries "loop01", "loop02" and so on, and returns the first that no child of folder uses as a
// name, file or folder alike. For example, with children loop01 and loop03 it returns loop02. Past
// 99 the name grows to three digits. The search ends because a folder has only finitely many
// children.
std::string CTreeDropList::freeNameIn(HTREEITEM folder) const
{
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "loop%02d", n);
        bool taken = false;
        for (HTREEITEM child = folder ? firstChild(folder) : rootItem(); child && !taken;
             child = TreeView_GetNextSibling(handle(), child))
            taken = itemText(child) == name;
        if (!taken)
            return name;
    }
}

std::string CTreeDropList::selectedFolderPath() const
{
    return rootWithSeparator() + selectedFolder();
}

// Root, then the item's relative path, then the extension for a file only. With no selection, this
// is the root alone.
std::string CTreeDropList::selectedPath() const
{
    HTREEITEM item = selectedItem();
    return rootWithSeparator() + getItemPath(item) + (item && isFileItem(item) ? extension_ : std::string());
}

std::string CTreeDropList::savePath() const
{
    return savePath(selectedName());
}

// With nothing or a top-level file selected, the folder is empty and no separator is added. For
// example, folder "Jazz" and name "loop01" give root + "Jazz" + separator_ + "loop01" +
// extension_.
std::string CTreeDropList::savePath(const std::string &name) const
{
    const std::string folder = selectedFolder();
    return rootWithSeparator() + folder + (folder.empty() ? "" : std::string(1, separator_)) + name +
           extension_;
}

// Selects the item named by a full path and returns it. The root prefix is compared
// case-insensitively, and as many trailing characters as the extension has are dropped. Each
// remaining segment must match an item's text exactly. The walk stops at the first segment not
// found and selects the deepest item reached. For example, with Jazz present but no Jazz\loop02 in
// it, Jazz is selected and returned. A path outside the root, or shorter than root plus extension,
// gives null and changes nothing.
HTREEITEM CTreeDropList::selectPath(const std::string &fullPath)
{
    const auto upper = [](std::string text) {
        for (char &c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string root = rootWithSeparator();
    if (fullPath.size() < root.size() + extension_.size() || upper(fullPath).rfind(upper(root), 0) != 0)
        return nullptr;
    std::string rest = fullPath.substr(root.size(), fullPath.size() - root.size() - extension_.size());
    HTREEITEM found = nullptr;
    while (!rest.empty()) {
        const auto [first, remainder] = splitPath(rest);
        HTREEITEM child = found ? firstChild(found) : rootItem();
        while (child && itemText(child) != first)
            child = TreeView_GetNextSibling(handle(), child);
        if (!child)
            break;
        found = child;
        rest = remainder;
    }
    if (found)
        selectItem(found);
    return found;
}

// Reads the text into a MAX_PATH buffer; a longer text comes back cut to that size.
std::string CTreeDropList::itemText(HTREEITEM item) const
{
    char text[MAX_PATH] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof(text);
    SendMessageA(handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

// A null item counts as a folder (false), which lets callers pass selectedItem() unchecked.
bool CTreeDropList::isFileItem(HTREEITEM item) const
{
    if (!item)
        return false;
    TVITEMA data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    SendMessageA(handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    return data.lParam != kFolderItem;
}

// Walks up to the top level, putting each parent's name and a separator in front. A top-level item
// gives just its name, and null gives "".
std::string CTreeDropList::getItemPath(HTREEITEM item) const
{
    std::string path;
    for (; item; item = parentItem(item))
        path = path.empty() ? itemText(item) : itemText(item) + separator_ + path;
    return path;
}

std::string CTreeDropList::getSelectedPath() const
{
    return getItemPath(selectedItem());
}

// Splits at the first separator. For example, "a" + sep + "b" + sep + "c" gives {"a", "b" + sep +
// "c"}, and a path with no separator gives {path, ""}.
std::pair<std::string, std::string> CTreeDropList::splitPath(const std::string &path) const
{
    const size_t at = path.find(separator_);
    if (at == std::string::npos)
        return {path, {}};
    return {path.substr(0, at), path.substr(at + 1)};
}

// Matches the first segment among parent's children (or among the top-level items when parent is
// null) and recurses on the rest.
HTREEITEM CTreeDropList::findChildByPath(HTREEITEM parent, const std::string &path) const
{
    const auto [first, rest] = splitPath(path);
    HTREEITEM item = parent ? firstChild(parent) : rootItem();
    for (; item; item = TreeView_GetNextSibling(handle(), item)) {
        if (itemText(item) == first)
            return rest.empty() ? item : findChildByPath(item, rest);
    }
    return nullptr;
}

HTREEITEM CTreeDropList::findItemByPath(const std::string &path) const
{
    // An empty path finds null, and selecting null leaves nothing selected.
    return path.empty() ? nullptr : findChildByPath(nullptr, path);
}

HTREEITEM CTreeDropList::selectedItem() const
{
    return TreeView_GetSelection(handle());
}

void CTreeDropList::selectItem(HTREEITEM item)
{
    TreeView_SelectItem(handle(), item);
}

HTREEITEM CTreeDropList::rootItem() const
{
    return TreeView_GetRoot(handle());
}

HTREEITEM CTreeDropList::parentItem(HTREEITEM item) const
{
    return item ? TreeView_GetParent(handle(), item) : nullptr;
}

HTREEITEM CTreeDropList::firstChild(HTREEITEM item) const
{
    return item ? TreeView_GetChild(handle(), item) : nullptr;
}

// Pre-order step over every item, expanded or not. Null starts at the first top-level item. An
// item's first child comes next. Otherwise the next sibling of the item, or of its nearest
// ancestor that has one, comes next. After the last item, the result is null.
HTREEITEM CTreeDropList::nextInOrder(HTREEITEM item) const
{
    if (!item)
        return rootItem();
    if (HTREEITEM child = firstChild(item))
        return child;
    for (; item; item = parentItem(item))
        if (HTREEITEM sibling = TreeView_GetNextSibling(handle(), item))
            return sibling;
    return nullptr;
}

// The reverse of nextInOrder: the previous sibling's deepest last descendant, or else the parent.
// Null, or the first top-level item, gives null.
HTREEITEM CTreeDropList::previousInOrder(HTREEITEM item) const
{
    HTREEITEM before = item ? TreeView_GetPrevSibling(handle(), item) : nullptr;
    if (!before)
        return parentItem(item);
    // The last item of the earlier branch.
    for (HTREEITEM child = firstChild(before); child; child = firstChild(before)) {
        before = child;
        while (HTREEITEM sibling = TreeView_GetNextSibling(handle(), before))
            before = sibling;
    }
    return before;
}

// A null start finds the first file of the whole tree; folders are passed over.
HTREEITEM CTreeDropList::nextFile(HTREEITEM item) const
{
    do
        item = nextInOrder(item);
    while (item && !isFileItem(item));
    return item;
}

HTREEITEM CTreeDropList::previousFile(HTREEITEM item) const
{
    // Unlike nextFile, a null start finds nothing.
    if (!item)
        return nullptr;
    do
        item = previousInOrder(item);
    while (item && !isFileItem(item));
    return item;
}

// lParam holds client coordinates. A click on an expand button only toggles that folder. A click
// on the item itself selects it: a file closes the list with that choice, and a folder toggles and
// lets the combo show it. Clicks anywhere else in a row do nothing.
void CTreeDropList::onClick(LPARAM lParam)
{
    TVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HTREEITEM item = TreeView_HitTest(handle(), &hit);
    if (!item)
        return;
    if (hit.flags & TVHT_ONITEMBUTTON) {
        TreeView_Expand(handle(), item, TVE_TOGGLE);
        return;
    }
    if (!(hit.flags & TVHT_ONITEM))
        return;
    selectItem(item);
    if (isFileItem(item)) {
        combo_->closeWithChoice();
    } else {
        TreeView_Expand(handle(), item, TVE_TOGGLE);
        combo_->folderClicked(item);
    }
}

// While the list belongs to a combo, clicks and keys go to it rather than to the tree view's
// defaults. The registered folder message triggers a refresh.
LRESULT CTreeDropList::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // The dialog manager then leaves Enter, Escape and Tab to this window.
        return DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (combo_) {
            onClick(lParam);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (!combo_)
            break;
        if (wParam == VK_RETURN) {
            // Enter on a file confirms the file; on a folder it toggles, and the list stays open.
            if (isFileItem(selectedItem()))
                combo_->closeWithChoice(true);
            else if (HTREEITEM folder = selectedItem())
                TreeView_Expand(handle(), folder, TVE_TOGGLE);
            return 0;
        }
        if (wParam == VK_ESCAPE || wParam == VK_TAB) {
            combo_->closeWithoutChoice();
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB)
            return 0; // handled with the key
        break;
    case WM_KILLFOCUS: {
        // The tree view handles losing focus first; the combo is then told where the focus went.
        const LRESULT result = defaultProc(message, wParam, lParam);
        if (combo_)
            combo_->dropListLostFocus(reinterpret_cast<HWND>(wParam));
        return result;
    }
    default:
        if (message == folderContentsChangedMessage()) {
            refresh();
            return 0;
        }
        break;
    }
    return defaultProc(message, wParam, lParam);
}

// ---- CTreeCombo

CTreeCombo::CTreeCombo(std::string rootFolder, std::string extension)
    : dropList_(std::move(rootFolder), std::move(extension))
{
    translateAcceleratorMessage();
}

CTreeCombo::~CTreeCombo()
{
    if (HWND window = handle())
        DestroyWindow(window);
}

UINT CTreeCombo::folderUnchangedMessage()
{
    static const UINT message = RegisterWindowMessageA("Quorvane_TreeComboFolderUnchanged");
    return message;
}

bool CTreeCombo::create(HWND parent, const RECT &rect, UINT id)
{
    // The static local runs InitCommonControlsEx once per process, before the first tree view is
    // made.
    static const bool initialised = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)initialised;
    if (!createWindow(0, WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id))
        return false;
    // The popup is owned by the top-level window, so it is not clipped to the parent and goes with
    // its owner.
    HWND owner = GetAncestor(parent, GA_ROOT);
    return dropList_.create(*this, owner ? owner : parent, dropWidth_, dropHeight_);
}

void CTreeCombo::setDropSize(int width, int height)
{
    dropWidth_ = width;
    dropHeight_ = height;
}

void CTreeCombo::notifyParent(UINT code)
{
    if (!handle())
        return;
    // Same form as a standard combo box notification: the control id in the low word, code in the
    // high word, and this window in lParam.
    SendMessageA(GetParent(handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(handle()), code),
                 reinterpret_cast<LPARAM>(handle()));
}

bool CTreeCombo::parentSaysUnchanged(const std::string &folder)
{
    if (!handle())
        return false;
    // The folder path is valid only while the parent handles the send. A non-zero answer keeps
    // that folder's items as they are.
    return SendMessageA(GetParent(handle()), folderUnchangedMessage(),
                        static_cast<WPARAM>(GetDlgCtrlID(handle())),
                        reinterpret_cast<LPARAM>(folder.c_str())) != 0;
}

void CTreeCombo::setText(const std::string &text)
{
    text_ = text;
    if (edit_)
        SetWindowTextA(edit_, text.c_str());
    if (handle())
        InvalidateRect(handle(), nullptr, TRUE);
}

// With the edit made, its text is the truth and is cut to MAX_PATH - 1 characters; before that,
// the stored text_ is.
std::string CTreeCombo::text() const
{
    if (!edit_)
        return text_;
    char text[MAX_PATH] = {};
    GetWindowTextA(edit_, text, MAX_PATH);
    return text;
}

void CTreeCombo::showSelectedName()
{
    setText(dropList_.itemText(dropList_.selectedItem()));
}

// Replaces a dialog's combo box item with this control, under the same id and in the same place.
// The item's dropped-list size becomes the drop size when it is a non-empty rectangle. The control
// is placed right after the item in z-order, which is also the dialog's tab order, before the item
// is destroyed, so it takes over that tab position. On failure the flag is reset and any window
// made is destroyed.
bool CTreeCombo::createOver(int dialogItemId, HWND dialog)
{
    HWND item = dialog ? GetDlgItem(dialog, dialogItemId) : nullptr;
    if (!item)
        return false;
    RECT dropped{};
    if (SendMessageA(item, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) &&
        dropped.right > dropped.left && dropped.bottom > dropped.top)
        setDropSize(dropped.right - dropped.left, dropped.bottom - dropped.top);
    RECT place{};
    GetWindowRect(item, &place);
    // Two points turn the screen rectangle into dialog client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&place), 2);
    madeOverItem_ = true;
    if (!create(dialog, place, static_cast<UINT>(dialogItemId))) {
        madeOverItem_ = false;
        if (handle())
            DestroyWindow(handle());
        return false;
    }
    SetWindowPos(handle(), item, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(handle());
    DestroyWindow(item);
    return createButton() && createEdit();
}

bool CTreeCombo::createButton()
{
    RECT client{};
    GetClientRect(handle(), &client);
    const int width = GetSystemMetrics(SM_CXHTHUMB);
    // The owner-drawn arrow button fills the right edge at scroll-thumb width. Its clicks arrive
    // as WM_COMMAND to this window.
    button_ = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, client.right - width, 0,
                              width, client.bottom, handle(), reinterpret_cast<HMENU>(UINT_PTR{kButtonId}),
                              com::thisModule(), nullptr);
    return button_ != nullptr;
}

bool CTreeCombo::createEdit()
{
    RECT client{};
    GetClientRect(handle(), &client);
    const int button = button_ ? GetSystemMetrics(SM_CXHTHUMB) : 0;
    // A 1-pixel inset on each side, leaving room for the button; max keeps the sizes from going
    // negative on a tiny control.
    edit_ =
        CreateWindowExA(0, "EDIT", text_.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 1, 1,
                        std::max<int>(0, client.right - button - 2), std::max<int>(0, client.bottom - 2),
                        handle(), reinterpret_cast<HMENU>(UINT_PTR{kEditId}), com::thisModule(), nullptr);
    if (!edit_)
        return false;
    // Takes the dialog's font so the text matches its other controls.
    SendMessageA(edit_, WM_SETFONT, SendMessageA(GetParent(handle()), WM_GETFONT, 0, 0), FALSE);
    return true;
}

bool CTreeCombo::cursorOver(HWND window) const
{
    if (!window)
        return false;
    POINT cursor{};
    RECT place{};
    return GetCursorPos(&cursor) && GetWindowRect(window, &place) && PtInRect(&place, cursor);
}

bool CTreeCombo::mouseOverEdit() const
{
    return cursorOver(edit_);
}

bool CTreeCombo::mouseOverButton() const
{
    return cursorOver(button_);
}

bool CTreeCombo::hasFocus() const
{
    HWND focus = GetFocus();
    // The focus on the edit or the button also counts as the combo's.
    return focus && (focus == handle() || focus == edit_ || focus == button_);
}

void CTreeCombo::drawButton(const DRAWITEMSTRUCT &item)
{
    RECT place = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(item.hDC, &place, DFC_SCROLL, DFCS_SCROLLDOWN | (pushed ? DFCS_PUSHED | DFCS_FLAT : 0));
}

void CTreeCombo::selectTreeItem(HTREEITEM item)
{
    dropList_.selectItem(item);
    // The combo over a dialog item shows the name only; otherwise it shows the path from the root.
    setText(madeOverItem_ ? dropList_.itemText(item) : dropList_.getItemPath(item));
}

// Opens the list. The items are refreshed from disk first. The list is placed under the combo, or
// above it when it would pass the screen's bottom, and shifted left when it would pass the right
// edge. For example, with a combo from 500 to 520 on a 768-pixel screen and a 300-pixel list, 820
// > 768 puts it at 200. pathAtDrop_ keeps the selection so a cancel can restore it.
void CTreeCombo::dropDown()
{
    if (droppedDown_ || !handle() || !dropList_.handle())
        return;
    dropList_.refresh();
    RECT combo{};
    GetWindowRect(handle(), &combo);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = combo.left;
    int y = combo.bottom;
    if (y + dropHeight_ > screenHeight)
        y = combo.top - dropHeight_; // no room below: open above
    if (x + dropWidth_ > screenWidth)
        x = screenWidth - dropWidth_;
    // No tooltip of the combo shows over its open list.
    tipsAside_.emplace(handle());
    SetWindowPos(dropList_.handle(), HWND_NOTOPMOST, x, y, dropWidth_, dropHeight_, SWP_SHOWWINDOW);
    pathAtDrop_ = dropList_.getSelectedPath();
    droppedDown_ = true;
    dropList_.setCloseState(CTreeDropList::OpenOrConfirmed);
    notifyParent(CBN_DROPDOWN);
    // The focus goes to the list last, after the parent has been told.
    SetFocus(dropList_.handle());
}

void CTreeCombo::closeWithChoice(bool byEnter)
{
    if (!droppedDown_)
        return;
    // droppedDown_ is cleared first. The list's loss of focus from SetFocus below then finds the
    // combo closed and does nothing in dropListLostFocus.
    droppedDown_ = false;
    tipsAside_.reset();
    lastConfirmed_ = true;
    dropList_.setCloseState(CTreeDropList::OpenOrConfirmed);
    // Over a dialog item: the name is shown, kChosen is sent, CBN_SELENDOK is sent only for Enter,
    // and kClosed follows. Otherwise the relative path is shown and CBN_SELENDOK is always sent.
    if (madeOverItem_) {
        showSelectedName();
        ShowWindow(dropList_.handle(), SW_HIDE);
        SetFocus(handle());
        notifyParent(kChosen);
        if (byEnter)
            notifyParent(CBN_SELENDOK);
        notifyParent(kClosed);
        return;
    }
    setText(dropList_.getSelectedPath());
    notifyParent(CBN_SELENDOK);
    ShowWindow(dropList_.handle(), SW_HIDE);
    SetFocus(handle());
}

// Over a dialog item, a clicked folder's name shows at once and the parent hears kChosen; the list
// stays open.
void CTreeCombo::folderClicked(HTREEITEM folder)
{
    if (!madeOverItem_)
        return;
    setText(dropList_.itemText(folder));
    notifyParent(kChosen);
}

void CTreeCombo::closeWithoutChoice()
{
    if (!droppedDown_)
        return;
    droppedDown_ = false;
    tipsAside_.reset();
    lastConfirmed_ = false;
    dropList_.setCloseState(CTreeDropList::Cancelled);
    // Back to the selection at drop time; when that path is gone, nothing is selected.
    dropList_.selectItem(dropList_.findItemByPath(pathAtDrop_));
    if (madeOverItem_)
        showSelectedName();
    notifyParent(CBN_SELENDCANCEL);
    ShowWindow(dropList_.handle(), SW_HIDE);
    SetFocus(handle());
    if (madeOverItem_)
        notifyParent(kClosed);
}

// Cancels as closeWithoutChoice does when the focus leaves for a window other than the combo, but
// does not take the focus back. Because the focus is outside, CBN_KILLFOCUS is sent too.
void CTreeCombo::dropListLostFocus(HWND newFocus)
{
    if (!droppedDown_ || newFocus == handle())
        return;
    droppedDown_ = false;
    tipsAside_.reset();
    lastConfirmed_ = false;
    dropList_.setCloseState(CTreeDropList::Cancelled);
    dropList_.selectItem(dropList_.findItemByPath(pathAtDrop_));
    ShowWindow(dropList_.handle(), SW_HIDE);
    if (madeOverItem_)
        notifyParent(kListLostFocus);
    notifyParent(CBN_KILLFOCUS);
    InvalidateRect(handle(), nullptr, TRUE);
}

void CTreeCombo::landOn(HTREEITEM item)
{
    // Null (no step possible) and the current item both leave the selection and text untouched.
    if (item && item != dropList_.selectedItem())
        selectTreeItem(item);
}

void CTreeCombo::stepToNextFile()
{
    landOn(dropList_.nextFile(dropList_.selectedItem()));
}

void CTreeCombo::stepToPreviousFile()
{
    landOn(dropList_.previousFile(dropList_.selectedItem()));
}

void CTreeCombo::stepToParent()
{
    landOn(dropList_.parentItem(dropList_.selectedItem()));
}

// A folder with children steps into its first child. A file or an empty folder goes on to the next
// file in order.
void CTreeCombo::stepToChild()
{
    HTREEITEM current = dropList_.selectedItem();
    HTREEITEM child = dropList_.firstChild(current);
    landOn(child ? child : dropList_.nextFile(current));
}

void CTreeCombo::stepToRoot()
{
    landOn(dropList_.rootItem());
}

bool CTreeCombo::parentTakesKey(WPARAM key, LPARAM lParam)
{
    // keyForPanel(key) goes to the parent in a registered message; a non-zero answer means the
    // parent used the key.
    return SendMessageA(GetParent(handle()), translateAcceleratorMessage(), keyForPanel(key), lParam) != 0;
}

void CTreeCombo::onKeyDown(WPARAM key, LPARAM lParam)
{
    // The parent's accelerators come first.
    if (parentTakesKey(key, lParam))
        return;
    const bool control = isControlKeyDown();
    switch (key) {
    // WM_GETDLGCODE asks for Tab, so focus moves here by hand; Shift reverses the direction.
    case VK_TAB:
        if (HWND next = GetNextDlgTabItem(GetParent(handle()), handle(), GetKeyState(VK_SHIFT) < 0))
            SetFocus(next);
        return;
    case VK_HOME:
        stepToRoot();
        return;
    case VK_LEFT:
        stepToParent();
        return;
    case VK_RIGHT:
        stepToChild();
        return;
    // The numeric pad's plus and minus step through files only without Ctrl; with Ctrl they fall
    // through to the parent.
    case VK_ADD:
        if (!control) {
            stepToNextFile();
            return;
        }
        break;
    case VK_SUBTRACT:
        if (!control) {
            stepToPreviousFile();
            return;
        }
        break;
    default:
        break;
    }
    // Any key not used here goes on to the parent.
    PostMessageA(GetParent(handle()), WM_KEYDOWN, key, lParam);
}

void CTreeCombo::onWheel(int delta)
{
    // Away from the user goes back; the last item reached is shown.
    const int steps = delta / WHEEL_DELTA;
    HTREEITEM reached = dropList_.selectedItem();
    for (int i = 0; i < std::abs(steps); ++i) {
        HTREEITEM next = steps < 0 ? dropList_.nextFile(reached) : dropList_.previousFile(reached);
        if (!next)
            break;
        reached = next;
    }
    landOn(reached);
}

// Paints the whole face only when there is no edit or button; otherwise only the background is
// filled here.
void CTreeCombo::paintFace(HDC dc)
{
    RECT client{};
    GetClientRect(handle(), &client);
    FillRect(dc, &client, GetSysColorBrush(IsWindowEnabled(handle()) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (edit_ || button_)
        return; // they draw themselves
    DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
    const int button = GetSystemMetrics(SM_CXVSCROLL);
    RECT arrow{client.right - 2 - button, client.top + 2, client.right - 2, client.bottom - 2};
    DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLDOWN | (droppedDown_ ? DFCS_PUSHED | DFCS_FLAT : 0));
    RECT textArea{client.left + 4, client.top + 2, arrow.left - 2, client.bottom - 2};
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(handle()), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // DT_PATH_ELLIPSIS shortens a long path in its middle so both ends stay visible.
    DrawTextA(dc, text_.c_str(), -1, &textArea, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    if (oldFont)
        SelectObject(dc, oldFont);
}

LRESULT CTreeCombo::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(handle(), &ps))
            paintFace(dc);
        EndPaint(handle(), &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintFace(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (droppedDown_)
            closeWithoutChoice();
        else
            dropDown();
        return 0;
    case WM_KEYDOWN:
        onKeyDown(wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_SETFOCUS: {
        RECT client{};
        GetClientRect(handle(), &client);
        // A 1-pixel caret, 6 pixels shorter than the client height and at least 1 pixel tall.
        CreateCaret(handle(), nullptr, 1, std::max<int>(1, client.bottom - 6));
        SetCaretPos(4, 3);
        ShowCaret(handle());
        InvalidateRect(handle(), nullptr, TRUE);
        InvalidateRect(GetParent(handle()), nullptr, FALSE);
        notifyParent(CBN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS:
        HideCaret(handle());
        DestroyCaret();
        InvalidateRect(handle(), nullptr, TRUE);
        // Focus moving into the combo's own list is not a loss of focus for the parent.
        if (reinterpret_cast<HWND>(wParam) != dropList_.handle())
            notifyParent(CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND:
        if (button_ && reinterpret_cast<HWND>(lParam) == button_ && HIWORD(wParam) == BN_CLICKED) {
            // Posted, so the toggle runs after the button has finished handling its click.
            PostMessageA(handle(), kToggleMessage, 0, 0);
            return 0;
        }
        if (edit_ && reinterpret_cast<HWND>(lParam) == edit_ && HIWORD(wParam) == 7)
            InvalidateRect(edit_, nullptr, TRUE);
        break;
    case WM_DRAWITEM:
        if (button_ && reinterpret_cast<const DRAWITEMSTRUCT *>(lParam)->hwndItem == button_) {
            drawButton(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
            return TRUE;
        }
        break;
    case kToggleMessage:
        if (droppedDown_)
            closeWithoutChoice();
        else
            dropDown();
        return 0;
    default:
        break;
    }
    return defaultProc(message, wParam, lParam);
}

} // namespace Quorvane

namespace Quorvane {

// ---- FlatTreeCombo

namespace {

// Keys whose characters make a name: letters, digits and the punctuation
// keys (the numeric pad's operators stay the combo's stepping keys).
bool isNameKey(WPARAM key)
{
    // VK_OEM_1..VK_OEM_3 and VK_OEM_4..VK_OEM_8 are the punctuation key ranges; space is accepted
    // by the caller.
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) || (key >= VK_OEM_1 && key <= VK_OEM_3) ||
           (key >= VK_OEM_4 && key <= VK_OEM_8) || key == VK_OEM_102;
}

// Ctrl without Alt: a command key (Ctrl and Alt together type characters
// on some keyboards).
bool commandModifierHeld()
{
    return GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
}

// Left inset of the text in pixels; both drawing and the caret start here.
constexpr int kTextLeft = 3;
// The arrow at the right that opens the list.
constexpr int kArrowWidth = 14;

} // namespace

// x is in client coordinates; the last kArrowWidth pixels count as the arrow.
bool FlatTreeCombo::onArrow(int x) const
{
    RECT client{};
    GetClientRect(handle(), &client);
    return x >= client.right - kArrowWidth;
}

// Leaves any open name. The window text holds what is shown, and the caret is hidden.
void FlatTreeCombo::setText(const std::string &text)
{
    naming_ = false;
    replacing_ = false;
    if (handle()) {
        SetWindowTextA(handle(), text.c_str());
        InvalidateRect(handle(), nullptr, TRUE);
        showCaret(false);
    }
}

// Opens a name with replacing_ set. The next typed character replaces the shown name rather than
// appending to it, and the name shows marked until then.
void FlatTreeCombo::beginName()
{
    if (GetFocus() != handle())
        SetFocus(handle());
    naming_ = true;
    replacing_ = true;
    InvalidateRect(handle(), nullptr, TRUE);
    placeCaret();
    showCaret(true);
}

// Keeps the name open with replacing_ cleared, so the next character is appended.
void FlatTreeCombo::showTyped(const std::string &name)
{
    naming_ = true;
    replacing_ = false;
    SetWindowTextA(handle(), name.c_str());
    InvalidateRect(handle(), nullptr, TRUE);
    placeCaret();
    showCaret(true);
}

void FlatTreeCombo::enterName()
{
    // The parent reads the name as the text; a name it takes shows as the
    // new selection. One it refuses, or the user keeps from replacing a
    // file, stays for another try, with the focus back from its question.
    const std::string typed = text();
    // entering_ keeps the WM_KILLFOCUS branch from dropping the name while the parent's handling
    // takes the focus away.
    entering_ = true;
    GoneNotice::Watch watch(gone_);
    notifyParent(kNameEntered);
    // When the watch reports gone after the notification, the function returns without touching
    // any member.
    if (watch.gone())
        return;
    entering_ = false;
    // When the parent has shown a new selection through setText, naming_ is already false and
    // nothing more is done.
    if (!naming_ || !handle())
        return;
    if (GetFocus() != handle())
        SetFocus(handle());
    showTyped(typed);
}

// Handles a key while a name is open and returns whether it was used. typing_ is cleared on every
// key and set only for a key whose WM_CHAR is to be added. Backspace on a name still to be
// replaced gives "". For example, "loop01" that is not being replaced becomes "loop0".
bool FlatTreeCombo::takeNameKey(WPARAM key)
{
    typing_ = false;
    if (!naming_)
        return false;
    switch (key) {
    case VK_RETURN:
        enterName();
        return true;
    case VK_ESCAPE:
        showSelectedName();
        return true;
    case VK_BACK: {
        std::string name = replacing_ ? std::string() : text();
        if (!name.empty())
            name.pop_back();
        showTyped(name);
        return true;
    }
    default:
        // Its character follows as WM_CHAR.
        typing_ = !commandModifierHeld() && (isNameKey(key) || key == VK_SPACE);
        return typing_;
    }
}

LRESULT FlatTreeCombo::dialogCode(WPARAM wParam, LPARAM lParam)
{
    // While a name is open, the dialog passes characters as well as all keys here.
    if (naming_)
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    return CTreeCombo::windowProc(WM_GETDLGCODE, wParam, lParam);
}

int FlatTreeCombo::textWidth(HDC dc, const std::string &text) const
{
    // Measures with the parent's font, the same one paintFace draws with.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(handle()), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (oldFont)
        SelectObject(dc, oldFont);
    return size.cx;
}

void FlatTreeCombo::placeCaret()
{
    if (!handle() || GetFocus() != handle())
        return;
    HDC dc = GetDC(handle());
    const int width = textWidth(dc, text());
    ReleaseDC(handle(), dc);
    RECT client{};
    GetClientRect(handle(), &client);
    // The caret goes after the text, but no further than 11 pixels from the right edge. For
    // example, text 40 pixels wide puts it at x 43.
    SetCaretPos(std::min<int>(kTextLeft + width, client.right - 11), 3);
}

void FlatTreeCombo::showCaret(bool shown)
{
    // ShowCaret and HideCaret calls accumulate, so caretShown_ keeps them in pairs and repeated
    // calls change nothing.
    if (shown == caretShown_ || !handle() || GetFocus() != handle())
        return;
    caretShown_ = shown;
    if (shown)
        ShowCaret(handle());
    else
        HideCaret(handle());
}

LRESULT FlatTreeCombo::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return dialogCode(wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click into the text opens a name; the arrow opens the list.
        if (!isDroppedDown() && !onArrow(GET_X_LPARAM(lParam))) {
            if (naming_)
                showTyped(text());
            else
                beginName();
            return 0;
        }
        // A click on the arrow, or while the list is open, drops the name before the base toggles
        // the list.
        if (naming_)
            showSelectedName();
        break;
    case WM_KEYDOWN:
        if (!isDroppedDown() && takeNameKey(wParam))
            return 0;
        break;
    case WM_CHAR:
        // Only after a key takeNameKey accepted; control characters and DEL are skipped.
        if (typing_ && wParam >= ' ' && wParam != 0x7F) {
            const std::string name = naming_ && !replacing_ ? text() : std::string();
            // Keeps the name short enough for text()'s MAX_PATH buffer. For example, a
            // 258-character name can grow to 259, but a 259-character name cannot grow.
            if (name.size() + 1 < MAX_PATH)
                showTyped(name + static_cast<char>(wParam));
            return 0;
        }
        break;
    case WM_SETFOCUS: {
        // The combo's caret shows; here only while a name is open.
        const LRESULT result = CTreeCombo::windowProc(message, wParam, lParam);
        // The base has just created and shown the caret, so the flag follows suit before showCaret
        // hides it again when no name is open.
        caretShown_ = true;
        showCaret(naming_);
        placeCaret();
        return result;
    }
    case WM_KILLFOCUS:
        // Losing the focus drops an open name, except while the parent handles kNameEntered. The
        // base destroys the caret, so the flag is cleared.
        if (naming_ && !entering_)
            showSelectedName();
        caretShown_ = false;
        break;
    default:
        break;
    }
    return CTreeCombo::windowProc(message, wParam, lParam);
}

std::string FlatTreeCombo::text() const
{
    char text[MAX_PATH] = {};
    if (handle())
        GetWindowTextA(handle(), text, MAX_PATH);
    return text;
}

bool FlatTreeCombo::mouseOverEdit() const
{
    POINT cursor{};
    RECT place{};
    // The whole window counts as the text area and as the button.
    return handle() && GetCursorPos(&cursor) && GetWindowRect(handle(), &place) && PtInRect(&place, cursor);
}

bool FlatTreeCombo::mouseOverButton() const
{
    return mouseOverEdit();
}

bool FlatTreeCombo::hasFocus() const
{
    return handle() && GetFocus() == handle();
}

// Paints the frame and a 5-pixel-wide down triangle 9 pixels from the right: rows of 5, 3 and 1
// pixels, centred on the height.
void FlatTreeCombo::paintFace(HDC dc)
{
    RECT client{};
    GetClientRect(handle(), &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    // A small triangle at the right says the combo opens.
    const int x = client.right - 9;
    const int y = (client.bottom - 3) / 2;
    for (int row = 0; row < 3; ++row) {
        RECT line{x + row, y + row, x + 5 - row, y + row + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNTEXT));
    }
    RECT textArea{client.left + kTextLeft, client.top + 1, x - 2, client.bottom - 1};
    const std::string shown = text();
    const bool focused = GetFocus() == handle();
    if (naming_) {
        // An open name looks like an edit field: sunk, up to the arrow.
        RECT field{client.left, client.top, client.right - kArrowWidth + 1, client.bottom};
        DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT);
    }
    // The shown name is marked while it is the combo's choice with the
    // focus, and while an open name would replace it.
    const bool highlighted = !shown.empty() && (naming_ ? replacing_ : focused);
    if (highlighted) {
        // The mark covers only the text's width, cut off at the text area.
        RECT marked{textArea.left, textArea.top + 1,
                    std::min<LONG>(textArea.right, textArea.left + textWidth(dc, shown)),
                    textArea.bottom - 1};
        FillRect(dc, &marked, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetParent(handle()), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(dc, shown.c_str(), -1, &textArea, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (oldFont)
        SelectObject(dc, oldFont);
}

} // namespace Quorvane
