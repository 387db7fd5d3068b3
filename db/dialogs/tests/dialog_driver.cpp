/*
 * Plays a script of steps against a modal dialog from inside that dialog's own message loop.
 * runScripted points the file's `current` at a Script, starts a thread timer and then calls `run`,
 * which blocks in the modal loop. On each tick, the timer finds the visible window on this thread
 * whose caption matches and runs the next step. After the last step, the timer stops and the
 * dialog gets a bounded time to close; if it is still open, the test fails and the dialog is
 * cancelled. Because `current` is saved and restored, a step can open a nested scripted dialog.
 */
#include "db/dialogs/tests/dialog_driver.h"

#include "testing/screenshot.h"

#include <gtest/gtest.h>

namespace dialogs_test {

namespace {

struct Script {
    std::string caption;
    std::vector<Step> steps;
    size_t next = 0;
    bool running = false;
    bool done = false;
};
// The script of the innermost runScripted in progress; null outside one.
Script *current = nullptr;

HWND findDialog(const std::string &caption)
{
    struct Search {
        const std::string *caption;
        HWND found;
    } search{&caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) {
            auto *s = reinterpret_cast<Search *>(data);
            char text[128] = {};
            GetWindowTextA(window, text, sizeof text);
            // The caption must match exactly, and only the first 127 characters of the window text
            // are compared.
            if (IsWindowVisible(window) && *s->caption == text) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK tick(HWND, UINT, UINT_PTR timer, DWORD)
{
    Script *script = current;
    // A step that pumps messages lets the timer fire again; `running` keeps a step from starting
    // inside another, and `done` makes the ticks that come during the final wait return.
    if (!script || script->running || script->done)
        return;
    HWND dialog = findDialog(script->caption);
    // The timer may fire before the dialog is shown; in that case the step waits for a later tick.
    if (!dialog)
        return;
    script->running = true;
    if (script->next < script->steps.size())
        script->steps[script->next++](dialog);
    script->running = false;
    if (script->next < script->steps.size())
        return;
    KillTimer(nullptr, timer);
    script->done = true;
    waitUntilClosed(dialog, testing_support::kMessageWaitBound);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        ADD_FAILURE() << "the script left \"" << script->caption << "\" open";
        // Posting IDCANCEL ends the modal loop, so `run()` still returns.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

} // namespace

INT_PTR runScripted(const std::string &caption, const std::function<INT_PTR()> &run, std::vector<Step> steps,
                    UINT tickMs)
{
    // A step may run a dialog of its own: its script runs meanwhile.
    Script *outer = current;
    Script script{caption, std::move(steps)};
    current = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, tickMs, &tick);
    const INT_PTR result = run();
    KillTimer(nullptr, timer);
    current = outer;
    // A script with no steps passes even if the dialog closed before the first tick.
    EXPECT_TRUE(script.done || script.steps.empty())
        << "\"" << caption << "\" closed before its script ended";
    return result;
}

void waitUntilClosed(HWND dialog, DWORD ms)
{
    pumpUntil([dialog] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, ms);
}

void click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    ASSERT_TRUE(IsWindowEnabled(control)) << "control " << id << " is disabled";
    SendMessageA(control, BM_CLICK, 0, 0);
}

void picture(HWND dialog, const std::string &name)
{
    runQueuedMessages();
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_FALSE(testing_support::writeWindowPicture(dialog, name).empty()) << name;
}

} // namespace dialogs_test
