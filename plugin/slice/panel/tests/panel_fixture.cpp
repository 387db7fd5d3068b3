/*
 * Sets up and drives the loop-slice panel tests. SetUp empties the loops folder and installs hooks
 * that fail the test on any unexpected Save As or help request. It also catches drag-outs into
 * dragged instead of running a real drag, then opens a RecordingDrummer with its panel in the host
 * window. The input helpers post mouse and key messages to the panel and pump them, and each mouse
 * press stamps lastPress_ so the next one waits out the double-click time. TearDown writes the
 * panel's picture, closes the drummer before clearing the hooks, and hands back to the plug-in
 * fixture. RecordingDrummer logs each overridden call into calls, runs heard first for the
 * setters, and then forwards to VostrapellinMFX.
 */
#include "plugin/slice/panel/tests/panel_fixture.h"

#include "plugin/framework/plugin/drummer_transfer.h"
#include "plugin/framework/gui/user_steps.h"
#include "testing/com_streams.h"
#include "testing/screenshot.h"

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>

namespace slice_panel_test {

using namespace Quorvane;
using namespace Quorvane::LoopSlice;

std::string loopsFolder()
{
    return dataFolder() + "\\Loops";
}

std::vector<std::string> droppedFiles(IDataObject *data)
{
    std::vector<std::string> files;
    // Asks only for a CF_HDROP list held in global memory; a data object that offers no file list
    // yields an empty vector rather than a failure.
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium)))
        return files;
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    // An index of 0xFFFFFFFF makes DragQueryFileA return the number of files instead of copying a
    // name.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Each name is cut at MAX_PATH characters; the zeroed buffer means a copy that fails
        // pushes an empty string.
        char path[MAX_PATH] = {};
        DragQueryFileA(drop, i, path, MAX_PATH);
        files.push_back(path);
    }
    // The lock is released and the medium freed before returning, so nothing of the data object
    // stays held by the test.
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return files;
}

void RecordingDrummer::setTriggerLow(int32_t note)
{
    // heard runs before the call is logged and before the base class applies the setting, so a
    // test can look at the drummer as it was before the change.
    if (heard)
        heard("triggerLow");
    calls.push_back("triggerLow " + std::to_string(note));
    // The base setter still runs: the recording only observes, and the drummer behaves as the
    // plain VostrapellinMFX would.
    VostrapellinMFX::setTriggerLow(note);
}

void RecordingDrummer::setTriggerEnabled(bool enabled)
{
    if (heard)
        heard("triggerEnabled");
    calls.push_back(std::string("triggerEnabled ") + (enabled ? "1" : "0"));
    VostrapellinMFX::setTriggerEnabled(enabled);
}

void RecordingDrummer::selectNoteNameSet(const std::string &name)
{
    if (heard)
        heard("noteNames");
    calls.push_back("noteNames " + name);
    VostrapellinMFX::selectNoteNameSet(name);
}

void RecordingDrummer::drumMapChanged()
{
    if (heard)
        heard("drumMapChanged");
    calls.push_back("drumMapChanged");
    VostrapellinMFX::drumMapChanged();
}

void RecordingDrummer::somethingChanged(const char *label)
{
    // Unlike the setters, this does not call heard; it only logs the label as "changed <label>".
    calls.push_back(std::string("changed ") + label);
    VostrapellinMFX::somethingChanged(label);
}

bool RecordingDrummer::violatesRules(const Looper &looper)
{
    // An empty rules function falls back to the engine's own composing rules.
    return rules ? rules(looper) : VostrapellinMFX::violatesRules(looper);
}

void PanelTest::SetUp()
{
    // The plug-in fixture runs first, so the data folder exists before its Loops subfolder is
    // removed.
    PluginTest::SetUp();
    std::error_code ignored;
    // Errors are ignored: when no Loops folder exists yet, there is nothing to remove.
    std::filesystem::remove_all(loopsFolder(), ignored);
    // Any Save As or help request a test does not expect records a failure and answers as
    // cancelled, so no dialog waits for a user.
    setSaveFileHook([](const SaveFileRequest &, std::string &) {
        ADD_FAILURE() << "unexpected Save As dialog";
        return false;
    });
    setHelpHook([](HWND, const std::string &, UINT) {
        ADD_FAILURE() << "unexpected help";
        return false;
    });
    // No real OLE drag loop runs: the hook records the offered file names in dragged and reports a
    // copy that was dropped.
    DrummerTransfer::setDragHook([this](IDataObject *data, DWORD *effect) {
        dragged.push_back(droppedFiles(data));
        *effect = DROPEFFECT_COPY;
        return DRAGDROP_S_DROP;
    });
    // The drummer opens last, after every hook is in place, so the panel's first messages already
    // meet them.
    openDrummer();
}

void PanelTest::openDrummer(const std::string &state)
{
    drummer_ = new RecordingDrummer();
    // The fixture holds a reference of its own, which closeDrummer releases and expects to be the
    // last.
    drummer_->AddRef();
    ASSERT_EQ(drummer_->Connect(host.context()), S_OK);
    // With state, the drummer loads it after Connect and before getView; an empty string skips
    // loading.
    if (!state.empty()) {
        IStream *stream = testing_support::streamHolding(state);
        ASSERT_TRUE(stream);
        EXPECT_EQ(static_cast<IPersistStream *>(drummer_)->Load(stream), S_OK);
        stream->Release();
    }
    // dynamic_cast checks that the view really is a VostrapellinPanel; a null result stops the
    // test here.
    panel_ = dynamic_cast<VostrapellinPanel *>(drummer_->getView());
    ASSERT_NE(panel_, nullptr);
    SIZE size{};
    panel_->getViewSize(&size);
    ASSERT_TRUE(panel_->createView(hostWindow.handle(), RECT{0, 0, size.cx, size.cy}))
        << "windows need a display";
    // Pumping lets the creation and first paint messages run before the test body starts.
    gui_test::pump();
}

void PanelTest::TearDown()
{
    // A picture is written only while the panel's window exists; a test that closed or deleted the
    // panel skips it.
    if (panel_ && panel_->handle()) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        EXPECT_FALSE(testing_support::writeWindowPicture(panel_->handle(), "slice_panel_" + name).empty());
    }
    // The drummer closes before the hooks are cleared, so anything the panel does while closing
    // still meets the fixture's hooks.
    closeDrummer();
    setSaveFileHook({});
    setHelpHook({});
    DrummerTransfer::setDragHook({});
    PluginTest::TearDown();
}

void PanelTest::closeDrummer()
{
    // The view is destroyed through the drummer, before Disconnect.
    if (panel_)
        drummer_->destroyView(panel_);
    panel_ = nullptr;
    if (drummer_) {
        drummer_->Disconnect();
        // Release must return 0: any reference left on the drummer fails the test.
        EXPECT_EQ(drummer_->Release(), 0u);
    }
    drummer_ = nullptr;
}

// A press's time is its message's, taken when it was posted: the wait
// counts from a time after the last press was posted, however long the
// posting took.
void PanelTest::waitOutDoubleClick()
{
    // DWORD subtraction stays right across a tick-count wraparound. Example: lastPress_ 1000, now
    // 1200, double-click time 500: wait 550, since 200, so it sleeps 350 ms.
    const DWORD since = GetTickCount() - lastPress_;
    const DWORD wait = GetDoubleClickTime() + 50;
    // A zero lastPress_ means no press yet, and nothing waits.
    if (lastPress_ && since < wait)
        Sleep(wait - since);
}

void PanelTest::click(int x, int y, WPARAM keys)
{
    // Each press waits before and stamps after, so a series of clicks is never read as double
    // clicks.
    waitOutDoubleClick();
    gui_test::click(window(), x, y, keys);
    lastPress_ = GetTickCount();
}

void PanelTest::doubleClick(int x, int y)
{
    waitOutDoubleClick();
    // The double click is posted as the system delivers one: a move, down, up, WM_LBUTTONDBLCLK
    // and a last up, then pumped as one batch.
    gui_test::postMouse(window(), WM_MOUSEMOVE, x, y);
    gui_test::postMouse(window(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    gui_test::postMouse(window(), WM_LBUTTONUP, x, y);
    gui_test::postMouse(window(), WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    gui_test::postMouse(window(), WM_LBUTTONUP, x, y);
    gui_test::pump();
    // Stamped after the whole gesture, so the next click waits a full double-click time after it.
    lastPress_ = GetTickCount();
}

void PanelTest::dragPath(const std::vector<POINT> &points)
{
    waitOutDoubleClick();
    gui_test::dragPath(window(), points);
    lastPress_ = GetTickCount();
}

void PanelTest::key(WPARAM key, bool extended)
{
    // Keys neither wait nor stamp lastPress_.
    gui_test::pressKey(window(), key, extended);
}

void PanelTest::chooseItem(FlatCombo &combo, const std::string &text)
{
    // PopupAnswer answers the popup the click below opens: it returns the id of the entry whose
    // text matches exactly, or records a failure and returns 0. It stays in scope across the
    // click, so it is in place when the popup opens.
    gui_test::PopupAnswer answer([&](const std::vector<gui_test::MenuItem> &menu) {
        for (const gui_test::MenuItem &item : menu)
            if (item.text == text)
                return static_cast<int>(item.id);
        ADD_FAILURE() << "no item " << text;
        return 0;
    });
    const POINT at = centre(combo);
    click(at.x, at.y);
}

void PanelTest::chooseInTree(const std::string &path)
{
    FlatTreeCombo &combo = panel_->browser().combo();
    RECT client{};
    GetClientRect(combo.handle(), &client);
    // Five pixels in from the right edge is taken as the drop arrow; the assertion confirms the
    // combo agrees before clicking.
    const int arrow = client.right - 5;
    ASSERT_TRUE(combo.onArrow(arrow));
    gui_test::postMouse(combo.handle(), WM_LBUTTONDOWN, arrow, 5, MK_LBUTTON);
    gui_test::postMouse(combo.handle(), WM_LBUTTONUP, arrow, 5);
    gui_test::pump();
    // The click must open the tree; findItemByPath then looks up the item in the open list.
    ASSERT_TRUE(combo.isDroppedDown());
    HWND tree = combo.dropList().handle();
    HTREEITEM item = combo.dropList().findItemByPath(path);
    ASSERT_TRUE(item) << path;
    RECT place{};
    ASSERT_TRUE(TreeView_GetItemRect(tree, item, &place, TRUE));
    // Clicks two pixels into the item, at its vertical middle, as a user picking the file.
    gui_test::postMouse(tree, WM_LBUTTONDOWN, place.left + 2, (place.top + place.bottom) / 2, MK_LBUTTON);
    gui_test::postMouse(tree, WM_LBUTTONUP, place.left + 2, (place.top + place.bottom) / 2);
    gui_test::pump();
}

void PanelTest::typeIntoCombo(const std::string &keys, bool openName)
{
    FlatTreeCombo &combo = panel_->browser().combo();
    if (openName) {
        // The click at (5, 5) goes into the combo's text before any typing.
        gui_test::postMouse(combo.handle(), WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        gui_test::postMouse(combo.handle(), WM_LBUTTONUP, 5, 5);
        gui_test::pump();
    }
    for (const char key : keys) {
        gui_test::postKey(combo.handle(), WM_KEYDOWN, static_cast<WPARAM>(key));
        gui_test::postKey(combo.handle(), WM_KEYUP, static_cast<WPARAM>(key));
        // A pump after each key lets the combo handle it before the next arrives.
        gui_test::pump();
    }
}

} // namespace slice_panel_test
