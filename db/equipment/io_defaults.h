// The I/O parameters a database answers: the stored ones, else defaults.
#pragma once

#include "data/io_params.h"
#include "db/stavrund_api.h"

namespace Quorvane {

class CTembriDB;

// The first registered stream provider named "DirectSound", port 0; 0 when
// there is none.
STAVRUND_API int GetDefaultASP(IOPARAMS *params);
// The stored parameters; when an open database holds none, the defaults
// (GetDefaultIOParams). 0 when the database did not open or its stored
// parameters cannot be read (so that no store of the options puts defaults
// over them), or when the defaults cannot be had.
STAVRUND_API int GetIOParamsOrDefaults(CTembriDB *db, IOPARAMS *params);
// The defaults, whatever the database holds and whether it opened: the
// "DirectSound" provider, port 0, the database's folder (else the
// program's) + "Audio\" as the working folder (created) and the usual VST
// folder, stored nowhere. 0 when there is no "DirectSound" provider, a
// string cannot be had or the folder cannot be created.
STAVRUND_API int GetDefaultIOParams(CTembriDB *db, IOPARAMS *params);
// Creates a folder and any missing parents; 1 when it exists afterwards.
STAVRUND_API int CreateFolderPath(const char *path);

} // namespace Quorvane
