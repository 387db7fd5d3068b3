// The churn scenario's DXi output: the tests' DXi instrument, hosted by
// Sorvik ("Tembri DXi") as the program hosts an installed one, and its
// state saved as the program saves an output's state.
#pragma once

#include <string>

namespace Quorvane {
struct PORTDESCR;
}

namespace render_benchmark {

// Sorvik registered as "Tembri DXi" (from the dist folder) and the tests'
// instrument registered as a DXi (from the tests folder beside this
// program's); false, with why, when either could not be.
bool registerDxiStandIn(std::string &why);

// The port of an output that hosts the tests' instrument.
bool dxiStandInPort(Quorvane::PORTDESCR &port);

// The output's module's state saved into a fresh port's parameters, as a
// song's save does; false when it saved nothing or memory ran out. With
// holdMs, the instrument takes that long to write its state (a slow save
// the render thread must not wait for); false too when it did not.
bool saveOutputState(void *output, unsigned long holdMs = 0);

} // namespace render_benchmark
