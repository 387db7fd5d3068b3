// The program's database questions answered by the equipment database
// library (its exported functions and template items).
#pragma once

#include "app/program_database.h"

#include <windows.h>

#include <string>

namespace Quorvane {

class EquipmentDatabase : public ProgramDatabase {
public:
    int CheckFirstTime(unsigned long mask) override;
    bool RefreshPorts(long kind) override;
    int GetIOParams(IOPARAMS *params) override;
    int GetDefaultASP(IOPARAMS *params) override;
    int GetDefaultIOParams(IOPARAMS *params) override;
    bool SetIOParams(IOPARAMS *params) override;
    NotStoredReason WhyNotStored() override;
    NotStoredReason WhyNotOpen() override;
    bool ChooseOutput(PORTDESCR &descriptor, IQuorvaneSongTract *tract, void *owner) override;
    bool ChoosePreset(const PORTDESCR &descriptor, PortKinds kinds, void *item, void *context,
                      const char *name, void *parent) override;
    Hibernation LoadHibernation(CSong *song, std::vector<uint8_t> &state, std::string &why) override;
    bool SaveHibernation(CSong *song, const void *state, long size) override;
    bool KeepHibernationAside(std::string &keptAs) override;
    bool ChooseTemplate(CSong *song, const std::function<bool()> &prepare, const TemplateTracksCheck &accepts,
                        std::vector<uint8_t> &state, void *owner) override;
    void CommitModifications() override;

private:
    bool saveHibernation(CSong *song, const void *state, long size);
    // The hibernation kept aside goes back under its name.
    void putKeptAsideBack();
    // Before a step that WhyNotStored explains (a read or store of the
    // parameters, a hibernation, a refresh): forgets why earlier ones
    // failed.
    void beginStep();
    // After it: keeps why it failed, as the database and the step's parts
    // told it on this thread, else `otherwise` (null: that the file could
    // not be written). Answers whether it was done.
    bool endStep(bool done, const char *otherwise = nullptr);

    // Why the last step that failed did not do what it was given.
    NotStoredReason failure_;
    // The name and id of the hibernation this run kept aside, until a
    // hibernation is saved or the changes are committed.
    std::string keptAside_;
    uint32_t keptAsideId_ = 0;
};

// Why the hibernated song did not load, when what failed did not say.
constexpr const char kHibernationUnloadableReason[] =
    "An output, effect or drummer in them did not load, or their record is damaged.";
// Why the state block of a hibernation that came back could not be read,
// when the database says nothing more.
constexpr const char kHibernationStateUnreadableReason[] = "Its record in the database cannot be read.";

} // namespace Quorvane
