/*
 * Builds and drives the soft synth outputs of a tract. Each element loads its synth, gives it rate
 * and block size, and per buffer feeds it the queued messages that fall in the block before
 * rendering. The chain makes, inserts and takes out elements, and renumbers after every insert or
 * removal so that same-named outputs count up in chain order.
 */
#include "sound/ssynth_elem.h"

#include "data/io_params.h"
#include "sound/module_keys.h"

#include <new>

namespace Quorvane {

CSSynthElem::CSSynthElem(long outputKind, const char *moduleName, const IOPARAMS *ioParams)
    : params(ioParams), kind(outputKind)
{
    IQuorvaneSoftSynth *synth =
        static_cast<IQuorvaneSoftSynth *>(module.Load(moduleName, kSoftSynthKey, "CreateSoftSynth"));
    // A failed load leaves the interface null; MakeSSynth checks Synth() and deletes such an
    // element.
    if (!synth)
        return;
    synth->SetSampleRate(static_cast<float>(params->sampleRate));
    synth->SetBlockSize(params->bufferFrames);
    enumInterface = static_cast<IZQSSExEnum *>(synth->GetSubInterface(SSEX_ENUM));
    hostExtension = static_cast<IZQSSExTembri *>(synth->GetSubInterface(SSEX_TEMBRI));
    RefreshNames();
}

CSSynthElem::~CSSynthElem()
{
    // Out of the tract; whoever took it out waited (bounded) for a start or
    // stop telling it, and keeps one that stays held: this wait is over at
    // once.
    WaitUntilLetGo();
    names.Clear();
    enumInterface = nullptr;
    hostExtension = nullptr;
    if (IQuorvaneSoftSynth *synth = Synth())
        synth->Destroy();
    module.Unload();
}

long CSSynthElem::Compare(CChainElem *other)
{
    const auto *o = static_cast<CSSynthElem *>(other);
    if (kind != o->kind)
        return kind < o->kind ? -1 : 1;
    if (instance != o->instance)
        return instance < o->instance ? -1 : 1;
    return 0;
}

int CSSynthElem::FillAccum(float *buffer, long frames, int add, int64_t blockStart, ModuleMark *mark)
{
    IQuorvaneSoftSynth *synth = Synth();
    InModule in(mark, module.name);
    long sent = 0;
    for (CEvntTransElem *e = GetFirstElem(); e; e = static_cast<CEvntTransElem *>(e->next)) {
        // Late messages are sent at offset 0 instead of being dropped: with blockStart 1000,
        // sample 990 gives offset 0 and sample 1200 gives 200.
        const int64_t offset = e->sample < blockStart ? 0 : e->sample - blockStart;
        // The walk stops at the first message at or past the block's end; it and the messages
        // after it stay queued for later blocks.
        if (offset >= frames)
            break;
        synth->MidiIn(reinterpret_cast<const uint8_t *>(&e->message), static_cast<int>(offset));
        ++sent;
    }
    // Only the sent messages, counted from the front, are deleted, and only after the walk so its
    // next links stay valid.
    if (sent)
        Delete(first, sent);
    float *target[1] = {buffer};
    const bool sound = add ? synth->RenderAdding(target, frames) : synth->RenderReplacing(target, frames);
    return sound ? 1 : 0;
}

namespace {

// A note-off as it is, or wrapped as a chord track's message.
bool isNoteOff(uint32_t message)
{
    // A chord track's message has its marker in the low byte; shifting 8 bits brings the MIDI
    // status down.
    if ((message & 0xFF) == MSG_CHORD_MIDI)
        message >>= 8;
    const uint32_t status = message & 0xF0;
    // A note-on with velocity 0 counts as a note-off: 0x00003C90 has status 0x90 and velocity byte
    // 0, so it is true.
    return status == 0x80 || (status == 0x90 && ((message >> 16) & 0x7F) == 0);
}

} // namespace

void CSSynthElem::DropQueue()
{
    IQuorvaneSoftSynth *synth = Synth();
    // Only note-offs go out, all at offset 0; without a synth nothing is sent but the queue is
    // still cleared.
    for (CEvntTransElem *e = GetFirstElem(); e && synth; e = static_cast<CEvntTransElem *>(e->next))
        if (isNoteOff(e->message))
            synth->MidiIn(reinterpret_cast<const uint8_t *>(&e->message), 0);
    CEvntTransChain::Clear(nullptr);
}

void CSSynthElem::UpdateIOParams(int framesChanged, int rateChanged)
{
    IQuorvaneSoftSynth *synth = Synth();
    // The synth is reset before the new values are set and resumed after them.
    synth->Reset();
    if (rateChanged)
        synth->SetSampleRate(static_cast<float>(params->sampleRate));
    if (framesChanged)
        synth->SetBlockSize(params->bufferFrames);
    synth->Resume();
}

CSSynthElem *CSSynthChain::MakeSSynth(long kind, const char *moduleName) const
{
    auto *output = new (std::nothrow) CSSynthElem(kind, moduleName, params);
    if (output && !output->Synth()) {
        delete output;
        return nullptr;
    }
    return output;
}

void CSSynthChain::InsertMade(CSSynthElem *output)
{
    InsertSort(output);
    ReNumbering();
}

CSSynthElem *CSSynthChain::InsertSSynth(long kind, const char *moduleName)
{
    CSSynthElem *output = MakeSSynth(kind, moduleName);
    if (output)
        InsertMade(output);
    return output;
}

void CSSynthChain::DeleteSSynth(CSSynthElem *output)
{
    delete TakeSSynth(output);
}

CSSynthElem *CSSynthChain::TakeSSynth(CSSynthElem *output)
{
    Unlink(output);
    ReNumbering();
    return output;
}

void CSSynthChain::ReNumbering()
{
    for (CSSynthElem *output = First(); output; output = static_cast<CSSynthElem *>(output->next)) {
        output->instance = 0;
        // The walk searches back for the nearest earlier output with the same name, with a null
        // name compared as empty, so modules A, B, A are numbered 0, 0, 1.
        for (auto *earlier = static_cast<CSSynthElem *>(output->prev); earlier;
             earlier = static_cast<CSSynthElem *>(earlier->prev)) {
            if (lstrcmpiA(earlier->ModuleName() ? earlier->ModuleName() : "",
                          output->ModuleName() ? output->ModuleName() : "") == 0) {
                output->instance = earlier->instance + 1;
                break;
            }
        }
    }
}

} // namespace Quorvane
