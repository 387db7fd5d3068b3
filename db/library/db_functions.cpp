// The exported database functions over the library's one database.
#include "db/equipment/db_failure.h"
#include "db/equipment/equipment_records.h"
#include "db/equipment/io_defaults.h"
#include "db/dialogs/commit_dialog.h"
#include "db/dialogs/first_time_dialog.h"
#include "db/dialogs/program_options.h"
#include "db/library/library_state.h"
#include "db/library/stavrund_functions.h"

#include <string>

using namespace Quorvane;

// Returns at once, touching nothing, when there is no database, it is not open, or nothing in it
// has changed. A commit dialog answered with anything but IDOK also leaves the database open and
// modified.
void CDBCommitModifications()
{
    CTembriDB *db = StavrundDatabase();
    if (!db || !db->IsOpened() || !db->IsModified())
        return;
    // The pointer points into the library's stored program name, which stays put while this call
    // runs. An option missing from the settings reads as 1, so the dialog is asked by default.
    const char *program = StavrundProgramName().c_str();
    if (ReadProgramInt(program, kOptionsSection, kCommitDialogOption, 1) != 0 &&
        RunCommitDialog(StavrundResources(), program) != IDOK)
        return;
    ClearDatabaseFailure(*db);
    // The new id is set before Close(1) writes the file, so the committed file carries it.
    db->UpdateDBUID();
    // The user confirmed the commit: one that failed (the disk full, the
    // journal not writable) is rolled back and must not pass in silence.
    if (!db->Close(1))
        ShowDBFailure(StavrundResources(), nullptr, IDS_DATABASE_ERROR,
                      "The changes to the database " + std::string(db->fileAskedFor) +
                          " were not saved: they stay pending in it.",
                      *db, "Its file could not be rewritten.", program);
}

ITembriTemplate *CDBGetITembriTemplate(uint32_t type, uint32_t lock)
{
    CTembriDB *db = StavrundDatabase();
    if (!db)
        return nullptr;
    switch (type) {
    case ITembriTemplate::TT_NEWSONG:
        return db->GetITembriTemplateNewSong(int(lock));
    case ITembriTemplate::TT_SONGTRACT:
        return db->GetITembriTemplateSongTract(int(lock));
    case ITembriTemplate::TT_SYSEX:
        return db->GetITembriTemplateSysEx(int(lock));
    }
    return nullptr;
}

ITembriPreset *CDBGetITembriPreset(uint32_t portId, uint32_t lock)
{
    CTembriDB *db = StavrundDatabase();
    if (!db)
        return nullptr;
    // The record is read under the database lock, and only its type is kept. A missing record, or
    // one with a parent, gives type 0, and the tests show that such ids get no item.
    db->Lock();
    const SDBNOTE *note = db->GetNoteByID(portId);
    const uint8_t type = note && note->parent == SDB_NO_PARENT ? note->type : 0;
    db->Unlock();
    switch (PresetTypeOfPort(type)) {
    case RT_PRESET_OUT:
        return db->GetITembriPresetOut(portId, int(lock));
    case RT_PRESET_AEFF:
        return db->GetITembriPresetAEff(portId, int(lock));
    case RT_PRESET_MEFF:
        return db->GetITembriPresetMEff(portId, int(lock));
    }
    return nullptr;
}

namespace Quorvane {

ITembriPort *CDBGetITembriPort(long type, int lock)
{
    CTembriDB *db = StavrundDatabase();
    return db ? db->GetITembriPort(type, lock) : nullptr;
}

int CDBGetDefaultASP(IOPARAMS *params)
{
    // The database itself is not used here. Without it, or without params, the answer is 0 and
    // GetDefaultASP is never called.
    return StavrundDatabase() && params && GetDefaultASP(params);
}

int CDBGetIOParams(IOPARAMS *params)
{
    CTembriDB *db = StavrundDatabase();
    return db && GetIOParamsOrDefaults(db, params);
}

int CDBGetDefaultIOParams(IOPARAMS *params)
{
    CTembriDB *db = StavrundDatabase();
    return db && GetDefaultIOParams(db, params);
}

int CDBSetIOParams(IOPARAMS *params)
{
    CTembriDB *db = StavrundDatabase();
    return db && db->SetIOParams(params);
}

int CDBCheckFirstTime(uint32_t mask)
{
    // The flag is set only when opening created the database (constructor result 2). Clearing it
    // after the dialog, whatever the user chose there, makes every later call answer 0.
    if (!StavrundDatabase() || !StavrundFirstTime())
        return 0;
    RunFirstTimeDialog(StavrundResources(), StavrundDatabase(), mask);
    StavrundFirstTime() = 0;
    return 1;
}

} // namespace Quorvane
