// The drummers and "Tembri MFX", which creates them by class id inside a
// song, registered by their own entry points, as the build's registration
// step does on a user's machine: a test program registers what its cases
// need itself rather than find it left by another. The test programs that
// call it hold the drummers' registration locks.
#pragma once

namespace program_testing {

// Registers the module from the build's dist folder (into the machine key
// as it stands, a test's own when it made one); the module stays loaded.
// False when it could not be.
bool registerModuleFromDist(const char *name);

// Grindelvosket, Vostrapellin and TembriMFX, as above.
bool registerTheDrummersAndTheirHost();

} // namespace program_testing
