/*
 * Pumps messages until a tooltip shows, a timer set to twice its initial delay fires, or boundMs
 * runs out. The timer callback sets a file-level flag that each call clears first and the loop
 * checks.
 */
#include "testing/tooltip_delay.h"

#include <commctrl.h>

namespace testing_support {

namespace {

constexpr UINT_PTR kDelayPassedTimer = 0x7E57;
bool delayPassed = false;

void CALLBACK onDelayPassed(HWND, UINT, UINT_PTR, DWORD)
{
    delayPassed = true;
}

} // namespace

ToolTipWatch watchToolTipDelay(HWND tip, bool onlyItsMessages, DWORD boundMs)
{
    const auto delay = static_cast<UINT>(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    delayPassed = false;
    // No timer means no delay event can come, so the only outcome left is BoundPassed.
    if (!SetTimer(tip, kDelayPassedTimer, 2 * delay, &onDelayPassed))
        return ToolTipWatch::BoundPassed;
    bool shown = IsWindowVisible(tip) != FALSE;
    MSG message;
    for (const DWORD start = GetTickCount(); !shown && !delayPassed && GetTickCount() - start < boundMs;) {
        while (!shown && !delayPassed &&
               PeekMessageA(&message, onlyItsMessages ? tip : nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            shown = IsWindowVisible(tip) != FALSE;
        }
        // Sleeps up to 10 ms for new input rather than spinning between checks.
        if (!shown && !delayPassed)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    KillTimer(tip, kDelayPassedTimer);
    // If the tooltip showed, Shown is returned even if the timer also fired.
    return shown ? ToolTipWatch::Shown : delayPassed ? ToolTipWatch::DelayPassed : ToolTipWatch::BoundPassed;
}

} // namespace testing_support
