// A popup (a menu, a drop-down list) is never drawn over by a tooltip of the
// control that opened it: a click can come before a tooltip's delay is up,
// and the tooltip would then show over the open popup.
#pragma once

#include <windows.h>

#include <vector>

namespace Quorvane {

// While it lives, the tooltips of the window that holds the opener (every
// tooltip owned by the opener or by a window it lies in: the system makes a
// control's tooltip owned by the control's top-level window) are hidden and
// kept from showing; when it goes they show again as before.
class ToolTipsAside {
public:
    explicit ToolTipsAside(HWND opener);
    ~ToolTipsAside();
    ToolTipsAside(const ToolTipsAside &) = delete;
    ToolTipsAside &operator=(const ToolTipsAside &) = delete;

    // The tooltips set aside.
    const std::vector<HWND> &toolTips() const { return tips_; }

private:
    std::vector<HWND> tips_;
};

} // namespace Quorvane
