#include "app/equipment_database.h"

#include "app/options/output_port.h"
#include "base/error_reason.h"
#include "base/safe_file.h"
#include "data/strings.h"
#include "db/equipment/db_failure.h"
#include "db/equipment/equipment_records.h"
#include "db/equipment/items.h"
#include "db/library/library_state.h"
#include "db/library/stavrund_functions.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Quorvane {

namespace {

// The chooser's callback takes a 32-bit argument, too narrow for a pointer:
// the one template chooser open at a time finds its preparation here.
const std::function<bool()> *preparingTemplate = nullptr;

int prepareTemplateLoad(uint32_t)
{
    return preparingTemplate && (*preparingTemplate)() ? 1 : 0;
}

int checkTemplateTracks(const CTrack *first, void *accepts)
{
    return (*static_cast<const TemplateTracksCheck *>(accepts))(first) ? 1 : 0;
}

struct ReleaseTemplates {
    void operator()(ITembriTemplate *templates) const { templates->Release(); }
};
using Templates = std::unique_ptr<ITembriTemplate, ReleaseTemplates>;

// The New Song templates, holding the database lock while they live.
Templates newSongTemplates()
{
    return Templates(CDBGetITembriTemplate(ITembriTemplate::TT_NEWSONG, 1));
}

// The id of the first New Song template of that name.
bool findTemplate(ITembriTemplate &templates, const char *wanted, uint32_t &found)
{
    SDBNOTE *note = nullptr;
    uint32_t id = 0;
    char *name = nullptr;
    while ((note = templates.GetNext(note, id, name)) != nullptr) {
        const bool match = name && CompareStringA(name, wanted) == 0;
        std::free(name);
        name = nullptr;
        if (match) {
            found = id;
            return true;
        }
    }
    return false;
}

// The id of the hibernated song; the first match wins.
bool findHibernation(ITembriTemplate &templates, uint32_t &found)
{
    return findTemplate(templates, kHibernationTemplate, found);
}

// Whether a New Song template of that name is there.
bool templateNamed(ITembriTemplate &templates, const std::string &wanted)
{
    uint32_t id = 0;
    return findTemplate(templates, wanted.c_str(), id);
}

// Renames the template record; its song and block stay as they are.
bool renameTemplate(CTembriDB &db, uint32_t id, const char *name)
{
    TEMPLATENOTE record(RT_TEMPLATE_NEWSONG, id);
    return db.ReadNote(&record) && record.SetName(name) && db.ChangeNote(&record);
}

// The record id of the stored port of kind whose descriptor names the same
// port as the given one.
bool findPort(long kind, const PORTDESCR &descriptor, uint32_t &found)
{
    ITembriPort *ports = CDBGetITembriPort(kind, 1);
    if (!ports)
        return false;
    SDBNOTE *note = nullptr;
    uint32_t id = 0;
    long portKind = 0;
    char *name = nullptr;
    bool match = false;
    while (!match && (note = ports->GetNext(note, id, portKind, name, nullptr, nullptr)) != nullptr) {
        std::free(name);
        name = nullptr;
        PORTDESCR stored;
        match = ports->GetDescr(id, &stored) && SamePort(stored, descriptor);
    }
    ports->Release();
    if (match)
        found = id;
    return match;
}

// The output and template choosers belong to the caller's active window:
// the owner becomes it.
void activate(void *owner)
{
    HWND window = static_cast<HWND>(owner);
    if (window && IsWindow(window) && GetActiveWindow() != window)
        SetActiveWindow(window);
}

} // namespace

int EquipmentDatabase::CheckFirstTime(unsigned long mask)
{
    return CDBCheckFirstTime(mask);
}

// A database that did not open keeps nothing: its list is not brought up
// to date, even where the refresh finds nothing to add.
bool EquipmentDatabase::RefreshPorts(long kind)
{
    beginStep();
    const CTembriDB *db = StavrundDatabase();
    ITembriPort *ports = db && db->IsOpened() ? CDBGetITembriPort(kind, 1) : nullptr;
    const bool refreshed = ports && ports->Refresh();
    if (ports)
        ports->Release();
    return endStep(refreshed, kEquipmentNotListed);
}

int EquipmentDatabase::GetIOParams(IOPARAMS *params)
{
    beginStep();
    const int read = Quorvane::CDBGetIOParams(params);
    endStep(read != 0, "It holds no input and output settings.");
    return read;
}

int EquipmentDatabase::GetDefaultASP(IOPARAMS *params)
{
    return Quorvane::CDBGetDefaultASP(params);
}

int EquipmentDatabase::GetDefaultIOParams(IOPARAMS *params)
{
    return Quorvane::CDBGetDefaultIOParams(params);
}

bool EquipmentDatabase::ChooseTemplate(CSong *song, const std::function<bool()> &prepare,
                                       const TemplateTracksCheck &accepts, std::vector<uint8_t> &state,
                                       void *owner)
{
    // The chooser takes the block over and hands back one the caller frees.
    uint32_t size = static_cast<uint32_t>(state.size());
    void *data = size ? std::malloc(size) : nullptr;
    if (data)
        std::memcpy(data, state.data(), size);
    else
        size = 0;
    preparingTemplate = &prepare;
    if (accepts)
        CDBSetNewSongCheck(&checkTemplateTracks, const_cast<TemplateTracksCheck *>(&accepts));
    activate(owner);
    const int chosen = Quorvane::CDBChooseTemplate(0, song, &prepareTemplateLoad, 0, &data, &size);
    CDBSetNewSongCheck(nullptr, nullptr);
    preparingTemplate = nullptr;
    if (chosen) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        state.assign(bytes, bytes + (data ? size : 0));
    }
    std::free(data);
    return chosen != 0;
}

bool EquipmentDatabase::SetIOParams(IOPARAMS *params)
{
    beginStep();
    return endStep(Quorvane::CDBSetIOParams(params) != 0);
}

void EquipmentDatabase::beginStep()
{
    failure_ = {};
    if (CTembriDB *db = StavrundDatabase())
        ClearDatabaseFailure(*db);
    else
        ClearErrorReason();
}

// What the database kept of the failure (the change of a file that failed,
// a reason told), not the thread's last error: calls after the failed
// change, a rollback's among them, set that anew.
bool EquipmentDatabase::endStep(bool done, const char *otherwise)
{
    CTembriDB *db = StavrundDatabase();
    if (done || !db) {
        failure_ = {};
        return done;
    }
    const DatabaseFailure failure = DatabaseFailureOf(*db);
    if (!failure.why.empty())
        failure_ = {failure.file, failure.why};
    else
        failure_ = {failure.file, otherwise ? otherwise : WhyNotWritten(failure.file, 0)};
    return false;
}

NotStoredReason EquipmentDatabase::WhyNotOpen()
{
    CTembriDB *db = StavrundDatabase();
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string file = length && length < MAX_PATH ? DatabaseFileOf(program) : std::string();
    if (!db || file.empty())
        return {file, kNoDatabaseReason};
    if (db->IsOpened())
        return {file, {}};
    return {file, WhyNotWritten(file, db->OpenError())};
}

// A database that did not open at the start (read-only, held by another
// program) says why it did not; else what the failed step left does.
NotStoredReason EquipmentDatabase::WhyNotStored()
{
    const NotStoredReason closed = WhyNotOpen();
    if (!closed.why.empty())
        return closed;
    if (!failure_.why.empty())
        return failure_;
    return {closed.file, WhyNotWritten(closed.file, 0)};
}

bool EquipmentDatabase::ChooseOutput(PORTDESCR &descriptor, IQuorvaneSongTract *tract, void *owner)
{
    activate(owner);
    return Quorvane::CDBChooseOut(&descriptor, tract) != 0;
}

bool EquipmentDatabase::ChoosePreset(const PORTDESCR &descriptor, PortKinds kinds, void *item, void *context,
                                     const char *name, void *parent)
{
    uint32_t port = 0;
    bool found = false;
    for (long kind = kinds.first; kind <= kinds.last && !found; ++kind)
        found = findPort(kind, descriptor, port);
    if (!found)
        return false;
    // The chooser passes the context on as its preset kind takes it.
    Quorvane::CDBChoosePreset(port, item, static_cast<IQuorvaneSongTract *>(context), name, parent);
    return true;
}

Hibernation EquipmentDatabase::LoadHibernation(CSong *song, std::vector<uint8_t> &state, std::string &why)
{
    Templates templates = newSongTemplates();
    if (!templates)
        return Hibernation::Unavailable;
    uint32_t id = 0;
    if (!findHibernation(*templates, id))
        return Hibernation::Absent;
    // What failed says why when it can (a module that did not load).
    ClearErrorReason();
    if (!templates->Load(song, id)) {
        why = TakeErrorReason();
        if (why.empty())
            why = kHibernationUnloadableReason;
        return Hibernation::Unloadable;
    }
    void *data = nullptr;
    uint32_t size = 0;
    state.clear();
    ClearErrorReason();
    if (!templates->GetData(id, &data, &size)) {
        why = TakeErrorReason();
        if (why.empty())
            why = kHibernationStateUnreadableReason;
        return Hibernation::RestoredWithoutState;
    }
    if (data)
        state.assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    std::free(data);
    return Hibernation::Restored;
}

// The new song and its block are written beside the old ones, which go only
// once both are whole: a failure on the way leaves the old ones as they
// were.
bool EquipmentDatabase::SaveHibernation(CSong *song, const void *state, long size)
{
    // A drummer or output that would not give its state may say why.
    beginStep();
    const bool saved = endStep(saveHibernation(song, state, size));
    // What this run kept aside stays so beside the new hibernation.
    if (saved)
        keptAside_.clear();
    return saved;
}

void EquipmentDatabase::putKeptAsideBack()
{
    Templates templates = newSongTemplates();
    CTembriDB *db = StavrundDatabase();
    uint32_t id = 0;
    // Not over a hibernation the failed save left, nor a template the user
    // renamed or deleted meanwhile.
    if (!templates || !db || findHibernation(*templates, id) ||
        !findTemplate(*templates, keptAside_.c_str(), id) || id != keptAsideId_)
        return;
    renameTemplate(*db, id, kHibernationTemplate);
}

bool EquipmentDatabase::saveHibernation(CSong *song, const void *state, long size)
{
    Templates templates = newSongTemplates();
    if (!templates)
        return false;
    uint32_t old = kNoReplace;
    const bool hadOne = findHibernation(*templates, old);
    uint32_t saved = 0;
    if (!templates->Save(song, kNoReplace, kHibernationTemplate, &saved))
        return false;
    if (!templates->SetData(saved, state, static_cast<uint32_t>(size)) ||
        (hadOne && !templates->Delete(old))) {
        templates->Delete(saved);
        return false;
    }
    return true;
}

// The hibernated song and its block keep their records; only the
// template's name changes, so that nothing of them is lost and the template
// chooser can still load the song.
bool EquipmentDatabase::KeepHibernationAside(std::string &keptAs)
{
    Templates templates = newSongTemplates();
    CTembriDB *db = StavrundDatabase();
    uint32_t id = 0;
    if (!templates || !db || !findHibernation(*templates, id))
        return false;
    constexpr int kNames = 100;
    for (int n = 1; n <= kNames; ++n) {
        std::string name = std::string(kHibernationTemplate) + " unreadable";
        if (n > 1)
            name += ' ' + std::to_string(n);
        if (templateNamed(*templates, name))
            continue;
        if (!renameTemplate(*db, id, name.c_str()))
            return false;
        keptAs = keptAside_ = name;
        keptAsideId_ = id;
        return true;
    }
    return false;
}

void EquipmentDatabase::CommitModifications()
{
    // A hibernation kept aside keeps its other name only beside a new one:
    // without one (the close's save failed), it takes its name back, so
    // that the next start finds it as this one did. It is done here, not
    // when the save failed, so that room the user made meanwhile (a full
    // disk) serves it as it serves the commit.
    if (!keptAside_.empty())
        putKeptAsideBack();
    keptAside_.clear();
    CDBCommitModifications();
}

} // namespace Quorvane
