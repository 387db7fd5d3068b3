#include "app/modal_steps.h"

#include <algorithm>
#include <vector>

namespace Quorvane {

namespace {

constexpr ATOM kDialogClass = 32770;

bool isDialog(HWND window)
{
    return static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) == kDialogClass;
}

struct Search {
    std::vector<HWND> own;
    ModalStep found;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto &search = *reinterpret_cast<Search *>(data);
    if (!IsWindowEnabled(window)) {
        // The owner of a box or dialog: the last of its popups that was
        // active is that box, or the dialog with a box of its own. A hidden
        // window disabled for good (the input method's) owns none.
        HWND popup = GetLastActivePopup(window);
        const bool owner = popup && popup != window;
        if (owner || IsWindowVisible(window)) {
            search.found = {true, owner ? popup : nullptr};
            return FALSE;
        }
        return TRUE;
    }
    if (IsWindowVisible(window) && !GetWindow(window, GW_OWNER) && isDialog(window) &&
        std::find(search.own.begin(), search.own.end(), window) == search.own.end()) {
        search.found = {true, window};
        return FALSE;
    }
    return TRUE;
}

} // namespace

ModalStep ModalStepOnThisThread(std::initializer_list<HWND> ownWindows)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    constexpr DWORD kLoops = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE | GUI_INMOVESIZE;
    if (GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & kLoops))
        return {true, nullptr};
    Search search{ownWindows, {}};
    EnumThreadWindows(GetCurrentThreadId(), &visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace Quorvane
