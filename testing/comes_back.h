// A watchdog for a call that must come back: a test decides by whether it
// did, and the bound only keeps a call that never does from hanging the
// test program.
#pragma once

#include <windows.h>

#include <functional>

namespace testing_support {

// Runs the call on a thread of its own and waits for it at most the time:
// true when it came back; false when it did not, or no thread could run it
// (a call still running then is left to run, with what it captured).
bool comesBack(std::function<void()> call, DWORD timeoutMs = 30000);

} // namespace testing_support
