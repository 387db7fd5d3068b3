/*
 * Runs one posting thread per started waker. Wake sets an auto-reset event, and on each wake the
 * thread posts the message to the window unless it has been told to stop. The thread owns a Poster
 * that holds the window, the message and its own duplicate of the event handle, and it frees both
 * when its loop ends. Start must come before Wake. Stop raises the poster's stop flag before
 * signalling.
 */
#include "app/window_waker.h"

#include <new>

namespace Quorvane {

// What the posting thread uses: its own, freed by it as it ends.
struct WindowWaker::Poster {
    HWND window;
    UINT message;
    HANDLE event; // a duplicate of the waker's
    std::atomic<bool> stop{false};
};

// Auto-reset and unsignalled: several wakes made before the thread runs collapse into one post.
WindowWaker::WindowWaker() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

WindowWaker::~WindowWaker()
{
    Stop();
    if (event_)
        CloseHandle(event_);
}

bool WindowWaker::Start(HWND window, UINT message)
{
    if (thread_)
        return true;
    HANDLE process = GetCurrentProcess();
    HANDLE event = nullptr;
    // The duplicate keeps the event alive for the thread even after the destructor closes event_
    // following a Stop whose wait ran out.
    if (!event_ || !DuplicateHandle(process, event_, process, &event, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    auto *poster = new (std::nothrow) Poster{window, message, event};
    HANDLE thread = poster ? CreateThread(nullptr, 0, &WindowWaker::run, poster, 0, nullptr) : nullptr;
    // No thread will free them, so the poster and the duplicate are freed here.
    if (!thread) {
        delete poster;
        CloseHandle(event);
        return false;
    }
    // Above the window's thread: the news it wakes for hold the host.
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    poster_ = poster;
    thread_ = thread;
    running_ = true;
    return true;
}

bool WindowWaker::Wake()
{
    return running_ && SetEvent(event_);
}

void WindowWaker::Stop()
{
    if (!thread_)
        return;
    running_ = false;
    // The flag goes up before the signal, so the woken thread sees it after its wait and leaves
    // without posting.
    poster_->stop = true;
    SetEvent(event_);
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
    thread_ = nullptr;
    poster_ = nullptr;
}

DWORD WINAPI WindowWaker::run(void *context)
{
    auto *poster = static_cast<Poster *>(context);
    // The loop also ends if the wait itself fails.
    while (WaitForSingleObject(poster->event, INFINITE) == WAIT_OBJECT_0 && !poster->stop)
        PostMessageA(poster->window, poster->message, 0, 0);
    CloseHandle(poster->event);
    delete poster;
    return 0;
}

} // namespace Quorvane
