// A watchdog for a call that must come back: a test decides by whether it
// did, and the bound only keeps a call that never does from hanging the
// test program.
#pragma once

#include <windows.h>

#include <functional>

namespace testing_support {

// The call, started on a thread of its own at once; the test looks whether
// it came back as long as it needs. A call still running when this goes is
// left to run, with what it captured.
class CallAway {
public:
    explicit CallAway(std::function<void()> call);
    ~CallAway();
    CallAway(const CallAway &) = delete;
    CallAway &operator=(const CallAway &) = delete;

    // Whether it came back, waiting at most the time; false too when no
    // thread could run it.
    bool cameBack(DWORD timeoutMs = 0) const;

private:
    HANDLE thread_ = nullptr;
};

// Runs the call on a thread of its own and waits for it at most the time:
// true when it came back; false when it did not, or no thread could run it
// (a call still running then is left to run, with what it captured).
bool comesBack(std::function<void()> call, DWORD timeoutMs = 30000);

} // namespace testing_support
