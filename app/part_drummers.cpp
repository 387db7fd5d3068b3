/*
 * Keeps, for each part and element, a drummer's request interface and the sink it was attached
 * with, mirrors each fill drummer's parameters, and turns them into song-tick fill regions. Attach
 * stores both pointers with one reference each and attaches with a cookie that puts the part in
 * the high 16 bits and the element in the low ones; for a fill element it then reads every
 * mirrored parameter and lays out the fill. Reports come back through ParamChanged: on the window
 * thread takeChange reads and lays out at once, while on another thread only a bit in news_ and
 * the newsWaiting_ flag are set, for TakeNews to replay later on the window thread. Detach and
 * ReleaseAll release both pointers and empty the place.
 */
#include "app/part_drummers.h"

#include "data/tembri_song.h"

namespace Quorvane {

namespace {

// Fill positions are counted in ticks of this many per quarter.
constexpr long kFillTicksPerQuarter = 240;
// The number of parameters read at attach and the bound on a reported id; each news_ word uses
// bits 0..5, one per id.
constexpr LONG kMirroredParams = 6;

} // namespace

bool PartDrummers::Attach(int part, int element, IUnknown *drummer, IDrummerSink *sink)
{
    // A place holding either pointer is refused, so a place never keeps references to two
    // drummers.
    if (!validPlace(part, element) || !drummer || !sink || requests_[element][part] || sinks_[element][part])
        return false;
    IQN3Request *request = nullptr;
    // QueryInterface gives the request its own reference, which the failure branch, Detach or
    // ReleaseAll releases.
    if (FAILED(drummer->QueryInterface(IID_IQN3Request, reinterpret_cast<void **>(&request))) || !request)
        return false;
    // The table keeps one reference to the sink, taken before it is stored.
    sink->AddRef();
    // Stored before attaching because readFill reads through the table.
    requests_[element][part] = request;
    sinks_[element][part] = sink;
    bool attached = SUCCEEDED(request->Attach(sink, DrummerCookie(part, element)));
    // Only fill elements 1 and 2 have a mirror; element 0 ends here.
    if (attached && element > 0)
        attached = readFill(part, element);
    // On any failure both references are dropped and the place left empty, so Attach can be
    // retried there.
    if (!attached) {
        request->Release();
        sink->Release();
        requests_[element][part] = nullptr;
        sinks_[element][part] = nullptr;
    }
    return attached;
}

void PartDrummers::ReleaseAll()
{
    for (int element = 0; element < kDrummerElements; ++element)
        for (int part = 0; part < kPartCount; ++part) {
            if (requests_[element][part])
                requests_[element][part]->Release();
            if (sinks_[element][part])
                sinks_[element][part]->Release();
            requests_[element][part] = nullptr;
            sinks_[element][part] = nullptr;
        }
}

bool PartDrummers::readFill(int part, int element)
{
    bool read = true;
    // Stops at the first failed read; the parameters read before it stay in the mirror.
    for (LONG id = 0; read && id < kMirroredParams; ++id)
        read = SUCCEEDED(readParam(part, element, id));
    // LayOut fails without a song, so a fill drummer attached before SetSong is refused.
    return read && LayOut(part, element);
}

HRESULT PartDrummers::readParam(int part, int element, LONG id)
{
    LONG value = 0;
    const HRESULT result = requests_[element][part]->GetParam(id, -1, &value);
    if (SUCCEEDED(result))
        mirrors_[part][element - 1].params[id] = value;
    return result;
}

HRESULT PartDrummers::ParamChanged(DWORD cookie, LONG id, LONG)
{
    // For example, DrummerCookie(3, 2) is 0x00030002, which gives part 3 and element 2.
    const int part = static_cast<int>(cookie >> 16);
    const int element = static_cast<int>(cookie & 0xFFFF);
    // The loop-slice drummer has nothing the window mirrors.
    if (element == 0)
        return S_OK;
    // Checking the id also keeps the shift below within the six news bits.
    if (!validPlace(part, element) || id < 0 || id >= kMirroredParams)
        return E_INVALIDARG;
    if (GetCurrentThreadId() == windowThread_)
        return takeChange(part, element, id);
    // Another thread (the render thread) neither reads the drummer nor
    // touches what the window draws from, nor calls the window: it notes
    // the change.
    news_[part][element - 1].fetch_or(1u << id, std::memory_order_release);
    newsWaiting_.store(true, std::memory_order_release);
    return S_OK;
}

void PartDrummers::TakeNews()
{
    // The flag is cleared before the bits are taken, so a report arriving during the loop either
    // has its bit taken here or raises the flag again; clearing it afterwards could hide that
    // report.
    newsWaiting_.store(false, std::memory_order_release);
    for (int part = 0; part < kPartCount; ++part)
        for (int element = 1; element < kDrummerElements; ++element) {
            // exchange takes and clears the bits in one step, so no bit set meanwhile is lost.
            const uint32_t ids = news_[part][element - 1].exchange(0, std::memory_order_acquire);
            for (LONG id = 0; id < kMirroredParams; ++id)
                if (ids & (1u << id))
                    takeChange(part, element, id);
        }
}

HRESULT PartDrummers::takeChange(int part, int element, LONG id)
{
    // The place may have been emptied since the change was noted.
    if (!requests_[element][part])
        return E_FAIL;
    const HRESULT result = readParam(part, element, id);
    if (FAILED(result))
        return result;
    // Only ids 0..2 (measure, fill start, fill end) feed the region.
    if (id <= 2 && !LayOut(part, element))
        return E_FAIL;
    // The callback is optional; it runs only after the new measure has been laid out.
    if (id == 0 && measuresChanged)
        measuresChanged(part);
    return S_OK;
}

HRESULT PartDrummers::Detach(DWORD cookie)
{
    const int part = static_cast<int>(cookie >> 16);
    const int element = static_cast<int>(cookie & 0xFFFF);
    if (!validPlace(part, element))
        return E_INVALIDARG;
    // References to the table slots, so the assignments below empty the place itself.
    IQN3Request *&request = requests_[element][part];
    IDrummerSink *&sink = sinks_[element][part];
    const bool both = request && sink;
    if (request)
        request->Release();
    if (sink)
        sink->Release();
    request = nullptr;
    sink = nullptr;
    // Whatever the place held is released either way; E_FAIL only tells that it was not fully
    // occupied.
    return both ? S_OK : E_FAIL;
}

IQN3Request *PartDrummers::Request(int part, int element) const
{
    return validPlace(part, element) ? requests_[element][part] : nullptr;
}

void PartDrummers::SetParamOnPart(int part, LONG id, LONG value)
{
    for (int element = 0; element < kDrummerElements; ++element)
        if (IQN3Request *request = Request(part, element))
            request->SetParam(id, -1, value);
}

const FillMirror &PartDrummers::Mirror(int part, int fillElement) const
{
    // Not range-checked: fillElement must be 1 or 2 and part within the table.
    return mirrors_[part][fillElement - 1];
}

FillMirror &PartDrummers::Mirror(int part, int fillElement)
{
    return mirrors_[part][fillElement - 1];
}

bool PartDrummers::LayOut(int part, int fillElement)
{
    FillMirror &mirror = Mirror(part, fillElement);
    const long measure = mirror.params[0];
    if (!song_ || measure < 0)
        return false;
    const long quarter = song_->SongGetTimeBase();
    mirror.measureStart = song_->SongGetTimeFromMBT(measure, 0, 0);
    // With 960 ticks per quarter and params[1] = 480, the fill starts 480 * 960 / 240 = 1920
    // ticks, two quarters, after the measure start.
    mirror.fillStart = mirror.measureStart + mirror.params[1] * quarter / kFillTicksPerQuarter;
    // The end is inclusive: params[2] = 960 gives measureStart + 3840 - 1, the last tick of the
    // fourth quarter.
    mirror.fillEnd = mirror.measureStart + mirror.params[2] * quarter / kFillTicksPerQuarter - 1;
    // The measure ends one tick before the next measure begins.
    mirror.measureEnd = song_->SongGetTimeFromMBT(measure + 1, 0, 0) - 1;
    return true;
}

} // namespace Quorvane
