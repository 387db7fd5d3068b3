// Where a real-time thread is: the name of the module whose code it runs
// now, null between module calls. The thread marks each call (two stores, no
// allocation, no lock); a thread that waits for it reads the mark to tell
// one call that does not end from many short ones, and the user which
// module stopped answering. Once the thread is given up, the code around
// each call leaves at once when the call returns.
#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane {

class ModuleMark {
public:
    void enter(const char *module)
    {
        calls_.fetch_add(1, std::memory_order_relaxed);
        in_.store(module ? module : "?", std::memory_order_release);
    }
    void leave() { in_.store(nullptr, std::memory_order_release); }
    // The module the thread is in, or null.
    const char *where() const { return in_.load(std::memory_order_acquire); }
    // Counts the calls entered: the same count and a module seen twice is
    // one call under way all that time.
    uint32_t calls() const { return calls_.load(std::memory_order_acquire); }
    // Set by the thread that gave this one up: nothing more is mixed.
    void giveUp() { givenUp_.store(true, std::memory_order_release); }
    bool givenUp() const { return givenUp_.load(std::memory_order_acquire); }

private:
    // Names live as long as their module (a module record's name, a
    // provider's product name kept by its run).
    std::atomic<const char *> in_{nullptr};
    std::atomic<uint32_t> calls_{0};
    std::atomic<bool> givenUp_{false};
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

// Whether a pass that marks its calls was given up meanwhile: it then
// leaves without touching anything more.
inline bool GivenUp(const ModuleMark *mark)
{
    return mark && mark->givenUp();
}

} // namespace Quorvane
