// The panel's life: made over an engine, its controls built and placed when
// its window exists, detached from the engine when its view closes.
#include "plugin/fill/panel/grindelvosket_panel.h"

#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/framework/gui/function_delegate.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/panel/panel_layout.h"
#include "plugin/fill/panel/patterns_view.h"
#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/gui/panel_message_hook.h"

#include <algorithm>

namespace Quorvane {

namespace {

// The pictures every panel shares, made with the first panel and released
// with the last.
struct SharedPictures {
    // The bitmaps are loaded once by acquireShared and dropped by releaseShared when the last
    // panel goes.
    RefPtr<Bitmap> swingTrack;
    RefPtr<Bitmap> swingThumb;
    RefPtr<Bitmap> locatorLow;
    RefPtr<Bitmap> locatorHigh;
    RefPtr<Bitmap> mixerModes;
    // Created lazily by childBrush, and deleted in releaseShared.
    HBRUSH childBrush = nullptr;
};
SharedPictures shared;
// Counts the live panels that have called acquireShared and not yet called releaseShared.
int panelCount = 0;

void acquireShared()
{
    // The post-increment loads the pictures only on the 0-to-1 step.
    if (panelCount++ > 0)
        return;
    const auto load = [](WORD id) { return RefPtr<Bitmap>::adopt(OpaqueBitmap::load(MAKEINTRESOURCEA(id))); };
    // The locators' white shows the panel's grey.
    const ColourMapEntry white[] = {{0xFFFFFF, 0xD4, 0xD0, 0xC8, 0}};
    const auto loadOnGrey = [&white](WORD id) {
        return RefPtr<Bitmap>::adopt(OpaqueBitmap::loadMapped(MAKEINTRESOURCEA(id), white, 1));
    };
    shared.swingTrack = load(IDB_SWING_TRACK);
    shared.swingThumb = load(IDB_SWING_THUMB);
    shared.locatorLow = loadOnGrey(IDB_LOCATOR_LOW);
    shared.locatorHigh = loadOnGrey(IDB_LOCATOR_HIGH);
    shared.mixerModes = load(IDB_MIXER_MODES);
}

void releaseShared()
{
    // Only the step down to zero frees the pictures and the brush.
    if (--panelCount > 0)
        return;
    shared.swingTrack.reset();
    shared.swingThumb.reset();
    shared.locatorLow.reset();
    shared.locatorHigh.reset();
    shared.mixerModes.reset();
    if (shared.childBrush)
        DeleteObject(shared.childBrush);
    shared.childBrush = nullptr;
}

HBRUSH childBrush()
{
    // The brush stays until the last panel releases the shared objects.
    if (!shared.childBrush)
        shared.childBrush = CreateSolidBrush(GrindelvosketPanel::kBackground);
    return shared.childBrush;
}

} // namespace

// ---- The lock button

GrindelvosketPanel::LockButton::LockButton()
{
    // Both pictures come from the same resource with one colour remapped. The grey entry's
    // components are kBackground's bytes (D4, D0, C8), and the light entry is used for the
    // selected state.
    const ColourMapEntry light[] = {{0x0000FF, 0xF2, 0xEE, 0xE6, 0}};
    const ColourMapEntry grey[] = {{0x0000FF, 0xD4, 0xD0, 0xC8, 0}};
    selectedPicture_ = RefPtr<Bitmap>::adopt(OpaqueBitmap::loadMapped(MAKEINTRESOURCEA(IDB_LOCK), light, 1));
    picture_ = RefPtr<Bitmap>::adopt(OpaqueBitmap::loadMapped(MAKEINTRESOURCEA(IDB_LOCK), grey, 1));
}

Bitmap *GrindelvosketPanel::LockButton::getBitmap(Point &sourceOrigin)
{
    // Each state has its own whole picture, so the source origin is always the top-left corner.
    sourceOrigin = {0, 0};
    return isSelected() ? selectedPicture_.get() : picture_.get();
}

void GrindelvosketPanel::LockButton::paintContent(GraphicsContext &gc, const Rect &)
{
    // The picture is the whole face.
    Point origin;
    if (Bitmap *picture = getBitmap(origin))
        gc.drawBitmapAt({0, 0}, picture);
}

void GrindelvosketPanel::LockButton::sizeToBitmap()
{
    // Both pictures load IDB_LOCK, so sizing to the selected one fits either state.
    if (selectedPicture_)
        setSize(selectedPicture_->width(), selectedPicture_->height());
}

// ---- Life

GrindelvosketPanel *GrindelvosketPanel::create(Grindelvosket *engine)
{
    if (!engine)
        return nullptr;
    auto *panel = new GrindelvosketPanel(*engine);
    // The constructor cannot report failure, so usability is checked here. Deleting a failed panel
    // runs the destructor, which detaches it from the engine and releases the shared pictures
    // again.
    bool usable = panel->trackView_ != nullptr;
    for (LooperViewPane *row : panel->rows_)
        usable = usable && row != nullptr;
    if (!usable) {
        delete panel;
        return nullptr;
    }
    return panel;
}

GrindelvosketPanel::GrindelvosketPanel(Grindelvosket &engine) : engine_(&engine)
{
    keepPreferredSize();
    // This is paired with releaseShared in the destructor.
    acquireShared();
    auto pad = MemberDelegate<GrindelvosketPanel, int>::create(this, &GrindelvosketPanel::padClicked);
    pads_.setPadListener(pad.get());
    installPanelMessageHook();
    engine.addView(this);
    // A panel that showed the engine before lets its drum parts go first.
    engine.attachPanel(this);
    for (int i = 0; i < kRows; ++i) {
        Looper *looper = engine.getLooper(i);
        // Each row is the looper's own view. It is null when the looper is missing or its view is
        // not a LooperViewPane, and create then rejects the panel.
        rows_[i] = looper ? dynamic_cast<LooperViewPane *>(looper->view()) : nullptr;
    }
    trackView_ = std::make_unique<TrackView>(engine);
}

GrindelvosketPanel::~GrindelvosketPanel()
{
    // stopTimer also detaches from the engine, so the engine lets go of this panel before its
    // window is destroyed.
    stopTimer();
    // This panel's procedure must see its own window go.
    if (HWND window = handle())
        DestroyWindow(window);
    releasePanelMessageHook();
    releaseShared();
}

void GrindelvosketPanel::detach()
{
    // An open options dialog would go on with an engine or a panel that
    // is gone.
    if (openDialog_)
        openDialog_->endDialog(IDCANCEL);
    Grindelvosket *engine = engine_;
    // With engine_ already null, a second call does nothing, which lets stopTimer,
    // detachFromEngine and the destructor all call detach.
    if (!engine)
        return;
    // Forgotten first: the engine tells the attached panel to detach.
    engine_ = nullptr;
    for (int i = 0; i < kRows; ++i) {
        if (rows_[i])
            if (Looper *looper = engine->getLooper(i))
                looper->destroyView();
        rows_[i] = nullptr;
    }
    // The rows' views have been destroyed, so no row may stay current.
    current_ = -1;
    trackView_.reset();
    patternsView_.reset();
    engine->removeView(this);
    // The attachment is cleared only if it is still this panel, so a newer panel that took the
    // engine keeps it.
    if (engine->attachedPanel() == this)
        engine->attachPanel(nullptr);
}

void GrindelvosketPanel::stopTimer()
{
    // Stopping the timer also cuts the panel off from the engine.
    detach();
    DrummerPanel::stopTimer();
}

void GrindelvosketPanel::closeView()
{
    destroyView();
}

void GrindelvosketPanel::detachFromEngine()
{
    detach();
    // The repaint clears whatever the detached controls last drew.
    if (handle())
        InvalidateRect(handle(), nullptr, TRUE);
}

// ---- Size and places

SIZE GrindelvosketPanel::preferredSize()
{
    return PanelLayout::preferredSize();
}

void GrindelvosketPanel::getViewSize(SIZE *size)
{
    *size = preferredSize();
}

void GrindelvosketPanel::initPanel()
{
    // The base initialisation runs first because buildControls needs the panel's window
    // (patternsView_ is created on handle()).
    DrummerPanel::initPanel();
    buildControls();
    loadAccelerators(IDR_PANEL_KEYS);
    // Index 3 is "16" in the grid list, and applyGrid pushes it to the views.
    grid_.setSelectedIndex(3);
    applyGrid();
    controlSelection_.setSelectedIndex(0);
    // This applies the first choice, "Velo", as if the user had picked it.
    comboChosen(IDC_CONTROL_SELECTION);
    setStatusText("For Help, press F1");
    // This runs last, once every control exists, so that all of them show the engine's state.
    refreshFromEngine();
}

void GrindelvosketPanel::buildControls()
{
    using namespace PanelLayout;
    Font *font = panelFont();
    // Each control keeps its own reference to the listener it is given.
    const auto onCommand = [this](Button &button, int id) {
        button.addCommandListener(FunctionDelegate<>::create([this, id] { buttonCommand(id); }).get());
    };
    const auto onChoice = [this](FlatCombo &combo, int id) {
        combo.setSelectionListener(FunctionDelegate<int>::create([this, id](int) { comboChosen(id); }).get());
    };
    const auto textButton = [this, font, &onCommand](SmartTextButton &button, int id, const char *caption) {
        button.create(id, place(id), this);
        button.setFont(font);
        button.setText(caption);
        button.setAlwaysFramed(true);
        onCommand(button, id);
    };
    // Each combo gets its items before its listener, so filling it reports nothing.
    const auto combo = [this, &onChoice](FlatCombo &box, int id, std::initializer_list<const char *> texts) {
        box.create(id, place(id), this);
        for (const char *text : texts)
            box.addItem(text);
        onChoice(box, id);
    };

    pads_.setBounds(this, place(IDC_PADS));
    title_.create(TextControl::kNoFrame, kTitle, this);
    title_.setFont(font, false);
    title_.setFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    drag_.create(place(IDC_DRAG_OUT).toRECT(), this, "Drag from here");
    drag_.setFont(font, false);
    drag_.setColor(kBackground, false);
    auto dragOut = FunctionDelegate<>::create([this] {
        // The drag may start after the panel was detached, when there is no engine left to drag
        // from.
        if (engine_)
            engine_->dragOutFill();
    });
    drag_.setDragDelegate(dragOut.get());

    measure_.create(this, place(IDC_MEASURE));
    measure_.setFont(font);
    auto measure = MemberDelegate<GrindelvosketPanel>::create(this, &GrindelvosketPanel::onMeasure);
    measure_.setListener(measure.get());

    locators_.setBounds(this, place(IDC_TIME_LOCATORS));
    locators_.setBitmaps(shared.locatorLow.get(), shared.locatorHigh.get());
    // The listener is held in a member for as long as the locators may call it.
    timeListener_ = newTimeListener();
    locators_.setListener(timeListener_.get());

    lock_.create(IDC_LOCK, place(IDC_LOCK), this);
    lock_.sizeToBitmap();
    onCommand(lock_, IDC_LOCK);

    trackView_->create(this, kTrackView.toRECT(), font);

    mixer_.create(IDC_MIXER, place(IDC_MIXER), this);
    mixer_.setImageStrip(3, {"Track + Plug-in", "Plug-in only", "Track only"}, shared.mixerModes.get(), 26,
                         17, 0, false);
    // The modes never change: the entries are made once (an open list
    // draws them).
    for (const char *mode : {"Track + Plug-in", "Plug-in only", "Track only"})
        mixer_.addItem(mode);
    onChoice(mixer_, IDC_MIXER);

    combo(controlSelection_, IDC_CONTROL_SELECTION, {"Velo", "Dyn", "Time"});
    combo(noteNames_, IDC_NOTE_NAMES, {});
    noteNames_.setEndEllipsis(true);
    textButton(edit_, IDC_EDIT_MODE, "Edit");
    combo(grid_, IDC_GRID, {"---", "8", "8T", "16", "16T", "32", "32T"});
    textButton(options_, IDC_OPTIONS, "Options");
    textButton(help_, IDC_HELP_BUTTON, "Help");

    for (int i = 0; i < kRows; ++i)
        rows_[i]->create(this, this, rowRect(i).toRECT());

    textButton(xform_, IDC_XFORM, "Xform");
    textButton(compare_, IDC_COMPARE, "Comp");
    envelope_.setBounds(this, place(IDC_ENVELOPE));
    auto envelope = MemberDelegate<GrindelvosketPanel, const EnvelopeControl::ChangedArgs &>::create(
        this, &GrindelvosketPanel::onEnvelopeChanged);
    envelope_.addListener(envelope.get());
    dynamics_.setBounds(this, place(IDC_MAIN_DYNAMICS));
    // The first range spans -100 to 200 and the second -100 to 100.
    dynamics_.setFirstRange(-100, 200);
    dynamics_.setSecondRange(-100, 100);
    auto dynamics = MemberDelegate<GrindelvosketPanel, bool>::create(this, &GrindelvosketPanel::onVeloDyn);
    dynamics_.setListener(dynamics.get());

    textButton(save_, IDC_SAVE_FILL, "Save...");
    swing_.create(place(IDC_SWING), this, IDC_SWING, shared.swingTrack.get(), shared.swingThumb.get(),
                  nullptr);
    // Swing is set in the range 0 to 100.
    swing_.setRange(0, 100);
    auto swing = MemberDelegate<GrindelvosketPanel, bool>::create(this, &GrindelvosketPanel::onSwing);
    swing_.setListener(swing.get());
    combo(swingDuration_, IDC_SWING_DURATION, {"8", "16"});
    quantize_.create(IDC_QUANTIZE, place(IDC_QUANTIZE), this);
    quantize_.setAlwaysFramed(true);
    onCommand(quantize_, IDC_QUANTIZE);
    combo(resolution_, IDC_RESOLUTION, {"8", "8T", "16", "16T", "32", "32T", "64"});
    textButton(reset_, IDC_RESET, "Reset");

    statusControl().create(TextControl::kSunkenFrame, kStatus, this);
    statusControl().setFont(font, false);
    statusControl().setFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    patternsView_ = std::make_unique<PatternsView>(FillModule::patternLibrary());
    patternsView_->create(handle(), kPatterns.toRECT());
    // This may be called with a null engine_ only if the panel was detached before initPanel.
    patternsView_->attach(engine_);
}

void GrindelvosketPanel::paintSelf(GraphicsContext &gc)
{
    using namespace PanelLayout;
    gc.fillRectInColor(getLocalBounds(), kBackground);
    const COLORREF old = gc.setTextColor(0x000000);
    // Labels are drawn without a box, so the background fill shows through.
    SetBkMode(gc.dc(), TRANSPARENT);
    gc.drawText("Play fill in", kPlayFillInLabel, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    gc.drawText("measure", kMeasureLabel, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    gc.drawText("Swing", kSwingLabel, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    gc.drawText("Quantize", kQuantizeLabel, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    gc.setTextColor(old);
}

LRESULT GrindelvosketPanel::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, 0x000000);
        SetBkColor(dc, kBackground);
        // Edit and static children draw black text on the panel grey with the shared brush,
        // instead of the system colours.
        return reinterpret_cast<LRESULT>(childBrush());
    }
    case WM_CONTEXTMENU:
        // Returning 0 here keeps right-clicks from reaching the base procedure.
        return 0;
    case WM_COMMAND: {
        if (!engine_)
            return 0;
        // A command may wait for the user (a question, a dialog, the help),
        // and the panel may go meanwhile.
        GoneNotice::Watch watch(goneNotice());
        const bool handled = command(LOWORD(wParam), HIWORD(wParam));
        if (watch.gone())
            return 0;
        // A handled command returns 1, and an unhandled one goes to DrummerPanel.
        if (handled)
            return 1;
        break;
    }
    default:
        break;
    }
    return DrummerPanel::windowProc(message, wParam, lParam);
}

} // namespace Quorvane
