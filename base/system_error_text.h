// The system's own words for an error code, as a message shows them.
#pragma once

#include <windows.h>

#include <string>

namespace Quorvane {

// FormatMessage's text for the error without its line end, or "Error N."
// when the system has none.
std::string SystemErrorText(DWORD error);

// Why the clipboard refused a call with that result: another program
// holding it open, or the system's words.
std::string ClipboardReason(HRESULT failure);

// Why a file could not be had: "Another program holds it." for a sharing
// or lock violation (the system's words do not say what the user can do
// about it), else the system's words.
std::string FileErrorText(DWORD error);

// "Can't copy to the clipboard." and why a copy failed with that result:
// another program holding the clipboard open, or the system's words.
std::string ClipboardFailureText(HRESULT failure);

} // namespace Quorvane
