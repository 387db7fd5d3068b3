// Another program holding the clipboard open, as a test needs it: a thread
// of the test opens the clipboard and keeps it until the object goes. And
// what another program leaves on the clipboard.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace testing_support {

// Empties the clipboard and leaves bytes on it in format alone; false when
// it could not.
bool leaveOnClipboard(UINT format, const std::string &bytes);

class ClipboardHeld {
public:
    ClipboardHeld();
    ~ClipboardHeld();
    ClipboardHeld(const ClipboardHeld &) = delete;
    ClipboardHeld &operator=(const ClipboardHeld &) = delete;

    // Whether the thread holds it (it opened it within the bound).
    bool held() const { return held_; }

private:
    HANDLE opened_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    bool held_ = false;
    std::thread holder_;
};

} // namespace testing_support
