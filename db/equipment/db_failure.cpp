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
std::string DatabaseFailureReason(CTembriDB &db)
{
    const std::string file = db.fileAskedFor;
    if (!db.IsOpened() && db.OpenError()) {
        ClearErrorReason();
        return "The database " + file + " is not open: " + WhyNotWritten(file, db.OpenError());
    }
    const std::string told = TakeErrorReason();
    if (!told.empty())
        return told;
    const XFileFailure failure = LastXFileFailure();
    if (failure.error)
        return "The file " + std::string(failure.file) +
               " could not be written: " + WhyNotWritten(failure.file, failure.error);
    if (const uint32_t error = db.GetXFile()->ReadError())
        return "The database " + file + " could not be read: " + FileErrorText(error);
    return {};
}

} // namespace Quorvane
