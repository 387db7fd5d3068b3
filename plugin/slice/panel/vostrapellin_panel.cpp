// The panel's life, layout, refresh from the engine and painting.
#include "plugin/slice/panel/vostrapellin_panel.h"

#include "plugin/fill/library/pattern_tree.h"
#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/gui/note_name_menus.h"
#include "plugin/framework/gui/panel_message_hook.h"
#include "plugin/slice/engine/slice_module.h"

namespace Quorvane::LoopSlice {

namespace {

constexpr int kHeaderBand = 33;
constexpr COLORREF kLabelFrame = RGB(128, 128, 128);
constexpr COLORREF kRowSeparator = RGB(160, 160, 160);
constexpr const char *kGridTexts[7] = {"---", "8", "8T", "16", "16T", "32", "32T"};
constexpr const char *kParameterTexts[3] = {"Velo", "Dyn", "Time"};
constexpr const char *kVariationTexts[3] = {"S", "M", "L"};
constexpr const char *kHeaderTexts[4] = {"IDRC", "Part", "Pattern", "Strokes"};
// One place per entry of kHeaderTexts, in the same order; buildHeader indexes both arrays with the
// same loop over headers_, so all three must keep four entries.
const Rect kHeaderPlaces[4] = {{22, 37, 36, 13}, {58, 37, 60, 13}, {121, 37, 56, 13}, {216, 37, 140, 13}};

} // namespace

// ---- LabeledControl

void LabeledControl::set(const std::string &text, const Rect &labelPlace, const Rect &controlPlace,
                         UINT textFormat)
{
    label = text;
    labelRect = labelPlace;
    controlRect = controlPlace;
    format = textFormat;
}

void LabeledControl::draw(GraphicsContext &gc, COLORREF frame) const
{
    const RECT labelPlace = labelRect.toRECT();
    const RECT controlPlace = controlRect.toRECT();
    // The two rectangles are joined into one region so that FrameRgn traces the outline of their
    // union. Where label and control overlap, no edge is drawn between them. When both rectangles
    // are equal, as for the Quantize frame, the outline is just that rectangle.
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    HRGN labelRegion = CreateRectRgnIndirect(&labelPlace);
    HRGN controlRegion = CreateRectRgnIndirect(&controlPlace);
    CombineRgn(both, labelRegion, controlRegion, RGN_OR);
    HBRUSH brush = CreateSolidBrush(frame);
    FrameRgn(gc.dc(), both, brush, 1, 1);
    // Each draw creates a brush and three regions and deletes all four before returning, so
    // repeated painting holds no GDI objects.
    DeleteObject(brush);
    DeleteObject(controlRegion);
    DeleteObject(labelRegion);
    DeleteObject(both);
    // The text box is shrunk by 2 on every side to keep the text off the 1-pixel frame: the label
    // {187, 259, 74, 34} gives text in {189, 261, 70, 30}.
    const Rect inner{labelRect.x + 2, labelRect.y + 2, labelRect.width - 4, labelRect.height - 4};
    gc.drawText(label.c_str(), inner, format);
}

// ---- The panel

VostrapellinPanel::VostrapellinPanel(Vostrapellin &engine) : engine_(&engine)
{
    keepPreferredSize();
    installPanelMessageHook();
    // The panel registers with the engine before the row views exist; refreshAll returns at once
    // while handle() is empty, so it does not reach the views yet.
    engine_->addView(this);
    // sliceOfRow reverses the order, so row 0 shows slice kSlices - 1.
    for (int row = 0; row < kSlices; ++row)
        views_[static_cast<size_t>(row)] =
            std::make_unique<LooperView>(engine.slice(sliceOfRow(row)), engine);
    browser_ = std::make_unique<LoopBrowser>(engine, SliceModule::dataFolders().loops, ".vpl");
}

// Teardown order: the dialog is ended first, then the panel leaves the engine's views so no more
// calls arrive, then the window goes before the browser and rows it hosts, and the message hook is
// released last.
VostrapellinPanel::~VostrapellinPanel()
{
    // An open options dialog would go on with a panel that is gone.
    if (openDialog_)
        openDialog_->endDialog(IDCANCEL);
    if (engine_)
        engine_->removeView(this);
    destroyView();
    browser_.reset();
    for (auto &view : views_)
        view.reset();
    releasePanelMessageHook();
}

// False as soon as any owned part is empty; the engine pointer is checked too, though the
// constructor sets it.
bool VostrapellinPanel::isComplete() const
{
    if (!engine_ || !browser_)
        return false;
    for (const auto &view : views_)
        if (!view)
            return false;
    return true;
}

void VostrapellinPanel::getViewSize(SIZE *size)
{
    // The slice rows, the header band (the pads and 24 for the column
    // headers) and the bottom band.
    const int rows = 2 + static_cast<int>(views_.size()) * (LooperView::kHeight + 2);
    const int widest = LooperView::kWidth;
    // The pads are given a height of 26 in buildHeader, so this is 26 + 4 + 24 = 54. Before that
    // it is still at least 54 through the max with 26.
    const int header = std::max(26, pads_.bounds().height) + 2 * 2 + 24;
    // The height is the row block plus a 54 header plus the 90 bottom band.
    preferredHeight_ = rows + header + kBottomBand;
    const int headerWidth = 433 + 102; // to the drag field's right end
    // The width is the wider of the slice rows plus a 2-pixel margin on each side, or 535 for the
    // header controls.
    size->cx = std::max(widest + 4, headerWidth);
    size->cy = preferredHeight_;
}

// Base initialisation comes first, then every control is created. refreshAll comes after the three
// build steps because it writes engine values into those controls.
void VostrapellinPanel::initPanel()
{
    DrummerPanel::initPanel();
    loadAccelerators(IDR_PANEL_KEYS);
    Font *font = panelFont();
    buildHeader(font);
    buildRows(font);
    buildBottom(font);
    refreshAll();
    setStatusText(kStatusPrompt);
}

void VostrapellinPanel::buildHeader(Font *font)
{
    mode_.create(ID_MODE, {6, 6, 60, 20}, this);
    mode_.setEndEllipsis(true);
    mode_.setSelectionListener(
        MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::modeChosen).get());
    // Member-function pointers indexed by level let one loop give each button its own listener.
    // The ids run from ID_SMALL, and the x positions are 69, 87 and 105.
    void (VostrapellinPanel::*variations[3])() = {
        &VostrapellinPanel::smallChosen, &VostrapellinPanel::mediumChosen, &VostrapellinPanel::largeChosen};
    for (int level = 0; level < 3; ++level) {
        SelSmartTextButton &button = variation_[static_cast<size_t>(level)];
        button.create(ID_SMALL + level, {69 + 18 * level, 8, 16, 16}, this);
        button.setFont(font);
        button.setText(kVariationTexts[level]);
        button.addCommandListener(MemberDelegate<VostrapellinPanel>::create(this, variations[level]).get());
    }
    // This height of 26 is what getViewSize reads back through pads_.bounds().
    pads_.setBounds(this, {126, 2, 75, 26});
    pads_.setPadListener(
        MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::padClicked).get());
    // RECT is left, top, right, bottom, unlike Rect's x, y, width and height, so the browser spans
    // x 207 to 431 and the drag field spans 435 to 533.
    browser_->createWindow(handle(), RECT{207, 4, 431, 28});
    drag_.create(RECT{435, 6, 533, 26}, this, "Drag from here");
    drag_.setFont(font, false);
    drag_.setColor(0xC8D0D4, false);
    drag_.setDragDelegate(MemberDelegate<VostrapellinPanel>::create(this, &VostrapellinPanel::dragOut).get());

    for (size_t i = 0; i < headers_.size(); ++i) {
        headers_[i].create(TextControl::kNoFrame, kHeaderPlaces[i], this);
        headers_[i].setFont(font, false);
        headers_[i].setFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        headers_[i].setText(kHeaderTexts[i], false);
    }
    edit_.create(ID_EDIT, {180, 35, 32, 15}, this);
    edit_.setFont(font);
    edit_.setText("Edit");
    edit_.addCommandListener(
        MemberDelegate<VostrapellinPanel>::create(this, &VostrapellinPanel::editClicked).get());
    grid_.create(ID_GRID, {362, 35, 32, 15}, this);
    // The entries follow kGridDivisions index by index: "8T" at index 2 stands for 12 divisions.
    // Index 0, "---", is selected at start.
    for (const char *text : kGridTexts)
        grid_.addItem(text);
    grid_.setSelectedIndex(0);
    grid_.setSelectionListener(
        MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::gridChosen).get());
    chooser_.create(ID_PARAMETER_CHOOSER, {398, 35, 32, 15}, this);
    for (const char *text : kParameterTexts)
        chooser_.addItem(text);
    chooser_.setSelectedIndex(0);
    chooser_.setSelectionListener(
        MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::parameterChosen).get());
    // Left empty here; refreshAll fills it from the engine's note-name provider.
    noteNames_.create(ID_NOTE_NAMES, {434, 35, 102, 15}, this);
    noteNames_.setEndEllipsis(true);
    noteNames_.setSelectionListener(
        MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::noteNamesChosen).get());
}

void VostrapellinPanel::buildRows(Font *font)
{
    // One focus delegate and one command delegate serve all six rows. Row commands go through
    // viewCommand into onCommand.
    auto focus = MemberDelegate<VostrapellinPanel, LooperView *, int>::create(
        this, &VostrapellinPanel::sliceFocusChanged);
    auto commands = MemberDelegate<VostrapellinPanel, int>::create(this, &VostrapellinPanel::viewCommand);
    for (int row = 0; row < kSlices; ++row)
        view(row).place(this, rowPlace(row), font, focus.get(), commands.get());
}

void VostrapellinPanel::buildBottom(Font *font)
{
    composeAll_.setPicture(composeAllPicture_.get(), 27, 0, 0);
    composeAll_.create(RECT{21, 259, 0, 0}, this, ID_COMPOSE_ALL);
    composeAll_.addCommandListener(
        MemberDelegate<VostrapellinPanel>::create(this, &VostrapellinPanel::composeAll).get());

    // The first value range, -100 to 150, takes the engine's velocityDynamics, and the second,
    // -100 to 100, takes velocityCentre (see refreshAll).
    dynamics_.setBounds(this, {62, 258, 126, 53});
    dynamics_.setFirstRange(-100, 150);
    dynamics_.setSecondRange(-100, 100);
    dynamics_.setListener(
        MemberDelegate<VostrapellinPanel, bool>::create(this, &VostrapellinPanel::dynamicsMoved).get());
    // Humanize and swing share the same track and thumb pictures. Their ranges are 0 to 40 and 0
    // to 100.
    humanize_.create({264, 258, 16, 53}, this, ID_HUMANIZE, sliderTrack_.get(), sliderThumb_.get(), nullptr);
    humanize_.setRange(0, 40);
    humanize_.setListener(
        MemberDelegate<VostrapellinPanel, bool>::create(this, &VostrapellinPanel::humanizeMoved).get());
    swing_.create({292, 258, 16, 53}, this, ID_SWING, sliderTrack_.get(), sliderThumb_.get(), nullptr);
    swing_.setRange(0, 100);
    swing_.setListener(
        MemberDelegate<VostrapellinPanel, bool>::create(this, &VostrapellinPanel::swingMoved).get());

    const UINT centred = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    // This frames the dynamics control at its current bounds, so it must come after the setBounds
    // call above.
    labels_[0].set("Velocity Dynamics", {187, 259, 74, 34}, dynamics_.bounds(), centred);
    labels_[1].set("Humanize", {197, 295, 64, 19}, {261, 255, 22, 59},
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    labels_[2].set("Swing", {311, 295, 64, 19}, {289, 255, 22, 59}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // An empty label whose two rectangles are equal draws a plain frame round the Quantize button,
    // which sits 1 pixel inside it.
    labels_[3].set("", {317, 255, 58, 34}, {317, 255, 58, 34}, centred);

    quantize_.create(ID_QUANTIZE, {318, 256, 56, 32}, this);
    quantize_.setFont(font);
    quantize_.setText("Quantize");
    quantize_.addCommandListener(
        MemberDelegate<VostrapellinPanel>::create(this, &VostrapellinPanel::quantizeClicked).get());

    // Binds a button to its id, its row and its listener, so that Reset, Options and Help share
    // one setup. The rows step by 20 with a height of 18.
    struct Plain {
        SmartTextButton &button;
        int id;
        int y;
        const char *text;
        void (VostrapellinPanel::*clicked)();
    };
    for (const Plain &plain :
         {Plain{reset_, ID_RESET, 255, "Reset", &VostrapellinPanel::resetClicked},
          Plain{options_, ID_OPTIONS, 275, "Options", &VostrapellinPanel::optionsClicked},
          Plain{help_, ID_HELP, 295, "Help", &VostrapellinPanel::helpClicked}}) {
        plain.button.create(plain.id, {384, plain.y, 58, 18}, this);
        plain.button.setFont(font);
        plain.button.setText(plain.text);
        plain.button.setAlwaysFramed(true);
        plain.button.addCommandListener(MemberDelegate<VostrapellinPanel>::create(this, plain.clicked).get());
    }
    statusControl().create(TextControl::kSunkenFrame, {2, 322, 440, 18}, this);
    statusControl().setFont(font, false);
    statusControl().setFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    logo_.setBounds(this, {448, 250, 86, 87});
}

// ---- Following the engine

void VostrapellinPanel::engineChanged()
{
    refreshAll();
}

void VostrapellinPanel::padSelected(int pad)
{
    // refreshAll sets the current pad again from engine_->currentPad(), so the engine's value is
    // what stays shown.
    pads_.setCurrentPad(pad);
    refreshAll();
}

void VostrapellinPanel::setLoopIndex(int index)
{
    // A pad switched on another thread.
    padSelected(index);
}

void VostrapellinPanel::showStatus(const std::string &text)
{
    setStatusText(text.c_str());
}

void VostrapellinPanel::refreshModes()
{
    // Refilled only when the collections changed: an open list draws its
    // entries.
    const PatternTree *tree = engine_->patternTree();
    // With no pattern tree the list is emptied. The selection is then whatever index indexOfText
    // gives for the engine's collection name.
    mode_.setItems(tree ? tree->folderNames(std::string()) : std::vector<std::string>());
    mode_.setSelectedIndex(mode_.indexOfText(engine_->collectionName()));
}

void VostrapellinPanel::refreshAll()
{
    // refreshing_ makes a nested call return at once, so a refresh that leads back here through
    // control or engine callbacks does not recurse.
    if (!handle() || refreshing_)
        return;
    refreshing_ = true;
    refreshModes();
    for (int level = 0; level < 3; ++level)
        variation_[static_cast<size_t>(level)].setSelected(engine_->patternLevel() == level);
    // The engine's values do not move a slider the user is dragging. The dynamics pair is also
    // skipped while it is being dragged on its own.
    if (!sliding_) {
        swing_.setValue(engine_->swingPercent());
        humanize_.setValue(engine_->humanizeRange());
        if (!dynamics_.isDragging()) {
            dynamics_.setFirstValue(engine_->velocityDynamics());
            dynamics_.setSecondValue(engine_->velocityCentre());
        }
    }
    quantize_.setSelected(engine_->quantizeOn());
    NoteNameMenus::fillSetCombo(noteNames_, engine_->noteNamesProvider(), engine_->noteNames().getName());
    pads_.setCurrentPad(engine_->currentPad());
    // The row views are dereferenced without checks; the constructor fills all of them.
    for (auto &view : views_)
        view->refresh();
    if (browser_)
        browser_->followEngine();
    refreshing_ = false;
}

void VostrapellinPanel::onTimer()
{
    // News from the host's thread, which calls no window.
    if (engine_)
        engine_->takeViewNews();
    // The play lines follow the slices.
    for (auto &view : views_) {
        // Zeroed before each query. A bar is updated only when playPosition reports true, and
        // otherwise keeps its last line.
        int64_t position = 0;
        int64_t length = 0;
        if (view->looper().playPosition(position, length))
            view->eventBar().setPlayPosition(position, length);
    }
}

// ---- Painting

Rect VostrapellinPanel::frameOf(int row) const
{
    const Rect place = rowPlace(row);
    // A 2-pixel margin round the row: rowPlace(0) is {2, 53, w, h}, which gives the frame {0, 51,
    // w + 4, h + 4}, starting at kSliceTop.
    return {place.x - 2, place.y - 2, place.width + 4, place.height + 4};
}

void VostrapellinPanel::repaintFrame(int row)
{
    // Out-of-range rows, such as -1 for no focus, are ignored.
    if (row >= 0 && row < kSlices)
        repaintRect(frameOf(row));
}

void VostrapellinPanel::paintSelf(GraphicsContext &gc)
{
    const Rect all = getLocalBounds();
    gc.fillRectInColor(all, panelBackground());
    gc.fillRectInColor({0, 0, all.width, kHeaderBand}, panelBackground());
    // The header bitmap is drawn only where it overlaps both the panel and the 33-pixel band; the
    // fills above cover any part it leaves.
    if (Bitmap *band = header_.get())
        gc.drawBitmapPart(
            {0, 0}, {0, 0, std::min(all.width, band->width()), std::min(kHeaderBand, band->height())}, band);
    for (int row = 0; row < kSlices; ++row) {
        // Each separator lies at y = 51 + row * kRowStep, the top edge of that row's focus frame.
        const int y = kSliceTop + row * kRowStep;
        gc.drawLineInColor({0, y}, {all.width, y}, kRowSeparator);
    }
    for (const LabeledControl &label : labels_)
        label.draw(gc, kLabelFrame);
    // The focused row gets a two-line frame, dark outside and light inside, drawn on the same
    // rectangle that repaintFrame invalidates.
    if (focused_ >= 0) {
        const Rect outer = frameOf(focused_);
        gc.frameRectInColor(outer, RGB(100, 100, 100));
        gc.frameRectInColor({outer.x + 1, outer.y + 1, outer.width - 2, outer.height - 2},
                            RGB(200, 200, 200));
    }
}

void VostrapellinPanel::Logo::paintSelf(GraphicsContext &gc)
{
    // Nothing is drawn while the picture is not loaded.
    if (Bitmap *bitmap = picture.get())
        gc.drawBitmapAt({0, 0}, bitmap);
}

} // namespace Quorvane::LoopSlice
