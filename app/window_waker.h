// Wakes a window's thread with a posted message on behalf of a thread that
// must call no window function: the stream provider's, which the host's
// audio waits on. Under Wine a post can wait as long as the window's
// thread does not run (it may hold the window system's lock), so a thread
// of the waker's own posts, woken by an event; the caller only sets it.
#pragma once

#include <windows.h>

#include <atomic>

namespace Quorvane {

class WindowWaker {
public:
    WindowWaker();
    ~WindowWaker();
    WindowWaker(const WindowWaker &) = delete;
    WindowWaker &operator=(const WindowWaker &) = delete;

    // Starts the posting thread for the window and message; false when it
    // could not be started (Wake then answers false).
    bool Start(HWND window, UINT message);
    // From any thread: the message is posted soon; false while no posting
    // thread runs.
    bool Wake();
    // Ends the posting thread, after the post it may be making; a thread
    // that does not end within the bound ends by itself later.
    void Stop();

private:
    struct Poster;
    static DWORD WINAPI run(void *poster);

    HANDLE event_;
    // The posting thread and what it uses (window thread only); whether it
    // runs (any thread).
    Poster *poster_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<bool> running_{false};
};

} // namespace Quorvane
