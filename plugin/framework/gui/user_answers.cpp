/*
 * Sends popup menus and Ctrl-key reads through hooks a test can replace. Each call copies the
 * installed hook under one mutex and, when the hook is not empty, answers with it; otherwise it
 * calls the Win32 function. The setters swap in a new hook under the same lock and return the old
 * one, so a test can put it back.
 */
#include "plugin/framework/gui/user_answers.h"

#include "plugin/framework/gui/tooltips_aside.h"

#include <mutex>
#include <utility>

namespace Quorvane {

namespace {

std::mutex hookLock;

PopupMenuHook &popupMenuHook()
{
    static PopupMenuHook hook;
    return hook;
}

KeyStateHook &controlKeyHook()
{
    static KeyStateHook hook;
    return hook;
}

// Returns a copy, so the hook runs after the lock is released and can itself call a setter without
// blocking on the same mutex.
template <typename Hook> Hook current(Hook &installed)
{
    std::lock_guard<std::mutex> guard(hookLock);
    return installed;
}

} // namespace

int trackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    // The aside lives until return, so tooltips stay hidden whether the hook or the real menu
    // answers.
    ToolTipsAside aside(owner);
    if (PopupMenuHook hook = current(popupMenuHook()))
        return hook(menu, flags, x, y, owner);
    return static_cast<int>(TrackPopupMenuEx(menu, flags, x, y, owner, nullptr));
}

PopupMenuHook setPopupMenuHook(PopupMenuHook hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    return std::exchange(popupMenuHook(), std::move(hook));
}

bool isControlKeyDown()
{
    if (KeyStateHook hook = current(controlKeyHook()))
        return hook();
    // The high bit (0x8000) of GetAsyncKeyState is set while the key is down.
    return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

KeyStateHook setControlKeyHook(KeyStateHook hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    return std::exchange(controlKeyHook(), std::move(hook));
}

} // namespace Quorvane
