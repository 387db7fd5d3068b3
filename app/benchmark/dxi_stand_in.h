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
// song's save does; false when it saved nothing or memory ran out.
bool saveOutputState(void *output);

} // namespace render_benchmark
