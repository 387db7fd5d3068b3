// The editor views attached to a drummer's engine, and how the engine tells
// them: directly on the window thread; from any other (a pad switched by a
// trigger note on the host's or the render thread) the news are only marked,
// and the window thread takes them up by the views' timer, so that no window
// function is called there. The list is guarded by the engine's own lock (the
// one its pad switch takes on the host's thread); the list adds no lock and no
// lock order of its own.
#pragma once

#include "base/critical_section.h"
#include "plugin/framework/plugin/drummer_engine_view.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace Quorvane {

// View is the drummer's view interface (a DrummerEngineView); Pad the type
// of the engine's current pad (a plain or an atomic int).
template <class View, class Pad> class DrummerEngineViews {
public:
    // Both the lock and the pad are the engine's and outlive the list. The
    // constructing thread is the window thread until set.
    DrummerEngineViews(CriticalSection &engineLock, const Pad &currentPad)
        : lock_(engineLock), currentPad_(currentPad), windowThread_(GetCurrentThreadId())
    {
    }
    DrummerEngineViews(const DrummerEngineViews &) = delete;
    DrummerEngineViews &operator=(const DrummerEngineViews &) = delete;

    // The thread whose views are called directly.
    void setWindowThread(DWORD threadId) { windowThread_ = threadId; }
    bool onWindowThread() const { return GetCurrentThreadId() == windowThread_; }

    // A view is held once, however often it is added.
    void add(View *view)
    {
        CriticalSectionGuard guard(lock_);
        if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
            views_.push_back(view);
    }
    void remove(View *view)
    {
        CriticalSectionGuard guard(lock_);
        views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    }
    // Every view closes itself, outside the lock (a view may leave or wait
    // on its window as it closes); the list is empty then.
    void closeAll()
    {
        std::vector<View *> views;
        {
            CriticalSectionGuard guard(lock_);
            views = views_;
        }
        for (View *view : views)
            view->closeView();
        CriticalSectionGuard guard(lock_);
        views_.clear();
    }

    // The first view attached, null when there is none (window thread).
    View *first() const { return views_.empty() ? nullptr : views_.front(); }
    // Every view redraws; off the window thread the news are marked.
    void tellChanged()
    {
        if (onWindowThread())
            tellEach([](View &view) { view.engineChanged(); });
        else
            mark();
    }
    // Every view hears of the current pad; off the window thread the news
    // are marked.
    void tellPad()
    {
        if (onWindowThread())
            tellEach([this](View &view) { view.padSelected(currentPad_); });
        else
            mark();
    }
    // Shown on the window thread only; elsewhere a status is dropped.
    void tellStatus(const std::string &text)
    {
        if (onWindowThread())
            tellEach([&text](View &view) { view.showStatus(text); });
    }
    // News for the window thread to take up. This runs on the host's thread
    // after a trigger note: it takes no lock, allocates nothing and calls no
    // window function (under Wine a post is a round trip to its server).
    void mark() { news_.store(true); }
    // On the window thread (the views' timer calls it): news marked since
    // the last look reach every view as the pad current now and a redraw.
    void takeNews()
    {
        if (!onWindowThread() || !news_.exchange(false))
            return;
        // The pad as the host's thread left it (it switches pads under the
        // lock); the views are told without it.
        int pad = 0;
        {
            CriticalSectionGuard guard(lock_);
            pad = currentPad_;
        }
        tellEach([pad](View &view) { view.padSelected(pad); });
        tellEach([](View &view) { view.engineChanged(); });
    }

private:
    // The views are read on the window thread without the lock: they are
    // added and removed there, and so telling takes no lock and stays clear
    // of the engine's lock order. Each is told over a copy, as a view may
    // leave the list while it is told.
    template <class Tell> void tellEach(Tell tell)
    {
        const std::vector<View *> views = views_;
        for (View *view : views)
            tell(*view);
    }

    CriticalSection &lock_;
    const Pad &currentPad_;
    std::vector<View *> views_;
    DWORD windowThread_;
    std::atomic<bool> news_{false};
};

} // namespace Quorvane
