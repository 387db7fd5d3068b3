/*
 * Shows a modal dialog with a tree of the database's equipment for one of three modes: output
 * ports, audio effects or MIDI effects. It writes the chosen port's or preset's descriptor into
 * the caller's PORTDESCR. Each top-level item stands for one port kind and holds the complement of
 * that kind as its item data, and VST path items repeat their root's value. Port and preset items
 * hold their record ids, so IsMark tells the two apart by value alone. FillRoot rebuilds one root
 * from the database, and Refresh, Delete and Choose act on the selection and rebuild its root when
 * records change. The id chosen last in each mode is kept in g_lastChosen and reselected whenever
 * a root is filled.
 */
#include "db/dialogs/equipment_tree.h"

#include "data/io_params.h"
#include "data/sound_interfaces.h"
#include "db/dialogs/chooser_owner.h"
#include "db/dialogs/db_messages.h"
#include "db/dialogs/dialog_box.h"
#include "db/dialogs/dialog_ids.h"
#include "db/dialogs/port_presets.h"
#include "db/equipment/db_failure.h"
#include "db/equipment/io_defaults.h"
#include "db/equipment/items.h"
#include "db/equipment/tembri_db.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Quorvane {

namespace {

// Item data from here up marks a root or a path item: the complement of
// its port kind (kind 0 gives 0xFFFFFFFF, kind 9 0xFFFFFFF6).
constexpr uint32_t kRootMarks = 0xFFFFFFF6;
// Port items otherwise use image kind + 1; a chords output listed in output mode gets this index
// instead, through Hidden's image reference.
constexpr int kChordsImage = 0;
constexpr int kPathImage = 21;
// One preset icon per port kind, indexed by the kind 0 to 9 that FillRoot takes back from the
// root's mark.
constexpr int kPresetImages[10] = {16, 17, 18, 19, 20, 16, 17, 18, 16, 18};
// Descriptor kinds of outputs the tree treats apart.
constexpr long kChordsOutput = 1;
constexpr long kAudioOutput = 2;
constexpr long kMidiPortOutput = 7;

// A top-level item: its label, its image-list index, and the port kind whose complement Init
// stores as its item data.
struct Root {
    const char *label;
    int image;
    int kind;
};
struct Mode {
    const char *title;
    std::vector<Root> roots;
};
// Indexed directly by the dialog mode, giving the title and the roots inserted in this order;
// kinds 0 to 4 belong to outputs, 5 to 7 to audio effects, 8 and 9 to MIDI effects.
const Mode kModes[3] = {
    {"Select Out Port", {{"ZQi", 11, 0}, {"VSTi", 12, 1}, {"DXi", 13, 2}, {"DLS", 14, 3}, {"MIDI", 15, 4}}},
    {"Select Audio Effect", {{"ZQ", 11, 5}, {"VST", 12, 6}, {"DX", 13, 7}}},
    {"Select MIDI Effect", {{"ZQX", 11, 8}, {"MFX", 13, 9}}},
};

// What each mode chose last, for the life of the library.
uint32_t g_lastChosen[3] = {0, 0, 0};

// One dialog's state, living on RunEquipmentTree's stack and reached from the dialog procedure
// through DWLP_USER; dialog and view are set on WM_INITDIALOG, and images and icons are created by
// Init and destroyed on WM_DESTROY.
struct Tree {
    HINSTANCE resources = nullptr;
    CTembriDB *db = nullptr;
    int mode = 0;
    PORTDESCR *descriptor = nullptr;
    // Set only in output mode, where Hidden asks it which ports the song already uses.
    IQuorvaneSongTract *tract = nullptr;
    HWND dialog = nullptr;
    HWND view = nullptr;
    HIMAGELIST images = nullptr;
    HICON icons[4] = {};
};

// Reads only the item's lParam, which Insert set to a 32-bit mark or record id.
uint32_t DataOf(HWND view, HTREEITEM item)
{
    TVITEMA read = {};
    read.mask = TVIF_PARAM;
    read.hItem = item;
    SendMessageA(view, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return uint32_t(read.lParam);
}

// A label longer than the buffer of MAX_PATH characters comes back cut short.
std::string LabelOf(HWND view, HTREEITEM item)
{
    char text[MAX_PATH] = {};
    TVITEMA read = {};
    read.mask = TVIF_TEXT;
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    SendMessageA(view, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return text;
}

// Appends after existing siblings, so items keep the database's enumeration order; a null label is
// shown as empty text, and the same image is used whether the item is selected or not.
HTREEITEM Insert(HWND view, HTREEITEM parent, const char *label, int image, uint32_t data)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char *>(label ? label : "");
    insert.item.iImage = insert.item.iSelectedImage = image;
    insert.item.lParam = LPARAM(data);
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(view, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Climbs parents until none is left, so a top-level item returns itself.
HTREEITEM RootOf(HWND view, HTREEITEM item)
{
    for (HTREEITEM up = item; up; up = TreeView_GetParent(view, up))
        item = up;
    return item;
}

// Port and preset items are told from root and path items only by their data lying below
// kRootMarks.
bool IsMark(uint32_t data)
{
    return data >= kRootMarks;
}

// A port's item lies below a root or path item, a preset's below a port's.
bool IsPreset(HWND view, HTREEITEM item)
{
    HTREEITEM parent = TreeView_GetParent(view, item);
    return parent && !IsMark(DataOf(view, parent));
}

// Below the item above, the child with this label and data, made when
// missing.
HTREEITEM PathItem(HWND view, HTREEITEM above, const std::string &label, uint32_t data)
{
    // Matching both data and label lets every port of one folder share a single path item under
    // the same parent.
    for (HTREEITEM child = TreeView_GetChild(view, above); child;
         child = TreeView_GetNextSibling(view, child))
        if (DataOf(view, child) == data && LabelOf(view, child) == label)
            return child;
    return Insert(view, above, label.c_str(), kPathImage, data);
}

// Where a VST port goes: below the path items that mirror its file's place
// under one of the VST folders, or the root.
HTREEITEM VstParent(HWND view, HTREEITEM root, uint32_t mark, const char *path, const IOPARAMS &params)
{
    // A port without a file path goes straight under the root.
    if (!path)
        return root;
    // The three VST folders are tried in order and the first that is a case-insensitive prefix of
    // the path wins; an empty or null folder is skipped.
    for (int i = 0; i < 3; ++i) {
        const char *folder = params.strings[IOSTR_VSTDIR1 + i];
        const size_t length = folder ? std::strlen(folder) : 0;
        if (!length || _strnicmp(path, folder, length) != 0)
            continue;
        std::string rest = path + length;
        if (!rest.empty() && rest[0] == '\\')
            rest.erase(0, 1);
        HTREEITEM above = root;
        // Each backslash-separated piece becomes a path item, the file name included, and empty
        // pieces from doubled separators are skipped. With folder C:\VST and path
        // C:\VST\Synths\Pad.dll, rest is Synths\Pad.dll. Start 0 gives end 6 and the item Synths.
        // Start 7 gives end 14, the size, as find returns npos, and the item Pad.dll. Start 15
        // ends the loop.
        for (size_t start = 0; start <= rest.size();) {
            const size_t end = std::min(rest.find('\\', start), rest.size());
            if (end > start)
                above = PathItem(view, above, rest.substr(start, end - start), mark);
            start = end + 1;
        }
        return above;
    }
    // A path outside every folder also goes under the root.
    return root;
}

// Whether output mode hides a port: an audio output, a second chords
// output, a MIDI port the song already uses.
bool Hidden(const Tree &t, int kind, long descriptorKind, const void *data, uint32_t size, int &image)
{
    // Only output mode with a song tract hides anything; the effect modes list every port.
    if (t.mode != TREE_OUTPUTS || !t.tract)
        return false;
    if (kind == 0 && descriptorKind == kAudioOutput)
        return true;
    // A chords output is hidden once the song has one, and otherwise listed with the chords icon.
    if (kind == 0 && descriptorKind == kChordsOutput) {
        if (t.tract->GetOutChords())
            return true;
        image = kChordsImage;
    }
    // For the MIDI kind the port's data is copied into a fresh output descriptor and the song is
    // asked for an output matching it. A zero size still requests one byte, because malloc(0) may
    // return null, which the next check would take as failure. A failed allocation leaves the port
    // shown.
    if (kind == 4) {
        PORTDESCR port(kMidiPortOutput);
        port.data = std::malloc(size ? size : 1);
        if (!port.data)
            return false;
        std::memcpy(port.data, data, size);
        port.dataSize = long(size);
        return t.tract->GetOutByDescr(&port) != nullptr;
    }
    return false;
}

void FillRoot(Tree &t, HTREEITEM root, HTREEITEM &select)
{
    HWND view = t.view;
    // All children are removed first, so a root can be filled again without duplicates.
    while (HTREEITEM child = TreeView_GetChild(view, root))
        TreeView_DeleteItem(view, child);
    const uint32_t mark = DataOf(view, root);
    // The root's data is the complement of its kind: 0xFFFFFFF9 gives kind 6.
    const int kind = int(~mark);
    IOPARAMS params;
    // Only the VST kinds 1 and 6 need the folder settings; other kinds pass no path, so VstParent
    // returns before reading params.
    if (kind == 1 || kind == 6)
        GetIOParamsOrDefaults(t.db, &params);
    // No port interface for the kind leaves the root empty.
    ITembriPort *ports = t.db->GetITembriPort(kind, 1);
    if (!ports)
        return;
    const uint32_t remembered = g_lastChosen[t.mode];
    uint32_t id;
    long descriptorKind;
    char *name;
    void *data;
    uint32_t size;
    // GetNext hands out name and data blocks that this loop frees at the end of each pass, hidden
    // ports included.
    for (SDBNOTE *n = ports->GetNext(nullptr, id, descriptorKind, name, &data, &size); n;
         n = ports->GetNext(n, id, descriptorKind, name, &data, &size)) {
        int image = kind + 1;
        if (!Hidden(t, kind, descriptorKind, data, size, image)) {
            // Data is taken as a file path only for the VST kinds, and strnlen bounds it by the
            // data size because the block need not end in a terminator.
            const char *path =
                (kind == 1 || kind == 6) && data && size ? static_cast<const char *>(data) : nullptr;
            std::string file = path ? std::string(path, strnlen(path, size)) : std::string();
            HTREEITEM parent = VstParent(view, root, mark, path ? file.c_str() : nullptr, params);
            HTREEITEM port = Insert(view, parent, name, image, id);
            // A port or preset whose id equals the remembered one becomes the selection; a later
            // match overwrites an earlier one, also across the roots Init fills.
            if (id == remembered)
                select = port;
            // The tree view copies each label on insertion, so every preset name is freed right
            // after its item is made.
            if (ITembriPreset *presets = PresetsOfPort(t.db, id, 0)) {
                uint32_t presetId;
                char *presetName;
                for (SDBNOTE *p = presets->GetNext(nullptr, presetId, presetName); p;
                     p = presets->GetNext(p, presetId, presetName)) {
                    HTREEITEM preset = Insert(view, port, presetName, kPresetImages[kind], presetId);
                    if (presetId == remembered)
                        select = preset;
                    std::free(presetName);
                }
                presets->Release();
            }
        }
        std::free(name);
        std::free(data);
    }
    ports->Release();
}

void UpdateButtons(Tree &t)
{
    HTREEITEM item = TreeView_GetSelection(t.view);
    // OK and Delete need a port or preset selected; Refresh works from any item, as it acts on
    // that item's whole root.
    const bool chosen = item && !IsMark(DataOf(t.view, item));
    EnableWindow(GetDlgItem(t.dialog, IDOK), chosen);
    EnableWindow(GetDlgItem(t.dialog, IDC_TREE_DELETE), chosen);
    EnableWindow(GetDlgItem(t.dialog, IDC_TREE_REFRESH), item != nullptr);
}

void Refill(Tree &t, HTREEITEM root)
{
    // Rebuilds one root and selects the remembered item in it, or the root itself when none
    // matches, then brings the buttons in line with the new selection.
    HTREEITEM select = nullptr;
    FillRoot(t, root, select);
    if (select) {
        TreeView_EnsureVisible(t.view, select);
        TreeView_SelectItem(t.view, select);
    } else {
        TreeView_SelectItem(t.view, root);
    }
    UpdateButtons(t);
    InvalidateRect(t.view, nullptr, TRUE);
}

// A refresh that failed may have changed some records: the tree shows what
// the database holds either way, and then the user hears why.
void Refresh(Tree &t)
{
    HTREEITEM item = TreeView_GetSelection(t.view);
    if (!item)
        return;
    HTREEITEM root = RootOf(t.view, item);
    // The selected port or preset becomes the remembered id only for the refill, so it stays
    // selected after the rebuild; the earlier value is restored afterwards.
    const uint32_t kept = g_lastChosen[t.mode];
    if (!IsMark(DataOf(t.view, item)))
        g_lastChosen[t.mode] = DataOf(t.view, item);
    // Clearing the recorded failure first makes any message report this refresh's cause alone.
    ClearDatabaseFailure(*t.db);
    int done = 0;
    if (ITembriPort *ports = t.db->GetITembriPort(int(~DataOf(t.view, root)), 1)) {
        done = ports->Refresh();
        ports->Release();
    }
    Refill(t, root);
    g_lastChosen[t.mode] = kept;
    if (!done)
        ShowDBFailure(t.resources, t.dialog, IDS_DB_CANT_PERFORM,
                      "The list of " + LabelOf(t.view, root) + " was not brought up to date.", *t.db,
                      kEquipmentNotListed);
}

// "The port "Name"" or "The preset "Name"", as messages name the item.
std::string Named(const Tree &t, HTREEITEM item)
{
    return std::string(IsPreset(t.view, item) ? "The preset \"" : "The port \"") + LabelOf(t.view, item) +
           "\"";
}

void Delete(Tree &t)
{
    HTREEITEM item = TreeView_GetSelection(t.view);
    if (!item || IsMark(DataOf(t.view, item)))
        return;
    HTREEITEM root = RootOf(t.view, item);
    const uint32_t id = DataOf(t.view, item);
    // The message is built before the deletion, while the item and its label still exist; a
    // successful delete rebuilds the root without the item.
    const std::string what = Named(t, item) + " was not deleted.";
    int done = 0;
    // A preset is deleted through its parent port's preset interface, a port through the interface
    // of its root's kind; declining the question leaves everything untouched.
    if (IsPreset(t.view, item)) {
        if (!AskDBQuestion(t.resources, t.dialog, IDS_DB_DELETE_PRESET))
            return;
        ClearDatabaseFailure(*t.db);
        if (ITembriPreset *presets =
                PresetsOfPort(t.db, DataOf(t.view, TreeView_GetParent(t.view, item)), 1)) {
            done = presets->Delete(id);
            presets->Release();
        }
    } else {
        if (!AskDBQuestion(t.resources, t.dialog, IDS_DB_DELETE_PORT))
            return;
        ClearDatabaseFailure(*t.db);
        if (ITembriPort *ports = t.db->GetITembriPort(int(~DataOf(t.view, root)), 1)) {
            done = ports->Delete(id);
            ports->Release();
        }
    }
    if (done)
        Refill(t, root);
    else
        ShowDBFailure(t.resources, t.dialog, IDS_DB_CANT_PERFORM, what, *t.db, kRecordGone);
}

void Choose(Tree &t)
{
    HTREEITEM item = TreeView_GetSelection(t.view);
    if (!item || IsMark(DataOf(t.view, item)))
        return;
    // The caller's descriptor is filled from the record. Only when that succeeds is the id
    // remembered for this mode and the dialog closed with IDOK; otherwise the dialog stays open
    // after the message.
    const uint32_t id = DataOf(t.view, item);
    ClearDatabaseFailure(*t.db);
    int done = 0;
    if (IsPreset(t.view, item)) {
        if (ITembriPreset *presets =
                PresetsOfPort(t.db, DataOf(t.view, TreeView_GetParent(t.view, item)), 1)) {
            done = presets->GetDescr(id, t.descriptor);
            presets->Release();
        }
    } else if (ITembriPort *ports = t.db->GetITembriPort(int(~DataOf(t.view, RootOf(t.view, item))), 1)) {
        done = ports->GetDescr(id, t.descriptor);
        ports->Release();
    }
    if (!done) {
        ShowDBFailure(t.resources, t.dialog, IDS_DB_ERROR, Named(t, item) + " cannot be chosen.", *t.db,
                      kRecordGone);
        return;
    }
    g_lastChosen[t.mode] = id;
    EndDialog(t.dialog, IDOK);
}

void Init(Tree &t)
{
    // Buttons and icons pair by position; each 16 by 16 icon is kept in Tree until WM_DESTROY.
    const int buttons[4] = {IDOK, IDC_TREE_REFRESH, IDC_TREE_DELETE, IDCANCEL};
    const int icons[4] = {IDI_DB_OK, IDI_DB_REFRESH, IDI_DB_DELETE, IDI_DB_CANCEL};
    for (int i = 0; i < 4; ++i) {
        t.icons[i] =
            static_cast<HICON>(LoadImageA(t.resources, MAKEINTRESOURCEA(icons[i]), IMAGE_ICON, 16, 16, 0));
        SendDlgItemMessageA(t.dialog, buttons[i], BM_SETIMAGE, IMAGE_ICON,
                            reinterpret_cast<LPARAM>(t.icons[i]));
    }
    // Images are 16 pixels wide, and pixels of RGB(128, 0, 128) become transparent.
    t.images = ImageList_LoadImageA(t.resources, MAKEINTRESOURCEA(IDB_DB_TREE), 16, 0, RGB(128, 0, 128),
                                    IMAGE_BITMAP, LR_CREATEDIBSECTION);
    TreeView_SetImageList(t.view, t.images, TVSIL_NORMAL);
    const Mode &mode = kModes[t.mode];
    SetWindowTextA(t.dialog, mode.title);
    HTREEITEM select = nullptr;
    for (const Root &root : mode.roots) {
        // The root's data is the complement of its kind, which FillRoot, Refresh, Delete and
        // Choose turn back into the kind.
        HTREEITEM item = Insert(t.view, TVI_ROOT, root.label, root.image, ~uint32_t(root.kind));
        FillRoot(t, item, select);
    }
    // Without a remembered item nothing is selected, so OK and Delete start disabled.
    if (select) {
        TreeView_EnsureVisible(t.view, select);
        TreeView_SelectItem(t.view, select);
    }
    UpdateButtons(t);
}

INT_PTR CALLBACK TreeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The Tree pointer is stored before Init runs; messages that arrive before WM_INITDIALOG
        // find no pointer and are left to default handling.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto &t = *reinterpret_cast<Tree *>(lParam);
        t.dialog = dialog;
        t.view = GetDlgItem(dialog, IDC_TREE_VIEW);
        Init(t);
        return TRUE;
    }
    auto *t = reinterpret_cast<Tree *>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!t)
        return FALSE;
    switch (message) {
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const NMHDR *>(lParam);
        if (header->idFrom != IDC_TREE_VIEW)
            return FALSE;
        // Both ANSI and Unicode selection notifications update the buttons, and a double-click
        // chooses the selection as the OK button would.
        if (header->code == TVN_SELCHANGEDA || header->code == TVN_SELCHANGEDW)
            UpdateButtons(*t);
        else if (header->code == NM_DBLCLK)
            Choose(*t);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Choose(*t);
            return TRUE;
        case IDC_TREE_REFRESH:
            Refresh(*t);
            return TRUE;
        case IDC_TREE_DELETE:
            Delete(*t);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The image list is detached from the view before it is destroyed.
        for (HICON icon : t->icons)
            if (icon)
                DestroyIcon(icon);
        TreeView_SetImageList(t->view, nullptr, TVSIL_NORMAL);
        if (t->images)
            ImageList_Destroy(t->images);
        return FALSE;
    }
    return FALSE;
}

} // namespace

INT_PTR RunEquipmentTree(HINSTANCE resources, CTembriDB *db, int mode, PORTDESCR *descriptor,
                         IQuorvaneSongTract *tract)
{
    // Without a database or a descriptor, or with a mode outside the three, no dialog is shown and
    // IDCANCEL is returned.
    if (!db || !descriptor || mode < TREE_OUTPUTS || mode > TREE_MIDI_EFFECTS)
        return IDCANCEL;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    Tree tree;
    tree.resources = resources;
    tree.db = db;
    tree.mode = mode;
    tree.descriptor = descriptor;
    // The tract is dropped outside output mode, which keeps Hidden from consulting it.
    tree.tract = mode == TREE_OUTPUTS ? tract : nullptr;
    // tree lives in this frame, so the pointer handed to the dialog stays valid while RunDBDialog
    // runs.
    return RunDBDialog(resources, IDD_DB_TREE, "equipment tree", ChooserOwner(nullptr), TreeProc,
                       reinterpret_cast<LPARAM>(&tree));
}

} // namespace Quorvane
