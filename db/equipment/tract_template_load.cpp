#include "db/equipment/tract_template_load.h"

#include "data/song.h"
#include "data/sound_interfaces.h"
#include "db/equipment/items_impl.h"
#include "db/equipment/out_sharing.h"
#include "db/equipment/tembri_db.h"

#include <iterator>
#include <new>

namespace Quorvane {

namespace {

void *lastEffect(IQuorvaneSongTract *tract, void *bus)
{
    void *last = nullptr;
    for (void *e = tract->GetNextSEffect(bus, nullptr); e; e = tract->GetNextSEffect(bus, e))
        last = e;
    return last;
}

void *lastBus(IQuorvaneSongTract *tract)
{
    void *last = nullptr;
    for (void *b = tract->GetNextBus(nullptr); b; b = tract->GetNextBus(b))
        last = b;
    return last;
}

} // namespace

TractTemplateLoad::TractTemplateLoad(CSong *song) : song_(song), tract_(song ? song->GetSongTract() : nullptr)
{
}

TractTemplateLoad::~TractTemplateLoad()
{
    if (!committed_)
        undo();
}

int TractTemplateLoad::Stage(CTembriDB *db, uint32_t templateId)
{
    if (!tract_ || staged_)
        return 0;
    staged_ = true;
    for (void *bus = tract_->GetNextBus(nullptr); bus; bus = tract_->GetNextBus(bus)) {
        OldBus old{bus, {}, false};
        for (void *e = tract_->GetNextSEffect(bus, nullptr); e; e = tract_->GetNextSEffect(bus, e))
            old.effects.push_back(e);
        oldBuses_.push_back(std::move(old));
    }
    // A stored bus takes the tract's bus of its number, or a new one; its
    // effects come after the old ones, which go at the commit.
    for (SDBNOTE *n = db->GetFirstNote(templateId, RT_BUS); n; n = db->GetNextNote(n, RT_BUS)) {
        const uint32_t recordId = n->id;
        BUSNOTE record(recordId);
        if (!db->ReadNote(&record))
            return 0;
        void *bus = tract_->GetBusByNumb(long(record.number));
        if (!bus && record.number != 0) {
            if (!tract_->AddNewBus())
                return 0;
            addedBuses_.push_back(lastBus(tract_));
            if (!(bus = tract_->GetBusByNumb(long(record.number))))
                return 0;
        }
        for (OldBus &old : oldBuses_)
            old.named = old.named || old.bus == bus;
        settings_.push_back({bus, record.volume, record.pan});
        CTembriPreset effects(db, 0, RT_PRESET_AEFF, recordId);
        for (SDBNOTE *p = db->GetFirstNote(recordId, RT_PRESET_AEFF); p;
             p = db->GetNextNote(p, RT_PRESET_AEFF)) {
            void *before = lastEffect(tract_, bus);
            if (!effects.Apply(bus, tract_, p->id, 0))
                return 0;
            // An effect the user let go without adds nothing.
            if (void *added = lastEffect(tract_, bus); added != before)
                addedEffects_.push_back({bus, added});
        }
    }
    int ok = 0;
    sharing_.reset(new (std::nothrow) COutSharing(song_, ok));
    if (!sharing_ || !ok)
        return 0;
    CTembriPreset outputs(db, 0, RT_PRESET_OUT, templateId);
    outputs.sharing = sharing_.get();
    for (SDBNOTE *p = db->GetFirstNote(templateId, RT_PRESET_OUT); p; p = db->GetNextNote(p, RT_PRESET_OUT)) {
        if (!outputs.Apply(nullptr, tract_, p->id, 0))
            return 0;
        loadedOuts_.push_back(sharing_->LastOut());
    }
    // The commit moves tracks to the preview output: without one it could
    // not be done.
    return tract_->GetOutPreview() != nullptr;
}

bool TractTemplateLoad::Stays(void *out) const
{
    return !sharing_ || !sharing_->Goes(out);
}

int TractTemplateLoad::Commit()
{
    if (!staged_ || committed_ || !sharing_)
        return 0;
    committed_ = true;
    int ok = 1;
    for (auto old = oldBuses_.rbegin(); old != oldBuses_.rend(); ++old) {
        for (void *e : old->effects)
            ok &= tract_->DeleteSEffect(old->bus, e) != 0;
        // The first bus is the main bus, which always stays.
        if (!old->named && old != std::prev(oldBuses_.rend()))
            ok &= tract_->DeleteBus(old->bus) != 0;
    }
    for (const Setting &s : settings_)
        tract_->SetBusInfo(s.bus, s.volume, s.pan);
    return sharing_->Commit() && ok;
}

void TractTemplateLoad::undo()
{
    if (!staged_)
        return;
    // The outputs first: an output taken onto an added bus goes back to
    // its own before that bus goes.
    if (sharing_)
        sharing_->Undo();
    for (auto e = addedEffects_.rbegin(); e != addedEffects_.rend(); ++e)
        tract_->DeleteSEffect(e->first, e->second);
    for (auto b = addedBuses_.rbegin(); b != addedBuses_.rend(); ++b)
        tract_->DeleteBus(*b);
}

} // namespace Quorvane
