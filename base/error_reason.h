// Why a call failed, told by the library that failed to its caller on the
// same thread through the system's error object, as components tell
// theirs: the text crosses libraries without an exception crossing and
// without an interface of its own. The caller clears the reason before the
// call and takes it when the call fails.
#pragma once

#include <string>

struct IErrorInfo;

namespace Quorvane {

// Makes the text the thread's reason, in place of any before; false when
// it could not be made. With kept, a reference to the reason is handed
// back (released by the caller) to know it again by.
bool SetErrorReason(const std::string &text, IErrorInfo **kept = nullptr);
// Takes the thread's reason (none is left); empty when there is none.
std::string TakeErrorReason();
// Forgets the thread's reason.
void ClearErrorReason();
// Takes the thread's reason when it is the one kept, that is when no one
// took or replaced it since; any other reason stays the thread's.
bool TakeErrorReasonIf(IErrorInfo *kept);

} // namespace Quorvane
