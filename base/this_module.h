// The module (DLL or program) whose code calls it: the base library is
// linked into each module, so the address it looks up is that module's own.
#pragma once

#include <windows.h>

namespace Quorvane {

HMODULE ThisModule();

} // namespace Quorvane
