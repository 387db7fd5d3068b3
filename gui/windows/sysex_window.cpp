/*
 * Shows the song's SysEx list as a table whose number column stays fixed while the other columns
 * scroll sideways, and turns mouse input and host commands into changes to that list. Clicks and
 * double-clicks pick a row, toggle mute, or open the port chooser, the name editor or the
 * properties dialog through the client's requests. Answers come back as the request's return value
 * or through OnNameChanged and OnCancelEditItem. The fields selected, editRow and editColumn are
 * the shared state that painting reads to mark a row number and the cell being edited. Adding,
 * deleting, reordering and property edits run inside an EditStep, and sending goes from an entry
 * through the song tract to a MIDI port.
 */
#include "gui/windows/sysex_window.h"

#include "base/error_reason.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/strings.h"
#include "data/sysex.h"
#include "gui/draw/gui_context.h"
#include "gui/draw/names.h"
#include "gui/draw/shared_objects.h"
#include "gui/windows/command_reason.h"
#include "gui/windows/edit_step.h"
#include "gui/windows/gui_client.h"
#include "gui/windows/tracks_layout.h"
#include "gui/windows/window_globals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Quorvane {

namespace {

enum : long { COL_NUMBER, COL_NAME, COL_MUTE, COL_OUT, COL_CONTENT };

// Entries follow the order of the COL_ enum, and Columns pairs them with the live widths and the
// tabSysExClmn defaults.
constexpr TableColumn kColumns[] = {{"N", 31}, {"Name", 3}, {"M", 0}, {"Out", 26}, {"Content", 3}};
constexpr unsigned long kAlignLeftMiddle = 4;
// At most this many bytes appear in the content column, and ContentText checks its buffer size
// against the hex length of this count.
constexpr long kShownBytes = 10;
// The output type of a port that takes SysEx.
constexpr long kMIDIPort = 7;

// What was not sent, by the entry's number and name as the table shows them.
std::string cantSendText(long row, const SYSEX &entry)
{
    // Adds one so the number matches the 1-based number column: the entry at row 0 reads "entry
    // 1".
    std::string what = "Can't send SysEx entry " + std::to_string(row + 1);
    // An entry with a null or empty name reads just "Can't send SysEx entry 3.".
    if (entry.name && *entry.name)
        what += std::string(" \"") + entry.name + "\"";
    return what + ".";
}

} // namespace

CSysExWindow::CSysExWindow()
{
    // Column widths start from the tabSysExClmn defaults; resizing changes only columnWidths.
    std::copy(tabSysExClmn, tabSysExClmn + 5, columnWidths);
    bkgndColour = &colBkgndSysEx;
    topBand = kTableHeader;
}

CSysEx &CSysExWindow::List() const
{
    return song->sysEx;
}

TableColumns CSysExWindow::Columns()
{
    return {kColumns, columnWidths, tabSysExClmn, 5};
}

void CSysExWindow::Resize()
{
    const TableColumns cols = Columns();
    // The horizontal range starts after the fixed number column and covers only the scrolled
    // width. The vertical range is one kTableRow per entry below the header, and zero rows when
    // there is no song.
    CalcScroll(width, columnWidths[0], cols.ScrolledWidth(), scrollMaxX, scrollPageX, scrollPosX);
    CalcScroll(height, kTableHeader, kTableRow * (song ? List().GetNumb() : 0), scrollMaxY, scrollPageY,
               scrollPosY);
}

void CSysExWindow::ModifyScrollQuad(long axis, QUAD *quad)
{
    // Axis 0 is horizontal, so horizontal scrolling leaves the number column and its border pixel
    // in place, and vertical scrolling leaves the header in place.
    if (axis == 0)
        quad->left = columnWidths[0] + 1;
    else
        quad->top = kTableHeader;
}

long CSysExWindow::GetRow(long y) const
{
    // Adding scrollPosY maps the window y to a list position: with scrollPosY at three rows, y at
    // kTableHeader gives row 3. The result can lie past the list's end, so callers check it
    // against GetNumb.
    return y < kTableHeader ? -1 : (y - kTableHeader + scrollPosY) / kTableRow;
}

int CSysExWindow::HaveSelection() const
{
    // selected is -1 when no row is picked, and the list can be shorter than selected, so both
    // bounds are checked.
    return song && selected >= 0 && selected < List().GetNumb();
}

QUAD CSysExWindow::CellQuad(long row, long column)
{
    return Columns().Cell(row, column, scrollPosX, scrollPosY);
}

void CSysExWindow::UpdateRow(long row)
{
    UpdateTableRow(*this, row);
}

void CSysExWindow::Select(long row)
{
    // Picking the same row repaints nothing; otherwise both rows repaint so the old mark
    // disappears.
    if (row == selected)
        return;
    const long old = selected;
    selected = row;
    UpdateRow(old);
    UpdateRow(row);
}

void CSysExWindow::EnsureVisible(long row)
{
    const long y = ScrollToShowRow(row, height, scrollPosY);
    // Scrolls only when the computed position differs from the current one.
    if (y != scrollPosY)
        ScrollToPosition(scrollPosX, y);
}

// --- painting

char *CSysExWindow::ContentText(const SYSEX &entry, char *text, long size)
{
    // The result is empty when there is no data, the length is zero, or the buffer is too small.
    text[0] = 0;
    const long shown = std::min(kShownBytes, entry.length);
    // The buffer must hold the hex of ten bytes plus five more characters, which covers the four
    // of " ..." and the terminating zero.
    if (!entry.data || shown <= 0 || size < GetStringHexLen(kShownBytes) + 5)
        return text;
    StringHex(entry.data, shown, text);
    // A 12-byte entry shows its first ten bytes and " ..."; an entry of exactly ten bytes gets no
    // suffix.
    if (entry.length > kShownBytes)
        std::strcat(text, " ...");
    return text;
}

void CSysExWindow::Render(CGUIContext *ctx)
{
    const TableColumns cols = Columns();
    // The header marks the column being dragged, if any.
    const long resizing = IsColumnResize(dragState) ? ResizedColumn(dragState) : -1;
    cols.DrawHeader(ctx, width, scrollPosX, resizing);
    // The body is clipped to the right of the number column so scrolled cells never cover the
    // numbers. With no song only the header is drawn.
    if (!song || !ctx->SetDrawingQuad(QUAD(columnWidths[0], kTableHeader, width, height)))
        return;
    const long first = std::max(GetRow(kTableHeader), 0L);
    // last is clamped to the final entry; an empty list gives -1 and both loops are skipped.
    const long last = std::min(GetRow(height), List().GetNumb() - 1);
    for (long row = first; row <= last; ++row)
        DrawRow(ctx, row, cols);
    cols.DrawBorders(ctx, kTableHeader, height, scrollPosX);
    // Row numbers are drawn after the body and borders, with the clip widened back to x 0.
    ctx->SetDrawingQuad(QUAD(0, kTableHeader, width, height));
    char number[16];
    for (long row = first; row <= last; ++row) {
        std::snprintf(number, sizeof number, "%ld", row + 1);
        cols.DrawNumber(ctx, RowTop(row), number, row == selected);
    }
    cols.CloseNumbers(ctx, kTableHeader, height);
    ctx->ResetDrawingQuad();
}

void CSysExWindow::DrawRow(CGUIContext *ctx, long row, const TableColumns &)
{
    const SYSEX *entry = List().GetAt(row);
    const long top = RowTop(row);
    // The row's background starts right of the number column.
    ctx->DrawHorzGradient(&sharedGradient, 0, columnWidths[0], top, width - columnWidths[0]);
    for (long c = COL_NAME; c <= COL_CONTENT; ++c) {
        const QUAD cell = CellQuad(row, c);
        // Gradient 14 marks the cell that is open in the name editor, the port chooser or the
        // properties dialog.
        if (editRow == row && editColumn == c)
            ctx->DrawHorzGradient(&sharedGradient, 14, cell.left, top, cell.Width());
    }
    ctx->SelectFont(&sharedFont, 0);
    ctx->SelectFontColor(&colBlack);
    ctx->DrawTextA(CellQuad(row, COL_NAME), kAlignLeftMiddle, 3, entry->name ? entry->name : "", -1);
    const QUAD mute = CellQuad(row, COL_MUTE);
    ctx->DrawImage(&sharedImage, 1, entry->muted ? 1 : 0, mute.left + 5, top + 5);
    const QUAD out = CellQuad(row, COL_OUT);
    QUAD name = out;
    // The port name leaves 26 pixels on the left for the port-kind icon and 8 on the right for the
    // drop-down mark.
    name.left += 26;
    name.right -= 8;
    if (entry->port) {
        char text[256];
        long kind = -1;
        tracks_layout::OutPortText(song, entry->port, text, sizeof text, kind);
        // A kind outside 0 to 7, including the starting -1, draws no icon.
        if (kind >= 0 && kind <= 7)
            ctx->DrawImage(&sharedImage, 2, kind, out.left + 5, top + 5);
        ctx->DrawTextA(name, kAlignLeftMiddle, 0, text, -1);
    } else {
        // Without a port there is no icon, so the text begins at the cell's left edge.
        name.left = out.left;
        ctx->DrawTextA(name, kAlignLeftMiddle, 3, "No port assigned", -1);
    }
    ctx->DrawDropDownMark(out, 1);
    char content[64];
    ctx->DrawTextA(CellQuad(row, COL_CONTENT), kAlignLeftMiddle, 3,
                   ContentText(*entry, content, sizeof content), -1);
}

// --- the mouse

void CSysExWindow::OnLButtonDown(long x, long y, int, int)
{
    if (!song || !client)
        return;
    const TableColumns cols = Columns();
    if (y < kTableHeader) {
        // A press in the header starts a column resize and does not select.
        StartColumnResize(*this, cols, x);
        return;
    }
    const long row = GetRow(y);
    const long column = cols.ColumnAt(x, scrollPosX);
    if (row < 0 || row >= List().GetNumb() || column < 0)
        return;
    // Mute and port clicks act on the row without selecting it.
    switch (column) {
    case COL_MUTE:
        ToggleMute(row);
        break;
    case COL_OUT:
        ChoosePort(row);
        break;
    default:
        Select(row);
        break;
    }
}

void CSysExWindow::ToggleMute(long row)
{
    SYSEX *entry = List().GetAt(row);
    // The flag flips directly, outside any EditStep, and then the song is marked modified.
    entry->muted = !entry->muted;
    MarkModified(song, client);
    UpdateRow(row);
}

void CSysExWindow::ChoosePort(long row)
{
    SYSEX *entry = List().GetAt(row);
    QUAD cell = CellQuad(row, COL_OUT);
    // The port cell draws highlighted while the chooser is open, and the mark is cleared once the
    // chooser returns.
    SetEditItem(row, COL_OUT);
    UpdateRow(row);
    void *port = reinterpret_cast<void *>(
        client->GUICLRequest(SXREQ_CHOOSE_PORT, row, reinterpret_cast<LONG_PTR>(&cell)));
    // no answer leaves the port as it was
    if (port && port != entry->port) {
        {
            // the port is what sending reads
            CLock lock(song->GetSyncObj());
            entry->port = port;
        }
        MarkModified(song, client);
    }
    SetEditItem(kNoSysExItem, kNoSysExItem);
    UpdateRow(row);
}

void CSysExWindow::OnLButtonDblClk(long x, long y, int, int)
{
    // A nonzero dragState means a column resize is running, so the double-click is ignored.
    if (!song || !client || dragState != 0)
        return;
    const long row = GetRow(y);
    const long column = Columns().ColumnAt(x, scrollPosX);
    if (row < 0 || row >= List().GetNumb() || column < 0)
        return;
    // The first click of a double-click on the number or content column has already selected the
    // row through OnLButtonDown, so this usually opens the properties.
    if ((column == COL_NUMBER || column == COL_CONTENT) && row == selected) {
        OnPropItem();
        return;
    }
    Select(row);
    if (column == COL_NAME) {
        QUAD cell = CellQuad(row, COL_NAME);
        cell.left += 3;
        cell.right -= 3;
        // A name cell narrower than 5 pixels after the 3-pixel insets gets no editor.
        if (cell.Width() < 5)
            return;
        SetEditItem(row, COL_NAME);
        UpdateRow(row);
        client->GUICLSetStatusText(0, "Edit SysEx Name");
        // The editor's result comes back through OnNameChanged or OnCancelEditItem.
        client->GUICLRequest(SXREQ_EDIT_NAME, row, reinterpret_cast<LONG_PTR>(&cell));
    } else if (column == COL_MUTE) {
        ToggleMute(row);
    }
}

void CSysExWindow::OnMouseMove(long x, long y, int, int)
{
    if (!song || !client)
        return;
    TableColumns cols = Columns();
    // While a resize drag runs, DragColumnResize takes the move; otherwise the status and cursor
    // follow the hover.
    if (!DragColumnResize(*this, cols, x))
        SetHoverStatus(x, y);
}

void CSysExWindow::SetHoverStatus(long x, long y)
{
    if (y < kTableHeader && Columns().BorderAt(x, scrollPosX) >= 0) {
        client->GUICLSetStatusText(0, "Resize column");
        SetCursorType(CURSOR_RESIZE);
    } else {
        client->GUICLClearStatusText(0);
        SetCursorType(CURSOR_ARROW);
    }
}

void CSysExWindow::OnLButtonUp(long x, long y, int, int)
{
    // Releasing after a resize refreshes the status and cursor for the mouse's current place.
    if (EndColumnResize(*this))
        SetHoverStatus(x, y);
}

// --- the host's commands

int CSysExWindow::CanDelItem()
{
    return HaveSelection();
}

int CSysExWindow::CanPropItem()
{
    return HaveSelection();
}

int CSysExWindow::CanMoveItem(int up)
{
    if (!HaveSelection())
        return 0;
    // With 3 entries and selected at 2, moving up is allowed and moving down is not.
    return up ? selected > 0 : selected < List().GetNumb() - 1;
}

int CSysExWindow::CanSend()
{
    if (!HaveSelection())
        return 0;
    const SYSEX *entry = List().GetAt(selected);
    // A muted or portless entry can't be sent alone, although Send All counts it as sent.
    return !entry->muted && entry->port;
}

int CSysExWindow::CanSendAll()
{
    return song && List().GetNumb() > 0;
}

int CSysExWindow::OnNameChanged(long row, const char *text)
{
    SYSEX *entry = song ? List().GetAt(row) : nullptr;
    int result = 1;
    // An unchanged name modifies nothing.
    if (entry && CompareStringA(entry->name, text) != 0) {
        // Empty text clears the name to null.
        char *name = LengthString(text) > 0 ? CreateString(text) : nullptr;
        if (LengthString(text) > 0 && !name) {
            result = 0; // the old name stays
        } else {
            std::free(entry->name);
            entry->name = name;
            MarkModified(song, client);
        }
    }
    // The edit ends whatever the outcome.
    OnCancelEditItem(row);
    return result;
}

int CSysExWindow::OnCancelEditItem(long row)
{
    SetEditItem(kNoSysExItem, kNoSysExItem);
    UpdateRow(row);
    if (client)
        client->GUICLClearStatusText(0);
    return 1;
}

int CSysExWindow::OnPropItem()
{
    if (!CanPropItem() || !client)
        return 0;
    EnsureVisible(selected);
    SetEditItem(selected, COL_CONTENT);
    UpdateRow(selected);
    client->GUICLSetStatusText(0, "Edit SysEx Properties");
    SYSEX *entry = List().GetAt(selected);
    SYSEX filled;
    int changed = 0;
    // The dialog shows entry and fills filled. An unconfirmed dialog, or a confirmed one with no
    // difference, makes no undo step.
    if (client->GUICLRequest(SXREQ_PROPERTIES, reinterpret_cast<LONG_PTR>(entry),
                             reinterpret_cast<LONG_PTR>(&filled)) &&
        entry->IsDifferent(filled)) {
        EditStep step(song, client, "SysEx properties", UNDO_SONG);
        // The entry is cleared before filled's content is put into it.
        entry->Clear();
        List().PutElementTo(entry, &filled);
        step.Done();
        changed = 1;
    }
    // filled is cleared on every path, confirmed or not.
    filled.Clear();
    SetEditItem(kNoSysExItem, kNoSysExItem);
    UpdateRow(selected);
    client->GUICLClearStatusText(0);
    return changed;
}

int CSysExWindow::OnAddItem()
{
    if (!song || !client)
        return 0;
    static const unsigned char kEmptyMessage[] = {0xF0, 0xF7};
    SYSEX model;
    SYSEX filled;
    // If the model message can't be set, nothing is asked of the dialog.
    if (!model.SetData(kEmptyMessage, 2))
        return 0;
    int added = 0;
    if (client->GUICLRequest(SXREQ_PROPERTIES, reinterpret_cast<LONG_PTR>(&model),
                             reinterpret_cast<LONG_PTR>(&filled))) {
        // The new entry goes after the selection or at the end: selected 2 gives 3, and no
        // selection with 4 entries gives 4.
        const long at = HaveSelection() ? selected + 1 : List().GetNumb();
        EditStep step(song, client, "New SysEx", UNDO_SONG);
        if (List().Insert(at, 1, &filled)) {
            step.Done();
            // The step is done and unlocked before the scroll range is recomputed for the new
            // count and the window repaints.
            step.Unlock();
            OnSize(kTimeMax, kTimeMax);
            Update(nullptr, 0);
            selected = at;
            EnsureVisible(at);
            added = 1;
        }
    }
    model.Clear();
    filled.Clear();
    return added;
}

int CSysExWindow::OnDelItem()
{
    if (!CanDelItem())
        return 0;
    {
        // The step's scope ends before the resize. A failed delete returns 0 without Done.
        EditStep step(song, client, "Delete SysEx", UNDO_SONG);
        if (!List().Delete(selected, 1))
            return 0;
        step.Done();
    }
    // Deleting the last of 5 (selected 4) leaves selected at 3; deleting the only entry gives -1,
    // which skips EnsureVisible.
    selected = std::min(selected, List().GetNumb() - 1);
    OnSize(kTimeMax, kTimeMax);
    Update(nullptr, 0);
    if (selected >= 0)
        EnsureVisible(selected);
    return 1;
}

int CSysExWindow::OnMoveItem(int up)
{
    if (!CanMoveItem(up))
        return 0;
    const long other = up ? selected - 1 : selected + 1;
    {
        EditStep step(song, client, "SysEx order", UNDO_SONG);
        SYSEX swap;
        // Three puts swap the entries through a temporary, and the selection then follows the
        // moved entry.
        List().PutElementTo(&swap, List().GetAt(selected));
        List().PutElementTo(List().GetAt(selected), List().GetAt(other));
        List().PutElementTo(List().GetAt(other), &swap);
        step.Done();
    }
    UpdateRow(selected);
    selected = other;
    UpdateRow(selected);
    EnsureVisible(selected);
    return 1;
}

int CSysExWindow::SendSysEx(long row)
{
    const SYSEX *entry = song ? List().GetAt(row) : nullptr;
    if (!entry || entry->muted || !entry->port || !entry->data || entry->length <= 0)
        return 1; // nothing to send counts as sent
    IQuorvaneSongTract *tract = song->GetSongTract();
    // The checks run in order: sound engine, MIDI output type, SysEx port. Each refusal names the
    // entry and gives the reason.
    if (!tract)
        return RefuseCommand(cantSendText(row, *entry), "The song has no sound engine to send it.");
    char name[256];
    long kind = -1;
    tracks_layout::OutPortText(song, entry->port, name, sizeof name, kind);
    const std::string output = std::string("\"") + name + "\"";
    if (tract->GetOutType(entry->port) != kMIDIPort)
        return RefuseCommand(cantSendText(row, *entry),
                             "Its output " + output + " is no MIDI output: only a MIDI output sends SysEx.");
    ISysExPort *port = tract->GetSysExPort(entry->port);
    if (!port)
        return RefuseCommand(cantSendText(row, *entry),
                             "The MIDI port of its output " + output + " is gone.");
    // A port that tells why it refused is heard.
    ClearErrorReason();
    if (port->SendSysEx(0, entry->data, entry->length))
        return 1;
    // Only a refusal by the port itself goes through CommandFailed, not RefuseCommand.
    return CommandFailed(cantSendText(row, *entry),
                         "The MIDI port of its output " + output + " did not take it.");
}

int CSysExWindow::OnSend()
{
    if (!CanSend() || !client)
        return 0;
    client->GUICLSetStatusText(0, "SysEx sending, wait...");
    EnsureVisible(selected);
    // The status text is cleared after the send, whatever the result.
    const int sent = SendSysEx(selected);
    client->GUICLClearStatusText(0);
    return sent;
}

int CSysExWindow::OnSendAll()
{
    if (!CanSendAll() || !client)
        return 0;
    client->GUICLSetStatusText(0, "SysEx sending, wait...");
    const long previous = selected;
    // Each row is selected and scrolled into view before it is sent, so the table shows the entry
    // being sent.
    for (long row = 0; row < List().GetNumb(); ++row) {
        Select(row);
        EnsureVisible(row);
        // The first failure stops the loop and leaves the failing row selected.
        if (!SendSysEx(row)) {
            client->GUICLClearStatusText(0);
            return 0;
        }
    }
    // The earlier selection comes back only after every entry was sent; a previous -1 clears the
    // selection.
    Select(previous);
    client->GUICLClearStatusText(0);
    return 1;
}

} // namespace Quorvane
