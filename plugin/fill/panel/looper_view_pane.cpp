/*
 * Builds and drives one drum-part row of the fill editor: an instrument button, a mute button, an
 * event bar, a parameter field and a note combo, laid out left to right and fed from one Looper
 * and the shared Grindelvosket engine. create must run before anything else touches the children,
 * because it wires their click, selection and focus listeners back into this pane. Clicks,
 * accelerator keys and context-menu choices become Looper or engine calls through command. refresh
 * pulls the looper's mute, notes-off, parameter, instrument and events into the children, and the
 * owner, when set, hears of status text and of focus moving between rows and children.
 */
#include "plugin/fill/panel/looper_view_pane.h"

#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/framework/gui/function_delegate.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/gui/user_answers.h"

#include "base/message_box.h"
#include "base/system_error_text.h"

#include <vector>

namespace Quorvane {

namespace {

// The event pictures of every row, loaded with the first row and kept until
// the module unloads.
struct EventPictures {
    RefPtr<Bitmap> image;
    RefPtr<Bitmap> mask;
};
EventPictures &eventPictures()
{
    // A function-local static, so the bitmaps load on the first call and later calls return the
    // same pair.
    static EventPictures pictures;
    // Only image is tested because mask is loaded alongside it in the same step.
    if (!pictures.image) {
        pictures.image = RefPtr<Bitmap>::adopt(OpaqueBitmap::load(MAKEINTRESOURCEA(IDB_EVENT_IMAGE)));
        pictures.mask = RefPtr<Bitmap>::adopt(OpaqueBitmap::load(MAKEINTRESOURCEA(IDB_EVENT_MASK)));
    }
    return pictures;
}

// Indexed by looper index, so index 0 is the extra drums' row; instrumentName keeps lookups inside
// these ten entries.
const char *const kInstrumentNames[] = {"eXtra", "Kick",  "Snare", "Close HH", "Open HH",
                                        "Tom 1", "Tom 2", "Tom 3", "Tom 4",    "Crash"};

// The accelerator entry of a key with the row's modifier bits.
int acceleratorCommand(HACCEL table, int key, int modifiers)
{
    // With no accelerator table loaded, no key maps to a command.
    if (!table)
        return 0;
    // Called with a null buffer, CopyAcceleratorTableA returns the entry count; that count sizes
    // the vector before the second call copies the entries into it.
    const int count = CopyAcceleratorTableA(table, nullptr, 0);
    std::vector<ACCEL> entries(count > 0 ? count : 0);
    if (entries.empty())
        return 0;
    CopyAcceleratorTableA(table, entries.data(), count);
    // An entry matches only with exactly these modifiers: with Shift held, wanted is
    // FVIRTKEY|FSHIFT, so a plain FVIRTKEY entry for the same key is skipped. FALT is never set
    // here, so entries that need Alt never match. FNOINVERT is masked off the entry so it does not
    // block a match.
    const BYTE wanted = FVIRTKEY | ((modifiers & Modifier::Shift) ? FSHIFT : 0) |
                        ((modifiers & Modifier::Control) ? FCONTROL : 0);
    for (const ACCEL &entry : entries)
        if (entry.key == key && (entry.fVirt & ~FNOINVERT) == wanted)
            return entry.cmd;
    // Zero means no command, and passKeyEvent then hands the key on to the base class.
    return 0;
}

} // namespace

const char *LooperViewPane::instrumentName(int index)
{
    // Out-of-range indexes give an empty caption instead of reading past the table.
    return index >= 0 && index < 10 ? kInstrumentNames[index] : "";
}

SIZE LooperViewPane::preferredSize(int index)
{
    // Row 0 takes kExtraHeight and every other row takes kHeight; PanelLayout::rowRect sizes the
    // rows from this.
    return {kWidth, index == 0 ? kExtraHeight : kHeight};
}

LooperViewPane::LooperViewPane(Grindelvosket &engine, Looper &looper, int index)
    : engine_(engine), looper_(looper), index_(index), instrument_(index)
{
    // Loads the shared pictures up front so create can hand them to the bar.
    eventPictures();
}

LooperViewPane::~LooperViewPane()
{
    // The children go before this pane's own detach.
    combo_.detach();
    param_.detach();
    bar_.detach();
    mute_.detach();
    instrument_.detach();
}

void LooperViewPane::create(Pane *panel, LooperViewOwner *owner, const RECT &rect)
{
    // owner may be null; every later use of owner_ in this file checks it first.
    owner_ = owner;
    setBounds(panel, Rect::fromRECT(rect));
    const int h = rect.bottom - rect.top;
    // Centres the kHeight-high controls in the row: a row exactly kHeight tall gives y0 = 0, and
    // one 10 pixels taller gives y0 = 5.
    const int y0 = (h - kHeight) / 2;
    Font *font = owner ? owner->rowFont() : nullptr;
    // The accelerator table that passKeyEvent searches for each key press.
    keys_.load(IDR_LOOPER_KEYS);

    instrument_.create(IDC_INSTRUMENT, {1, y0, 21, 19}, this);
    instrument_.setAlwaysFramed(true);
    instrument_.setCaption(instrumentName(index_));
    // instrumentClicks_ keeps the click count that instrumentClicked reads to tell a double click
    // from a single one.
    instrument_.addMouseListener(&instrumentClicks_);
    instrumentListener_ =
        MemberDelegate<LooperViewPane, unsigned>::create(this, &LooperViewPane::instrumentClicked);
    instrument_.addClickListener(instrumentListener_.get());

    mute_.create(RECT{27, y0 + 1, 36, y0 + 19}, this, IDC_MUTE);
    mute_.addMouseListener(&muteClicks_);
    muteListener_ = MemberDelegate<LooperViewPane, unsigned>::create(this, &LooperViewPane::muteClicked);
    mute_.addClickListener(muteListener_.get());

    // The bar spans the row's full height, unlike the centred controls around it.
    bar_.create(RECT{40, 0, 254, h}, this, IDC_EVENT_BAR);
    bar_.picture().setBitmaps(eventPictures().image.get(), eventPictures().mask.get());
    bar_.setLooper(&looper_);
    // contextMenu_ opens the row menu on a right press inside the bar.
    bar_.addMouseListener(&contextMenu_);

    param_.create(this, RECT{258, y0 + 2, 290, y0 + 19});
    param_.setFont(font);

    combo_.create(IDC_NOTE_COMBO, {294, y0 + 2, 98, 17}, this);
    // A long instrument name ends with "..." and the tooltip names it.
    combo_.setEndEllipsis(true);
    noteListener_ = MemberDelegate<LooperViewPane, int>::create(this, &LooperViewPane::noteChosen);
    previewListener_ = MemberDelegate<LooperViewPane, int>::create(this, &LooperViewPane::notePreviewed);
    combo_.setSelectionListener(noteListener_.get());
    combo_.setRightClickListener(previewListener_.get());

    // Each child reports focus changes with its own number, so the owner learns which child of
    // which row holds focus.
    const int numbers[] = {InstrumentChild, MuteChild, BarChild, ParameterChild, NoteChild};
    for (int number : numbers) {
        child(number)->setFocusListener(FunctionDelegate<bool>::create([this, number](bool gained) {
                                            childFocus(number, gained);
                                        }).get());
    }
    // Rows start out showing velocity; the panel's control-selection combo later switches every
    // row through showParameter.
    showParameter("Velo");
    refresh();
    // The extra row is always shown; any other row is shown only when its looper has instrument
    // notes.
    setShown(index_ == 0 || looper_.instrumentNoteCount() > 0);
}

Pane *LooperViewPane::child(int number)
{
    // Any number other than the four named cases, ParameterChild included, gives the parameter
    // field.
    switch (number) {
    case InstrumentChild:
        return &instrument_;
    case MuteChild:
        return &mute_;
    case BarChild:
        return &bar_;
    case NoteChild:
        return &combo_;
    default:
        return &param_;
    }
}

// ---- What the looper shows

void LooperViewPane::showMute(bool muted)
{
    // The buttons show playing: a selected mute button means the part is not muted, and a selected
    // instrument button means its notes are on.
    mute_.setSelected(!muted);
}

void LooperViewPane::showNotesOff(bool notesOff)
{
    instrument_.setSelected(!notesOff);
}

void LooperViewPane::refreshParameter()
{
    param_.refreshValue();
}

void LooperViewPane::refreshEvents()
{
    bar_.repaint();
}

void LooperViewPane::setShown(bool shown)
{
    setVisible(shown);
}

void LooperViewPane::locateTime(int32_t time, int32_t length, bool inZone)
{
    bar_.locateTime(time, length, inZone);
}

void LooperViewPane::refresh()
{
    showMute(looper_.isMuted());
    showNotesOff(looper_.isNotesOff());
    refreshParameter();
    refreshInstrument();
    refreshEvents();
}

std::string LooperViewPane::instrumentMenuKey() const
{
    // Everything the menu and the caption are made from.
    std::string key = engine_.noteNames().getName();
    if (looper_.hasFixedNote()) {
        key += "|fixed " + std::to_string(looper_.fixedNote());
        return key;
    }
    for (int lane = looper_.laneCount() - 1; lane >= 0; --lane) {
        const int note = looper_.laneNote(lane);
        // Lanes with a negative note are left out here, as they are from the menu.
        if (note < 0)
            continue;
        const int mapped = engine_.drumMap().getNote(note);
        // Appended one piece at a time: a sum of temporaries here makes the
        // compiler warn of an overlapping copy that cannot happen.
        key += '|';
        key += std::to_string(note);
        key += '>';
        key += std::to_string(mapped);
        key += '>';
        key += std::to_string(looper_.drumMap().getNote(mapped));
    }
    return key;
}

void LooperViewPane::refreshInstrument()
{
    // Made again only when what it shows changed, and never while its list
    // is open (the open menu shows the entries).
    std::string key = instrumentMenuKey();
    // An equal key would rebuild the same menu, so nothing happens. An open list is also left
    // alone; instrumentKey_ keeps the old key, so a later refresh rebuilds it.
    if (key == instrumentKey_ || combo_.isOpen())
        return;
    instrumentKey_ = std::move(key);
    // Old entries go before the menu is filled again.
    combo_.removeAll();
    FlatCombo::Menu &menu = combo_.menu();
    NoteNames &names = engine_.noteNames();
    std::string caption;
    if (looper_.hasFixedNote()) {
        const int fixed = looper_.fixedNote();
        // A fixed note is passed as both the mapped and the target note, and the caption names
        // just that note.
        engine_.fillNoteMenu(menu, fixed, fixed);
        caption = names.getNoteNameOrDefault(fixed);
    } else {
        // The part's notes from the highest down, each through the engine's
        // map and then the part's own.
        const int lanes = looper_.laneCount();
        for (int lane = lanes - 1; lane >= 0; --lane) {
            const int note = looper_.laneNote(lane);
            if (note < 0)
                continue;
            const int mapped = engine_.drumMap().getNote(note);
            const int target = looper_.drumMap().getNote(mapped);
            // Target names are joined with ", " in lane order, highest lane first.
            if (!caption.empty())
                caption += ", ";
            caption += names.getNoteNameOrDefault(target);
            FlatCombo::Menu *list = &menu;
            // With two or more lanes, each lane gets a submenu titled with its raw note's default
            // name; a single lane fills the top menu directly.
            if (lanes >= 2)
                list = menu.appendSubMenu(0, NoteNames::defaultNoteName(note));
            engine_.fillNoteMenu(*list, mapped, target);
        }
    }
    combo_.setText(caption);
    combo_.repaint();
}

void LooperViewPane::showParameter(const std::string &name)
{
    // parameterIndex_ keeps the index that ParamHandler gives this name.
    parameterIndex_ = ParamHandler::indexOfName(name);
    // A new handler replaces the field's previous one. Its status text reaches the owner only
    // while an owner is set.
    param_.setHandler(new ParamHandler(&looper_, name, [this](const std::string &text) {
        if (owner_)
            owner_->showRowStatus(text);
    }));
    param_.refreshValue();
}

// ---- Focus

void LooperViewPane::setFocusState(bool focused, int childNumber)
{
    if (focused) {
        // Numbers outside InstrumentChild..NoteChild, such as -1, fall back to the parameter
        // field.
        if (childNumber < InstrumentChild || childNumber > NoteChild)
            childNumber = ParameterChild;
        focusedChild_ = childNumber;
        child(childNumber)->requestFocus();
    }
    // Repaints only when the state flips, because paintSelf draws the focus frame from focused_.
    if (focused != focused_) {
        focused_ = focused;
        repaint();
    }
}

void LooperViewPane::childFocus(int number, bool gained)
{
    // Without an owner, focus changes are ignored and focusedChild_ stays as it was.
    if (!owner_)
        return;
    if (gained) {
        // Remembered so that processFocusEvent reports the same child when the row itself gains
        // focus.
        focusedChild_ = number;
        owner_->rowFocused(*this, number);
    } else {
        owner_->rowFocusLeft(*this);
    }
}

void LooperViewPane::processFocusEvent(FocusEvent &e)
{
    if (owner_ && e.id == EventId::FocusGained)
        owner_->rowFocused(*this, focusedChild_);
    else if (owner_ && e.id == EventId::FocusLost)
        owner_->rowFocusLeft(*this);
    // The base class still handles the event after the owner has heard of it.
    EventBarOwner::processFocusEvent(e);
}

// ---- Commands

void LooperViewPane::command(int id)
{
    // With Ctrl held, plain mute and notes-off take the same second argument (true) that their
    // solo commands pass.
    const bool control = isControlKeyDown();
    // The 128 ids from IDC_TOGGLE_NOTE upward each toggle one note: IDC_TOGGLE_NOTE + 36 toggles
    // 36.
    if (id >= IDC_TOGGLE_NOTE && id < IDC_TOGGLE_NOTE + 128) {
        engine_.toggleInstrument(id - IDC_TOGGLE_NOTE);
        return;
    }
    switch (id) {
    case IDC_MUTE:
        looper_.userMute(mute_.isSelected(), control);
        break;
    case IDC_SOLO:
        looper_.userMute(mute_.isSelected(), true);
        break;
    case IDC_INSTRUMENT:
        looper_.userNotesOff(instrument_.isSelected(), control);
        break;
    case IDC_INSTRUMENT_SOLO:
        looper_.userNotesOff(instrument_.isSelected(), true);
        break;
    case IDC_CLEAR_PART:
        looper_.eraseAllEvents();
        // Erasing leaves every child showing old data, so refresh updates them all.
        refresh();
        break;
    case IDC_CLEAR_FILL:
        engine_.clearFill();
        break;
    case IDC_COPY_FILL:
        // Only a failed copy is reported, using the text for the returned HRESULT.
        if (const HRESULT copied = engine_.copyFillToClipboard(); FAILED(copied))
            showMessageBox(getWindowHandle(), ClipboardFailureText(copied).c_str(), "Grindelvosket",
                           MB_OK | MB_ICONEXCLAMATION);
        break;
    case IDC_PASTE_FILL:
        engine_.pasteFillFromClipboard();
        break;
    default:
        break;
    }
}

void LooperViewPane::instrumentClicked(unsigned mouseButton)
{
    // Button 1 passes true with Ctrl held or on a double click (count 2), and false otherwise;
    // button 2 always passes true.
    if (mouseButton == 1)
        looper_.userNotesOff(instrument_.isSelected(), isControlKeyDown() || instrumentClicks_.count == 2);
    else if (mouseButton == 2)
        looper_.userNotesOff(instrument_.isSelected(), true);
}

// A plain single click with button 1 passes the inverted selection. Ctrl, a double click or button
// 2 pass the selection as it is, with true.
void LooperViewPane::muteClicked(unsigned mouseButton)
{
    // The button turned over already: selected now means it plays.
    if (mouseButton == 1 && !isControlKeyDown() && muteClicks_.count != 2)
        looper_.userMute(!mute_.isSelected(), false);
    else if (mouseButton == 1 || mouseButton == 2)
        looper_.userMute(mute_.isSelected(), true);
}

void LooperViewPane::noteChosen(int value)
{
    // The combo's value is offset by 999 before it reaches the looper; notePreviewed applies the
    // same offset, so the two must change together.
    looper_.setInstrument(value + 999);
    // refresh lets refreshInstrument rebuild the caption and menu if the key it builds has
    // changed.
    refresh();
}

void LooperViewPane::notePreviewed(int value)
{
    looper_.preview(value + 999);
}

// ---- Keys and mouse

void LooperViewPane::passKeyEvent(KeyEvent &e)
{
    if (e.id == EventId::KeyPressed) {
        // Only key presses are looked up; a key that maps to a command is consumed and does not
        // reach the base class.
        if (const int id = acceleratorCommand(keys_.handle(), e.keyCode, e.modifiers)) {
            command(id);
            return;
        }
    }
    EventBarOwner::passKeyEvent(e);
}

void LooperViewPane::processMouseEvent(MouseEvent &e)
{
    // Buttons 2 and 3 take focus before the base class sees the press; only button 2 then opens
    // the menu, at the press point.
    if (e.id == EventId::MousePressed && (e.button == 2 || e.button == 3))
        requestFocus();
    EventBarOwner::processMouseEvent(e);
    if (e.id == EventId::MousePressed && e.button == 2)
        showContextMenu({e.x, e.y});
}

void LooperViewPane::ContextMenuHandler::mousePressed(MouseEvent &e)
{
    if (e.button != 2)
        return;
    // This handler listens on the bar, so e.x and e.y are bar coordinates. Adding the bar's origin
    // gives row coordinates: a press at (10, 4) in a bar at x 40, y 0 opens the menu at (50, 4).
    row_.requestFocus();
    // The bar's point in the row.
    const Rect &bar = row_.bar_.bounds();
    row_.showContextMenu({e.x + bar.x, e.y + bar.y});
}

void LooperViewPane::showContextMenu(Point at)
{
    // The mute item's label follows the button: it offers Mute while the part plays and Unmute
    // otherwise.
    const bool plays = mute_.isSelected();
    const std::string tab(1, '\x08');
    const PopupMenuItems items = {
        {"&Copy Fill" + tab + "Ctrl+C", IDC_COPY_FILL, MF_STRING},
        {"P&aste Fill" + tab + "Ctrl+V", engine_.clipboardHoldsFill() ? IDC_PASTE_FILL : 0, MF_STRING},
        {"", 0, MF_SEPARATOR},
        {(plays ? "&Mute" : "Un&mute") + tab + "M", IDC_MUTE, MF_STRING},
        {"&Solo" + tab + "Ctrl+M", IDC_SOLO, MF_STRING},
        {"", 0, MF_SEPARATOR},
        {"C&lear Fill" + tab + "Ctrl+Backspace", IDC_CLEAR_FILL, MF_STRING},
        {"", 0, MF_SEPARATOR},
        {"Previous Drum Bar" + tab + "Up Arrow", IDC_PREVIOUS_BAR, MF_STRING},
        {"Next Drum Bar" + tab + "Down Arrow", IDC_NEXT_BAR, MF_STRING},
    };
    // Only a positive returned id runs a command.
    if (const int chosen = showPopupMenu(items, {at.x, at.y, 0, 0}); chosen > 0)
        command(chosen);
}

void LooperViewPane::paintSelf(GraphicsContext &gc)
{
    // Only the focused row draws a frame; setFocusState repaints when focused_ flips.
    if (focused_)
        gc.frameRectInColor(getLocalBounds(), 0x404040);
}

LooperView *createLooperView(Grindelvosket &engine, Looper *looper, int index)
{
    // A null looper gives no view, so callers must handle a null result.
    if (!looper)
        return nullptr;
    return new LooperViewPane(engine, *looper, index);
}

void destroyLooperView(LooperView *view)
{
    // Pairs with createLooperView, which allocates the view with new.
    delete view;
}

} // namespace Quorvane
