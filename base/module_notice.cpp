/*
 * Hands a notice from a module to a hidden window that the module makes once, so the box appears
 * when the thread that first told something takes its messages. post passes a heap Notice in the
 * message's lParam; noticeProc then owns it, may show the box, releases any error reason and
 * deletes it. TellCallerOrUserLater sets the thread's error reason first, and keeps a reference to
 * it in the notice.
 */
#include "base/module_notice.h"

#include "base/call_barrier.h"
#include "base/error_reason.h"
#include "base/message_box.h"
#include "base/this_module.h"

#include <windows.h>

#include <new>

    namespace Quorvane
{

    namespace {

    constexpr UINT kNoticeMessage = WM_APP + 1;
    constexpr char kNoticeClass[] = "TembriModuleNotice";

    struct Notice {
        std::string caption;
        std::string text;
        // The reason the caller could take instead; null for a notice told in
        // any case.
        IErrorInfo *reason = nullptr;
    };

    LRESULT CALLBACK noticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return Guarded<LRESULT>(0, [&]() -> LRESULT {
            if (message != kNoticeMessage)
                return DefWindowProcA(window, message, wParam, lParam);
            Notice *notice = reinterpret_cast<Notice *>(lParam);
            // The box is shown for a notice with no reason, or when TakeErrorReasonIf returns true
            // for the reason it carries.
            if (!notice->reason || TakeErrorReasonIf(notice->reason))
                showMessageBox(GetActiveWindow(), notice->text.c_str(), notice->caption.c_str(),
                               MB_OK | MB_ICONWARNING);
            if (notice->reason)
                notice->reason->Release();
            delete notice;
            return 0;
        });
    }

    // The module's notice window on the thread that first told something; the
    // module is pinned then, as the window's procedure is its code.
    HWND noticeWindow()
    {
        // A static initialiser runs on the first call only; if pinning fails, the null window
        // stays for every later call, and post then frees each notice.
        static HWND window = [] {
            HMODULE module = ThisModule();
            HMODULE pinned = nullptr;
            if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                    reinterpret_cast<LPCSTR>(&ThisModule), &pinned))
                return HWND(nullptr);
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = noticeProc;
            windowClass.hInstance = module;
            windowClass.lpszClassName = kNoticeClass;
            RegisterClassA(&windowClass);
            // HWND_MESSAGE makes a message-only window: it is never shown and only receives the
            // posted notices.
            return CreateWindowExA(0, kNoticeClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                                   nullptr);
        }();
        return window;
    }

    } // namespace

    namespace {

    // Queues the notice; it is freed here when it cannot be.
    bool post(Notice *notice)
    {
        HWND window = notice ? noticeWindow() : nullptr;
        // Once posted, noticeProc owns the notice; otherwise it and its reason are released here.
        if (window && PostMessageA(window, kNoticeMessage, 0, reinterpret_cast<LPARAM>(notice)))
            return true;
        if (notice && notice->reason)
            notice->reason->Release();
        delete notice;
        return false;
    }

    } // namespace

    bool TellUserLater(const std::string &caption, const std::string &text)
    {
        // nothrow new gives null when memory is short; post then makes no window and returns
        // false.
        return Guarded<bool>(false, [&]() -> bool { return post(new (std::nothrow) Notice{caption, text}); });
    }

    bool TellCallerOrUserLater(const std::string &caption, const std::string &text)
    {
        return Guarded<bool>(false, [&]() -> bool {
            IErrorInfo *reason = nullptr;
            SetErrorReason(text, &reason);
            return post(new (std::nothrow) Notice{caption, text, reason});
        });
    }

} // namespace Quorvane
