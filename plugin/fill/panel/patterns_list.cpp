// The patterns view's list: the patterns of the chosen folder with their
// columns, filters and sorting, and what its menu does to the files.
#include "plugin/fill/panel/patterns_view.h"

#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/library/pattern_path.h"
#include "plugin/fill/library/pattern_tree.h"
#include "plugin/fill/panel/pattern_analysis.h"
#include "plugin/fill/panel/patterns_view_parts.h"
#include "plugin/fill/panel/rename_dialog.h"
#include "plugin/framework/gui/user_answers.h"

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "plugin/framework/gui/user_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Quorvane {

namespace {

// Indexed by column number, so the order here must match the column constants below. The first
// four titles belong to the columns every fill shows; the rest appear only after a fill made with
// Ctrl held. Any index past the table gets a made-up "Col n" title from columnTitle.
const char *const kColumnTitles[PatternsView::kColumns] = {"Name",
                                                           "Comment",
                                                           "Tempo",
                                                           "Path",
                                                           "Start",
                                                           "End",
                                                           "Notes",
                                                           "Rhythm",
                                                           "Instruments",
                                                           "Original Instruments",
                                                           "Arranged Instruments",
                                                           "Formula",
                                                           "Complexity",
                                                           "K",
                                                           "S",
                                                           "H",
                                                           "O",
                                                           "R",
                                                           "T",
                                                           "C",
                                                           "X"};

// Name and Comment both come from splitting the file name, and Path holds the entry's subfolder.
// Columns from kBasicColumns on are filled only by analysePattern.
constexpr int kNameColumn = 0;
constexpr int kCommentColumn = 1;
constexpr int kTempoColumn = 2;
constexpr int kPathColumn = 3;
constexpr int kBasicColumns = 4;

} // namespace

// Each list item's lParam owns one of these. The file is the bare file name without its subfolder.
// The cells keep a copy of every column's text, so sortList can compare items without asking the
// control. It is freed through deleteItemData when the list reports LVN_DELETEITEM.
struct PatternsView::ItemData {
    std::string file;
    std::string cells[kColumns];
};

// Runs for every removed item, including those removed by ListView_DeleteAllItems and by
// destroying the list. A null lParam is harmless here, because deleting a null pointer does
// nothing.
void PatternsView::deleteItemData(LPARAM data)
{
    delete reinterpret_cast<ItemData *>(data);
}

namespace {

// GetKeyState sets the high bit while the key is down, which makes the SHORT negative. It reflects
// the key state as of the message being handled.
bool controlHeld()
{
    return GetKeyState(VK_CONTROL) < 0;
}

} // namespace

// Navigation keys stay with the tree or list unless Ctrl is held, so Ctrl plus an arrow key
// reaches the panel's shortcuts. Delete stays only with the list, where it deletes patterns; in
// the tree it is forwarded like any other key.
bool keptByPatternsControl(int key, bool list)
{
    if (controlHeld())
        return false;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    case VK_DELETE:
        return list;
    default:
        return false;
    }
}

// A key the list does not keep is posted to the panel and swallowed here. Delete is handled here
// instead of by the control's default processing.
LRESULT PatternsView::List::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        const int key = static_cast<int>(wParam);
        if (!keptByPatternsControl(key, true)) {
            view_.forwardKey(wParam, lParam);
            return 0;
        }
        if (key == VK_DELETE) {
            view_.deleteSelectedPatterns();
            return 0;
        }
    }
    return Window::windowProc(message, wParam, lParam);
}

// ---- Names

std::string PatternsView::columnTitle(int column)
{
    // The fallback counts from one: column 21 gets the title "Col 22".
    if (column >= 0 && column < kColumns)
        return kColumnTitles[column];
    char text[16];
    std::snprintf(text, sizeof text, "Col %d", column + 1);
    return text;
}

// The name runs up to the first underscore of the stem, and the comment is everything after it.
// For example, "012_Rock_A.mid" gives name "012" and comment "Rock_A", while "001.mid" gives name
// "001" and no comment. Without a dot, substr(0, npos) keeps the whole string as the stem.
void PatternsView::splitFileName(const std::string &file, std::string &name, std::string &comment)
{
    const size_t dot = file.rfind('.');
    const std::string stem = file.substr(0, dot);
    const size_t underscore = stem.find('_');
    name = stem.substr(0, underscore);
    comment = underscore == std::string::npos ? std::string() : stem.substr(underscore + 1);
}

// The c < 32 test comes before strchr, so a NUL byte is refused there and never reaches strchr,
// which would match the string's terminator. Text such as "a..b" is refused as well, not only a
// bare "..".
bool PatternsView::isValidName(const std::string &text)
{
    if (text.empty() || text.find("..") != std::string::npos)
        return false;
    for (unsigned char c : text)
        if (c < 32 || std::strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

// ---- Cells

int PatternsView::itemCount() const
{
    return list_ && list_->handle() ? ListView_GetItemCount(list_->handle()) : 0;
}

int PatternsView::columnCount() const
{
    if (!list_ || !list_->handle())
        return 0;
    // Counts the header's columns. This is kBasicColumns after a plain fill, or kColumns once an
    // analysed fill has added the rest.
    return Header_GetItemCount(ListView_GetHeader(list_->handle()));
}

std::string PatternsView::cellText(int item, int column) const
{
    // Text longer than 255 characters comes back cut to fit the buffer.
    char text[256] = {};
    ListView_GetItemText(list_->handle(), item, column, text, sizeof text);
    return text;
}

std::string PatternsView::headerText(int column) const
{
    char text[64] = {};
    LVCOLUMNA info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    ListView_GetColumn(list_->handle(), column, &info);
    return text;
}

std::string PatternsView::itemFile(int item) const
{
    // Returns an empty string when the item carries no data.
    LVITEMA info{};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    ListView_GetItem(list_->handle(), &info);
    const auto *data = reinterpret_cast<const ItemData *>(info.lParam);
    return data ? data->file : std::string();
}

std::vector<int> PatternsView::selectedItems() const
{
    // Starting from -1 makes the search begin at the first item, so the indices come back in
    // ascending order.
    std::vector<int> items;
    for (int i = ListView_GetNextItem(list_->handle(), -1, LVNI_SELECTED); i != -1;
         i = ListView_GetNextItem(list_->handle(), i, LVNI_SELECTED))
        items.push_back(i);
    return items;
}

// ---- Filling

namespace {

// A leading "*" in the title shows that the column is filtered. The width of 50 is only a starting
// value; fitColumns replaces it after the fill.
void insertColumn(HWND list, int column, const std::string &filter)
{
    std::string title = PatternsView::columnTitle(column);
    if (!filter.empty())
        title = "*" + title;
    LVCOLUMNA info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = LVCFMT_LEFT;
    info.cx = 50;
    info.pszText = title.data();
    info.iSubItem = column;
    ListView_InsertColumn(list, column, &info);
}

// The width a title needs in the list's header: its text in the header's
// font, with the header's margin on both sides.
int titleWidth(HWND header, int column)
{
    char text[64] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    if (!Header_GetItem(header, column, &item))
        return 0;
    HDC dc = GetDC(header);
    if (!dc)
        return 0;
    // The header's own font is selected so the text is measured as it is drawn. The old font is
    // put back before the DC is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(header, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    SelectObject(dc, old);
    ReleaseDC(header, dc);
    return size.cx + 2 * Header_GetBitmapMargin(header);
}

// Every column as wide as its widest cell and its title.
void fitColumns(HWND list, int count)
{
    HWND header = ListView_GetHeader(list);
    for (int column = 0; column < count; ++column) {
        // Autosizing fits only the cells, so a short column with a long title is widened
        // afterwards to fit the title.
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
        const int title = header ? titleWidth(header, column) : 0;
        if (ListView_GetColumnWidth(list, column) < title)
            ListView_SetColumnWidth(list, column, title);
    }
}

void setCell(HWND list, int item, int column, const std::string &text)
{
    ListView_SetItemText(list, item, column, const_cast<char *>(text.c_str()));
}

} // namespace

// The list is hidden while it is rebuilt. Deleting all items frees their ItemData through
// LVN_DELETEITEM. All columns are removed and only the basic ones are re-added; addItem adds the
// analysed ones when it needs them. listedFolder_ and listedFiles_ record what was listed, so
// followLibrary can tell whether the library changed under the list.
void PatternsView::fillList()
{
    if (!list_ || !list_->handle())
        return;
    HWND list = list_->handle();
    ShowWindow(list, SW_HIDE);
    ListView_DeleteAllItems(list);
    // Column 0 is deleted repeatedly until no column is left.
    while (ListView_DeleteColumn(list, 0)) {
    }
    for (int column = 0; column < kBasicColumns; ++column)
        insertColumn(list, column, filters_[column]);
    listedFolder_ = selectedFolder();
    listedFiles_.clear();
    if (library_ && engine_ && TreeView_GetSelection(tree_->handle())) {
        // Analysis happens only when Ctrl is down at the moment of filling. In that case each
        // pattern is also analysed and the extra columns are filled.
        const bool analyse = isControlKeyDown();
        const PatternListing listing = library_->findNode(listedFolder_);
        for (const PatternEntry &entry : listing.entries) {
            // Every entry is recorded here, including those that addItem skips or filters out, so
            // the record matches the library's listing.
            listedFiles_.push_back(entry.relativeFile());
            addItem(entry, listing.folder, analyse);
        }
    }
    sortList();
    fitColumns(list, columnCount());
    ShowWindow(list, SW_SHOW);
    // The engine's pattern, when it lies here.
    if (engine_ && canonicalPatternFolder(listedFolder_) == engine_->patternFolder())
        selectFile(engine_->patternFile());
}

// A filter passes only a cell that equals it exactly. The cheap filters (path, name, comment) run
// before the pattern is read, and the analysed ones run only when analysing. An entry whose name
// has no dot is not listed at all.
void PatternsView::addItem(const PatternEntry &entry, const std::string &listedFolder, bool analyse)
{
    if (entry.name.find('.') == std::string::npos)
        return;
    std::string cells[kColumns];
    cells[kPathColumn] = entry.subFolder;
    splitFileName(entry.name, cells[kNameColumn], cells[kCommentColumn]);
    const auto passes = [this, &cells](int column) {
        return filters_[column].empty() || filters_[column] == cells[column];
    };
    if (!passes(kPathColumn) || !passes(kNameColumn) || !passes(kCommentColumn))
        return;
    CMidiTrack track;
    const bool parsed = library_->readPattern(listedFolder, entry.relativeFile(), track);
    if (parsed) {
        // The tempo is in microseconds per quarter note; 500000 stands for 120 BPM when the track
        // has none. Adding t/2 rounds to the nearest whole number: t = 461538 gives 60230769 /
        // 461538, which is 130. The "%03d" padding (for example "090") makes the text compare in
        // numeric order for tempos up to 999.
        const int64_t t = track.getTempo() > 0 ? track.getTempo() : 500000;
        char tempo[16];
        std::snprintf(tempo, sizeof tempo, "%03d", static_cast<int>((t / 2 + 60000000) / t));
        cells[kTempoColumn] = tempo;
    }
    // A pattern that could not be read has an empty Tempo cell, so it passes only while no tempo
    // filter is set.
    if (!passes(kTempoColumn))
        return;
    if (analyse && parsed && engine_)
        analysePattern(*engine_, track, cells);
    if (analyse)
        for (int column = kBasicColumns; column < kColumns; ++column)
            if (!passes(column))
                return;

    HWND list = list_->handle();
    // Analysed columns are inserted for the first item that passes every filter; after that
    // columnCount equals kColumns and the loop adds nothing. When no item passes, the analysed
    // columns stay absent.
    if (analyse)
        for (int column = columnCount(); column < kColumns; ++column)
            insertColumn(list, column, filters_[column]);
    // From here the list owns the data. The one exception is a failed insertion, where the data is
    // deleted at once.
    auto *data = new ItemData{entry.name, {}};
    for (int column = 0; column < kColumns; ++column)
        data->cells[column] = cells[column];
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Items are appended in library order, and sortList reorders them afterwards.
    item.iItem = ListView_GetItemCount(list);
    item.pszText = cells[kNameColumn].data();
    item.lParam = reinterpret_cast<LPARAM>(data);
    const int index = ListView_InsertItem(list, &item);
    if (index < 0) {
        delete data;
        return;
    }
    // Column 0 was set through pszText. The analysed cells are set only when their columns exist.
    for (int column = 1; column < (analyse ? kColumns : kBasicColumns); ++column)
        setCell(list, index, column, cells[column]);
}

// ---- Sorting and filters

void PatternsView::sortList()
{
    // The items compare by the cell texts they carry.
    const int keys[2] = {primary_, secondary_};
    // A key of zero or more sorts that column ascending; ~column sorts it descending, so ~2, which
    // is -3, sorts Tempo from high to low. The primary key decides first and the secondary key
    // breaks ties. strcmp compares bytes, so the order is case-sensitive. The keys array lives on
    // the stack, which is fine because ListView_SortItems calls the comparison before it returns.
    ListView_SortItems(
        list_->handle(),
        [](LPARAM first, LPARAM second, LPARAM sortKeys) -> int {
            const auto *a = reinterpret_cast<const ItemData *>(first);
            const auto *b = reinterpret_cast<const ItemData *>(second);
            for (int i = 0; i < 2; ++i) {
                const int key = reinterpret_cast<const int *>(sortKeys)[i];
                const int column = key >= 0 ? key : ~key;
                if (column >= kColumns)
                    continue;
                const int order = std::strcmp(a->cells[column].c_str(), b->cells[column].c_str());
                if (order != 0)
                    return key >= 0 ? order : -order;
            }
            return 0;
        },
        reinterpret_cast<LPARAM>(keys));
}

// With Ctrl held, a click sets the column's filter to the first selected item's cell, or clears a
// filter that is already set; the list is then refilled. A plain click on the primary column flips
// its direction. A click on another column makes it the primary and demotes the old primary to
// secondary: with primary Name ascending, clicking Tempo gives primary 2 and secondary 0.
void PatternsView::onColumnClick(int column)
{
    if (isControlKeyDown()) {
        if (column < 0 || column >= kColumns)
            return;
        const std::vector<int> selected = selectedItems();
        if (filters_[column].empty() && !selected.empty())
            filters_[column] = cellText(selected.front(), column);
        else
            filters_[column].clear();
        fillList();
        return;
    }
    const int primaryColumn = primary_ >= 0 ? primary_ : ~primary_;
    if (primaryColumn == column) {
        primary_ = ~primary_;
    } else {
        secondary_ = primary_;
        primary_ = column;
    }
    sortList();
}

// ---- The list's menu

void PatternsView::listMenu(POINT screen)
{
    // The click is hit-tested in the list's client coordinates. The menu is usable only on an item
    // whose pattern lies outside a volume file. Watching gone_ matters because the view may be
    // destroyed while the modal menu runs. Rename and Delete act on the whole selection, not only
    // on the clicked item.
    HWND list = list_->handle();
    LVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(list, &hit.pt);
    const int item = ListView_HitTest(list, &hit);
    const bool usable =
        item >= 0 && !isInVolume(listedFolder_ + cellText(item, kPathColumn) + itemFile(item));
    GoneNotice::Watch watch(gone_);
    const int chosen = trackMenu(
        {{ListEdit, "Edit"}, {ListRename, "Rename"}, {0, nullptr}, {ListDelete, "Delete"}}, usable, screen);
    if (watch.gone() || !usable)
        return;
    switch (chosen) {
    case ListEdit:
        // The pattern's full path is the library folder, then the item's Path cell, then its file
        // name.
        editPattern(absoluteFolder(listedFolder_) + "\\" + cellText(item, kPathColumn) + itemFile(item));
        break;
    case ListRename:
        renameSelectedPatterns();
        break;
    case ListDelete:
        deleteSelectedPatterns();
        break;
    default:
        break;
    }
}

void PatternsView::editPattern(const std::string &path)
{
    // The program the shell opens MIDI files with edits the pattern.
    GoneNotice::Watch watch(gone_);
    // No message is shown when the shell opened the file, or when the view went away during the
    // attempt.
    if (shellOpen(handle(), path) || watch.gone())
        return;
    const std::string text = "No program opens the pattern\n\"" + path + "\".";
    showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONEXCLAMATION);
}

// Each path is read from the list before anything is refilled, so the selected indices still refer
// to the items the user chose. After the refill, the item at the first deleted index, clamped to
// the new count, is selected. selecting_ keeps that selection from choosing a pattern.
void PatternsView::deleteSelectedPatterns()
{
    const std::vector<int> selected = selectedItems();
    if (selected.empty())
        return;
    GoneNotice::Watch watch(gone_);
    // Nothing is deleted unless the user answers OK and the view still exists.
    if (showMessageBox(handle(), "Are you sure you want to delete selected patterns?", "Grindelvosket",
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK ||
        watch.gone())
        return;
    const std::string folder = absoluteFolder(listedFolder_);
    std::string failures;
    for (int item : selected) {
        const std::string relative = cellText(item, kPathColumn) + itemFile(item);
        if (!DeleteFileA((folder + "\\" + relative).c_str()))
            failures += "\n\"" + relative + "\": " + FileErrorText(GetLastError());
    }
    if (!failures.empty()) {
        const std::string text = "These patterns could not be deleted:" + failures;
        showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONSTOP);
        if (watch.gone())
            return;
    }
    rescan();
    fillList();
    const int count = itemCount();
    if (count > 0) {
        const int at = std::min(selected.front(), count - 1);
        selecting_ = true;
        ListView_SetItemState(list_->handle(), at, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        selecting_ = false;
    }
}

// Each column of the dialog starts with the text that all selected items share, or with "---"
// where they differ. openDialog_ lets the destructor end a dialog that is still open. Only changes
// to the name and comment are applied; the other columns are ignored.
void PatternsView::renameSelectedPatterns()
{
    const std::vector<int> selected = selectedItems();
    if (selected.empty())
        return;
    const int columns = columnCount();
    std::vector<std::string> titles;
    std::vector<std::string> texts;
    for (int column = 0; column < columns; ++column) {
        titles.push_back(columnTitle(column));
        std::string common = cellText(selected.front(), column);
        for (int item : selected)
            if (cellText(item, column) != common)
                common = "---";
        texts.push_back(common);
    }
    RenameDlg dialog(handle(), titles, texts);
    GoneNotice::Watch watch(gone_);
    openDialog_ = &dialog;
    const INT_PTR answer = dialog.doModal();
    // openDialog_ is left as it is once the view is gone, because this object is no longer to be
    // touched.
    if (watch.gone())
        return;
    openDialog_ = nullptr;
    if (answer != IDOK)
        return;
    const std::string folder = absoluteFolder(listedFolder_);
    bool refused = false;
    std::string failures;
    for (int item : selected) {
        // Column 0 is the name column.
        const std::string name = dialog.changed(kNameColumn) ? dialog.text(kNameColumn) : cellText(item, 0);
        const std::string comment =
            dialog.changed(kCommentColumn) ? dialog.text(kCommentColumn) : cellText(item, kCommentColumn);
        // An item with an unusable name or comment is skipped, and one message after the loop
        // covers every skipped item.
        if (!isValidName(name) || (!comment.empty() && !isValidName(comment))) {
            refused = true;
            continue;
        }
        const std::string within = folder + "\\" + cellText(item, kPathColumn);
        const std::string from = within + itemFile(item);
        // The underscore is always written, so name "012" with an empty comment becomes
        // "012_.mid". splitFileName reads that back as an empty comment.
        const std::string to = within + name + "_" + comment + ".mid";
        // MoveFile never replaces an existing pattern.
        if (from != to && !MoveFileA(from.c_str(), to.c_str()))
            failures += "\n\"" + cellText(item, kPathColumn) + itemFile(item) + "\" to \"" + name + "_" +
                        comment + ".mid\": " + whyNotMade(GetLastError(), "pattern");
    }
    if (!failures.empty()) {
        const std::string text = "These patterns could not be renamed:" + failures;
        showMessageBox(handle(), text.c_str(), "Grindelvosket", MB_OK | MB_ICONSTOP);
        if (watch.gone())
            return;
    }
    if (refused)
        showMessageBox(
            handle(),
            "A name or comment may not hold a path separator, \"..\" or any of \\ / : * ? \" < > |.",
            "Grindelvosket", MB_OK | MB_ICONSTOP);
    // The refusal message is modal, so the view may have gone while it was shown.
    if (watch.gone())
        return;
    rescan();
    fillList();
}

} // namespace Quorvane
