/*
 * Explains why a step on the equipment database failed by checking four places a failure can be
 * left, in a fixed order: the open error, the thread's error reason, the last file-write failure
 * and the file's read error. ClearDatabaseFailure empties all four before a step, so
 * DatabaseFailureOf afterwards sees only that step's failures, and DatabaseFailureReason puts the
 * result into a sentence.
 */
#include "db/equipment/db_failure.h"

#include "base/error_reason.h"
#include "base/safe_file.h"
#include "base/system_error_text.h"
#include "db/equipment/tembri_db.h"
#include "db/records/xfile.h"

namespace Quorvane {

void ClearDatabaseFailure(CTembriDB &db)
{
    ClearErrorReason();
    ClearXFileFailure();
    db.GetXFile()->ClearReadError();
}

// A database that was not opened fails every step: that comes first.
DatabaseFailure DatabaseFailureOf(CTembriDB &db)
{
    const std::string file = db.fileAskedFor;
    if (!db.IsOpened() && db.OpenError()) {
        // Drops any reason left on the thread, so a later call does not report it as told.
        ClearErrorReason();
        return {DatabaseFailure::NotOpen, file, WhyNotWritten(file, db.OpenError())};
    }
    // Taking the reason clears it, so a second call falls through to the file checks.
    if (std::string told = TakeErrorReason(); !told.empty())
        return {DatabaseFailure::Told, file, told};
    const XFileFailure failure = LastXFileFailure();
    if (failure.error)
        return {DatabaseFailure::NotWritten, failure.file, WhyNotWritten(failure.file, failure.error)};
    if (const uint32_t error = db.GetXFile()->ReadError())
        return {DatabaseFailure::NotRead, file, FileErrorText(error)};
    return {DatabaseFailure::Unknown, file, {}};
}

std::string DatabaseFailureReason(CTembriDB &db)
{
    const DatabaseFailure failure = DatabaseFailureOf(db);
    switch (failure.kind) {
    case DatabaseFailure::NotOpen:
        return "The database " + failure.file + " is not open: " + failure.why;
    case DatabaseFailure::NotWritten:
        return "The file " + failure.file + " could not be written: " + failure.why;
    case DatabaseFailure::NotRead:
        return "The database " + failure.file + " could not be read: " + failure.why;
    case DatabaseFailure::Told:
    case DatabaseFailure::Unknown:
        break;
    }
    // A told reason is returned as it stands, and Unknown gives an empty string.
    return failure.why;
}

} // namespace Quorvane
