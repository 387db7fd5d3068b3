/*
 * Keeps one running copy through kernel objects named after name_: a mutex marks the running copy,
 * a manual-reset Ready event says its message-only window exists, and a manual-reset Closing event
 * says it is closing. Claim creates these objects in the first copy. Give, run in a later start,
 * opens the same events by name, waits for either one, finds the window by class and title, and
 * sends it WM_COPYDATA. windowProc passes the file to take, which hands it to the receiver or
 * holds it until Receive. StopReceiving and the destructor reset Ready so that later starts stop
 * finding this copy.
 */
#include "app/running_program.h"

#include "base/call_barrier.h"
#include "base/this_module.h"

#include <utility>

    namespace Quorvane
{

    namespace {

    const char kWindowClass[] = "Quorvane.RunningProgram";
    // WM_COPYDATA's tag for a hand-over; its data is the file's path.
    constexpr ULONG_PTR kHandOverTag = 0x514E4F56;

    // Object names may not hold a backslash.
    std::string objectName(const std::string &name, const char *what)
    {
        // For example, name "C:\app" with ".Running" gives
        // "Quorvane.RunningProgram.C:_app.Running".
        std::string object = "Quorvane.RunningProgram." + name + what;
        for (char &c : object)
            if (c == '\\')
                c = '_';
        return object;
    }

    } // namespace

    RunningProgram::RunningProgram(const std::string &name) : name_(name) {}

    RunningProgram::~RunningProgram()
    {
        // The window is destroyed first, so no more hand-overs reach this object while it is being
        // torn down.
        if (window_)
            DestroyWindow(window_);
        if (ready_) {
            // A later start no longer waits for this copy.
            if (marker_)
                ResetEvent(ready_);
            CloseHandle(ready_);
        }
        if (closing_)
            CloseHandle(closing_);
        if (marker_)
            CloseHandle(marker_);
    }

    bool RunningProgram::Claim()
    {
        // A second Claim on an object that already holds the mutex returns true and creates
        // nothing more.
        if (marker_)
            return true;
        HANDLE marker = CreateMutexA(nullptr, FALSE, objectName(name_, ".Running").c_str());
        if (!marker)
            return false;
        // When the mutex already exists, CreateMutexA still returns a handle to it. Closing that
        // handle leaves the other copy's mutex in place. The mutex is never waited on: its
        // existence alone marks the running copy.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(marker);
            return false;
        }
        marker_ = marker;
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &RunningProgram::windowProc;
        windowClass.hInstance = ThisModule();
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExA(&windowClass); // fails harmlessly once registered
        // The HWND_MESSAGE parent makes the window message-only and invisible. Its title,
        // objectName(name_, ""), is what Give searches for with FindWindowExA.
        window_ = CreateWindowExA(0, kWindowClass, objectName(name_, "").c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, ThisModule(), nullptr);
        // The pointer to this object lets the static windowProc reach it. Messages sent before
        // this point find no pointer and go to DefWindowProcA.
        if (window_)
            SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Without its window the copy still runs; a later start then says it
        // could not reach it.
        ready_ = CreateEventA(nullptr, TRUE, FALSE, objectName(name_, ".Ready").c_str());
        closing_ = CreateEventA(nullptr, TRUE, FALSE, objectName(name_, ".Closing").c_str());
        // Ready is set only when the window exists, so a later start that sees Ready can find the
        // window. Being manual-reset, the event stays set for every later start.
        if (ready_ && window_)
            SetEvent(ready_);
        return true;
    }

    void RunningProgram::Receive(HandOver receiver)
    {
        receiver_ = std::move(receiver);
        if (receiver_ && pending_) {
            pending_ = false;
            // std::exchange empties pendingFile_ before the receiver runs. The receiver's result
            // is ignored here, since the later start that sent the file has already been told it
            // was taken.
            receiver_(std::exchange(pendingFile_, {}));
        }
    }

    void RunningProgram::StopReceiving()
    {
        receiver_ = {};
        pending_ = false;
        pendingFile_.clear();
        // Closing is set before Ready is reset, so a later start that is waiting on both sees
        // Closing.
        if (closing_)
            SetEvent(closing_);
        if (ready_)
            ResetEvent(ready_);
    }

    RunningProgram::Given RunningProgram::Give(const std::string &file, DWORD timeout) const
    {
        // CreateEventA opens the running copy's events when they exist. With no running copy it
        // makes fresh unsignaled ones, so the wait times out and the result is Unanswered.
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, objectName(name_, ".Ready").c_str());
        HANDLE closing = CreateEventA(nullptr, TRUE, FALSE, objectName(name_, ".Closing").c_str());
        const DWORD start = GetTickCount();
        DWORD waited = WAIT_FAILED;
        if (ready && closing) {
            const HANDLE events[] = {closing, ready};
            // With bWaitAll FALSE, the lowest signaled index is returned, so Closing wins whenever
            // both events are set.
            waited = WaitForMultipleObjects(2, events, FALSE, timeout);
        }
        if (ready)
            CloseHandle(ready);
        if (closing)
            CloseHandle(closing);
        if (waited == WAIT_OBJECT_0)
            return Given::Closing;
        // A timeout or failed wait leaves running null, which gives Unanswered.
        HWND running = waited == WAIT_OBJECT_0 + 1
                           ? FindWindowExA(HWND_MESSAGE, nullptr, kWindowClass, objectName(name_, "").c_str())
                           : nullptr;
        if (!running)
            return Given::Unanswered;
        // The running copy is let come to the front in this start's place.
        DWORD process = 0;
        GetWindowThreadProcessId(running, &process);
        // A later start may hand over its foreground right, so this lets the running copy's
        // process bring its window to the front.
        AllowSetForegroundWindow(process);
        COPYDATASTRUCT data{kHandOverTag, static_cast<DWORD>(file.size()), const_cast<char *>(file.data())};
        // The send gets only what is left of timeout. For example, with a timeout of 10000 ms and
        // 3000 ms spent waiting, the send waits up to 7000 ms, and at least 1 ms once nothing is
        // left. Unsigned subtraction keeps elapsed right across a tick-count wraparound.
        const DWORD elapsed = GetTickCount() - start;
        DWORD_PTR taken = 0;
        // SMTO_ABORTIFHUNG makes the send return at once when the running copy's thread is hung,
        // which also gives Unanswered.
        if (!SendMessageTimeoutA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_ABORTIFHUNG | SMTO_BLOCK, elapsed < timeout ? timeout - elapsed : 1,
                                 &taken))
            return Given::Unanswered;
        // Refused: the running copy began to close meanwhile.
        return taken == TRUE ? Given::Taken : Given::Closing;
    }

    // With no receiver and no closing signaled, the file is held until Receive. A second hand-over
    // before then replaces the first.
    bool RunningProgram::take(const std::string &file)
    {
        if (receiver_)
            return receiver_(file);
        if (closing_ && WaitForSingleObject(closing_, 0) == WAIT_OBJECT_0)
            return false;
        pending_ = true;
        pendingFile_ = file;
        return true;
    }

    LRESULT CALLBACK RunningProgram::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The body runs through Guarded, with FALSE given as its fallback result.
        return Guarded<LRESULT>(FALSE, [&]() -> LRESULT {
            auto *self = reinterpret_cast<RunningProgram *>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self && message == WM_COPYDATA) {
                const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
                // A hand-over with cbData of zero is accepted as the empty string, meaning no
                // file. A foreign tag, or a length with no data, is refused.
                if (!data || data->dwData != kHandOverTag || (data->cbData && !data->lpData))
                    return FALSE;
                // The string takes exactly cbData bytes, since Give sends file.size() bytes with
                // no terminator.
                return self->take(std::string(static_cast<const char *>(data->lpData), data->cbData)) ? TRUE
                                                                                                      : FALSE;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        });
    }

} // namespace Quorvane
