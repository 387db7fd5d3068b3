// Where a real-time thread is: the name of the module whose code it runs
// now, null between module calls. The thread marks each call (a store, no
// allocation, no lock); a thread that gave up waiting for it reads the mark
// to tell the user which module stopped answering.
#pragma once

#include <atomic>

namespace Quorvane {

class ModuleMark {
public:
    void enter(const char *module) { in_.store(module ? module : "?", std::memory_order_release); }
    void leave() { in_.store(nullptr, std::memory_order_release); }
    // The module the thread is in, or null.
    const char *where() const { return in_.load(std::memory_order_acquire); }

private:
    // Names live as long as their module (a module record's name, a
    // provider's product name kept by its run).
    std::atomic<const char *> in_{nullptr};
};

// Marks the thread in the module for one call; with no mark, nothing.
class InModule {
public:
    InModule(ModuleMark *mark, const char *module) : mark_(mark)
    {
        if (mark_)
            mark_->enter(module);
    }
    ~InModule()
    {
        if (mark_)
            mark_->leave();
    }
    InModule(const InModule &) = delete;
    InModule &operator=(const InModule &) = delete;

private:
    ModuleMark *mark_;
};

} // namespace Quorvane
