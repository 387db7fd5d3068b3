/*
 * Plays MIDI through a DirectMusic software synthesizer within the engine's block loop.
 * SelectInstrument passes a class id to open, which reads and checks the system's General MIDI
 * collection, opens the synthesizer at the engine's rate with the sink as its clock, downloads
 * every block and activates it; close undoes all of this. For each block, MidiIn queues channel
 * messages by frame offset, and render hands them over, renders 16-bit stereo, converts it to
 * floats and advances position_, the sink's clock.
 */
#include "outside/dls/dls_synth.h"

#include "base/module_notice.h"

#include <dmusicc.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace Quorvane;

namespace {

// Bytes of a channel message by its status; 0 for what a synthesizer is not
// handed (system messages, the engine's own codes).
uint8_t messageLength(uint8_t status)
{
    // Bytes below 0x80 are data bytes, so running status is not followed. Program change (0xC0)
    // and channel pressure (0xD0) carry one data byte and the rest carry two: 0x90 gives 3, 0xC5
    // gives 2.
    if (status < 0x80 || status >= 0xF0)
        return 0;
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

DlsRefusal readFile(const std::string &path, std::vector<uint8_t> &bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A path or file that is not there is told apart from one that exists but does not open.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? DlsRefusal::Missing
                                                                              : DlsRefusal::Unreadable;
    }
    LARGE_INTEGER size = {};
    DlsRefusal why =
        GetFileSizeEx(file, &size) && size.QuadPart > 0 ? DlsRefusal::None : DlsRefusal::Unreadable;
    // The limit also keeps the size within the DWORD that the single ReadFile takes.
    if (why == DlsRefusal::None && uint64_t(size.QuadPart) > kMostCollectionBytes)
        why = DlsRefusal::TooLarge;
    if (why == DlsRefusal::None) {
        try {
            bytes.resize(size_t(size.QuadPart));
        } catch (const std::bad_alloc &) {
            why = DlsRefusal::OutOfMemory;
        }
    }
    DWORD read = 0;
    if (why == DlsRefusal::None &&
        !(ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size()))
        why = DlsRefusal::Unreadable;
    CloseHandle(file);
    return why;
}

std::string classText(const CLSID &id)
{
    // StringFromGUID2 writes the braced form, 38 characters plus the terminator, so 40 is enough.
    // If it fails, the text stays empty.
    wchar_t wide[40] = {};
    char text[40] = {};
    if (StringFromGUID2(id, wide, 40))
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

} // namespace

CDlsSynth::CDlsSynth()
{
    SetBlockSize(blockSize);
}

CDlsSynth::~CDlsSynth()
{
    close();
}

void CDlsSynth::SetSampleRate(float rate)
{
    sampleRate = rate;
    // The synthesizer renders at the rate it was opened with; one that does
    // not open again stays silent.
    if (selected_)
        open(selection_);
}

void CDlsSynth::SetBlockSize(int frames)
{
    frames = std::max(frames, 1);
    // Without the memory for a longer block it renders the frames it has
    // room for.
    try {
        // Two 16-bit samples per frame, left and right interleaved, as the synthesizer renders in
        // stereo.
        rendered_.assign(2 * size_t(frames), 0);
    } catch (const std::bad_alloc &) {
        frames = int(rendered_.size() / 2);
    }
    blockSize = frames;
    sink_.SetBlockSize(DWORD(blockSize));
}

void CDlsSynth::GetEditorSize(int *width, int *height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}

void *CDlsSynth::GetSubInterface(int id)
{
    return id == SSEX_TEMBRI ? static_cast<IZQSSExTembri *>(&host_) : nullptr;
}

bool CDlsSynth::open(const CLSID &id)
{
    // Whatever was open is closed first, so a failure further down leaves nothing open.
    close();
    std::vector<uint8_t> file;
    DlsCollection collection;
    const std::string path = DefaultCollectionPath();
    // The collection is read and checked before any synthesizer is created, so a missing or
    // damaged file costs no COM object.
    DlsRefusal why = path.empty() ? DlsRefusal::NotNamed : readFile(path, file);
    if (why == DlsRefusal::None)
        ReadDlsCollection(file.data(), file.size(), collection, &why);
    if (why != DlsRefusal::None)
        return refuse(RefusalText(why, path));
    if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectMusicSynth,
                                reinterpret_cast<void **>(&synth_))) ||
        !synth_) {
        synth_ = nullptr;
        return refuse("The DLS synthesizer " + classText(id) + " is not installed.");
    }
    // Rounded to the nearest hertz: 44100.0 gives 44100, and 47999.6 gives 48000.
    const DWORD rate = DWORD(sampleRate + 0.5f);
    sink_.SetRate(rate);
    position_ = 0;
    sink_.SetPosition(position_);
    DMUS_PORTPARAMS8 params = {};
    params.dwSize = sizeof params;
    params.dwValidParams = DMUS_PORTPARAMS_SAMPLERATE | DMUS_PORTPARAMS_CHANNELGROUPS |
                           DMUS_PORTPARAMS_AUDIOCHANNELS | DMUS_PORTPARAMS_VOICES;
    // One channel group, matching the group that each event in playQueued names.
    params.dwVoices = 64;
    params.dwChannelGroups = 1;
    params.dwAudioChannels = 2;
    params.dwSampleRate = rate;
    // A synthesizer that would change the rate or the channels renders
    // something else than the engine plays.
    if (FAILED(synth_->SetSynthSink(&sink_)) || FAILED(synth_->Open(&params)) ||
        params.dwSampleRate != rate || params.dwAudioChannels != 2) {
        close();
        return refuse("The DLS synthesizer does not open at " + std::to_string(rate) + " Hz in stereo.");
    }
    // With the sink as master clock, the synthesizer's time follows position_.
    synth_->SetMasterClock(&sink_);
    if (!BuildDownloads(collection, 1, downloads_)) {
        close();
        return refuse(RefusalText(DlsRefusal::OutOfMemory, path));
    }
    for (DlsDownload &download : downloads_) {
        // mayFree is not used: every block stays in downloads_ until close unloads it.
        BOOL mayFree = FALSE;
        // If this fails, close unloads only the blocks already taken, since only those have a
        // handle.
        if (FAILED(synth_->Download(&download.handle, download.data(), &mayFree))) {
            close();
            return refuse("The DLS synthesizer does not take the General MIDI collection \"" + path + "\".");
        }
    }
    if (FAILED(synth_->Activate(TRUE))) {
        close();
        return refuse("The DLS synthesizer does not start.");
    }
    DMUS_PORTCAPS caps = {};
    caps.dwSize = sizeof caps;
    if (FAILED(synth_->GetPortCaps(&caps)) ||
        !WideCharToMultiByte(CP_ACP, 0, caps.wszDescription, -1, name_, sizeof name_, nullptr, nullptr) ||
        !name_[0])
        std::strcpy(name_, "Tembri DLS");
    return true;
}

void CDlsSynth::close()
{
    if (synth_) {
        // The synthesizer is deactivated before its blocks are unloaded, and closed and detached
        // from the sink before it is released.
        synth_->Activate(FALSE);
        for (const DlsDownload &download : downloads_)
            if (download.handle)
                synth_->Unload(download.handle, nullptr, nullptr);
        synth_->Close();
        synth_->SetSynthSink(nullptr);
        synth_->Release();
        synth_ = nullptr;
    }
    downloads_.clear();
    queued_ = 0;
    std::strcpy(name_, "Tembri DLS");
}

bool CDlsSynth::refuse(const std::string &why)
{
    TellCallerOrUserLater("Tembri DLS", why);
    return false;
}

void CDlsSynth::MidiIn(const uint8_t *message, int offset)
{
    // A null message, a status that is not passed on, or any message arriving after the queue is
    // full is dropped.
    const uint8_t length = message ? messageLength(message[0]) : 0;
    if (!length || queued_ >= kMostMessages)
        return;
    Message &queued = queue_[queued_++];
    queued.offset = std::max(offset, 0);
    queued.length = length;
    std::memcpy(queued.bytes, message, length);
}

void CDlsSynth::playQueued()
{
    if (!queued_)
        return;
    // Event times are measured from the block's first frame. At 48000 Hz, an offset of 480 frames
    // gives an rtDelta of 100000 units (10 ms).
    const REFERENCE_TIME start = sink_.TimeOf(position_);
    auto *at = reinterpret_cast<uint8_t *>(events_);
    DWORD size = 0;
    for (int i = 0; i < queued_; ++i) {
        const Message &message = queue_[i];
        DMUS_EVENTHEADER header = {};
        header.cbEvent = message.length;
        header.dwChannelGroup = 1;
        header.rtDelta = sink_.TimeOf(position_ + message.offset) - start;
        header.dwFlags = DMUS_EVENT_STRUCTURED;
        std::memcpy(at + size, &header, sizeof header);
        std::memcpy(at + size + sizeof header, message.bytes, message.length);
        // DMUS_EVENT_SIZE rounds header and data up to 8 bytes, so each event starts aligned.
        // events_ has room for kMostMessages three-byte events, the longest kind.
        size += DMUS_EVENT_SIZE(message.length);
    }
    queued_ = 0;
    synth_->PlayBuffer(start, at, size);
}

bool CDlsSynth::render(float *out, int frames, bool replace)
{
    frames = std::min(frames, blockSize);
    if (!synth_ || !out || frames <= 0) {
        queued_ = 0;
        return false;
    }
    // Messages go in before Render, so those timed within this block sound in it.
    playQueued();
    sink_.SetPosition(position_);
    // The buffer is cleared so that a block the synthesizer leaves untouched reads as silence, not
    // as the previous block.
    std::fill(rendered_.begin(), rendered_.begin() + 2 * frames, short(0));
    synth_->Render(rendered_.data(), DWORD(frames), position_);
    position_ += frames;
    const bool sound = std::any_of(rendered_.begin(), rendered_.begin() + 2 * frames,
                                   [](short sample) { return sample != 0; });
    // A silent block returns false and leaves out as it was, even when replacing.
    if (!sound)
        return false;
    // Dividing by 32768 maps -32768 to -1.0 and 32767 to about 0.99997. The frames go interleaved
    // into the first buffer only.
    constexpr float kScale = 1.0f / 32768.0f;
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = replace ? rendered_[size_t(i)] * kScale : out[i] + rendered_[size_t(i)] * kScale;
    return true;
}

bool CDlsSynth::RenderAdding(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    return render(buffer ? *buffer : nullptr, frames, false);
}

bool CDlsSynth::RenderReplacing(float **buffer, int frames)
{
    noteOutput(buffer, frames);
    return render(buffer ? *buffer : nullptr, frames, true);
}

bool CDlsSynth::Host::GetInstrument(long, void *out)
{
    if (!out || !synth_.selected_)
        return false;
    std::memcpy(out, &synth_.selection_, sizeof synth_.selection_);
    return true;
}

bool CDlsSynth::Host::SelectInstrument(long, const void *data)
{
    CLSID id;
    if (!data)
        return false;
    std::memcpy(&id, data, sizeof id);
    // The selection is recorded only after open succeeds.
    if (!synth_.open(id))
        return false;
    synth_.selected_ = true;
    synth_.selection_ = id;
    return true;
}
