/*
 * FlatCombo keeps its entries in a Menu tree and, on a left press, builds a Win32 popup menu from
 * it, tracks it modally, destroys it and maps the returned command back to a position by
 * subtracting kFirstItemId. Entry ids follow positions, so removals renumber later entries. While
 * the list is open, removed entries move to retired_ so that the item pointers held by the shown
 * menu stay valid, and a removal counter drops a choice made across a removal. A flag on the
 * tracking call's stack lets the destructor tell that call to touch nothing of the combo
 * afterwards. FlatImageCombo adds owner-drawn entries that call back into it to measure and draw
 * image-strip cells, and FlatMLCombo moves the check mark within its first sub-menu.
 */
#include "plugin/framework/gui/flat_combo.h"

#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/gui/user_answers.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Quorvane {

namespace {

// The corner triangle reaches this far in from the right and bottom edges.
constexpr int kCorner = 9;

} // namespace

// ---- Menu

void FlatCombo::Menu::appendItem(UINT flags, int id, const std::string &text)
{
    // A plain entry has neither item nor sub-menu, so build hands its flags and id straight to
    // AppendMenuA.
    Entry entry;
    entry.id = id;
    entry.flags = flags;
    entry.text = text;
    entries_.push_back(std::move(entry));
}

// The sub-menu lives on the heap under a unique_ptr, so the returned pointer stays valid while
// entries_ grows, until this entry is removed.
FlatCombo::Menu *FlatCombo::Menu::appendSubMenu(uint8_t option, const std::string &text)
{
    Entry entry;
    entry.flags = MF_POPUP;
    entry.text = text;
    entry.subMenu = std::make_unique<Menu>(owner_, option);
    Menu *subMenu = entry.subMenu.get();
    entries_.push_back(std::move(entry));
    return subMenu;
}

// Sub-menus are built first, recursively. The position counts every entry, so each InsertMenuItemA
// lands at the end. The item data holds the entry's Item pointer and the menu data holds the
// combo, so both must outlive the returned HMENU.
HMENU FlatCombo::Menu::build() const
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    UINT position = 0;
    for (const Entry &entry : entries_) {
        HMENU subMenu = entry.subMenu ? entry.subMenu->build() : nullptr;
        // A string entry with a sub-menu drops MF_OWNERDRAW and passes the sub-menu handle where
        // the id would go.
        if (!entry.item) {
            if (subMenu)
                AppendMenuA(menu, (entry.flags & ~MF_OWNERDRAW) | MF_POPUP,
                            reinterpret_cast<UINT_PTR>(subMenu), entry.text.c_str());
            else
                AppendMenuA(menu, entry.flags, static_cast<UINT_PTR>(entry.id), entry.text.c_str());
        } else {
            std::string text;
            entry.item->getText(text);
            MENUITEMINFOA info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
            // An owner-drawn item carries no string; the menu's owner draws and measures it
            // through the SelfDrawnItem pointer stored in dwItemData.
            if (entry.item->wantsOwnerDraw()) {
                info.fType = MFT_OWNERDRAW;
            } else {
                info.fType = MFT_STRING;
                info.fMask |= MIIM_STRING;
                info.dwTypeData = text.data();
            }
            // Of the entry's flags, only MF_CHECKED carries over to an item entry.
            info.fState = (entry.flags & MF_CHECKED) ? MFS_CHECKED : 0;
            info.wID = static_cast<UINT>(entry.id);
            info.hSubMenu = subMenu;
            info.dwItemData = reinterpret_cast<ULONG_PTR>(static_cast<SelfDrawnItem *>(entry.item.get()));
            InsertMenuItemA(menu, position, TRUE, &info);
        }
        ++position;
    }
    MENUINFO data{};
    data.cbSize = sizeof(data);
    data.fMask = MIM_MENUDATA;
    data.dwMenuData = reinterpret_cast<ULONG_PTR>(static_cast<PopupMenuOwner *>(&owner_));
    SetMenuInfo(menu, &data);
    // With defaultPosition_ at -1, the menu gets no default item.
    SetMenuDefaultItem(menu, static_cast<UINT>(defaultPosition_), TRUE);
    return menu;
}

// ---- FlatCombo

FlatCombo::FlatCombo() : menu_(*this, 0) {}

FlatCombo::~FlatCombo()
{
    // destroyedWhileOpen_ is non-null only while mousePressed is tracking the list. Setting the
    // flag and ending the menu lets that call return without touching this object.
    if (destroyedWhileOpen_) {
        *destroyedWhileOpen_ = true;
        endOpenMenu();
    }
}

void FlatCombo::endOpenMenu()
{
    using EndMenuFunction = BOOL(WINAPI *)();
    // EndMenu is looked up at run time; when it is not found, nothing is ended.
    if (HMODULE user = GetModuleHandleA("user32.dll"))
        if (auto endMenu =
                reinterpret_cast<EndMenuFunction>(reinterpret_cast<void *>(GetProcAddress(user, "EndMenu"))))
            endMenu();
}

// The id is unused, and the result is always 1.
int FlatCombo::create(int, const Rect &rect, Pane *parent)
{
    setBounds(parent, rect);
    return 1;
}

// For example, with 3 entries and entry 1 selected, setSelectedIndex(5) unchecks entry 1, sets
// selected_ to -1, clears the text and returns -1.
int FlatCombo::setSelectedIndex(int index)
{
    auto &entries = menu_.entries();
    if (selected_ >= 0 && selected_ < static_cast<int>(entries.size()))
        entries[selected_].flags &= ~MF_CHECKED;
    if (index >= 0 && index < static_cast<int>(entries.size())) {
        entries[index].flags |= MF_CHECKED;
        getItemText(shownText_, index);
        selected_ = index;
    } else {
        selected_ = -1;
        shownText_.clear();
    }
    repaint();
    return selected_;
}

void FlatCombo::getSelectedText(std::string &out) const
{
    // With no selection, out is left as it was.
    if (selected_ >= 0)
        getItemText(out, selected_);
}

void FlatCombo::setText(const std::string &text)
{
    shownText_ = text;
    repaint();
}

void FlatCombo::setEndEllipsis(bool on)
{
    endEllipsis_ = on;
    repaint();
}

// For example, with a combo 100 wide and content at x 4 and 92 wide, right is 91 and the room is
// min(92, 87) = 87.
Rect FlatCombo::textRoom(const Rect &content) const
{
    if (!endEllipsis_)
        return content;
    const int right = getLocalBounds().width - kCorner;
    return {content.x, content.y, std::max(0, std::min(content.width, right - content.x)), content.height};
}

// Empty text, a missing window or a missing DC count as fitting. Otherwise the text is measured in
// a fresh window DC with the window's WM_GETFONT font selected.
bool FlatCombo::showsWholeText() const
{
    if (shownText_.empty())
        return true;
    HWND panel = getWindowHandle();
    HDC dc = panel ? GetDC(panel) : nullptr;
    if (!dc)
        return true;
    int width = 0;
    {
        GraphicsContext gc(dc);
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(panel, WM_GETFONT, 0, 0)));
        width = gc.measureText(shownText_.c_str(), 0).width;
        SelectObject(dc, old);
    }
    ReleaseDC(panel, dc);
    const Rect local = getLocalBounds();
    return width <= textRoom(contentArea(local)).width;
}

std::string FlatCombo::tooltipText(const std::string &help) const
{
    return showsWholeText() ? help : help + ": " + shownText_;
}

void FlatCombo::getItemText(std::string &out, int index) const
{
    const auto &entries = menu_.entries();
    // An out-of-range index leaves out as it was.
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    if (entries[index].item)
        entries[index].item->getText(out);
    else
        out = entries[index].text;
}

// The id is kFirstItemId plus the count: the third entry (index 2) gets 1002.
int FlatCombo::addItem(const std::string &text)
{
    const int index = menu_.getItemCount();
    menu_.appendItem(MF_STRING, kFirstItemId + index, text);
    return index;
}

// For example, removing index 0 from ids 1000, 1001, 1002 leaves two entries renumbered 1000 and
// 1001, and a selected_ of 2 becomes 1. The new count is returned.
int FlatCombo::removeItem(int index)
{
    auto &entries = menu_.entries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return -1;
    // Counted whether or not the list is open; mousePressed compares the count from before and
    // after tracking.
    ++removals_;
    // The moved entry keeps its Item alive, because the shown HMENU still points at it.
    if (open_)
        retired_.push_back(std::move(entries[index]));
    entries.erase(entries.begin() + index);
    // Ids follow positions, so a chosen id names the entry shown there.
    for (size_t position = index; position < entries.size(); ++position)
        entries[position].id = kFirstItemId + static_cast<int>(position);
    if (selected_ == index) {
        selected_ = -1;
        shownText_.clear();
        repaint();
    } else if (selected_ > index) {
        --selected_;
    }
    return static_cast<int>(entries.size());
}

// The shown text and the display are left as they were; only the selection index is reset.
void FlatCombo::removeAll()
{
    auto &entries = menu_.entries();
    ++removals_;
    while (!entries.empty()) {
        if (open_)
            retired_.push_back(std::move(entries.back()));
        entries.pop_back();
    }
    selected_ = -1;
}

// For example, entries "a","b" and texts {"a","b"} give true with no change. A sub-menu entry
// never counts as matching. A differing list while open gives false and changes nothing.
bool FlatCombo::setItems(const std::vector<std::string> &texts)
{
    const auto &entries = menu_.entries();
    bool same = entries.size() == texts.size();
    for (size_t i = 0; same && i < texts.size(); ++i) {
        std::string text;
        getItemText(text, static_cast<int>(i));
        same = !entries[i].subMenu && text == texts[i];
    }
    if (same)
        return true;
    if (open_)
        return false;
    removeAll();
    for (const std::string &text : texts)
        addItem(text);
    return true;
}

int FlatCombo::indexOfText(const std::string &text) const
{
    for (int i = 0; i < getItemCount(); ++i) {
        std::string shown;
        getItemText(shown, i);
        if (shown == text)
            return i;
    }
    return -1;
}

bool FlatCombo::rightClicked(int id)
{
    // The listener hears the position; the result is always false.
    invokeDelegate(rightClickListener_, id - kFirstItemId);
    return false;
}

void FlatCombo::drawItemText(GraphicsContext &gc, const Rect &rect, const std::string &text)
{
    gc.drawText(text.c_str(), rect, format_);
}

void FlatCombo::fireSelected(int id)
{
    // The id is passed on unchanged, so callers subtract kFirstItemId first.
    invokeDelegate(selectionListener_, id);
}

void FlatCombo::mousePressed(MouseEvent &e)
{
    FlatControl::mousePressed(e);
    if (e.button != 1)
        return;
    // The press that closed the list must not open it again.
    const auto sinceClose = static_cast<int32_t>(timeGetTime() - closeTime_);
    if (std::abs(sinceClose) < static_cast<int32_t>(kReopenGuardMs))
        return;
    HWND panel = getWindowHandle();
    if (!panel)
        return;
    const Rect area = getRootBounds();
    // The list drops from the combo's bottom-left corner in screen coordinates.
    POINT corners[2] = {{area.x, area.y}, {area.right(), area.bottom()}};
    ClientToScreen(panel, &corners[0]);
    ClientToScreen(panel, &corners[1]);
    HMENU popup = menu_.build();
    if (!popup)
        return;
    // Set before tracking, so that removals during it retire their entries and setItems refuses
    // changes.
    open_ = 1;
    const uint32_t removalsBefore = removals_;
    // The panel, and this combo with it, may go while the list is shown.
    bool destroyed = false;
    // Saves the flag of any outer tracking of this combo (TPM_RECURSE allows nesting) and is
    // restored after.
    bool *const outer = std::exchange(destroyedWhileOpen_, &destroyed);
    const int command =
        Quorvane::trackPopupMenu(popup, TPM_RETURNCMD | TPM_RECURSE, corners[0].x, corners[1].y, panel);
    DestroyMenu(popup);
    // Once destroyed, no member may be touched. The outer frame, if any, belongs to the same
    // combo, so it is told too.
    if (destroyed) {
        if (outer)
            *outer = true;
        return;
    }
    destroyedWhileOpen_ = outer;
    open_ = 0;
    // Retired entries are freed only after DestroyMenu, once no menu refers to their items.
    retired_.clear();
    closeTime_ = timeGetTime();
    // A choice from entries that have gone names nothing shown now.
    if (command != 0 && removals_ == removalsBefore) {
        setSelectedIndex(command - kFirstItemId);
        invokeDelegate(selectionListener_, command - kFirstItemId);
    }
}

void FlatCombo::processFocusEvent(FocusEvent &e)
{
    // Losing focus closes an open list.
    if (e.id == EventId::FocusLost && open_)
        endOpenMenu();
    FlatControl::processFocusEvent(e);
}

void FlatCombo::paintContent(GraphicsContext &gc, const Rect &rect)
{
    SetBkColor(gc.dc(), faceColour_);
    gc.setTextColor(textColour_);
    if (endEllipsis_)
        gc.drawText(shownText_.c_str(), textRoom(rect), format_ | DT_END_ELLIPSIS);
    else
        drawItemText(gc, rect, shownText_);
    const Rect local = getLocalBounds();
    // A triangle inset 2 pixels from the bottom-right corner, with legs reaching kCorner in. For
    // 80×20 the points are (78,18), (78,11) and (71,18).
    const POINT corner[3] = {{local.width - 2, local.height - 2},
                             {local.width - 2, local.height - kCorner},
                             {local.width - kCorner, local.height - 2}};
    RefPtr<Brush> fill = RefPtr<Brush>::adopt(Brush::create(textColour_));
    RefPtr<Pen> outline = RefPtr<Pen>::adopt(Pen::create(faceColour_));
    gc.fillPolygonWithBrush(corner, 3, fill.get());
    gc.drawPolygonOutlineWithPen(corner, 3, outline.get());
}

// For example, with 4 entries and no selection, a delta of 1 clamps to 0 and selects it. At 0 with
// a delta of -1 nothing changes and no event fires. The result is always true.
bool FlatCombo::step(int delta)
{
    const int count = getItemCount();
    if (count == 0)
        return true;
    const int next = std::clamp(selected_ + delta, 0, count - 1);
    if (next == selected_)
        return true;
    setSelectedIndex(next);
    invokeDelegate(selectionListener_, menu_.entries()[next].id - kFirstItemId);
    return true;
}

void FlatCombo::mouseWheel(MouseEvent &e)
{
    // Negated, so positive wheel notches move to earlier entries.
    step(-wheelNotches(e.wheelDelta));
}

// ---- FlatImageCombo

void FlatImageComboItem::draw(GraphicsContext &gc, const Rect &rect, UINT state)
{
    combo_.drawEntry(gc, rect, state, text_);
}

void FlatImageComboItem::measure(int &width, int &height)
{
    combo_.measureEntry(text_, width, height);
}

void FlatImageCombo::setImageStrip(int count, std::vector<std::string> names, Bitmap *strip, int cellWidth,
                                   int cellHeight, int defaultIndex, bool vertical)
{
    cellCount_ = count;
    names_ = std::move(names);
    strip_ = RefPtr<Bitmap>(strip);
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    defaultCell_ = defaultIndex;
    vertical_ = vertical ? 1 : 0;
}

int FlatImageCombo::addItem(const std::string &text)
{
    const int index = menu_.getItemCount();
    Menu::Entry entry;
    entry.id = kFirstItemId + index;
    entry.flags = MF_OWNERDRAW;
    // The item refers back to this combo, which draws and measures it.
    entry.item = std::make_unique<FlatImageComboItem>(*this, text);
    menu_.appendEntry(std::move(entry));
    return index;
}

int FlatImageCombo::cellIndexOf(const std::string &text) const
{
    const auto found = std::find(names_.begin(), names_.end(), text);
    // Text with no name in names_ gets defaultCell_.
    return found == names_.end() ? defaultCell_ : static_cast<int>(found - names_.begin());
}

void FlatImageCombo::drawItemText(GraphicsContext &gc, const Rect &rect, const std::string &text)
{
    if (!strip_)
        return;
    const int index = cellIndexOf(text);
    // For example, a horizontal strip with cellWidth_ 16 and index 3 starts at (48,0). The copied
    // part is clipped to the rect.
    const Point origin = vertical_ ? Point{0, cellHeight_ * index} : Point{cellWidth_ * index, 0};
    gc.drawBitmapPart(
        rect.topLeft(),
        {origin.x, origin.y, std::min(cellWidth_, rect.width), std::min(cellHeight_, rect.height)},
        strip_.get());
}

void FlatImageCombo::measureEntry(const std::string &text, int &width, int &height)
{
    HWND panel = getWindowHandle();
    HDC dc = GetDC(panel);
    {
        GraphicsContext gc(dc);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(panel, WM_GETFONT, 0, 0)));
        const Rect size = gc.measureText(text.c_str(), 0);
        SelectObject(dc, old);
        width = size.width;
        height = size.height;
    }
    ReleaseDC(panel, dc);
    // For example, text of 40×13 with 16×16 cells gives 62×22: the width adds the cell and 6
    // pixels, and the height is at least the cell plus 6.
    if (strip_) {
        width += cellWidth_ + 6;
        height = std::max(height, cellHeight_ + 6);
    }
}

void FlatImageCombo::drawEntry(GraphicsContext &gc, const Rect &rect, UINT state, const std::string &text)
{
    // A left column of cell width plus 6 in the menu colour, with a frame that is black when the
    // entry is checked and white otherwise; the image is inset by 3.
    gc.fillRectInColor({rect.x, rect.y, cellWidth_ + 6, rect.height}, GetSysColor(COLOR_MENU));
    gc.frameRectInColor({rect.x + 1, rect.y + 1, cellWidth_ + 4, cellHeight_ + 4},
                        (state & ODS_CHECKED) ? 0x000000 : 0xFFFFFF);
    drawItemText(gc, {rect.x + 3, rect.y + 3, cellWidth_, cellHeight_}, text);
    const bool selected = (state & ODS_SELECTED) != 0;
    const Rect textArea{rect.x + cellWidth_ + 6, rect.y, rect.width - cellWidth_ - 6, rect.height};
    gc.fillRectInColor(textArea, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const COLORREF old = gc.setTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    HWND panel = getWindowHandle();
    HFONT font = panel ? reinterpret_cast<HFONT>(SendMessageA(panel, WM_GETFONT, 0, 0)) : nullptr;
    // The font is swapped in only when the window has one, and restored after drawing.
    HGDIOBJ oldFont = font ? SelectObject(gc.dc(), font) : nullptr;
    gc.drawText(text.c_str(), {textArea.x + 2, textArea.y, textArea.width - 2, textArea.height},
                DT_VCENTER | DT_SINGLELINE);
    if (oldFont)
        SelectObject(gc.dc(), oldFont);
    gc.setTextColor(old);
}

// ---- FlatMLCombo

bool FlatMLCombo::step(int delta)
{
    // Uses the first entry with a sub-menu; without one, the top menu is used.
    Menu *list = &menu_;
    for (auto &entry : menu_.entries()) {
        if (entry.subMenu) {
            list = entry.subMenu.get();
            break;
        }
    }
    auto &entries = list->entries();
    if (entries.empty())
        return true;
    int marked = -1;
    // Clears the last checked entry. With none checked, marked stays -1, so a delta of 1 lands on
    // entry 0.
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        if (entries[i].flags & MF_CHECKED) {
            entries[i].flags &= ~MF_CHECKED;
            marked = i;
            break;
        }
    }
    // For example, with 5 entries, entry 4 marked and a delta of 1, next is 4. It is checked
    // again, and nothing fires.
    const int next = std::clamp(marked + delta, 0, static_cast<int>(entries.size()) - 1);
    entries[next].flags |= MF_CHECKED;
    // The listener hears the entry's id less kFirstItemId, as a choice from
    // the menu tells it.
    if (next != marked)
        fireSelected(entries[next].id - kFirstItemId);
    return true;
}

} // namespace Quorvane
