/*
 * Implements a slice's row in the editor panel. place makes every control, ties each to a member
 * handler and registers the view with its looper; refresh then pulls the slice's and the engine's
 * state into the controls, with refreshing_ set around the button updates so their own state
 * listeners do not act on what is only being shown. Clicks, chosen entries, keys and context menu
 * entries all go through command(id, control), which calls the looper or the engine and then
 * refreshes; ids it does not carry out go from the context menu to the panel's command delegate.
 * Focus moves are reported to the panel through the focus delegate.
 */
#include "plugin/slice/panel/looper_view.h"

#include "plugin/fill/library/pattern_tree.h"
#include "plugin/framework/gui/note_name_menus.h"
#include "plugin/framework/gui/user_answers.h"
#include "base/message_box.h"
#include "base/system_error_text.h"
#include "plugin/slice/library/pattern_name.h"
#include "plugin/slice/panel/number_chooser.h"
#include "plugin/slice/panel/slice_notes.h"

namespace Quorvane::LoopSlice {

namespace {

// The part pictures, in the strip's order.
const std::vector<std::string> kPartNames = {"universal", "Claps", "Ride",       "HH_Cl", "HH_Op", "Cowbell",
                                             "Maracas",   "Kick",  "Tambourine", "Snare", "Conga"};
// The parameter edit's help texts, by the parameter shown.
constexpr int kParameterHelp[3] = {ID_HELP_VELOCITY, ID_HELP_DYNAMICS, ID_HELP_TIME};

} // namespace

std::string patternLabel(const std::string &file)
{
    // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole string is
    // the name; "a\\b\\12#x.mid" gives "12#x.mid".
    const std::string name = file.substr(file.find_last_of('\\') + 1);
    // A name with '#' shows its first field; any other loses its extension, so "Groove.mid" shows
    // "Groove" and a name with no dot stays whole.
    if (name.find('#') != std::string::npos)
        return nameField(name, 0);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

LooperView::LenFlatCombo::LenFlatCombo()
{
    faceColour_ = panelBackground();
}

int LooperView::ParamHandler::getValue()
{
    // Index -1 means no parameter is shown: it reads as 0 and setValue changes nothing.
    return index_ >= 0 ? looper_.param(index_) : 0;
}

void LooperView::ParamHandler::setValue(int value)
{
    if (index_ >= 0)
        looper_.setParam(index_, value);
}

void LooperView::ContextMenuHandler::mousePressed(MouseEvent &e)
{
    // Only presses of button 2 open the menu; other presses are left alone.
    if (e.button != 2)
        return;
    // The menu opens at the mouse in the view's coordinates.
    const Point at = source_ == &view_ ? Point{0, 0} : source_->bounds().topLeft();
    // The bar reports positions relative to itself, so its top-left is added: with the bar at
    // (178, 1), a press at (10, 5) in the bar opens the menu at (188, 6).
    view_.openContextMenu(e.x + at.x, e.y + at.y);
}

LooperView::LooperView(Looper &looper, Vostrapellin &engine) : looper_(looper), engine_(engine)
{
    bar_.bind(&looper_, &engine_);
}

LooperView::~LooperView()
{
    // The view unregisters only while the looper still names it, so a view registered since is
    // left in place.
    if (looper_.view() == this)
        looper_.setView(nullptr);
    // The children leave before the view itself goes.
    for (Pane *child : std::vector<Pane *>{&mute_, &idrc_, &compose_, &part_, &strokesMax_, &strokesMin_,
                                           &previous_, &pattern_, &next_, &bar_, &param_, &note_})
        child->detach();
}

void LooperView::place(Pane *parent, const Rect &rect, Font *font, FocusDelegate *focus,
                       Delegate1<int> *commands)
{
    // The bounds come first so the children below are made inside this pane.
    setBounds(parent, rect);
    focusDelegate_ = RefPtr<FocusDelegate>(focus);
    commands_ = RefPtr<Delegate1<int>>(commands);

    mute_.setPicture(mutePicture_.get(), 10, 0, 0);
    mute_.create(RECT{1, 5, 0, 0}, this, ID_MUTE);
    // Mute has two listeners: the state listener mutes or solos on a toggle, the click listener
    // solos on a button 2 click.
    mute_.setStateListener(MemberDelegate<LooperView, bool>::create(this, &LooperView::muteToggled).get());
    mute_.addClickListener(
        MemberDelegate<LooperView, unsigned>::create(this, &LooperView::muteClicked).get());
    idrc_.setPicture(idrcPicture_.get(), 10, 0, 0);
    idrc_.create(RECT{24, 8, 0, 0}, this, ID_IDRC);
    idrc_.setStateListener(MemberDelegate<LooperView, bool>::create(this, &LooperView::idrcToggled).get());
    compose_.setPicture(composePicture_.get(), 13, 0, 0);
    compose_.create(RECT{34, 8, 0, 0}, this, ID_COMPOSE);
    compose_.addCommandListener(MemberDelegate<LooperView>::create(this, &LooperView::composeClicked).get());

    part_.create(ID_PART, {56, 1, 39, 29}, this);
    // One picture of the strip for each entry of kPartNames, in that order.
    part_.setImageStrip(static_cast<int>(kPartNames.size()), kPartNames, partsPicture_.get(), 37, 27, 0,
                        false);
    part_.setSelectionListener(MemberDelegate<LooperView, int>::create(this, &LooperView::partChosen).get());
    strokesMax_.create(ID_STROKES_MAX, {95, 1, 22, 14}, this);
    strokesMax_.setSelectionListener(
        MemberDelegate<LooperView, int>::create(this, &LooperView::strokesMaxChosen).get());
    strokesMin_.create(ID_STROKES_MIN, {95, 16, 22, 14}, this);
    strokesMin_.setSelectionListener(
        MemberDelegate<LooperView, int>::create(this, &LooperView::strokesMinChosen).get());

    previous_.setPicture(previousPicture_.get(), 12, 0, 0);
    previous_.create(RECT{119, 5, 0, 0}, this, ID_PREVIOUS_PATTERN);
    previous_.addCommandListener(
        MemberDelegate<LooperView>::create(this, &LooperView::previousClicked).get());
    pattern_.create(ID_PATTERN, {131, 5, 32, 21}, this);
    pattern_.setSelectionListener(
        MemberDelegate<LooperView, int>::create(this, &LooperView::patternChosen).get());
    next_.setPicture(nextPicture_.get(), 12, 0, 0);
    next_.create(RECT{163, 5, 0, 0}, this, ID_NEXT_PATTERN);
    next_.addCommandListener(MemberDelegate<LooperView>::create(this, &LooperView::nextClicked).get());

    bar_.place(this, {178, 1, 214, 29});
    // Presses on the bar open the view's menu through the handler that adds the bar's offset.
    bar_.addMouseListener(&barMenuHandler_);
    param_.create(this, RECT{396, 5, 428, 25});
    param_.setFont(font);
    note_.create(ID_NOTE_NAME, {432, 5, 102, 20}, this);
    note_.setSelectionListener(MemberDelegate<LooperView, int>::create(this, &LooperView::noteChosen).get());
    note_.setRightClickListener(
        MemberDelegate<LooperView, int>::create(this, &LooperView::notePreviewed).get());
    addMouseListener(&menuHandler_);

    // A single delegate serves all twelve controls; controlFocusChanged works out for itself which
    // one has the focus, so its argument is not used.
    auto focusChanged = MemberDelegate<LooperView, bool>::create(this, &LooperView::controlFocusChanged);
    for (int id : {ID_MUTE, ID_IDRC, ID_COMPOSE, ID_PART, ID_STROKES_MAX, ID_STROKES_MIN, ID_PREVIOUS_PATTERN,
                   ID_PATTERN, ID_NEXT_PATTERN, ID_STROKES_VIEW, ID_PARAMETER, ID_NOTE_NAME})
        control(id).setFocusListener(focusChanged.get());

    // The edit starts on the velocity parameter.
    showParameter("Velo");
    // Registering before the refresh means the controls are filled now and again whenever the
    // looper reports a change through looperChanged.
    looper_.setView(this);
    refresh();
}

Pane &LooperView::control(int id)
{
    switch (id) {
    case ID_MUTE:
        return mute_;
    case ID_IDRC:
        return idrc_;
    case ID_COMPOSE:
        return compose_;
    case ID_PART:
        return part_;
    case ID_STROKES_MAX:
        return strokesMax_;
    case ID_STROKES_MIN:
        return strokesMin_;
    case ID_PREVIOUS_PATTERN:
        return previous_;
    case ID_PATTERN:
        return pattern_;
    case ID_NEXT_PATTERN:
        return next_;
    case ID_STROKES_VIEW:
        return bar_;
    case ID_NOTE_NAME:
        return note_;
    // ID_PARAMETER has no case and lands here along with any unknown id.
    default:
        return param_;
    }
}

// ---- Commands

bool LooperView::command(int id)
{
    // The Ctrl key is read as it is held when the command runs.
    return command(id, isControlKeyDown());
}

bool LooperView::command(int id, bool control)
{
    switch (id) {
    case ID_MUTE:
        // Selected while the slice plays: the click mutes it.
        looper_.setMute(mute_.isSelected(), true);
        break;
    case ID_SOLO:
        engine_.wantPlaySolo(looper_);
        break;
    case ID_COMPOSE:
        compose();
        break;
    case ID_IDRC:
        // showLocked keeps the button selected while the slice is locked, so this command turns
        // the lock over.
        looper_.setLocked(!idrc_.isSelected());
        break;
    case ID_PREVIOUS_PATTERN:
        looper_.previousPattern(1, true, control);
        break;
    case ID_NEXT_PATTERN:
        looper_.nextPattern(1, true, control);
        break;
    case ID_CLEAR_PATTERN:
        looper_.clearLoop();
        break;
    case ID_CLEAR_LOOP:
        engine_.clearAll();
        break;
    case ID_COPY_LOOP:
        // A failed copy is reported with the system's text for the HRESULT; the view is refreshed
        // all the same.
        if (const HRESULT copied = engine_.copyLoopToClipboard(); FAILED(copied))
            showMessageBox(getWindowHandle(), ClipboardFailureText(copied).c_str(), "Vostrapellin",
                           MB_OK | MB_ICONEXCLAMATION);
        break;
    case ID_PASTE_LOOP:
        engine_.pasteLoopFromClipboard();
        break;
    default:
        return false;
    }
    // Every command carried out ends in a refresh; an id left to the panel returns false without
    // one.
    refresh();
    return true;
}

void LooperView::compose()
{
    // With mayChange false the compose request does nothing.
    if (looper_.mayChange())
        engine_.Random(&looper_);
}

void LooperView::muteToggled(bool selected)
{
    // Without this guard, the setSelected calls in showMute would come back here and mute or
    // unmute the slice again.
    if (refreshing_)
        return;
    // Ctrl while toggling solos rather than mutes; showMute then puts the button back to the
    // slice's actual state.
    if (isControlKeyDown())
        engine_.wantPlaySolo(looper_);
    else
        looper_.setMute(!selected, true);
    showMute();
}

void LooperView::muteClicked(unsigned mouseButton)
{
    if (mouseButton != 2)
        return;
    engine_.wantPlaySolo(looper_);
    showMute();
}

void LooperView::idrcToggled(bool selected)
{
    if (refreshing_)
        return;
    // The lock follows the button: selected means locked.
    looper_.setLocked(selected);
    showLocked();
}

void LooperView::partChosen(int index)
{
    std::string name;
    part_.getItemText(name, index);
    // A part the looper takes is composed at once; the view refreshes either way.
    if (looper_.setSubCollection(name))
        compose();
    refresh();
}

void LooperView::strokesMaxChosen(int)
{
    // The maximum changes while the current minimum is kept; strokesMinChosen does the reverse.
    looper_.setSecondRange(looper_.lowestSecond(), chooserNumber(strokesMax_));
    refreshStrokes();
}

void LooperView::strokesMinChosen(int)
{
    looper_.setSecondRange(chooserNumber(strokesMin_), looper_.highestSecond());
    refreshStrokes();
}

void LooperView::patternChosen(int index)
{
    // An index outside the list, such as -1, changes nothing and only puts the shown entry back.
    if (index < 0 || index >= static_cast<int>(patternFiles_.size())) {
        refresh();
        return;
    }
    // Folder and file are copied because the refresh below may replace the content and
    // patternFiles_ before tellIfUnread uses them.
    const std::string folder = looper_.content()->folder;
    const std::string file = patternFiles_[static_cast<size_t>(index)];
    const bool taken = looper_.setPattern(folder, file, true);
    refresh();
    // A pattern that cannot be read leaves the slice empty. Asked of the
    // library rather than of the slice, which a pad switched meanwhile may
    // have replaced.
    if (taken)
        tellIfUnread(folder, file);
}

void LooperView::tellIfUnread(const std::string &folder, const std::string &file)
{
    const PatternTree *tree = engine_.patternTree();
    // With no pattern tree, or nothing to tell, the text is empty and no message appears.
    const std::string text =
        tree ? tree->unreadPatternText(folder, file,
                                       "The slice plays nothing until another pattern is chosen.")
             : std::string();
    if (!text.empty())
        showMessageBox(getWindowHandle(), text.c_str(), "Vostrapellin", MB_OK | MB_ICONEXCLAMATION);
}

void LooperView::noteChosen(int value)
{
    // Adding 999 before taking the remainder keeps the note within 0..127 for any value from -999
    // up; source_ is the source note found by the last refreshNoteName.
    looper_.setInstrument((value + 999) % 128, source_);
}

void LooperView::notePreviewed(int value)
{
    // The note goes only to the engine's preview; the slice is not changed.
    CMidiTrack::Event note;
    note.kind = CMidiTrack::Event::Note;
    note.channel = 9;
    note.data1 = static_cast<uint8_t>((value + 999) % 128);
    note.data2 = 110;
    note.duration = 960;
    engine_.previewEvent(note);
}

// ---- Focus

void LooperView::controlFocusChanged(bool)
{
    // The scan keeps the last focused control it finds; with none it stays -1, and focusedControl_
    // keeps the one remembered so setFocusedSlice can give it the focus back.
    int focused = -1;
    for (int id : {ID_MUTE, ID_IDRC, ID_COMPOSE, ID_PART, ID_STROKES_MAX, ID_STROKES_MIN, ID_PREVIOUS_PATTERN,
                   ID_PATTERN, ID_NEXT_PATTERN, ID_STROKES_VIEW, ID_PARAMETER, ID_NOTE_NAME})
        if (control(id).isFocused())
            focused = id;
    if (focused != -1)
        focusedControl_ = focused;
    if (focusDelegate_)
        focusDelegate_->invoke(focused != -1 ? this : nullptr, focused);
}

void LooperView::setFocusedSlice(bool focused, int controlId)
{
    focusedSlice_ = focused;
    bar_.setHighlight(focused);
    if (!focused)
        return;
    // With -1, the control that had the focus last time takes it again.
    if (controlId != -1)
        focusedControl_ = controlId;
    Pane &target = control(focusedControl_);
    // The focus is requested only when it is elsewhere, so an already focused control does not
    // trigger another focus change.
    if (!target.isFocused())
        target.requestFocus();
}

// ---- Parameter

void LooperView::showParameter(const std::string &chooserText)
{
    const char *const names[3] = {"Velo", "Dyn", "Time"};
    parameterIndex_ = -1;
    // Only an exact match sets the index; any other text leaves -1, which hides the edit.
    for (int i = 0; i < 3; ++i)
        if (chooserText == names[i])
            parameterIndex_ = i;
    // Each call gives the edit a new handler bound to the index just found.
    param_.setHandler(new ParamHandler(looper_, parameterIndex_));
    param_.setVisible(parameterIndex_ >= 0);
    param_.refreshValue();
}

int LooperView::parameterHelpId() const
{
    // The table is read only for indexes 0 to 2.
    return parameterIndex_ >= 0 ? kParameterHelp[parameterIndex_] : 0;
}

// ---- What the slice shows

void LooperView::looperChanged(bool)
{
    refresh();
}

void LooperView::refresh()
{
    refreshParts();
    // refreshStrokes also refreshes the pattern list, so the strokes bounds are filled before the
    // patterns.
    refreshStrokes();
    refreshNoteName();
    showMute();
    showLocked();
    param_.refreshValue();
    bar_.repaint();
}

void LooperView::showMute()
{
    // The mute button is selected while the slice plays, and IDRC can be changed only then.
    const bool plays = !looper_.content()->mute;
    refreshing_ = true;
    mute_.setSelected(plays);
    refreshing_ = false;
    idrc_.setEnabled(plays);
    bar_.repaint();
}

void LooperView::showLocked()
{
    refreshing_ = true;
    idrc_.setSelected(looper_.isLocked());
    refreshing_ = false;
}

void LooperView::refreshParts()
{
    const SliceContentPtr content = looper_.content();
    const PatternTree *tree = engine_.patternTree();
    // The first two folder components name the instrument folder whose subfolders are the parts;
    // the third selects one, so components "A", "B", "C" list the folders under "A\\B\\" and
    // select "C".
    const std::string instrument =
        folderComponent(content->folder, 0) + "\\" + folderComponent(content->folder, 1) + "\\";
    // Refilled only when the parts changed: an open list draws its entries.
    part_.setItems(tree ? tree->folderNames(instrument) : std::vector<std::string>());
    part_.setSelectedIndex(part_.indexOfText(folderComponent(content->folder, 2)));
}

void LooperView::refreshStrokes()
{
    // Both choosers list the stroke counts present up to the looper's level, each marking its own
    // current bound.
    const uint32_t present = looper_.content()->patterns->secondsUpToLevel(looper_.level());
    fillNumberChooser(strokesMax_, present, looper_.highestSecond());
    fillNumberChooser(strokesMin_, present, looper_.lowestSecond());
    refreshPatterns();
}

void LooperView::refreshPatterns()
{
    const SliceContentPtr content = looper_.content();
    std::vector<std::string> labels;
    std::vector<std::string> files;
    for (const PatternChoice &choice : content->patterns->patterns()) {
        // Patterns the looper does not have available are skipped; labels and files stay parallel,
        // so a combo index points at its file.
        if (!looper_.isAvailable(choice.name))
            continue;
        labels.push_back(patternLabel(choice.file));
        files.push_back(choice.file);
    }
    // Refilled only when the patterns changed; an open list keeps its
    // entries and the files they stand for.
    if (pattern_.setItems(labels))
        patternFiles_ = std::move(files);
    // The first entry that reads as the pattern's name, byte for byte. A
    // slice of no listed pattern (its own events, saved or loaded from a
    // loop file, name none) keeps the entry it showed.
    if (content->file.empty())
        return;
    const std::string shown = patternLabel(content->file);
    for (int i = 0; i < pattern_.getItemCount(); ++i) {
        std::string text;
        pattern_.getItemText(text, i);
        if (text == shown) {
            pattern_.setSelectedIndex(i);
            return;
        }
    }
}

int LooperView::sourceNote() const
{
    const SliceContentPtr content = looper_.content();
    // A fixed note is used as it is; otherwise the track's lowest note, or sliceSound of the
    // slice's index when the track has no notes, goes through the engine's drum map.
    if (content->fixedNoteOn)
        return content->fixedNote;
    const CMidiTrack &track = *content->track;
    return engine_.drumMap().getNote(track.getNoteEventCount() > 0 ? track.getLowestNote()
                                                                   : sliceSound(looper_.index()));
}

void LooperView::refreshNoteName()
{
    const SliceContentPtr content = looper_.content();
    source_ = sourceNote();
    // The target is the fixed note, or the source through the slice's own drum map.
    const int target = content->fixedNoteOn ? content->fixedNote : content->drumMap.getNote(source_);
    // Made again only when what it shows changed, and never while its list
    // is open (the open menu shows the entries).
    std::string key =
        engine_.noteNames().getName() + "|" + std::to_string(source_) + ">" + std::to_string(target);
    if (key == noteMenuKey_ || note_.isOpen())
        return;
    noteMenuKey_ = std::move(key);
    note_.removeAll();
    NoteNameMenus::fillNoteMenu(note_.menu(), engine_.noteNames(), source_, target);
    note_.setText(engine_.noteNames().getNoteNameOrDefault(target));
}

// ---- Keys and the context menu

void LooperView::passKeyEvent(KeyEvent &e)
{
    // Ctrl is taken from the event itself and passed on, not read again from the keyboard.
    const bool control = (e.modifiers & Modifier::Control) != 0;
    if (e.id == EventId::KeyPressed) {
        // Id 0 means the key carries no command here, so plain C and V go on to the pane.
        int id = 0;
        switch (e.keyCode) {
        case VK_BACK:
            id = control ? ID_CLEAR_LOOP : ID_CLEAR_PATTERN;
            break;
        case VK_LEFT:
            id = ID_PREVIOUS_PATTERN;
            break;
        case VK_RIGHT:
            id = ID_NEXT_PATTERN;
            break;
        case 'C':
            id = control ? ID_COPY_LOOP : 0;
            break;
        case 'M':
            id = control ? ID_SOLO : ID_MUTE;
            break;
        case 'P':
            id = control ? ID_IDRC : ID_COMPOSE;
            break;
        case 'V':
            id = control ? ID_PASTE_LOOP : 0;
            break;
        case 'X':
            // Heard while the key is down, muted or not.
            looper_.setAudition(true);
            return;
        default:
            break;
        }
        // A command that returns false also leaves the key to the pane.
        if (id && command(id, control))
            return;
    } else if (e.id == EventId::KeyReleased && e.keyCode == 'X') {
        looper_.setAudition(false);
        return;
    }
    Pane::passKeyEvent(e);
}

PopupMenuItems LooperView::contextMenu() const
{
    // Paste gets id 0, as the separators do, when the engine reports no loop on the clipboard.
    const bool pasteable = engine_.clipboardHoldsLoop();
    // The Mute and IDRC texts follow the buttons' current state; the slice entries have no case in
    // command, so they reach the panel.
    return {
        {"&Copy Loop", ID_COPY_LOOP},
        {"P&aste Loop", pasteable ? ID_PASTE_LOOP : 0},
        {"C&lear Loop", ID_CLEAR_LOOP},
        {"", 0},
        {mute_.isSelected() ? "&Mute\tM" : "Un&mute\tM", ID_MUTE},
        {"&Solo\tCtrl+M", ID_SOLO},
        {"Compose &part", ID_COMPOSE},
        {idrc_.isSelected() ? "&Enable IDRC for this part" : "&Disable IDRC for this part", ID_IDRC},
        {"", 0},
        {"Cl&ear pattern", ID_CLEAR_PATTERN},
        {"", 0},
        {"Previous pattern", ID_PREVIOUS_PATTERN},
        {"Next pattern", ID_NEXT_PATTERN},
        {"", 0},
        {"Previous Slice", ID_PREVIOUS_SLICE},
        {"Next Slice", ID_NEXT_SLICE},
    };
}

void LooperView::openContextMenu(int x, int y)
{
    const int id = showPopupMenu(contextMenu(), {x, y, 0, 0});
    // A result of 0 or less does nothing; ids this view does not carry out go to the panel's
    // delegate, when one was given.
    if (id > 0 && !command(id) && commands_)
        commands_->invoke(id);
}

} // namespace Quorvane::LoopSlice
