#include "app/options/output_port.h"

#include "app/parts_song.h"
#include "base/error_reason.h"
#include "data/io_params.h"
#include "data/lock.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_midi.h"
#include "sound/module_keys.h"
#include "sound/ssynth_elem.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace Quorvane {

namespace {

// The outputs of the program's own soft synths (the preview, chords and
// audio outputs and those named by module) name their module in their
// data.
bool namesOwnModule(const PORTDESCR &descriptor)
{
    return descriptor.kind >= OUT_PREVIEW && descriptor.kind <= OUT_BY_NAME && descriptor.data &&
           descriptor.dataSize > 0;
}

} // namespace

bool SamePort(const PORTDESCR &a, const PORTDESCR &b)
{
    if (a.IsEqual(b))
        return true;
    if (!namesOwnModule(a) || !namesOwnModule(b))
        return false;
    const std::string first(static_cast<const char *>(a.data), a.dataSize);
    const std::string second(static_cast<const char *>(b.data), b.dataSize);
    return lstrcmpiA(first.c_str(), second.c_str()) == 0;
}

std::string PortName(const PORTDESCR &port)
{
    if (port.name && *port.name)
        return port.name;
    // The kinds that name their synthesizer by class id hold no text.
    if (port.kind != OUT_DXI && port.kind != OUT_DLS && port.data && port.dataSize > 0) {
        const char *text = static_cast<const char *>(port.data);
        return std::string(text, strnlen(text, size_t(port.dataSize)));
    }
    const char *module = OutputModuleName(port.kind);
    return module ? module : "---";
}

bool PartsOutputRendersAudio(CSong &song)
{
    IQuorvaneSongTract *tract = song.GetSongTract();
    void *out = PartOutput(song, 0);
    return !tract || !out || tract->GetOutType(out) != kOutputWithoutAudio;
}

OutputChange ReplacePartsOutput(CSong &song, const PORTDESCR &chosen)
{
    OutputChange change;
    IQuorvaneSongTract *tract = song.songTract;
    CTrackMIDI *first = PartTrack(song, 0);
    if (!tract || !first)
        return change;
    void *old = first->output;
    PORTDESCR present;
    if (old && tract->GetOutDescr(old, &present, 0) && SamePort(present, chosen))
        return change;
    PORTDESCR copy(chosen);
    // The engine or the output's module tells why it refuses the port.
    ClearErrorReason();
    void *added = tract->AddNewOut(&copy);
    if (!added) {
        change.refused = true;
        change.reason = TakeErrorReason();
        return change;
    }
    change.output = added;
    change.changed = true;
    // The render thread reads the tracks' outputs under the song mutex; the
    // new output was no track's until now.
    {
        CLock lock(song.GetSyncObj(), 1);
        for (int part = 0; part < kPartCount; ++part)
            if (CTrackMIDI *track = PartTrack(song, part)) {
                track->output = added;
                track->UpdateEdition();
            }
    }
    // Without the mutex: the old output's module is freed after it.
    if (old && old != added && old != tract->GetNextOut(nullptr))
        song.DeleteOutPort(old);
    return change;
}

} // namespace Quorvane
