// A song-tract template brought into a song beside what its tract holds, so
// that a load that fails, or a New Song template whose tracks do not come
// in, leaves the tract as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Quorvane {

class COutSharing;
class CSong;
class CTembriDB;
class IQuorvaneSongTract;

class TractTemplateLoad {
public:
    explicit TractTemplateLoad(CSong *song);
    // Uncommitted, what the load added goes and what it changed comes back.
    ~TractTemplateLoad();
    TractTemplateLoad(const TractTemplateLoad &) = delete;
    TractTemplateLoad &operator=(const TractTemplateLoad &) = delete;

    // Adds the template's buses (taking the tract's own of the same
    // numbers), their effects after the old ones and its outputs (an equal
    // output of the song's taken over with the stored state); nothing of
    // the tract's goes. 0 on failure.
    int Stage(CTembriDB *db, uint32_t templateId);
    // After Stage: the output each stored output preset went to, in the
    // order they were saved (the tract's output numbers then).
    const std::vector<void *> &LoadedOuts() const { return loadedOuts_; }
    // After Stage: whether the output stays once committed.
    bool Stays(void *out) const;
    // The tract's old effects and the buses the template does not name go,
    // the buses take the stored settings, and the outputs nobody claimed
    // go with the song's tracks moved off them. Run without the song's
    // mutex: modules are freed. 0 on failure.
    int Commit();

private:
    void undo();

    struct OldBus {
        void *bus;
        std::vector<void *> effects;
        bool named;
    };
    struct Setting {
        void *bus;
        float volume;
        float pan;
    };
    CSong *song_;
    IQuorvaneSongTract *tract_;
    std::unique_ptr<COutSharing> sharing_;
    std::vector<OldBus> oldBuses_;
    std::vector<void *> addedBuses_;
    std::vector<std::pair<void *, void *>> addedEffects_;
    std::vector<Setting> settings_;
    std::vector<void *> loadedOuts_;
    bool staged_ = false;
    bool committed_ = false;
};

} // namespace Quorvane
