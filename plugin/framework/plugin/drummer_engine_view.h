// What a drummer's engine tells the editor views that show it. The engine
// calls them on the window thread only; news that arise on another thread (a
// pad switched by a trigger note) are marked there, and the views' timer
// takes them up on the window thread.
#pragma once

#include <windows.h>

#include <string>

namespace Quorvane {

class DrummerEngineView {
public:
    // Redraw everything from the engine's state.
    virtual void engineChanged() = 0;
    // The quick pad now current.
    virtual void padSelected(int pad) = 0;
    virtual void showStatus(const std::string &text) = 0;
    // The engine goes away (its host disconnected): the view closes its
    // window and may leave the engine's views.
    virtual void closeView() = 0;

protected:
    ~DrummerEngineView() = default;
};

// "Quorvane_ViewsSetLoopIdx", registered once per module.
UINT viewsSetLoopIdxMessage();

} // namespace Quorvane
