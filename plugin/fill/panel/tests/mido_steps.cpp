// The fill editor's side of the check against mido (run by
// panel_mido_check.py): a pattern that mido wrote is dropped on the patterns
// view, listed with its tempo and played; then a kick is added in edit mode
// and the fill saved with "Save..." where the check reads it back.
// usage: panel_mido_steps <dropped.mid> <saved.mid>; prints what it saw.
#include "base/message_box.h"
#include "base/registry.h"
#include "plugin/fill/content/fill_content.h"
#include "plugin/fill/engine/fill_module.h"
#include "plugin/fill/panel/grindelvosket_panel.h"
#include "plugin/fill/panel/patterns_view.h"
#include "plugin/fill/plugin/fill_transfer.h"
#include "plugin/fill/plugin/grindelvosket_mfx.h"
#include "plugin/framework/gui/tests/gui_test_support.h"
#include "plugin/framework/gui/user_steps.h"
#include "plugin/framework/mfx/testing/mfx_test_host.h"
#include "testing/sandbox.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <string>

using namespace Quorvane;

namespace {

// Number of failed checks; fail() adds to it, and main exits with 1 when it is not zero and with 0
// otherwise.
int failures = 0;

// Each failure goes out on its own "FAIL" line for the calling check to find. Since it returns
// void, run() can write `return fail(...)` to stop at the first fault it cannot go past.
void fail(const std::string &text)
{
    std::printf("FAIL %s\n", text.c_str());
    ++failures;
}

// Starts the drummer at tick 0 and asks it for events in 16 slices of 480 ticks, from 0 up to 4 *
// 1920 = 7680, counting only note events. Every slice gets an empty input queue, so each counted
// note comes from the loaded pattern itself.
int notesPlayed(GrindelvosketMFX &drummer)
{
    int notes = 0;
    drummer.OnStart(0);
    for (LONG from = 0; from < 4 * 1920; from += 480) {
        mfx_testing::EventQueue in;
        mfx_testing::EventQueue out;
        drummer.OnEvents(from, from + 480, &in, &out);
        for (const MfxEvent &e : out.events)
            notes += e.kind == MfxNote ? 1 : 0;
    }
    return notes;
}

// The pointer moves onto the point before the press and release, and the pump lets the window
// handle all three posted messages before the next step.
void click(HWND window, int x, int y)
{
    gui_test::postMouse(window, WM_MOUSEMOVE, x, y);
    gui_test::postMouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    gui_test::postMouse(window, WM_LBUTTONUP, x, y);
    gui_test::pump();
}

void run(const std::string &dropped, const std::string &saved, const std::string &data)
{
    gui_test::HostWindow host(40, 40, 700, 520);
    mfx_testing::HostContext context;
    // The AddRef here is balanced by the Release at the end of run().
    auto *drummer = new GrindelvosketMFX();
    drummer->AddRef();
    if (drummer->Connect(context.context()) != S_OK)
        return fail("the drummer does not connect");
    GrindelvosketPanel *panel = GrindelvosketPanel::create(drummer);
    const SIZE size = GrindelvosketPanel::preferredSize();
    if (!panel || !panel->createView(host.handle(), RECT{0, 0, size.cx, size.cy}))
        return fail("no panel (a display is needed)");
    gui_test::pump();
    PatternsView &view = *panel->patternsView();

    // The dropped file lands in "Mine" as its first pattern.
    HWND tree = view.treeWindow();
    // Finds the centre of the "Mine" item in the tree's client coordinates, then converts it to
    // screen coordinates, which IDropTarget's DragEnter and Drop take.
    RECT area{};
    TreeView_GetItemRect(tree, gui_test::findTreeItem(tree, "Mine"), &area, TRUE);
    POINT at{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ClientToScreen(tree, &at);
    IDataObject *files =
        DrummerTransfer::createDataObject({{CF_HDROP, DrummerTransfer::fileDropList(dropped)}});
    DWORD effect = DROPEFFECT_COPY;
    view.dropTarget()->DragEnter(files, MK_CONTROL, {at.x, at.y}, &effect);
    // DragEnter may change the effect, so it is set back to a copy before Drop, and the value Drop
    // leaves is what the refusal check reads.
    effect = DROPEFFECT_COPY;
    view.dropTarget()->Drop(files, MK_CONTROL, {at.x, at.y}, &effect);
    files->Release();
    gui_test::pump();
    if (effect != DROPEFFECT_COPY)
        fail("the drop was refused");
    // main creates "Mine" empty, so after the drop it should list exactly the dropped pattern.
    // Columns 0 and 2 of that row are printed for the check to compare.
    if (view.itemCount() != 1)
        fail("Mine lists " + std::to_string(view.itemCount()) + " patterns");
    else
        std::printf("listed %s tempo %s\n", view.cellText(0, 0).c_str(), view.cellText(0, 2).c_str());
    std::printf("pattern %s\\%s\n", drummer->patternFolder().c_str(), drummer->patternFile().c_str());
    std::printf("played %d\n", notesPlayed(*drummer));

    // A kick on the second beat, made louder, in edit mode.
    click(panel->handle(), 203, 77);
    // The wait is longer than the double-click time, so the next press is not taken as the second
    // half of a double click with the one before.
    Sleep(GetDoubleClickTime() + 50);
    // Worked through: 480 * 206 / 1920 is 51 in integer division, so beatX = 225 + 4 + 51 = 280,
    // and laneY = 87 + 152 + 9 = 248.
    const int beatX = 225 + 4 + 480 * 206 / 1920;
    const int laneY = 87 + 8 * 19 + 9;
    HWND window = panel->handle();
    gui_test::postMouse(window, WM_MOUSEMOVE, beatX, laneY);
    gui_test::postMouse(window, WM_LBUTTONDOWN, beatX, laneY, MK_LBUTTON);
    // After the press the pointer is dragged upward by 5 and then 20 pixels with the button held,
    // and it is released at the higher point.
    gui_test::postMouse(window, WM_MOUSEMOVE, beatX, laneY - 5, MK_LBUTTON);
    gui_test::postMouse(window, WM_MOUSEMOVE, beatX, laneY - 20, MK_LBUTTON);
    gui_test::postMouse(window, WM_LBUTTONUP, beatX, laneY - 20);
    gui_test::pump();
    std::printf("title %s\n", panel->fillTitle().c_str());

    // "Save..." answered with the file to read back.
    setSaveFileHook([&saved](const SaveFileRequest &, std::string &path) {
        path = saved;
        return true;
    });
    Sleep(GetDoubleClickTime() + 50);
    click(window, 215, 359);
    // Cleared right after the click, so no later save is answered with this path.
    setSaveFileHook({});
    std::printf("saved as %s\n", drummer->patternFile().c_str());

    // The view is destroyed before the panel is deleted, and the drummer is disconnected before
    // its last reference is released.
    panel->destroyView();
    delete panel;
    drummer->Disconnect();
    drummer->Release();
    (void)data;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 is for wrong usage, kept apart from 1, which means a check failed.
    if (argc != 3) {
        std::printf("usage: panel_mido_steps <dropped.mid> <saved.mid>\n");
        return 2;
    }
    // OLE is started for the drag-and-drop data object and drop target used in run().
    OleInitialize(nullptr);
    // Any message box counts as a failure and is answered with Cancel, so the run never waits on a
    // modal box.
    setMessageBoxHook([](HWND, const char *text, const char *caption, UINT) {
        fail(std::string("message box ") + caption + ": " + text);
        return IDCANCEL;
    });
    {
        // The braces end the registry sandbox and the temporary data folder before the hook is
        // removed and OLE is shut down.
        testing_support::RegistrySandbox registry;
        testing_support::TempFolder data;
        initAppRegistry(registry.product().c_str(), nullptr, DLL_PROCESS_ATTACH, "3");
        std::string error;
        // A failure to write the starter library is counted, but the run still goes on.
        if (!FillContent::writeStarterLibrary(data.file("Fills"), &error))
            fail(error);
        CreateDirectoryA(data.file("Fills\\Mine").c_str(), nullptr);
        FillModule::setDataFolder(data.path());
        run(argv[1], argv[2], data.path());
    }
    setMessageBoxHook({});
    OleUninitialize();
    // Flushed so the calling check reads every printed line before the process ends.
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
