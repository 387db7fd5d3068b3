#include "plugin/framework/gui/tooltips_aside.h"

#include <commctrl.h>

namespace Quorvane {

namespace {

struct Search {
    HWND opener;
    std::vector<HWND> *tips;
};

BOOL CALLBACK collectToolTip(HWND window, LPARAM param)
{
    const Search &search = *reinterpret_cast<const Search *>(param);
    char name[32] = {};
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, TOOLTIPS_CLASSA) != 0)
        return TRUE;
    const HWND owner = GetWindow(window, GW_OWNER);
    if (owner && (owner == search.opener || IsChild(owner, search.opener)))
        search.tips->push_back(window);
    return TRUE;
}

} // namespace

ToolTipsAside::ToolTipsAside(HWND opener)
{
    if (!opener || !IsWindow(opener))
        return;
    // Tooltips are owned top-level windows of the thread of their tools.
    Search search{opener, &tips_};
    EnumThreadWindows(GetWindowThreadProcessId(opener, nullptr), collectToolTip,
                      reinterpret_cast<LPARAM>(&search));
    for (HWND tip : tips_) {
        // Inactive, a tooltip starts no show; told the mouse is over none
        // of its tools, it drops a show its delay still holds back.
        SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
        SendMessageA(tip, TTM_POP, 0, 0);
        MSG away{};
        away.hwnd = tip;
        away.message = WM_MOUSEMOVE;
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&away));
    }
}

ToolTipsAside::~ToolTipsAside()
{
    for (HWND tip : tips_)
        if (IsWindow(tip))
            SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
}

} // namespace Quorvane
