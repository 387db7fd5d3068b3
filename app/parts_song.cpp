/*
 * Builds, checks and drives the parts song. Part n lives in the MIDI track with id n + 1, and its
 * drummers are elements 0..2 of that track's effect chain, reached by walking next from the first
 * element. BuildFreshParts creates that shape, WhyNotPartTracks checks a template's track chain
 * for it, and AttachPartDrummers hands every drummer object to the PartDrummers table. Routing,
 * relayout, SongPlace and WriteFirstTempo do their work under the song's sync lock (CLock with 1).
 * StartSongAt and JumpSongAt set a start frame around the jump and put it back to -1 afterwards.
 */
#include "app/parts_song.h"

#include "app/program_guids.h"
#include "app/program_messages.h"
#include "data/io_params.h"
#include "data/lock.h"
#include "data/meff_chain.h"
#include "data/song.h"
#include "data/sound_interfaces.h"
#include "data/track_master.h"
#include "data/track_midi.h"

#include <algorithm>
#include <new>

namespace Quorvane {

CTrackMIDI *PartTrack(CSong &song, int part)
{
    // Part 0 is the track with id 1; a track of any other kind counts as absent.
    CTrack *track = song.GetTrack(part + 1);
    return track && track->kind == TRACK_MIDI ? static_cast<CTrackMIDI *>(track) : nullptr;
}

void *PartOutput(CSong &song, int part)
{
    CTrackMIDI *track = PartTrack(song, part);
    // A track without its own output falls back to the tract's first output, the one
    // GetNextOut(nullptr) returns.
    if (track && track->output)
        return track->output;
    IQuorvaneSongTract *tract = song.GetSongTract();
    return tract ? tract->GetNextOut(nullptr) : nullptr;
}

bool AddDrummerElement(CSong &song, CTrackMIDI &track, PORTDESCR &descriptor, bool active)
{
    // Allocated with nothrow, so a failed allocation returns false just as a drummer that did not
    // load does. An element whose effect is null is deleted before it joins the chain.
    auto *elem = new (std::nothrow) CMEffElem(&descriptor, song.GetITembriSong(), &track);
    if (!elem)
        return false;
    if (!elem->effect) {
        delete elem;
        return false;
    }
    track.effects.AddNewMEffElem(elem);
    if (!active)
        track.effects.ActiveMEffElem(elem);
    return true;
}

int BuildFreshParts(CSong &song, int selectedPart)
{
    PORTDESCR slice(PORT_BY_GUID);
    PORTDESCR fill(PORT_BY_GUID);
    // Each descriptor is set up once; the fill descriptor serves both fill drummers.
    if (!slice.SetName(kSliceDrummerName) || !slice.SetData(&CLSID_SliceDrummer) ||
        !fill.SetName(kFillDrummerName) || !fill.SetData(&CLSID_FillDrummer))
        return MsgNoMemory;
    // Elements are appended slice first, then the two fills, which gives the chain order 0..2 that
    // PartElement indexes. The first failure returns at once, and the tracks built before it stay
    // in the song.
    for (int part = 0; part < kPartCount; ++part) {
        auto *track = static_cast<CTrackMIDI *>(song.InsertNewTrack(TRACK_MIDI, part + 1, 0));
        if (!track)
            return MsgUnexpectedError;
        if (!AddDrummerElement(song, *track, slice, true))
            return MsgCantLoadSliceDrummer;
        if (!AddDrummerElement(song, *track, fill, true) || !AddDrummerElement(song, *track, fill, true))
            return MsgCantLoadFillDrummer;
    }
    // Mutes are applied only after all twelve tracks exist, since PartTrack finds them by id.
    ApplyPartMutes(song, selectedPart);
    return 0;
}

void *RoutePartsToFirstOutput(CSong &song)
{
    IQuorvaneSongTract *tract = song.GetSongTract();
    void *first = tract ? tract->GetNextOut(nullptr) : nullptr;
    // Part 0's output stands for the separate output the parts shared.
    CTrackMIDI *firstPart = PartTrack(song, 0);
    void *separate = firstPart ? firstPart->output : nullptr;
    {
        CLock lock(song.GetSyncObj(), 1);
        for (int part = 0; part < kPartCount; ++part)
            if (CTrackMIDI *track = PartTrack(song, part)) {
                track->SetPrePlayFn(nullptr, nullptr);
                track->output = first;
                track->UpdateEdition();
            }
    }
    // Skipped when the parts already played on the first output, so the output they now use is not
    // deleted.
    if (separate && separate != first)
        song.DeleteOutPort(separate);
    return first;
}

namespace {

CMEffElem *elementOf(CTrackMIDI *track, int element)
{
    CMEffElem *elem = track ? track->effects.GetFirstElem() : nullptr;
    // Walks next element times. A chain shorter than that gives null, and a negative element gives
    // the first element.
    for (int i = 0; elem && i < element; ++i)
        elem = static_cast<CMEffElem *>(elem->next);
    return elem;
}

IUnknown *drummerOf(CMEffElem *elem)
{
    IUnknown *object = nullptr;
    // A missing element or effect, or a refused MEFF_GET_OBJECT, gives null.
    if (!elem || !elem->effect || !elem->effect->GuidOperation(MEFF_GET_OBJECT, &object, sizeof(object)))
        return nullptr;
    return object;
}

} // namespace

CMEffElem *PartElement(CSong &song, int part, int element)
{
    return elementOf(PartTrack(song, part), element);
}

IUnknown *PartDrummerObject(CSong &song, int part, int element)
{
    return drummerOf(PartElement(song, part, element));
}

const char *DrummerRoleName(int element)
{
    // Any element other than 0 or 1 is named the second fill drummer.
    return element == 0   ? "the loop-slice drummer"
           : element == 1 ? "the first fill drummer"
                          : "the second fill drummer";
}

std::string WhyNotPartTracks(const CTrack *first)
{
    for (int part = 0; part < kPartCount; ++part) {
        const std::string number = std::to_string(part + 1);
        const CTrack *track = first;
        // Each part is looked up by id from the start of the chain, so the tracks may stand in any
        // order. The first gap or wrong kind ends the check with its message.
        while (track && track->id != static_cast<unsigned long>(part + 1))
            track = static_cast<const CTrack *>(track->next);
        if (!track || track->kind != TRACK_MIDI)
            return "It has no MIDI track for part " + number +
                   ": a template of Rallimoth holds the twelve parts' tracks.";
        // Read only: each drummer is only asked whether it is one.
        auto *midi = static_cast<CTrackMIDI *>(const_cast<CTrack *>(track));
        for (int element = 0; element < kDrummerElements; ++element) {
            // Each drummer must answer for IID_IQN3Request; the interface is released at once,
            // since only the answer counts.
            IUnknown *drummer = drummerOf(elementOf(midi, element));
            IQN3Request *request = nullptr;
            if (!drummer ||
                FAILED(drummer->QueryInterface(IID_IQN3Request, reinterpret_cast<void **>(&request))) ||
                !request)
                return "Its track of part " + number + " does not hold " + DrummerRoleName(element) +
                       " (it is missing, or did not load).";
            request->Release();
        }
    }
    return {};
}

bool AttachPartDrummers(CSong &song, PartDrummers &drummers, IDrummerSink *sink, int *failedElement)
{
    for (int part = 0; part < kPartCount; ++part)
        for (int element = 0; element < kDrummerElements; ++element) {
            IUnknown *drummer = PartDrummerObject(song, part, element);
            // Stops at the first element that is missing or refused; failedElement gets only that
            // element's index, not its part.
            if (!drummer || !drummers.Attach(part, element, drummer, sink)) {
                if (failedElement)
                    *failedElement = element;
                return false;
            }
        }
    return true;
}

void ApplyPartMutes(CSong &song, int selectedPart)
{
    // A selectedPart outside 0..11 leaves every part muted.
    for (int part = 0; part < kPartCount; ++part)
        if (CTrackMIDI *track = PartTrack(song, part))
            track->SetMute(part != selectedPart);
}

long LoopTicks(CSong &song, int measures)
{
    return song.GetITembriSong()->SongGetTimeFromMBT(measures, 0, 0);
}

void StartSongAt(CSong &song, IQuorvaneSoundMngr &manager, long tick, int64_t frame, bool playsOn)
{
    // The frame is set after the jump and before playback starts, and is reset to -1 once
    // StartPlayback returns.
    song.JumpSongPtr(tick);
    song.SetStartFrame(frame, playsOn);
    manager.StartPlayback(song.GetSongTract());
    // A start that did not come leaves nothing for the next.
    song.SetStartFrame(-1);
}

void JumpSongAt(CSong &song, long tick, int64_t frame)
{
    // Unlike StartSongAt, the frame is set before the jump, so the jump is made with it in place.
    song.SetStartFrame(frame);
    song.JumpSongPtr(tick);
    song.SetStartFrame(-1);
}

void SongPlace(CSong &song, long &tick, int64_t &frame)
{
    CLock lock(song.GetSyncObj(), 1);
    IQuorvaneSoundMngr *manager = song.GetSoundMngr();
    CTrackMaster *master = song.GetTrackMaster();
    const int64_t wanted = frame;
    tick = song.currentTick;
    // The song played on past its tick by a part of one, up to the frame
    // its place stands for: the end of its last buffer, or a start's own
    // frame until the render thread plays it (a second host note applied
    // with the first, say). The engine's count may lie further on (frames
    // rendered since a start, or played on without the engine): the song
    // moves on by them at its next buffer.
    const int64_t past = master ? song.currentSample - master->GetSampleFromTime(tick) : 0;
    // Example: with the song 30 samples past its tick's sample and playedTo at 10000, the tick
    // stands for frame 9970.
    if (song.playedTo >= 0)
        frame = song.playedTo - past;
    else
        frame = manager ? manager->GetSamplePosition() - past : -1;
    // Without a master track, a wanted frame or a known frame, or when the wanted frame is already
    // the current one, the current place is the answer.
    if (!master || wanted < 0 || frame < 0 || wanted == frame)
        return;
    // Where it stood at an earlier frame as it played on, or will stand at
    // a later one (a second note applied with the first starts where the
    // first's part would be at its frame), within the loop: a start there
    // catches up with the frames since.
    const bool earlier = wanted < frame;
    // The frames between the current frame and the wanted one become song samples through
    // tempoFactor, counted forward or back from the tick's sample.
    int64_t sample = master->GetSampleFromTime(tick) +
                     static_cast<int64_t>(static_cast<double>(wanted - frame) * song.tempoFactor);
    long loopStart, loopEnd;
    if (song.GetLoopRange(loopStart, loopEnd)) {
        const int64_t first = master->GetSampleFromTime(loopStart);
        const int64_t length = master->GetSampleFromTime(loopEnd) - first;
        // Wraps only on the side the move went. With the loop at samples 1000..5000, a forward
        // move to 5200 becomes 1000 + 4200 % 4000 = 1200, and a move back to 900 becomes 4900;
        // adding the length keeps the remainder positive.
        if (length > 0 && (earlier ? sample < first : sample >= first + length))
            sample = first + ((sample - first) % length + length) % length;
    }
    sample = std::max<int64_t>(0, sample);
    tick = master->GetTimeFromSample(sample);
    // The tick is whole, so the frame moves earlier by the number of samples the place lies past
    // that tick.
    frame = wanted - (sample - master->GetSampleFromTime(tick));
}

void RelayoutPartTracks(CSong &song, const int (&lengths)[kPartCount])
{
    CLock lock(song.GetSyncObj(), 1);
    for (int part = 0; part < kPartCount; ++part) {
        CTrackMIDI *track = PartTrack(song, part);
        if (!track)
            continue;
        // Deletes from the end so the indices still to visit stay valid; events at time 0 remain.
        for (long i = track->GetNumb() - 1; i >= 0; --i)
            if (track->GetEvent(i)->time != 0)
                track->Delete(i, 1);
        // Muted tracks get no closing bend.
        if (!track->IsMute()) {
            EVENT bend;
            bend.setWheel(0, 0);
            bend.time = static_cast<int32_t>(LoopTicks(song, lengths[part]) - 1);
            track->AddToTail(&bend, 1);
        }
        track->UpdateLastTime();
    }
    song.Update();
}

namespace {

EVENT *firstTempo(CSong &song)
{
    CTrackMaster *master = song.GetTrackMaster();
    if (!master)
        return nullptr;
    // The first tempo event in the master track's order is the one that is both read and written.
    for (long i = 0; i < master->GetNumb(); ++i)
        if (master->GetEvent(i)->IsTempo())
            return master->GetEvent(i);
    return nullptr;
}

} // namespace

float ReadSongTempo(CSong &song)
{
    const EVENT *tempo = firstTempo(song);
    return tempo ? tempo->getTempoVal() : 100.0f;
}

bool WriteFirstTempo(CSong &song, float beatsPerMinute)
{
    CLock lock(song.GetSyncObj(), 1);
    EVENT *tempo = firstTempo(song);
    if (!tempo || !tempo->setTempoVal(beatsPerMinute))
        return false;
    // The master track exists here, since firstTempo found a tempo event in it.
    song.GetTrackMaster()->UpdateParams(0);
    return true;
}

} // namespace Quorvane
