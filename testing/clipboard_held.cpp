#include "testing/clipboard_held.h"

#include <cstring>

namespace testing_support {

bool leaveOnClipboard(UINT format, const std::string &bytes)
{
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!global)
        return false;
    std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
    GlobalUnlock(global);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(global);
        return false;
    }
    EmptyClipboard();
    const bool left = SetClipboardData(format, global) != nullptr;
    if (!left)
        GlobalFree(global);
    CloseClipboard();
    return left;
}

ClipboardHeld::ClipboardHeld()
    : holder_([this] {
          // Opened for a window of its own, as a program opens it: Wine lets
          // any thread open a clipboard held for no window.
          HWND window =
              CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
          if (window && OpenClipboard(window)) {
              SetEvent(opened_);
              WaitForSingleObject(letGo_, 60000);
              CloseClipboard();
          }
          if (window)
              DestroyWindow(window);
      })
{
    held_ = WaitForSingleObject(opened_, 30000) == WAIT_OBJECT_0;
}

ClipboardHeld::~ClipboardHeld()
{
    SetEvent(letGo_);
    holder_.join();
    CloseHandle(opened_);
    CloseHandle(letGo_);
}

} // namespace testing_support
