// The song tract window's gestures and the item operations the host calls
// from its menus and tool buttons.
#include "gui/windows/song_tract_window.h"

#include "base/error_reason.h"
#include "data/io_params.h"
#include "data/meff_chain.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_midi.h"
#include "gui/draw/names.h"
#include "gui/windows/command_reason.h"
#include "gui/windows/edit_step.h"
#include "gui/windows/gui_client.h"
#include "gui/windows/liaison.h"

#include <algorithm>
#include <new>

namespace Quorvane {

namespace {

// Columns of the buses page; column 0 selects a row on every page, and column 2 is handled by
// number: the bus chooser on ports, selecting on buses and the on switch on both effect pages.
enum : long { COL_SYN = 1, COL_LEVEL = 3, COL_VOLUME = 4, COL_PAN = 5, COL_EFFECTS = 6 };

// The key of the window that lists the song's SysEx entries, whose ports
// go with a deleted output.
constexpr long kSysExKey = 32766;

// Where the engine or the data model told nothing of why an item was not
// made.
constexpr char kOutNotMade[] =
    "The sound engine did not make it: its module, its instrument or its settings were refused.";
// These fallbacks reach CommandFailed only when nothing set a reason after ClearErrorReason in
// OnAddItem.
constexpr char kAudioEffectNotMade[] =
    "The sound engine did not make it: its module or its settings were refused.";
constexpr char kMIDIEffectNotMade[] = "The effect did not start, or refused its class or its settings.";

// dragState is 0 with no gesture; a value drag packs row * 65536 + column (StartValueDrag), so row
// 0 volume gives 4 and row 2 panning 131077, and IsColumnResize tells those apart from a column
// resize.
int isValueDrag(long state)
{
    return state > 0 && !IsColumnResize(state);
}

} // namespace

// --- pressing

void CSongTractWindow::EndGesture()
{
    // A leftover gesture ends without the modified mark: a value drag only clears its edit cell,
    // then capture is released and the whole window redrawn.
    if (dragState == 0)
        return;
    if (isValueDrag(dragState))
        SetEditItem(kNoTractItem, kNoTractItem);
    dragState = 0;
    if (client)
        client->GUICLSetCapture(0);
    Update(nullptr, 0);
}

void CSongTractWindow::OnLButtonDown(long x, long y, int, int)
{
    // Any gesture still open ends before the new press.
    EndGesture();
    if (!song || !tract || !client)
        return;
    const TableColumns cols = Columns();
    dragX = x;
    dragY = y;
    // A press on the header band starts a column resize and column 0 only selects, so PressRow
    // sees only rows inside the list and columns from 1 on.
    if (y < kTableHeader + 1) {
        StartColumnResize(*this, cols, x);
        return;
    }
    const long row = GetRow(y);
    const long column = cols.ColumnAt(x, scrollPosX);
    if (row < 0 || row >= GetNumb() || column < 0)
        return;
    if (column == 0) {
        Select(row);
        return;
    }
    PressRow(row, column, x);
}

void CSongTractWindow::PressRow(long row, long column, long)
{
    void *item = ItemAt(row);
    switch (showType) {
    case STPAGE_PORTS:
        Select(row);
        // The bus cell opens the chooser for every output type except 0 and 7.
        if (column == 2 && !(tract->GetOutType(item) == 0 || tract->GetOutType(item) == 7))
            ChooseBus(row, CellQuad(row, 2));
        break;
    case STPAGE_BUSES:
        if (column == 2) {
            Select(row);
        } else if (column == COL_VOLUME || column == COL_PAN) {
            Select(row);
            StartValueDrag(row, column);
        }
        break;
    case STPAGE_AUDIO_EFFECTS:
        Select(row);
        if (column == 2) {
            int on = 0;
            // Switching an audio effect on or off takes no undo step and no song lock here; only
            // the modified mark is set.
            tract->GetSEffectInfo(item, nullptr, on);
            tract->SetSEffectInfo(item, !on);
            MarkModified(song, client);
            UpdateRow(row);
        }
        break;
    default:
        Select(row);
        if (column == 2) {
            // The chain switches the effect under the song's lock and tells
            // it without the lock.
            if (CTrackMIDI *track = OwnerTrack())
                track->effects.ActiveMEffElem(static_cast<CMEffElem *>(item));
            MarkModified(song, client);
            UpdateRow(row);
        }
        break;
    }
}

void CSongTractWindow::ChooseBus(long row, QUAD cell)
{
    void *out = ItemAt(row);
    const long buses = tract->GetNumBuses();
    const long current = tract->GetOutBus(out);
    SetEditItem(row, 2);
    UpdateCell(row, 2);
    client->GUICLSetStatusText(0, "Set port's Out");
    // Both values are packed in 65536 units: with 3 buses and bus 1 current the first is 3 * 65536
    // + 1 = 196609, and the second holds the cell's bottom above the low 16 bits of its left.
    const long chosen = static_cast<long>(client->GUICLRequest(STREQ_CHOOSE_BUS, buses * 65536 + current,
                                                               cell.bottom * 65536 + (cell.left & 0xFFFF)));
    // An answer equal to the current bus or outside 0..buses-1 changes nothing, yet the edit cell
    // and status text are still cleared.
    if (chosen != current && chosen >= 0 && chosen < buses) {
        int moved;
        {
            // The song's lock is held only around the reconnect and let go before MarkModified and
            // the redraw.
            CLock lock(song->GetSyncObj());
            moved = tract->ReconnectOutAndBus(out, tract->GetBusByNumb(current), tract->GetBusByNumb(chosen));
        }
        if (moved)
            MarkModified(song, client);
    }
    SetEditItem(kNoTractItem, kNoTractItem);
    UpdateRow(row);
    client->GUICLClearStatusText(0);
}

long CSongTractWindow::ValueX(long row, long column)
{
    float volume = 1.0f, pan = 1.0f;
    long effects = 0;
    tract->GetBusInfo(ItemAt(row), volume, pan, effects);
    const QUAD cell = CellQuad(row, column);
    // Values run 0.0..2.0 across the cell, so a 100-pixel cell at volume 1.0 puts the value at
    // left + 50.
    return cell.left + static_cast<long>(cell.Width() * (column == COL_VOLUME ? volume : pan) / 2.0f);
}

void CSongTractWindow::StartValueDrag(long row, long column)
{
    // EditVolPan and OnLButtonUp take the row and column back with / 65536 and % 65536.
    dragState = row * 65536 + column;
    SetEditItem(row, column);
    UpdateCell(row, column);
    client->GUICLSetStatusText(0, column == COL_VOLUME ? "Edit Volume" : "Edit Panning");
    const QUAD cell = CellQuad(row, column);
    dragX = ValueX(row, column);
    // The pointer jumps onto the value, so EditVolPan counts its steps from there.
    client->GUICLSetMousePos(dragX, (cell.top + cell.bottom) / 2);
    SetCursorType(CURSOR_RESIZE);
    client->GUICLSetCapture(1);
}

// --- moving

void CSongTractWindow::OnMouseMove(long x, long y, int, int)
{
    if (!song || !tract || !client)
        return;
    if (isValueDrag(dragState)) {
        EditVolPan(x);
        return;
    }
    TableColumns cols = Columns();
    if (!DragColumnResize(*this, cols, x))
        SetHoverStatus(x, y);
}

void CSongTractWindow::SetHoverStatus(long x, long y)
{
    if (y < kTableHeader + 1 && Columns().BorderAt(x, scrollPosX) >= 0) {
        client->GUICLSetStatusText(0, "Resize column");
        SetCursorType(CURSOR_RESIZE);
    } else {
        client->GUICLClearStatusText(0);
        SetCursorType(CURSOR_ARROW);
    }
}

void CSongTractWindow::EditVolPan(long x)
{
    const long row = dragState / 65536, column = dragState % 65536;
    // With no step yet dragX stays as it is, so small movements add up until they make one.
    const long steps = MouseCaptOffset(x, dragX, 4);
    if (steps == 0)
        return;
    void *bus = ItemAt(row);
    float volume = 1.0f, pan = 1.0f;
    long effects = 0;
    tract->GetBusInfo(bus, volume, pan, effects);
    float &value = column == COL_VOLUME ? volume : pan;
    // Each step moves 0.01 and the value is held in 0.0..2.0: volume 1.98 with 5 steps gives 2.0.
    value = std::clamp(value + 0.01f * static_cast<float>(steps), 0.0f, 2.0f);
    // The bus takes the value at once, without the song lock or an undo step; the modified mark
    // comes only at button-up.
    tract->SetBusInfo(bus, volume, pan);
    UpdateCell(row, column);
    // the pointer goes back to the value, so that the drag never runs out
    // of the screen
    const QUAD cell = CellQuad(row, column);
    dragX = ValueX(row, column);
    client->GUICLSetMousePos(dragX, (cell.top + cell.bottom) / 2);
}

// --- releasing

void CSongTractWindow::OnLButtonUp(long x, long y, int, int)
{
    if (!song || !client || dragState == 0)
        return;
    // A column resize ends here and skips the rest, which belongs to value drags.
    if (EndColumnResize(*this)) {
        SetHoverStatus(x, y);
        return;
    }
    // The state is copied before it is cleared so the edited cell can still be redrawn from it.
    const long state = dragState;
    dragState = 0;
    if (isValueDrag(state)) {
        SetEditItem(kNoTractItem, kNoTractItem);
        UpdateCell(state / 65536, state % 65536);
        SetCursorType(CURSOR_ARROW);
        MarkModified(song, client);
    }
    client->GUICLSetCapture(0);
    client->GUICLClearStatusText(0);
    SetHoverStatus(x, y);
}

void CSongTractWindow::OnLButtonDblClk(long x, long y, int flag1, int flag2)
{
    if (dragState != 0 || !tract)
        return;
    const long row = GetRow(y);
    const long column = Columns().ColumnAt(x, scrollPosX);
    if (row >= 0 && row < GetNumb()) {
        // Columns 0 and 1 open the properties on the ports and effect pages; on the buses page the
        // syn column goes to the ports page with the owner kept, and the effects column opens that
        // bus's audio effects with the row as owner.
        if (showType != STPAGE_BUSES && (column == 0 || column == 1)) {
            Select(row);
            OnPropItem();
        } else if (showType == STPAGE_BUSES && column == COL_SYN) {
            Select(row);
            SetShowType(STPAGE_PORTS, effOwner);
        } else if (showType == STPAGE_BUSES && column == COL_EFFECTS) {
            Select(row);
            SetShowType(STPAGE_AUDIO_EFFECTS, row);
        }
    }
    // The double-click then goes on as a press, so a selection, a value drag or the chooser can
    // start on the page now shown.
    OnLButtonDown(x, y, flag1, flag2);
}

// --- item operations

int CSongTractWindow::CanPropItem()
{
    return showType != STPAGE_BUSES && HaveSelection();
}

int CSongTractWindow::OnPropItem()
{
    if (!CanPropItem() || !client)
        return 0;
    EnsureVisible(selItem);
    void *item = ItemAt(selItem);
    switch (showType) {
    case STPAGE_PORTS:
        // Ports and MIDI effects answer 1 only when the host's request returns nonzero.
        return client->GUICLRequest(STREQ_PORT_PROPERTIES, reinterpret_cast<LONG_PTR>(item), 0) != 0;
    case STPAGE_AUDIO_EFFECTS:
        client->GUICLRequest(STREQ_AUDIO_EFFECT_PROPERTIES, reinterpret_cast<LONG_PTR>(item), 0);
        return effOwner > 0 ? 0 : 1;
    default:
        return client->GUICLRequest(STREQ_MIDI_EFFECT_PROPERTIES, reinterpret_cast<LONG_PTR>(item),
                                    effOwner) != 0;
    }
}

int CSongTractWindow::CanAddItem()
{
    // Only the MIDI effects page needs something to add to: an owner track.
    return showType != STPAGE_MIDI_EFFECTS || OwnerTrack() != nullptr;
}

int CSongTractWindow::OnAddItem()
{
    if (!CanAddItem() || !tract || !client)
        return 0;
    PORTDESCR descriptor;
    void *added = nullptr;
    long row = -1;
    // A module that does not load tells why.
    ClearErrorReason();
    switch (showType) {
    case STPAGE_PORTS: {
        // The host fills descriptor; a zero answer returns 0 with no reason set.
        if (!client->GUICLRequest(STREQ_NEW_PORT, reinterpret_cast<LONG_PTR>(&descriptor),
                                  reinterpret_cast<LONG_PTR>(tract)))
            return 0;
        // The tract takes its lock itself, only to link what it made: the
        // step's lock (the render thread plays under it) comes after.
        added = tract->AddNewOut(&descriptor);
        if (!added)
            return CommandFailed("Can't add the output port.", kOutNotMade);
        // The temporary step is committed in the same statement and ends at its semicolon, so its
        // lock is taken and let go after the tract has linked the output.
        EditStep(song, client, "Add New Out Port", UNDO_ROUTING).Done();
        break;
    }
    case STPAGE_BUSES: {
        if (!tract->AddNewBus())
            return 0;
        EditStep(song, client, "Add New Audio Bus", UNDO_ROUTING).Done();
        // A new bus is the last one, so its row is selected; the other pages leave row at -1 and
        // select the added item instead.
        row = tract->GetNumBuses() - 1;
        break;
    }
    case STPAGE_AUDIO_EFFECTS: {
        if (!client->GUICLRequest(STREQ_NEW_AUDIO_EFFECT, reinterpret_cast<LONG_PTR>(&descriptor),
                                  reinterpret_cast<LONG_PTR>(tract)))
            return 0;
        // The new effect is placed relative to the selected effect, or given null when nothing is
        // selected.
        added = tract->AddNewSEffect(OwnerBus(), HaveSelection() ? ItemAt(selItem) : nullptr, &descriptor);
        if (!added)
            return CommandFailed("Can't add the audio effect.", kAudioEffectNotMade);
        EditStep(song, client, "Add New Audio Effect", UNDO_ROUTING).Done();
        break;
    }
    default: {
        CTrackMIDI *track = OwnerTrack();
        if (!client->GUICLRequest(STREQ_NEW_MIDI_EFFECT, reinterpret_cast<LONG_PTR>(&descriptor), 0))
            return 0;
        // A failed allocation returns 0 without setting a reason.
        auto *element = new (std::nothrow) CMEffElem(&descriptor, song->GetITembriSong(), track);
        if (!element)
            return 0;
        if (!element->effect) {
            delete element; // its module could not be made: nothing changes
            return CommandFailed("Can't add the MIDI effect.", kMIDIEffectNotMade);
        }
        // The chain tells the effect without the song's lock and takes it
        // only to link it in.
        track->effects.AddNewMEffElem(element,
                                      HaveSelection() ? static_cast<CMEffElem *>(ItemAt(selItem)) : nullptr);
        // MIDI effect steps are scoped to the track's id rather than UNDO_ROUTING.
        EditStep(song, client, "Add New MIDI Effect", static_cast<long>(track->GetID())).Done();
        added = element;
        if (liason)
            liason->CallUpdateTrack(track, UPDATE_TRACKS_ROW);
        break;
    }
    }
    // The list is filled again and the added item selected when it is found.
    UpdateInfo(row, added);
    EnsureVisible(selItem);
    return 1;
}

int CSongTractWindow::CanDelItem()
{
    if (!HaveSelection() || !tract)
        return 0;
    switch (showType) {
    case STPAGE_PORTS: {
        const long kind = tract->GetOutType(ItemAt(selItem));
        // Outputs of type 0 and 2 are never deleted.
        return kind != 0 && kind != 2;
    }
    case STPAGE_BUSES:
        // The first bus row is never deleted.
        return selItem > 0;
    default:
        return 1;
    }
}

int CSongTractWindow::OnDelItem()
{
    if (!CanDelItem() || !client)
        return 0;
    void *item = ItemAt(selItem);
    switch (showType) {
    case STPAGE_PORTS: {
        // The editor closes, and the output goes (the song moves its tracks
        // under its lock, the tract frees the module after), before the
        // step takes the lock the render thread plays under.
        client->GUICLRequest(STREQ_CLOSE_SYNTH_EDITOR, reinterpret_cast<LONG_PTR>(tract->GetISoftSynth(item)),
                             0);
        song->DeleteOutPort(item);
        EditStep(song, client, "Delete Out Port", UNDO_ROUTING).Done();
        if (liason) {
            liason->CallUpdate(1, 0, KEY_TRACKS, kAnyKey);
            liason->CallUpdate(1, 0, kSysExKey, kAnyKey);
        }
        break;
    }
    case STPAGE_BUSES: {
        // Every effect of the bus has its editor closed before the bus goes; a refused delete
        // returns 0 with those editors already closed.
        for (void *e = tract->GetNextSEffect(item, nullptr); e; e = tract->GetNextSEffect(item, e))
            client->GUICLRequest(STREQ_CLOSE_AUDIO_EFFECT_EDITOR,
                                 reinterpret_cast<LONG_PTR>(tract->GetIAudioEffect(e)), 0);
        if (!tract->DeleteBus(item))
            return 0;
        EditStep(song, client, "Delete Audio Bus", UNDO_ROUTING).Done();
        break;
    }
    case STPAGE_AUDIO_EFFECTS: {
        client->GUICLRequest(STREQ_CLOSE_AUDIO_EFFECT_EDITOR,
                             reinterpret_cast<LONG_PTR>(tract->GetIAudioEffect(item)), 0);
        if (!tract->DeleteSEffect(OwnerBus(), item))
            return 0;
        EditStep(song, client, "Delete Audio Effect", UNDO_ROUTING).Done();
        break;
    }
    default: {
        CTrackMIDI *track = OwnerTrack();
        if (!track)
            return 0;
        // The chain unlinks the effect under the song's lock and lets it go
        // after it.
        client->GUICLRequest(STREQ_CLOSE_MIDI_EFFECT_EDITOR, reinterpret_cast<LONG_PTR>(item), 0);
        track->effects.DeleteMEffElem(static_cast<CMEffElem *>(item));
        EditStep(song, client, "Delete MIDI Effect", static_cast<long>(track->GetID())).Done();
        if (liason)
            liason->CallUpdateTrack(track, UPDATE_TRACKS_ROW);
        break;
    }
    }
    // The row index is kept, so the selection lands on whatever row now takes the deleted one's
    // place.
    UpdateInfo(selItem, nullptr);
    EnsureVisible(selItem);
    return 1;
}

int CSongTractWindow::CanMoveItem(int up)
{
    if ((showType != STPAGE_AUDIO_EFFECTS && showType != STPAGE_MIDI_EFFECTS) || GetNumb() < 2 ||
        !HaveSelection())
        return 0;
    // Up needs a row above and down a row below: with 3 rows, row 0 moves only down and row 2 only
    // up.
    return up ? selItem > 0 : selItem < GetNumb() - 1;
}

int CSongTractWindow::OnMoveItem(int up)
{
    if (!CanMoveItem(up))
        return 0;
    void *item = ItemAt(selItem);
    if (showType == STPAGE_AUDIO_EFFECTS) {
        // Here the step opens before the move, so a refused move returns with it neither done nor
        // discarded, and its destructor releases the lock and restores and drops the undo step.
        EditStep step(song, client, "Move Audio Effect", UNDO_ROUTING);
        if (!tract->MoveSEffect(OwnerBus(), item, up))
            return 0;
        step.Done();
    } else {
        CTrackMIDI *track = OwnerTrack();
        if (!track)
            return 0;
        // The chain moves it under the song's lock; an offline chain runs
        // its effects over the track again after it.
        track->effects.MoveMEffElem(static_cast<CMEffElem *>(item), up);
        EditStep(song, client, "Move MIDI Effect", static_cast<long>(track->GetID())).Done();
    }
    // The selection follows the moved item one row up or down.
    UpdateInfo(selItem + (up ? -1 : 1), nullptr);
    EnsureVisible(selItem);
    return 1;
}

int CSongTractWindow::CanMode()
{
    return showType == STPAGE_MIDI_EFFECTS && OwnerTrack() != nullptr;
}

int CSongTractWindow::IsMode()
{
    CTrackMIDI *track = CanMode() ? OwnerTrack() : nullptr;
    // Online is read only when CanMode holds, so other pages answer 0.
    return track && track->effects.IsOnline();
}

int CSongTractWindow::OnMode()
{
    if (!CanMode())
        return 0;
    CTrackMIDI *track = OwnerTrack();
    // Switching online takes no undo step, only the modified mark and a redraw.
    track->effects.SetOnline(!track->effects.IsOnline());
    MarkModified(song, client);
    Update(nullptr, 0);
    return 1;
}

int CSongTractWindow::CanApply()
{
    // Apply needs an online chain with at least one effect listed.
    return CanMode() && GetNumb() > 0 && IsMode();
}

int CSongTractWindow::OnApply()
{
    if (!CanApply())
        return 0;
    OwnerTrack()->UpdateEdition();
    return 1;
}

int CSongTractWindow::CanPortRefresh()
{
    return showType == STPAGE_PORTS && HaveSelection();
}

int CSongTractWindow::OnPortRefresh()
{
    if (!CanPortRefresh())
        return 0;
    DoPortRefresh(ItemAt(selItem));
    return 1;
}

void CSongTractWindow::DoPortRefresh(void *output)
{
    if (!tract || !output)
        return;
    tract->RefreshOut(output);
    if (!liason)
        return;
    // Every track routed to the refreshed output gets its row and its windows updated.
    for (CTrack *t = song->GetNextTrack(nullptr); t; t = song->GetNextTrack(t))
        if (t->output == output)
            liason->CallUpdateTrack(t, UPDATE_TRACKS_ROW | UPDATE_TRACK_WINDOWS);
}

void CSongTractWindow::CloseOutPorts()
{
    if (client)
        client->GUICLRequest(STREQ_CLOSE_EDITORS, 1, 0);
}

void CSongTractWindow::CloseAudioEffects()
{
    if (client)
        client->GUICLRequest(STREQ_CLOSE_EDITORS, 4, 0);
}

void CSongTractWindow::CloseMIDIEffects()
{
    if (client)
        client->GUICLRequest(STREQ_CLOSE_EDITORS, 8, 0);
    // The MIDI effects page, whose editors were just closed, gives way to the ports page with
    // owner 0.
    if (showType == STPAGE_MIDI_EFFECTS)
        SetShowType(STPAGE_PORTS, 0);
}

} // namespace Quorvane
