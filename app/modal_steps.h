// Whether the calling thread is inside a modal step that a later action of
// the program must wait for: a message box or dialog, whoever shows it (the
// program, or a drummer in its editor window), a menu, or a window being
// moved or sized. Such a step runs its own message loop, so posted work
// would otherwise run under it, and what the step applies at its end would
// then land on the changed state.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace Quorvane {

struct ModalStep {
    bool runs = false;
    // What to bring to the front in the program's place: the box or dialog
    // (null for a menu or a move).
    HWND window = nullptr;
};

// A box or dialog disables the window that owns it; one without an owner
// is a visible dialog-class window of its own. ownWindows are the thread's
// modeless windows that are dialogs without an owner (the program's main
// window, windows of a test), never taken for a step.
ModalStep ModalStepOnThisThread(std::initializer_list<HWND> ownWindows);

} // namespace Quorvane
