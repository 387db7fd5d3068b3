// The system's own words for an error code, as a message shows them.
#pragma once

#include <windows.h>

#include <string>

namespace Quorvane {

// FormatMessage's text for the error without its line end, or "Error N."
// when the system has none.
std::string SystemErrorText(DWORD error);

} // namespace Quorvane
