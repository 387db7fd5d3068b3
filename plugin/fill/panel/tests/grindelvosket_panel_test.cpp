// The fill editor panel over a connected drummer, driven by real messages:
// its place and size, the keys, the refresh from the engine, the continuous
// controls, the time locators and the close.
#include "plugin/fill/panel/tests/panel_fixture.h"

#include "base/message_box.h"

#include "plugin/fill/engine/grindelvosket.h"
#include "plugin/fill/panel/panel_ids.h"
#include "plugin/fill/panel/panel_layout.h"
#include "plugin/framework/gui/user_answers.h"
#include "plugin/framework/gui/user_steps.h"
#include "testing/message_wait.h"
#include "testing/realtime_counters.h"
#include "testing/screenshot.h"

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <thread>

namespace panel_test {
namespace {

using namespace Quorvane;
using gui_test::pump;

using GrindelvosketPanelWindowTest = PanelTest;

// The fixture's panel must fill exactly its preferred client size, and every child pane must end
// at or before that size on the right and at the bottom. Loading "Rock 01" must then retitle the
// fill and point the patterns view at the pattern's folder and its six patterns.
TEST_F(GrindelvosketPanelWindowTest, OpensAtItsPreferredSizeOverTheLibrary)
{
    RECT client{};
    GetClientRect(window(), &client);
    const SIZE size = GrindelvosketPanel::preferredSize();
    EXPECT_EQ(client.right, size.cx);
    EXPECT_EQ(client.bottom, size.cy);
    // The minimum width adds up from the rows: they start at x 185 and are 396 wide, and 185 + 396
    // = 581.
    EXPECT_GE(size.cx, 581) << "the rows are 396 wide from x 185";
    EXPECT_GE(size.cy, 392);
    // Every control lies inside the panel.
    for (const Pane *child : *panel().children()) {
        const Rect &r = child->bounds();
        EXPECT_LE(r.right(), size.cx);
        EXPECT_LE(r.bottom(), size.cy);
    }
    HWND tree = patterns().treeWindow();
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> folders;
    // Only the root level is walked, by next-sibling links, so subfolders are not collected. The
    // expected vector fixes the order of the names as well as the names, and it includes the
    // volume file "Latin.vol".
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item))
        folders.push_back(gui_test::treeItemText(tree, item));
    EXPECT_EQ(folders, (std::vector<std::string>{"Funk", "Latin.vol", "Rock", "Shuffle"}));
    EXPECT_EQ(panel().fillTitle(), "Fill");

    loadFill("Rock 01");
    // The title joins "Fill: " to the pattern's name and comment as they stand in its file name,
    // with the "_" between them kept.
    EXPECT_EQ(panel().fillTitle(), "Fill: Rock 01_Tom run down");
    // The selected folder is given relative to the library, with a trailing backslash.
    EXPECT_EQ(patterns().selectedFolder(), "Rock\\");
    EXPECT_EQ(patterns().itemCount(), 6);
}

// Row 0 is at the bottom and row 9 at the top. Each step down in index moves a row 19 pixels
// lower, and only row 0 is taller.
TEST_F(GrindelvosketPanelWindowTest, RowsRunFromCrashOnTopToTheExtraDrumsBelow)
{
    for (int looper = 0; looper < 10; ++looper) {
        LooperViewPane *row = panel().row(looper);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->bounds().x, 185);
        // Worked case: row 9 sits at 87 + 0 * 19 = 87, row 3 at 87 + 6 * 19 = 201, and row 0 at 87
        // + 9 * 19 = 258, where its 29 pixels end at 287.
        EXPECT_EQ(row->bounds().y, 87 + (9 - looper) * 19) << looper;
        EXPECT_EQ(row->bounds().height, looper == 0 ? 29 : 19);
        EXPECT_STREQ(row->instrumentButton().caption().c_str(), LooperViewPane::instrumentName(looper));
    }
    // Button positions are relative to their row. The 29-pixel bottom row centres its button,
    // while a 19-pixel row puts it at the top.
    EXPECT_EQ(panel().row(0)->instrumentButton().bounds().y, 5) << "centred in 29 pixels";
    EXPECT_EQ(panel().row(5)->instrumentButton().bounds().y, 0);
}

// An engine view that records the pads it is told of.
class PadRecorder : public EngineView {
public:
    void engineChanged() override {}
    // Only pad news is kept, in the order the engine gives it; the other notifications are
    // ignored.
    void padSelected(int pad) override { pads.push_back(pad); }
    void showStatus(const std::string &) override {}
    void closeView() override {}
    std::vector<int> pads;
};

// Digit d picks pad d - 1, and '0' picks pad 9, the tenth. The presses '3', '3', numpad 0,
// Shift+'5' and '0' are recorded as 2, 9, 4, 9. The second '3' adds nothing because pad 2 is
// already current. Numpad 0 and Shift+'5' pick the same pads as the plain keys.
TEST_F(GrindelvosketPanelWindowTest, DigitsChoosePadsAndSpaceAndWReachTheHost)
{
    PadRecorder recorder;
    drummer().addView(&recorder);
    key('3');
    key('3'); // the current pad: nothing
    key(VK_NUMPAD0);
    {
        gui_test::KeysDown shift({VK_SHIFT});
        key('5');
    }
    key('0');
    EXPECT_EQ(recorder.pads, (std::vector<int>{2, 9, 4, 9}));
    EXPECT_EQ(drummer().currentPad(), 9);
    EXPECT_EQ(panel().pads().pad(9).isSelected(), true);
    EXPECT_EQ(panel().pads().pad(4).isSelected(), false);
    // Space and 'W' each add one entry to the drummer's transport record, in that order; the panel
    // does not handle them itself.
    key(VK_SPACE);
    key('W');
    EXPECT_EQ(drummer().transport, (std::vector<int>{0, 1}));
    // The recorder lives on this function's stack, so it is removed from the drummer before it
    // goes out of scope.
    drummer().removeView(&recorder);
}

// "Down" means the lower row on screen, which is the next lower index. Moving past either end
// wraps round: down from row 0 goes to row 9, and up from row 9 goes to row 0.
TEST_F(GrindelvosketPanelWindowTest, ArrowsMoveBetweenTheDrumPartsAndWrap)
{
    loadFill("Rock 01");
    const POINT field = centre(panel().row(5)->parameterField());
    click(field.x, field.y);
    EXPECT_EQ(panel().currentLooperIndex(), 5);
    EXPECT_TRUE(panel().row(5)->isHighlighted());
    key(VK_DOWN, true);
    EXPECT_EQ(panel().currentLooperIndex(), 4) << "down goes to the row below";
    EXPECT_FALSE(panel().row(5)->isHighlighted());
    EXPECT_TRUE(panel().row(4)->parameterField().isFocused());
    // The current row is set directly to the bottom row, with no click, so that the next Down
    // press has to wrap.
    panel().selectLooperView(panel().row(0), -1);
    key(VK_DOWN, true);
    EXPECT_EQ(panel().currentLooperIndex(), 9) << "from the bottom row round to the top";
    key(VK_UP, true);
    EXPECT_EQ(panel().currentLooperIndex(), 0) << "and back up round to the bottom";
    key(VK_UP, true);
    EXPECT_EQ(panel().currentLooperIndex(), 1);
}

// The cases run in order against the same engine, so each one starts from the state the earlier
// ones left. Each case changes the engine (with the notify flag false where the setter takes one),
// pumps the queued messages, and then reads the panel's control back.
TEST_F(GrindelvosketPanelWindowTest, ControlsFollowTheEngine)
{
    loadFill("Rock 01");
    Grindelvosket &engine = drummer();
    struct Change {
        const char *name;
        std::function<void()> make;
        std::function<bool()> shown;
    };
    // Wraps the out-parameter getText so that a check can compare the combo's text in a single
    // expression.
    const auto comboText = [](FlatCombo &combo) {
        std::string text;
        combo.getText(text);
        return text;
    };
    GrindelvosketPanel &p = panel();
    // Some controls show the engine's value shifted or inverted. Swing grid index 1 shows combo
    // entry 0. Keeping the punch shows the lock unselected. A user mute or excluded notes show the
    // row's button unselected. For quantize durations that are not named entries, the combo shows
    // 13 as "16", 17 as "16T", 49 as "64" and 1 as "8".
    const std::vector<Change> changes = {
        {"swing grid", [&] { engine.setSwingDurIdx(1, false); },
         [&] { return p.swingDurationCombo().getSelectedIndex() == 0; }},
        {"swing", [&] { engine.setSwingPc(40, false); }, [&] { return p.swingSlider().value() == 40; }},
        {"dynamics", [&] { engine.setVeloDyn(50, false); },
         [&] { return p.dynamicsControl().firstValue() == 50; }},
        {"centre", [&] { engine.setVeloCenterPC(-30, false); },
         [&] { return p.dynamicsControl().secondValue() == -30; }},
        {"quantize on", [&] { engine.setQuantizeOn(true, false); },
         [&] { return p.quantizeButton().isSelected(); }},
        {"quantize 13 shows 16", [&] { engine.setQuantizeDur(13, false); },
         [&] { return comboText(p.resolutionCombo()) == "16"; }},
        {"quantize 16 shows 16", [&] { engine.setQuantizeDur(16, false); },
         [&] { return comboText(p.resolutionCombo()) == "16"; }},
        {"quantize 17 shows 16T", [&] { engine.setQuantizeDur(17, false); },
         [&] { return comboText(p.resolutionCombo()) == "16T"; }},
        {"quantize 49 shows 64", [&] { engine.setQuantizeDur(49, false); },
         [&] { return comboText(p.resolutionCombo()) == "64"; }},
        {"quantize 64 shows 64", [&] { engine.setQuantizeDur(64, false); },
         [&] { return comboText(p.resolutionCombo()) == "64"; }},
        {"quantize 1 shows 8", [&] { engine.setQuantizeDur(1, false); },
         [&] { return comboText(p.resolutionCombo()) == "8"; }},
        {"punch range", [&] { engine.setPunchRange(120, 600); },
         [&] { return p.timeLocators().low() == 120 && p.timeLocators().high() == 600; }},
        {"fill length", [&] { engine.setPunchRange(0, 960); },
         [&] { return p.timeLocators().maximum() == engine.fillLength(); }},
        {"fill measure", [&] { engine.setFillMeasure(7); }, [&] { return p.measureField().getValue() == 7; }},
        {"keep punch", [&] { engine.setKeepPunch(true); }, [&] { return !p.lockButton().isSelected(); }},
        {"mixer mode", [&] { engine.setMixerMode(2); },
         [&] { return p.mixerCombo().getSelectedIndex() == 2 && p.mixerCombo().getItemCount() == 3; }},
        {"zones", [&] { engine.setZones(0, 2, 1, false); },
         [&] {
             TrackView &view = *p.trackView();
             return !view.preZone().isSelected() && view.fillZone().state() == 2 &&
                    view.afterZone().isSelected();
         }},
        {"envelope on: the dynamics pad looks passive",
         [&] {
             engine.velocityEnvelope().setOn(true);
             engine.setVeloDyn(20, false);
         },
         [&] { return p.envelopeControl().envelope() == &engine.velocityEnvelope(); }},
        {"a mute shows in its row", [&] { engine.getLooper(2)->userMute(true, false); },
         [&] { return !p.row(2)->muteButton().isSelected(); }},
        {"an excluded part shows in its row", [&] { engine.getLooper(3)->userNotesOff(true, false); },
         [&] { return !p.row(3)->instrumentButton().isSelected(); }},
        {"another pattern: its title, and edit mode ends",
         [&] {
             p.setEditMode(true);
             loadFill("Rock 02");
         },
         [&] { return p.fillTitle() == "Fill: Rock 02_Snare build" && !p.editMode(); }},
    };
    // SCOPED_TRACE adds the case's name to any failure. The pump lets the engine's posted news
    // reach the panel before the check runs.
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        gui_test::pump();
        EXPECT_TRUE(change.shown());
    }
}

// "Play fill in" typed into: the field shows the measure the fill plays in,
// whatever was typed (an emptied field, 0, a number past the last measure,
// Escape), and a reopened panel shows the same.
TEST_F(GrindelvosketPanelWindowTest, TheMeasureFieldAlwaysShowsTheMeasureTheFillPlaysIn)
{
    // Each case gives the text put in the editor, the key that ends editing and the measure that
    // should then play. An empty field with Return keeps the previous measure, 0 is raised to 1,
    // 5000 is cut to 1000, and Escape keeps 12.
    struct Case {
        const char *typed;
        WPARAM key;
        int measure;
    };
    const Case cases[] = {
        {"7", VK_RETURN, 7},   {"", VK_RETURN, 7},  {"0", VK_RETURN, 1},
        {"12", VK_RETURN, 12}, {"", VK_ESCAPE, 12}, {"5000", VK_RETURN, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + (c.key == VK_RETURN ? "\", Return" : "\", Escape"));
        // Presses within the double-click time of the last case's would
        // count on as a third and fourth click.
        for (const DWORD since = GetTickCount(); GetTickCount() - since <= GetDoubleClickTime();)
            Sleep(10);
        const POINT at = centre(panel().measureField());
        // Two press-and-release pairs posted to the panel make the double click that opens the
        // field's editor.
        for (int i = 0; i < 2; ++i) {
            gui_test::postMouse(window(), WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
            gui_test::postMouse(window(), WM_LBUTTONUP, at.x, at.y);
        }
        pump();
        ASSERT_NE(panel().measureField().editor(), nullptr) << "a double click opens the editor";
        HWND edit = panel().measureField().editor()->handle();
        // The text is put straight into the edit window. Only the ending key is posted, and it
        // goes to the edit itself.
        SetWindowTextA(edit, c.typed);
        if (*c.typed == '\0') {
            // Only checks that writing the picture produced a non-empty result; the picture's
            // contents are not compared.
            EXPECT_FALSE(testing_support::writeWindowPicture(window(), "fill_measure_emptied").empty());
        }
        gui_test::postKey(edit, WM_KEYDOWN, c.key);
        pump();
        EXPECT_EQ(panel().measureField().editor(), nullptr);
        EXPECT_EQ(drummer().fillMeasure(), c.measure);
        EXPECT_EQ(panel().measureField().getValue(), c.measure) << "the field shows what plays";
        EXPECT_EQ(panel().measureField().text(), std::to_string(c.measure));
    }
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "fill_measure_after_typing").empty());
    // The panel closed and opened again over the same drummer.
    panel_->destroyView();
    delete panel_;
    panel_ = nullptr;
    openPanel();
    EXPECT_EQ(panel().measureField().getValue(), 1000);
}

// Dark pixels (text ink) in a part of a picture.
int inkIn(const testing_support::WindowPicture &picture, const Rect &area)
{
    int ink = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const COLORREF c = picture.at(x, y);
            ink += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
        }
    return ink;
}

// The ink of text drawn with font on back, with room all round: what the
// text looks like whole.
int inkOfWholeText(const std::string &text, HFONT font, COLORREF back)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // A negative height makes the DIB top-down, so row 0 comes first in memory. 32 bits per pixel
    // makes each pixel one uint32_t, matching the copy below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 120, -60, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, 120, 60};
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetBkColor(dc, back);
    SetTextColor(dc, 0);
    TextOutA(dc, 20, 20, text.c_str(), static_cast<int>(text.size()));
    // GDI may batch drawing calls. Flushing makes sure the text is in the DIB's memory before the
    // bits are read directly.
    GdiFlush();
    testing_support::WindowPicture picture;
    picture.width = 120;
    picture.height = 60;
    const uint32_t *pixels = static_cast<const uint32_t *>(bits);
    picture.pixels.assign(pixels, pixels + 120 * 60);
    // The old font and bitmap are selected back in before the bitmap is deleted, so no GDI object
    // is freed while it is still selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return inkIn(picture, {0, 0, 120, 60});
}

// "Play fill in" shows its digits whole, top to bottom and all four of the
// last measure, at every measure: a 2 cut at its foot reads as a 7, and
// 1000 cut at its left as 000.
TEST_F(GrindelvosketPanelWindowTest, TheMeasureFieldShowsItsDigitsWhole)
{
    // Focus is taken from every window of the thread first, so that the field draws in its
    // unfocused state for every measure.
    SetFocus(nullptr);
    const Rect field = panel().measureField().getRootBounds();
    // The border is left out on each side. For example, a field at x 10 that is 40 wide gives an
    // inside starting at x 11 that is 38 wide.
    const Rect inside{field.x + 1, field.y + 1, field.width - 2, field.height - 2};
    for (int measure : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 28, 99, 256, 888, 1000}) {
        SCOPED_TRACE(measure);
        panel().measureField().setValue(measure);
        const testing_support::WindowPicture picture = testing_support::printWindow(window());
        if (measure == 2)
            testing_support::writePicture(picture, "fill_measure_2");
        // The face colour is read at the inside's top-left pixel, so the reference text is drawn
        // on the same background as the field.
        const COLORREF face = picture.at(inside.x, inside.y);
        const int whole = inkOfWholeText(std::to_string(measure), panel().panelFont()->handle(), face);
        ASSERT_GT(whole, 0);
        EXPECT_EQ(inkIn(picture, inside), whole);
    }
}

// While the drag goes on, the engine's value and the status line follow the mouse. The change is
// only reported to the engine on button up. Clearing the labels first keeps the earlier load's
// reports from matching.
TEST_F(GrindelvosketPanelWindowTest, SwingAndDynamicsNotifyWhenTheDragEnds)
{
    loadFill("Rock 01");
    drummer().labels.clear();
    const Rect swing = panel().swingSlider().getRootBounds();
    const int y = swing.y + swing.height / 2;
    // The pointer is moved over the slider before the press, so that the press lands on a control
    // the panel already sees under the mouse.
    gui_test::postMouse(window(), WM_MOUSEMOVE, swing.x + 3, y);
    gui_test::postMouse(window(), WM_LBUTTONDOWN, swing.x + 3, y, MK_LBUTTON);
    gui_test::postMouse(window(), WM_MOUSEMOVE, swing.x + 20, y, MK_LBUTTON);
    gui_test::pump();
    const int dragged = drummer().swingPc();
    EXPECT_GT(dragged, 0) << "the engine follows the drag";
    EXPECT_FALSE(drummer().saidChanged("setSwingPc")) << "but hears of it only at the end";
    EXPECT_EQ(status(), "Swing: " + std::to_string(dragged) + "%");
    gui_test::postMouse(window(), WM_LBUTTONUP, swing.x + 20, y);
    gui_test::pump();
    EXPECT_TRUE(drummer().saidChanged("setSwingPc"));

    const Point knob = panel().dynamicsControl().knobPoint();
    const Rect pad = panel().dynamicsControl().getRootBounds();
    // The knob point is relative to the control. Adding the control's root position turns it into
    // panel client coordinates for the posted mouse messages.
    const POINT from{pad.x + knob.x, pad.y + knob.y};
    gui_test::postMouse(window(), WM_MOUSEMOVE, from.x, from.y);
    gui_test::postMouse(window(), WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    gui_test::postMouse(window(), WM_MOUSEMOVE, from.x + 30, from.y - 10, MK_LBUTTON);
    gui_test::pump();
    EXPECT_NE(drummer().veloDyn(), 0);
    EXPECT_FALSE(drummer().saidChanged("OnVeloDyn"));
    char text[64];
    // The status text is built from the values the engine holds after the drag, so it checks that
    // the status line and the engine agree.
    std::snprintf(text, sizeof text, "Velocity Dinamics: %d%%; Center: %d%%", drummer().veloDyn(),
                  drummer().veloCenterPC());
    EXPECT_EQ(status(), text);
    gui_test::postMouse(window(), WM_LBUTTONUP, from.x + 30, from.y - 10);
    gui_test::pump();
    EXPECT_TRUE(drummer().saidChanged("OnVeloDyn"));
}

// The low handle is dragged 40 pixels right along its own row. Its new value must be positive,
// must equal the engine's punch-in, and must show in the status line with the punch-out.
TEST_F(GrindelvosketPanelWindowTest, TimeLocatorsSetThePunchRange)
{
    loadFill("Rock 01");
    TwinSlider &locators = panel().timeLocators();
    const Rect area = locators.getRootBounds();
    const Point low = locators.pointOf(locators.low());
    const int y = area.y + low.y;
    dragPath({{area.x + low.x, y}, {area.x + low.x + 20, y}, {area.x + low.x + 40, y}});
    const int32_t in = drummer().punchIn();
    EXPECT_GT(in, 0);
    EXPECT_EQ(locators.low(), in);
    EXPECT_EQ(status(),
              "StartTime: " + std::to_string(in) + ", EndTime: " + std::to_string(drummer().punchOut()));
}

// The tooltip of a point as the panel's tool answers it: the title shown
// and the help line.
struct Tip {
    // 0 means no tool under the pointer; in that case the title and status stay empty.
    int id;
    std::string title;
    std::string status;
};

// A row's note combo cuts a long instrument name: its tooltip names it
// whole.
TEST_F(GrindelvosketPanelWindowTest, ARowsNoteComboTooltipNamesWhatItCuts)
{
    // Moves the pointer over the panel and returns the tip text the panel gives for that point.
    const auto tipAt = [this](int x, int y) {
        gui_test::moveOverPanel(panel(), window(), x, y);
        return gui_test::panelTipText(panel(), window());
    };
    FlatCombo &combo = panel().row(9)->noteCombo(); // the top row's
    combo.setText("Crash");
    gui_test::pump();
    ASSERT_TRUE(combo.showsWholeText());
    const std::string help = tipAt(500, 95);
    ASSERT_FALSE(help.empty());
    // Passing over another tool first makes the second reading at (500, 95) come after a change of
    // tool.
    tipAt(10, 5); // another tool between
    const std::string longName = "Crash Cymbal 1 of the Long Kit";
    combo.setText(longName);
    gui_test::pump();
    ASSERT_FALSE(combo.showsWholeText());
    // Once the name no longer fits, the tip is the short help text, then ": ", then the whole
    // name.
    EXPECT_EQ(tipAt(500, 95), help + ": " + longName);
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "fill_panel_long_instrument_name").empty());
}

TEST_F(GrindelvosketPanelWindowTest, TooltipsByRegion)
{
    const auto tipAt = [this](int x, int y) {
        gui_test::moveOverPanel(panel(), window(), x, y);
        // The tip is filled only when a tool answers; with id 0 it goes back empty, and the caller
        // skips the title and status checks.
        Tip tip{panel().toolTipId(), {}, {}};
        if (tip.id == 0)
            return tip;
        tip.title = gui_test::panelTipText(panel(), window());
        tip.status = status();
        return tip;
    };
    struct Case {
        int x, y;
        int id;
        const char *title;
        const char *status;
    };
    const Case cases[] = {
        {10, 5, IDC_PADS, "Quick Pad Panel",
         "Quick Pads for storing and instant recalling Fills [1,2,3,...,0]"},
        {150, 12, IDC_PADS, "Quick Pad Panel", nullptr},
        {190, 90, IDC_INSTRUMENT, "Crash",
         "Click to exclude/include drum from/to Drum set; right click to solo/unsolo"},
        {190, 240, IDC_INSTRUMENT, "Kick", nullptr},
        {190, 270, IDC_EXTRA_DRUMS, "eXtra",
         "Extra (unmapped) drums; click to exclude/include unmapped drums from/to Drum set"},
        {300, 100, IDC_EVENT_BAR, "", "Displays notes of individual drum part of the fill"},
        {216, 268, IDC_MUTE, "Mute/Solo", nullptr},
        {450, 95, IDS_PARAMETER_VELO, "Adjust velocity", nullptr},
        {500, 360, IDC_RESOLUTION, "Resolutin", "Click to select grid resolution to apply quantization"},
        {520, 355, IDC_RESOLUTION, "Resolutin", nullptr},
        {520, 350, IDC_RESET, "Reset", "Sets all parameters and edits to default values"},
        {240, 45, IDC_TRACK_MASKING, "Track Masking Panel",
         "Mask All. All notes of the track are filtered. Click to change mode for filtering track notes"},
        {190, 380, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // The status line is cleared before each move, so a status left over from an earlier case
        // cannot pass the check.
        panel().setStatusText("");
        const Tip tip = tipAt(c.x, c.y);
        EXPECT_EQ(tip.id, c.id);
        if (c.id == 0)
            continue;
        EXPECT_EQ(tip.title, c.title);
        // A null status checks only the id and title of that point.
        if (c.status) {
            EXPECT_EQ(tip.status, c.status);
        }
    }
    // The parameter region follows the control selection.
    for (const char *shown : {"Dyn", "Time"}) {
        // The labels only choose the index: "Dyn" gives 1 and "Time" gives 2. The tool id under
        // the parameter field then becomes IDS_PARAMETER_VELO plus that index.
        const int index = std::string(shown) == "Dyn" ? 1 : 2;
        panel().controlSelection().setSelectedIndex(index);
        const Tip tip = tipAt(450, 95);
        EXPECT_EQ(tip.id, IDS_PARAMETER_VELO + index);
        EXPECT_EQ(tip.title, index == 1 ? "Dynamics strength, %" : "Time offset");
    }
    // The note-name set's combo keeps its width: a set's name too long for
    // it ends with "...", and its tooltip names it whole.
    FlatCombo &names = panel().noteNamesCombo();
    names.setText("General MIDI Drums Extended");
    EXPECT_FALSE(names.showsWholeText());
    EXPECT_EQ(tipAt(500, 75).title, "Note Names: General MIDI Drums Extended");
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "fill_panel_long_note_names").empty());
    names.setText("GM Drums");
    EXPECT_TRUE(names.showsWholeText());
    EXPECT_EQ(tipAt(500, 75).title, "Note Names");
}

TEST_F(GrindelvosketPanelWindowTest, ButtonsAndCombosReachTheEngine)
{
    loadFill("Rock 01");
    std::vector<std::string> help;
    // Records each call the help button would make to a help viewer, tagged by whether it asked
    // for the finder. Returning true reports each call as handled.
    setHelpHook([&help](HWND, const std::string &file, UINT command) {
        help.push_back(file + (command == HELP_FINDER ? " finder" : " other"));
        return true;
    });
    // Buttons and combos take every press, counted as a double click or not.
    const auto press = [this](Pane &control) {
        const POINT at = centre(control);
        click(at.x, at.y);
    };
    // Swing is set away from 0 so that Reset has a visible value to clear.
    drummer().setSwingPc(40, false);
    drummer().labels.clear();
    press(panel().quantizeButton());
    EXPECT_TRUE(drummer().quantizeOn());
    EXPECT_TRUE(panel().quantizeButton().isSelected());
    press(panel().lockButton());
    EXPECT_TRUE(drummer().keepPunch()) << "the lock open: the locators stay where they are";
    press(panel().compareButton());
    EXPECT_TRUE(drummer().saidChanged("Grindelvosket::drumMapChanged")) << "compare rearranges";
    drummer().labels.clear();
    // Transform and Reset are sent as WM_COMMAND messages directly, without pressing a control.
    SendMessageA(window(), WM_COMMAND, IDC_XFORM, 0);
    EXPECT_TRUE(drummer().saidChanged("Grindelvosket::LoadAndRearrange")) << "transformed";
    SendMessageA(window(), WM_COMMAND, IDC_RESET, 0);
    EXPECT_EQ(drummer().swingPc(), 0);
    EXPECT_TRUE(drummer().saidChanged("Grindelvosket::ResetPars"));
    // The help file is not installed here: the button says so and hands
    // nothing to a viewer.
    std::vector<std::string> told;
    // Message boxes are answered IDOK and their texts are kept. The previous hook is put back
    // straight after the help command.
    const MessageBoxHook boxes = setMessageBoxHook([&told](HWND, const char *text, const char *, UINT) {
        told.push_back(text);
        return IDOK;
    });
    SendMessageA(window(), WM_COMMAND, IDC_HELP_BUTTON, 0);
    setMessageBoxHook(boxes);
    EXPECT_TRUE(help.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(" is missing"), std::string::npos) << told[0];

    // Answers each popup menu with its third entry's id, or 0 (nothing chosen) when it has fewer
    // than three entries. This answer holds for the rest of the function.
    gui_test::PopupAnswer third([](const std::vector<gui_test::MenuItem> &menu) {
        return menu.size() > 2 ? static_cast<int>(menu[2].id) : 0;
    });
    press(panel().mixerCombo());
    EXPECT_EQ(drummer().mixerMode(), 2);
    {
        // While this inner answer exists it picks the first entry instead. The swing grid then
        // reads 1, and after the braces the resolution combo gets the third entry again.
        gui_test::PopupAnswer first(
            [](const std::vector<gui_test::MenuItem> &menu) { return static_cast<int>(menu[0].id); });
        press(panel().swingDurationCombo());
    }
    EXPECT_EQ(drummer().swingDurIdx(), 1) << "eighths";
    press(panel().resolutionCombo());
    EXPECT_EQ(drummer().quantizeDur(), 16) << "the third entry";
    press(panel().gridCombo());
    // The grid combo's third entry changes the lane layout of the row's event bar, read here from
    // row 1.
    EXPECT_EQ(panel().row(1)->eventBar().laneLayout().lanes, 1);

    // A drag from the drag field hands the fill out.
    const Rect drag = panel().dragControl().getRootBounds();
    // A drag that starts inside the drag field counts one hand-out of the fill.
    dragPath({{drag.x + 20, drag.y + 10}, {drag.x + 40, drag.y + 30}});
    EXPECT_EQ(drummer().dragsOut, 1);
}

TEST_F(GrindelvosketPanelWindowTest, AnEngineChangeRepaintsAndRebuildsOnlyWhatChanged)
{
    loadFill("Rock 01");
    pump();
    // Clears the pending update region, so that afterwards it holds only what the engine change
    // made invalid.
    ValidateRect(window(), nullptr);
    // Marks on the menus' entries: a rebuild would lose them.
    const auto mark = [](FlatCombo &combo) {
        if (combo.getItemCount() > 0)
            combo.menu().entries()[0].flags |= MF_HELP;
    };
    const auto marked = [](FlatCombo &combo) {
        return combo.getItemCount() > 0 && (combo.menu().entries()[0].flags & MF_HELP) != 0;
    };
    std::vector<int> rowsWithMenus;
    for (int i = 0; i < 10; ++i) {
        mark(panel().row(i)->noteCombo());
        if (marked(panel().row(i)->noteCombo()))
            rowsWithMenus.push_back(i);
    }
    // Only rows whose note combo has entries can carry a mark, and at least three of them must.
    ASSERT_GE(rowsWithMenus.size(), 3u);
    mark(panel().noteNamesCombo());
    mark(panel().mixerCombo());
    ASSERT_TRUE(marked(panel().noteNamesCombo()));

    // This time the change is sent with notify set to true, so that the panel hears of it.
    drummer().setSwingPc(40, true);

    HRGN invalid = CreateRectRgn(0, 0, 0, 0);
    // Reads the region made invalid by the change. The slider's centre must be inside it, and the
    // drag field and pads must be outside it.
    ASSERT_NE(GetUpdateRgn(window(), invalid, FALSE), ERROR);
    const POINT swing = centre(panel().swingSlider());
    const POINT drag = centre(panel().dragControl());
    const POINT pads = centre(panel().pads());
    EXPECT_TRUE(PtInRegion(invalid, swing.x, swing.y)) << "the swing slider shows the change";
    EXPECT_FALSE(PtInRegion(invalid, drag.x, drag.y)) << "the panel is not repainted whole";
    EXPECT_FALSE(PtInRegion(invalid, pads.x, pads.y));
    DeleteObject(invalid);
    for (int i : rowsWithMenus)
        EXPECT_TRUE(marked(panel().row(i)->noteCombo())) << "row " << i << "'s menu was made again";
    EXPECT_TRUE(marked(panel().noteNamesCombo()));
    EXPECT_TRUE(marked(panel().mixerCombo()));

    // Another drum map changes what the rows' menus show: they are made
    // again.
    const int note = panel().row(rowsWithMenus[0])->looper().laneNote(0);
    // The target is never the note itself: 60 maps to 61 and any other note maps to 60. The map
    // changes, and the rows' menus must be rebuilt after drumMapChanged.
    drummer().drumMap().setNote(note, note == 60 ? 61 : 60);
    drummer().drumMapChanged();
    pump();
    EXPECT_FALSE(marked(panel().row(rowsWithMenus[0])->noteCombo()));
}

// A trigger note on the host's thread (the render thread, in the program)
// calls no window there: the panel shows its pad once its timer looked.
TEST_F(GrindelvosketPanelWindowTest, APadSwitchedOnTheHostsThreadShowsAtThePanelsTimer)
{
    // The hooks let RealTimeCounter count the messages posted on the thread that holds it.
    ASSERT_TRUE(testing_support::installRealTimeHooks());
    loadFill("Rock 01");
    drummer().setTriggerEnabled(true);
    long posted = -1;
    std::thread host([this, &posted] {
        testing_support::RealTimeCounter counter;
        // A trigger note's offset from the trigger range's low note picks the pad: low + 6 picks
        // pad 6.
        drummer().triggerPad(drummer().triggerLow() + 6, true);
        posted = counter.messagesPosted();
    });
    // The thread is joined before any check, so the engine's pad and the count are final.
    host.join();
    EXPECT_EQ(drummer().currentPad(), 6);
    EXPECT_EQ(posted, 0) << "messages posted on the host's thread";
    // Right after the switch the panel is still unchanged; it only shows the pad once its timer
    // has run during pumping.
    EXPECT_FALSE(panel().pads().pad(6).isSelected()) << "not told on the host's thread";
    EXPECT_TRUE(testing_support::pumpUntil([this] { return panel().pads().pad(6).isSelected(); }));
    EXPECT_FALSE(panel().pads().pad(0).isSelected());
    EXPECT_FALSE(testing_support::writeWindowPicture(window(), "fill_panel_pad_from_host").empty());
}

// A mixer entry that notes when it draws and when it goes.
struct ModeLog {
    int drawn = 0;
    int destroyed = 0;
};
// Counts draws and destructions for one mixer entry and otherwise draws exactly like the entry it
// replaces.
class WatchedMode : public FlatImageComboItem {
public:
    WatchedMode(FlatImageCombo &combo, ModeLog &log, std::string text)
        : FlatImageComboItem(combo, std::move(text)), log_(log)
    {
    }
    ~WatchedMode() override { ++log_.destroyed; }
    void draw(GraphicsContext &gc, const Rect &rect, UINT state) override
    {
        ++log_.drawn;
        FlatImageComboItem::draw(gc, rect, state);
    }

private:
    ModeLog &log_;
};

TEST_F(GrindelvosketPanelWindowTest, PadNewsWhileTheMixerListIsOpenLeaveItsEntriesAlone)
{
    loadFill("Rock 01");
    // A timer callback passed to SetTimer must convert to a plain function pointer, so the lambda
    // cannot capture anything. The state it shares lives in statics instead, and they are reset at
    // the start of each run.
    static ModeLog log;
    static TestDrummer *engine = nullptr;
    static GrindelvosketPanel *shown = nullptr;
    static int drawnBeforeNews = -1;
    static bool newsSeenWhileOpen = false;
    static bool pictureWritten = false;
    log = {};
    engine = &drummer();
    shown = &panel();
    drawnBeforeNews = -1;
    newsSeenWhileOpen = false;
    pictureWritten = false;
    FlatImageCombo &mixer = panel().mixerCombo();
    // Each mixer entry is replaced by a WatchedMode with the same text. From then on, draws and
    // destructions of the entries show in the log.
    for (auto &entry : mixer.menu().entries()) {
        std::string text;
        entry.item->getText(text);
        entry.item = std::make_unique<WatchedMode>(mixer, log, text);
    }
    // While the list is open, step by step as each thing is seen: once the
    // list has drawn, a trigger note switches the pad on the host's thread
    // (the panel's timer takes its news up); once the news arrived, the list
    // draws again and closes. The safety timer only ends a list that never got so far.
    static int stage = 0;
    stage = 0;
    // Every 20 ms: stage 0 waits for the open list to draw, then switches pad 3 from another
    // thread. Stage 1 waits until the panel shows pad 3, then writes a picture of the open list
    // and closes it.
    const UINT_PTR steps = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
        if (stage == 0 && log.drawn > 0) {
            drawnBeforeNews = log.drawn;
            std::thread host([] { engine->selectPad(3); });
            host.join();
            stage = 1;
        } else if (stage == 1 && shown->pads().pad(3).isSelected()) {
            KillTimer(nullptr, timer);
            newsSeenWhileOpen = true;
            pictureWritten = gui_test::writeOpenMenuPicture("fill_panel_mixer_list_open");
            EndMenu();
        }
    });
    // After 30 seconds this ends the menu loop, so that a list that never reached its steps cannot
    // hang the run.
    const UINT_PTR safety = SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
    const POINT at = centre(mixer);
    gui_test::postMouse(window(), WM_MOUSEMOVE, at.x, at.y);
    gui_test::pump();
    // Only the press: the menu loop must not meet a queued release.
    gui_test::postMouse(window(), WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    MSG message;
    // Spins until the posted press is in the queue and takes it out. Only the press is dispatched,
    // so the modal loop starts from it.
    while (!PeekMessageA(&message, window(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
    }
    DispatchMessageA(&message); // returns when the list closed
    KillTimer(nullptr, steps);
    KillTimer(nullptr, safety);
    gui_test::pump();
    EXPECT_GT(drawnBeforeNews, 0) << "the list was shown";
    EXPECT_TRUE(newsSeenWhileOpen) << "the news arrived while the list was open";
    // More draws after the news show that the open list kept drawing its entries. The destroyed
    // count staying at 0 shows the entries were not replaced.
    EXPECT_GT(log.drawn, drawnBeforeNews) << "the open list drew its entries after the news";
    EXPECT_EQ(log.destroyed, 0) << "the modes did not change: their entries stay";
    EXPECT_EQ(mixer.getItemCount(), 3);
    // The combo still shows the engine's mixer mode after the list closed without a choice.
    EXPECT_EQ(mixer.getSelectedIndex(), drummer().mixerMode());
    EXPECT_TRUE(pictureWritten);
}

TEST_F(GrindelvosketPanelWindowTest, ClosingDetachesFromTheEngineAndLeavesNoWindow)
{
    loadFill("Rock 01");
    // The thread's window count before closing; it must drop once the panel and its tooltip have
    // gone.
    const int windowsBefore = gui_test::threadWindowCount();
    HWND panelWindow = window();
    HWND tip = panel().toolTipWindow();
    // Destroying the view removes the panel window and detaches the panel and every row from the
    // engine. The tooltip window stays until the panel object is deleted.
    panel().destroyView();
    EXPECT_FALSE(IsWindow(panelWindow));
    EXPECT_EQ(panel().engine(), nullptr);
    EXPECT_EQ(drummer().attachedPanel(), nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(drummer().getLooper(i)->existingView(), nullptr) << "the rows went with the panel";
    delete panel_;
    panel_ = nullptr;
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_LT(gui_test::threadWindowCount(), windowsBefore);
    // No hook of this module voids Alt+R any more.
    bool syschar = false;
    hostWindow.handler = [&](UINT message, WPARAM, LPARAM, bool &) -> LRESULT {
        syschar = syschar || message == WM_SYSCHAR;
        return 0;
    };
    // Bit 29 of a WM_SYSCHAR lParam is the context code that marks Alt as held. The posted Alt+R
    // must reach the host window's handler.
    PostMessageA(hostWindow.handle(), WM_SYSCHAR, 'r', 1 << 29);
    gui_test::pump();
    EXPECT_TRUE(syschar);
}

TEST_F(GrindelvosketPanelWindowTest, ADisconnectClosesTheView)
{
    HWND panelWindow = window();
    // A disconnect from the engine's side closes the view just as closing the panel does: the
    // window is destroyed and the panel's engine is cleared.
    drummer().Disconnect();
    EXPECT_FALSE(IsWindow(panelWindow));
    EXPECT_EQ(panel().engine(), nullptr);
    // Commands after the engine went are left alone.
    EXPECT_EQ(SendMessageA(panelWindow, WM_COMMAND, IDC_XFORM, 0), 0);
}

} // namespace
} // namespace panel_test
