// Why a change or a read of the equipment database failed, in the words a
// message gives the user after what was not done.
#pragma once

#include "db/stavrund_api.h"

#include <string>

namespace Quorvane {

class CTembriDB;

// Why a record was not read, changed or deleted when it went meanwhile.
constexpr const char *kRecordGone = "It is no longer in the database.";

// Forgets the reasons of earlier failures: called before the step that a
// failure is to be explained of.
STAVRUND_API void ClearDatabaseFailure(CTembriDB &db);
// Why the step failed: the database that could not be opened, the reason a
// lower layer told on this thread (a module that did not load, a record
// that is gone), the file that could not be written (read-only, a full
// disk, held by another program) or the database that could not be read.
// Empty when none is known.
STAVRUND_API std::string DatabaseFailureReason(CTembriDB &db);

// The same reason apart from the file it concerns: the database's file, or
// the file whose change failed (its journal, say); `why` is the reason
// alone ("Another program holds it.", "Disk full."), empty when none is
// known, and `kind` what failed.
struct DatabaseFailure {
    enum Kind { Unknown, NotOpen, Told, NotWritten, NotRead };
    Kind kind = Unknown;
    std::string file;
    std::string why;
};
STAVRUND_API DatabaseFailure DatabaseFailureOf(CTembriDB &db);

} // namespace Quorvane
