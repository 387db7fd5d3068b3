// A message-only window on the thread that made it, through which any
// thread reaches the window's owner on that thread: notices posted without
// waiting, a timer's ticks, and calls waited for with a bound.
//
// The owner's own code is reached under one lock of all such windows,
// which cutting a window from its owner takes too: once Destroy returns,
// the window never reaches its owner again, even when its thread did not
// answer in time (it then goes when that thread next takes messages, and
// keeps this module loaded for good). Foreign code (a plug-in's) the owner
// has run is run outside that lock, with what it needs copied, so a call
// that never returns holds up its own thread only; the window's own record
// lives on while such a call is out. Every wait for the lock is bounded,
// and whoever waits for it answers the messages its thread is sent
// meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace Quorvane {

class VstHostWindow {
public:
    // How long any wait here lasts at most, in milliseconds.
    static constexpr DWORD kBound = 2000;

    // Foreign code to run on the window's thread outside the lock: run is
    // handed subject and argument, copied here, and gives what the owner is
    // told once it returned.
    struct Foreign {
        int (*run)(void *subject, intptr_t argument) = nullptr;
        void *subject = nullptr;
        intptr_t argument = 0;
    };

    class Owner {
    public:
        // On the window's thread, under the windows' lock: the owner's own
        // code only, never foreign code nor a wait. A notice for the user is
        // put into text and caption, shown once the lock is let go; foreign
        // code to run then is put into foreign.
        virtual void WindowMessage(WPARAM what, std::string &text, std::string &caption,
                                   Foreign &foreign) = 0;
        // The foreign code of what returned result; under the lock, and only
        // while the window still reaches its owner.
        virtual void ForeignReturned(WPARAM what, int result) = 0;

    protected:
        ~Owner() = default;
    };

    VstHostWindow() = default;
    ~VstHostWindow() { Destroy(0); }
    VstHostWindow(const VstHostWindow &) = delete;
    VstHostWindow &operator=(const VstHostWindow &) = delete;

    // On the calling thread; false when no window could be made. Create
    // and Destroy are not called while another thread uses the window.
    bool Create(Owner *owner);
    bool IsCreated() const { return window_ != nullptr; }
    bool OnItsThread() const { return GetCurrentThreadId() == thread_; }
    // From any thread, never waiting: what reaches the owner when the
    // window's thread next takes messages.
    bool Post(WPARAM what) const;
    // Runs what on the window's thread: at once on it, else sent there and
    // waited for at most bound milliseconds. True when it ran to its end,
    // foreign code included; a call that was not started in time is never
    // run.
    bool Call(WPARAM what, DWORD bound);
    // Whether the window's thread is inside foreign code the owner gave it.
    bool InForeignCode() const;
    // Ticks that reach the owner as what (not 0), on the window's thread.
    bool StartTimer(UINT interval, WPARAM what);
    // Destroys the window, with its timer, on its thread: at once on it,
    // else sent there and waited for at most bound milliseconds (0: not
    // at all), and cut from the owner when it was not done in time.
    void Destroy(DWORD bound);

    struct Link;

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    enum class Reached { Yes, No, Cut };
    // Reaches the owner under the lock, runs its foreign code outside it,
    // and shows its notice afterwards.
    static Reached reach(HWND window, WPARAM what, bool call);

    HWND window_ = nullptr;
    DWORD thread_ = 0;
    // What the window's thread shares with this object: the owner, the
    // call wanted and the foreign calls out.
    Link *link_ = nullptr;
};

} // namespace Quorvane
