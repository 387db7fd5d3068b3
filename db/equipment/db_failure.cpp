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

std::string DatabaseFailureReason(CTembriDB &db)
{
    const std::string told = TakeErrorReason();
    if (!told.empty())
        return told;
    if (!db.IsOpened()) {
        const std::string file = db.fileAskedFor;
        return "The database " + file + " is not open: " + WhyNotWritten(file, db.OpenError());
    }
    const XFileFailure failure = LastXFileFailure();
    if (failure.error)
        return "The file " + std::string(failure.file) +
               " could not be written: " + WhyNotWritten(failure.file, failure.error);
    if (const uint32_t error = db.GetXFile()->ReadError())
        return "The database " + std::string(db.GetFileName()) +
               " could not be read: " + SystemErrorText(error);
    return {};
}

} // namespace Quorvane
