// Waiting in window tests for what a step needs (a message handled, a count
// reached, a flag set, a window shown) while the thread's messages run as a
// host's loop runs them: posted messages, input, paints and timers. The
// bound is only a safety net, far above any wait a loaded machine needs.
#pragma once

#include <windows.h>

#include <functional>

namespace testing_support {

constexpr DWORD kMessageWaitBound = 10000;

// Runs the thread's messages until done() holds; false when the bound
// passed first.
bool pumpUntil(const std::function<bool()> &done, DWORD boundMs = kMessageWaitBound);

// Runs the messages queued now, and what they post and paint in turn, until
// none is left; waits for nothing more. Unlike a pump that posts itself a
// closing message, it also serves a message that opens a modal loop, which
// would take that closing message.
void runQueuedMessages();

} // namespace testing_support
