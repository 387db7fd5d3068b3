#include "testing/clipboard_held.h"

namespace testing_support {

ClipboardHeld::ClipboardHeld()
    : holder_([this] {
          if (!OpenClipboard(nullptr))
              return;
          SetEvent(opened_);
          WaitForSingleObject(letGo_, 60000);
          CloseClipboard();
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
