#include "outside/vst/vst_host_window.h"

#include "base/call_barrier.h"
#include "base/critical_section.h"
#include "base/message_box.h"

#include <atomic>
#include <new>

namespace Quorvane {

struct VstHostWindow::Link {
    explicit Link(Owner *reached) : owner(reached) {}
    // Cut (null) under the windows' lock.
    std::atomic<Owner *> owner;
    // The call sent and still wanted; taken (0) by the one run that runs it.
    std::atomic<WPARAM> calling{0};
    std::atomic<int> foreignCalls{0};
    // The window, the object that made it, and each foreign call out.
    std::atomic<int> holders{2};
};

namespace {

// wParam: what reaches the owner.
constexpr UINT kPostedMessage = WM_APP + 0x51;
constexpr UINT kCalledMessage = WM_APP + 0x52;
constexpr UINT kDestroyMessage = WM_APP + 0x53;
constexpr char kClassName[] = "TembriVstHostWindow";

// Held while any window reaches its owner's own code and while a window is
// cut from its owner; never across foreign code or a wait.
CriticalSection &windowsLock()
{
    static CriticalSection lock;
    return lock;
}

// Takes the lock within the bound, answering meanwhile what the thread is
// sent.
bool lockAnswering()
{
    const DWORD start = GetTickCount();
    while (!windowsLock().tryLock()) {
        if (GetTickCount() - start >= VstHostWindow::kBound)
            return false;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    }
    return true;
}

class Locked {
public:
    Locked() : held_(lockAnswering()) {}
    ~Locked()
    {
        if (held_)
            windowsLock().unlock();
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    explicit operator bool() const { return held_; }

private:
    const bool held_;
};

void release(VstHostWindow::Link *link)
{
    if (link && --link->holders == 0)
        delete link;
}

VstHostWindow::Link *linkOf(HWND window)
{
    return reinterpret_cast<VstHostWindow::Link *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// This module; with keep, held loaded for good.
HMODULE thisModule(bool keep = false)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           (keep ? 0 : GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT),
                       reinterpret_cast<LPCSTR>(&windowsLock), &module);
    return module;
}

} // namespace

bool VstHostWindow::Create(Owner *owner)
{
    Destroy(0);
    WNDCLASSA type = {};
    type.lpfnWndProc = &VstHostWindow::proc;
    type.hInstance = thisModule();
    type.lpszClassName = kClassName;
    RegisterClassA(&type); // fails harmlessly once it is registered
    HWND window =
        CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    if (!window)
        return false;
    auto *link = new (std::nothrow) Link(owner);
    if (!link) {
        DestroyWindow(window);
        return false;
    }
    // No other thread knows the window yet.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(link));
    thread_ = GetCurrentThreadId();
    link_ = link;
    window_ = window;
    return true;
}

bool VstHostWindow::Post(WPARAM what) const
{
    return window_ && PostMessageA(window_, kPostedMessage, what, 0);
}

bool VstHostWindow::Call(WPARAM what, DWORD bound)
{
    if (!window_)
        return false;
    if (OnItsThread())
        return reach(window_, what, false) == Reached::Yes;
    // The call may destroy the window, and with it this object's hold.
    Link *link = link_;
    ++link->holders;
    link->calling = what;
    DWORD_PTR answer = 0;
    const bool ran =
        SendMessageTimeoutA(window_, kCalledMessage, what, 0, SMTO_NORMAL, bound, &answer) && answer;
    // Not started in time: never wanted later.
    link->calling = 0;
    release(link);
    return ran;
}

bool VstHostWindow::InForeignCode() const
{
    return link_ && link_->foreignCalls > 0;
}

bool VstHostWindow::StartTimer(UINT interval, WPARAM what)
{
    return window_ && what && OnItsThread() && SetTimer(window_, what, interval, nullptr);
}

void VstHostWindow::Destroy(DWORD bound)
{
    HWND window = window_;
    Link *link = link_;
    if (!window)
        return;
    window_ = nullptr;
    link_ = nullptr;
    if (OnItsThread()) {
        DestroyWindow(window);
        release(link);
        return;
    }
    DWORD_PTR done = 0;
    // A window gone with its thread needs nothing more.
    if (!IsWindow(window) ||
        (bound && SendMessageTimeoutA(window, kDestroyMessage, 0, 0, SMTO_NORMAL, bound, &done) && done)) {
        release(link);
        return;
    }
    // Its thread did not answer: the window no longer knows its owner, and
    // goes when its thread takes messages again (or with the thread). The
    // lock is held only across the owner's own short code, so it comes
    // within the bound; the cut is made even when it does not.
    {
        Locked locked;
        link->owner = nullptr;
    }
    // The code of its procedure, and of a foreign call it may be in, stays
    // loaded for it: this module is not freed any more.
    thisModule(true);
    PostMessageA(window, kDestroyMessage, 0, 0);
    release(link);
}

VstHostWindow::Reached VstHostWindow::reach(HWND window, WPARAM what, bool call)
{
    Link *link = linkOf(window);
    if (!link)
        return Reached::No;
    WPARAM wanted = what;
    if (call && !link->calling.compare_exchange_strong(wanted, 0))
        return Reached::No;
    std::string text, caption;
    Foreign foreign;
    {
        Locked locked;
        if (!locked)
            return Reached::No;
        Owner *owner = link->owner;
        if (!owner)
            return Reached::Cut;
        owner->WindowMessage(what, text, caption, foreign);
        if (foreign.run) {
            ++link->foreignCalls;
            ++link->holders;
        }
    }
    if (foreign.run) {
        // The link lives on, however long this takes and whatever is cut
        // or destroyed meanwhile.
        const int result = foreign.run(foreign.subject, foreign.argument);
        {
            Locked locked;
            Owner *owner = link->owner;
            if (locked && owner)
                owner->ForeignReturned(what, result);
        }
        --link->foreignCalls;
        release(link);
    }
    if (!text.empty())
        showMessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return Reached::Yes;
}

LRESULT CALLBACK VstHostWindow::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Guarded<LRESULT>(0, [&]() -> LRESULT {
        switch (message) {
        case kPostedMessage:
        case WM_TIMER:
            if (reach(window, wParam, false) == Reached::Cut)
                DestroyWindow(window);
            return 0;
        case kCalledMessage:
            return reach(window, wParam, true) == Reached::Yes ? 1 : 0;
        case kDestroyMessage:
            DestroyWindow(window);
            return 1;
        case WM_NCDESTROY:
            release(linkOf(window));
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    });
}

} // namespace Quorvane
