/*
 * Feeds the engine's sample buffers to a wave output device, or paces them by the clock when there
 * is none, and can also capture each filled buffer to a wave file or a callback. Open takes the
 * engine's parameter block, with its buffers and events. Start runs a time-critical thread that
 * asks for a buffer by setting its frame count and its event, and the engine answers through
 * BufferDone. The thread plays and captures that buffer, then asks again: when the device has
 * played it, on a timer, or at once for unpaced capture. Release stops the thread, frees every
 * handle and deletes the provider.
 */
#include "outside/directsound/directsound_provider.h"

#include "base/call_barrier.h"

#include <mmreg.h>
#include <ks.h>
#include <ksmedia.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

using Quorvane::Guarded;

using Quorvane::ASPOPENPARAMS;

namespace {

// Set to 1 when output goes on paced but without a device, either because Open found none or
// because a device later refused a buffer. It is shared by all providers.
std::atomic<int> lastOpenSilent{0};

} // namespace

int DirectSoundPlaysSilent()
{
    return lastOpenSilent.load();
}

DirectSoundProvider::DirectSoundProvider(const DSCAPTURE *captureSettings, const std::string &capturePath)
{
    if (captureSettings) {
        capturing = true;
        settings = *captureSettings;
    }
    if (!capturePath.empty())
        settings.wavePath = _strdup(capturePath.c_str());
}

DirectSoundProvider::~DirectSoundProvider()
{
    std::free(const_cast<char *>(settings.wavePath));
}

uint8_t *DirectSoundProvider::buffer(int i) const
{
    // Buffers lie back to back. Example: with 512 frames of 16-bit stereo, at 4 bytes a frame,
    // buffer 2 starts 4096 bytes in.
    return static_cast<uint8_t *>(block->sampleBuffers) +
           static_cast<size_t>(i) * bytesPerFrame * static_cast<size_t>(block->framesPerBuffer);
}

int DirectSoundProvider::Open(ASPOPENPARAMS *params, const char *)
{
    return Guarded<int>(0, [&]() -> int {
        // A provider opens only once, and only with exactly kBuffers buffers and with the engine's
        // buffers and events supplied.
        if (!params || block || params->bufferCount != kBuffers || params->framesPerBuffer <= 0 ||
            params->sampleRate <= 0 || !params->sampleBuffers || !params->bufferEvents)
            return 0;
        // Frames are always stereo; a format whose sample size is 0 is refused.
        bytesPerFrame = 2 * Quorvane::AspBytesPerSample(params->sampleFormat);
        if (!bytesPerFrame)
            return 0;
        block = params;
        block->framesWanted = static_cast<int32_t *>(std::calloc(kBuffers, sizeof(int32_t)));
        stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool ok = block->framesWanted && stopEvent;
        for (HANDLE &done : doneEvents)
            ok = ok && (done = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
        if (ok && capturing && settings.wavePath)
            ok = file.Open(settings.wavePath, block->sampleRate, block->sampleFormat);
        const bool paced = !(capturing && settings.unpaced);
        if (ok) {
            // Open succeeds even when no device opens, and output then goes on paced and silent.
            // Unpaced capture never opens a device.
            lastOpenSilent = paced && !openDevice() ? 1 : 0;
            return 1;
        }
        std::free(block->framesWanted);
        block->framesWanted = nullptr;
        // Release deletes the provider, so after a 0 here the caller must not use it.
        Release();
        return 0;
    });
}

bool DirectSoundProvider::openDevice()
{
    WAVEFORMATEXTENSIBLE format = {};
    const bool isFloat = block->sampleFormat == Quorvane::kAspFloat;
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 2;
    format.Format.nSamplesPerSec = static_cast<DWORD>(block->sampleRate);
    // For PCM the sample format value itself is used as the bit depth.
    format.Format.wBitsPerSample = static_cast<WORD>(isFloat ? 32 : block->sampleFormat);
    format.Format.nBlockAlign = static_cast<WORD>(bytesPerFrame);
    format.Format.nAvgBytesPerSec = format.Format.nSamplesPerSec * format.Format.nBlockAlign;
    format.Format.cbSize = sizeof format - sizeof format.Format;
    format.Samples.wValidBitsPerSample = format.Format.wBitsPerSample;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    deviceEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Port 0 or below picks the wave mapper; port n picks device n - 1.
    const UINT id = block->port > 0 ? static_cast<UINT>(block->port - 1) : WAVE_MAPPER;
    if (!deviceEvent || waveOutOpen(&device, id, &format.Format, reinterpret_cast<DWORD_PTR>(deviceEvent), 0,
                                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        device = nullptr;
        closeDevice();
        return false;
    }
    for (int i = 0; i < kBuffers; ++i) {
        // Each header points into the engine's own buffer, so played data is never copied; headers
        // are prepared once per open.
        headers[i] = {};
        headers[i].lpData = reinterpret_cast<LPSTR>(buffer(i));
        headers[i].dwBufferLength = static_cast<DWORD>(bytesPerFrame) * block->framesPerBuffer;
        waveOutPrepareHeader(device, &headers[i], sizeof headers[i]);
    }
    return true;
}

void DirectSoundProvider::closeDevice()
{
    if (device) {
        // The reset hands back every buffer the device still holds, before the headers are
        // unprepared.
        waveOutReset(device);
        for (WAVEHDR &header : headers)
            waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
        device = nullptr;
    }
    if (deviceEvent) {
        CloseHandle(deviceEvent);
        deviceEvent = nullptr;
    }
}

int DirectSoundProvider::Start()
{
    return Guarded<int>(0, [&]() -> int {
        // Starting again while running returns 1; calling before Open returns 0.
        if (!block || thread)
            return block ? 1 : 0;
        thread = CreateThread(nullptr, 0, threadProc, this, 0, nullptr);
        if (!thread)
            return 0;
        SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        return 1;
    });
}

int DirectSoundProvider::BufferDone(int index)
{
    return Guarded<int>(0, [&]() -> int {
        if (index < 0 || index >= kBuffers || !doneEvents[index])
            return 0;
        // The done events reset themselves, giving one wake per BufferDone.
        SetEvent(doneEvents[index]);
        return 1;
    });
}

void DirectSoundProvider::SetCallback(Quorvane::ASPNotifyProc callback, ULONG_PTR user)
{
    Guarded([&] {
        notify = callback;
        notifyUser = user;
    });
}

int DirectSoundProvider::ShowSettings(Quorvane::ASPSETTINGS *settings)
{
    return Guarded<int>(0, [&]() -> int {
        // An open page is reused, and a second call returns 1 without reading settings.
        if (page)
            return 1;
        if (!settings)
            return 0;
        page = DirectSoundSettingsPage::Create(*settings, OutputDevices());
        return page != nullptr;
    });
}

int DirectSoundProvider::GetSettings(Quorvane::ASPSETTINGS *settings)
{
    return Guarded<int>(0, [&]() -> int { return page && settings ? page->Read(*settings) : 0; });
}

int DirectSoundProvider::CloseSettings()
{
    return Guarded<int>(0, [&]() -> int {
        if (!page)
            return 0;
        delete page;
        page = nullptr;
        return 1;
    });
}

void DirectSoundProvider::Release()
{
    Guarded([&] {
        CloseSettings();
        if (thread) {
            // stopEvent is manual-reset, so it stays set for whichever wait the thread is in. The
            // device and handles are freed only once the thread has ended.
            SetEvent(stopEvent);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        closeDevice();
        file.Close();
        for (HANDLE done : doneEvents)
            if (done)
                CloseHandle(done);
        if (stopEvent)
            CloseHandle(stopEvent);
        delete this;
    });
}

void DirectSoundProvider::request(int i)
{
    // Asks for a whole buffer. After BufferDone, the thread reads framesWanted[i] as the number of
    // frames to play and capture.
    block->framesWanted[i] = block->framesPerBuffer;
    SetEvent(block->bufferEvents[i]);
}

bool DirectSoundProvider::capture(int i, int32_t frames)
{
    if (!capturing)
        return true;
    // Example: with maxBuffers 3, the third capture closes the file, signals finished and returns
    // false, and every later call returns false without writing. A maxBuffers of 0 or less never
    // stops.
    if (settings.maxBuffers > 0 && captured >= settings.maxBuffers)
        return false;
    file.Write(buffer(i), static_cast<uint32_t>(frames * bytesPerFrame));
    if (settings.onBuffer)
        settings.onBuffer(settings.user, buffer(i), frames, bytesPerFrame);
    if (++captured == settings.maxBuffers) {
        file.Close();
        if (settings.finished)
            SetEvent(settings.finished);
        return false;
    }
    return true;
}

DWORD WINAPI DirectSoundProvider::threadProc(void *self)
{
    return Guarded<DWORD>(0, [&]() -> DWORD {
        auto *provider = static_cast<DirectSoundProvider *>(self);
        // An open device takes precedence. Without one, unpaced capture runs as fast as the engine
        // fills buffers; otherwise buffers are paced by the clock.
        if (provider->device)
            provider->serveDevice();
        else if (provider->capturing && provider->settings.unpaced)
            provider->serveUnpaced();
        else
            provider->servePaced({}, 0);
        return 0;
    });
}

// The device plays each buffer the engine hands back and gives it back to
// be filled again once played. A device that refuses a buffer (unplugged,
// a driver error) would have the engine render as fast as it can: the
// provider lets go of it and goes on paced and silent.
void DirectSoundProvider::serveDevice()
{
    bool queued[kBuffers] = {};
    InFlight inFlight = {};
    // All buffers are asked for at once, so the device can be kept fed ahead of playback.
    for (int i = 0; i < kBuffers; ++i) {
        inFlight[i] = true;
        request(i);
    }
    HANDLE waits[kBuffers + 2] = {stopEvent,     deviceEvent,   doneEvents[0],
                                  doneEvents[1], doneEvents[2], doneEvents[3]};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(kBuffers + 2, waits, FALSE, INFINITE);
        // Wait index 0 is stop, 1 is the device and 2 onward are the done events; a failed or
        // abandoned wait also ends the thread.
        if (woken == WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + kBuffers + 2)
            return;
        if (woken == WAIT_OBJECT_0 + 1) {
            for (int i = 0; i < kBuffers; ++i) {
                // One device wake can cover several played buffers, so every queued header is
                // checked for its done flag.
                if (queued[i] && (headers[i].dwFlags & WHDR_DONE)) {
                    queued[i] = false;
                    inFlight[i] = true;
                    request(i);
                }
            }
            continue;
        }
        const int i = static_cast<int>(woken - WAIT_OBJECT_0) - 2;
        inFlight[i] = false;
        const int32_t frames = block->framesWanted[i];
        headers[i].dwBufferLength = static_cast<DWORD>(frames * bytesPerFrame);
        // Clearing the flag keeps the scan from treating this buffer as played before the device
        // has played it again.
        headers[i].dwFlags &= ~WHDR_DONE;
        queued[i] = waveOutWrite(device, &headers[i], sizeof headers[i]) == MMSYSERR_NOERROR;
        // The capture result is ignored here, so a finished capture does not stop the device.
        capture(i, frames);
        if (!queued[i]) {
            // The buffers the device still held come back unplayed.
            closeDevice();
            lastOpenSilent = 1;
            // The failed buffer and those handed back unplayed are no longer in flight, so pacing
            // asks for them again, starting after the failed one.
            servePaced(inFlight, (i + 1) % kBuffers);
            return;
        }
    }
}

// Without a device: one buffer every buffer period, as a device would ask,
// in turn from next; the buffers in flight are still the engine's.
void DirectSoundProvider::servePaced(InFlight inFlight, int next)
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const double period = static_cast<double>(block->framesPerBuffer) / block->sampleRate;
    // due starts at now, so the first buffer is asked for at once.
    double due = static_cast<double>(now.QuadPart) / frequency.QuadPart;
    bool asking = true;
    HANDLE waits[kBuffers + 1] = {stopEvent, doneEvents[0], doneEvents[1], doneEvents[2], doneEvents[3]};
    for (;;) {
        QueryPerformanceCounter(&now);
        const double wait = due - static_cast<double>(now.QuadPart) / frequency.QuadPart;
        const DWORD woken = WaitForMultipleObjects(kBuffers + 1, waits, FALSE,
                                                   wait > 0 ? static_cast<DWORD>(wait * 1000.0) : 0);
        if (woken == WAIT_OBJECT_0)
            return;
        if (woken > WAIT_OBJECT_0 && woken <= WAIT_OBJECT_0 + kBuffers) {
            const int i = static_cast<int>(woken - WAIT_OBJECT_0) - 1;
            inFlight[i] = false;
            // Once a capture ends, asking stays false: buffers already in flight are still taken
            // back, but no new ones are asked for.
            asking = capture(i, block->framesWanted[i]) && asking;
            continue;
        }
        if (woken != WAIT_TIMEOUT)
            return;
        // A buffer still with the engine skips its turn. due advances anyway, so pacing never
        // waits for the engine.
        if (asking && !inFlight[next]) {
            inFlight[next] = true;
            request(next);
            next = (next + 1) % kBuffers;
        }
        due += period;
    }
}

// As fast as the engine fills them, one buffer at a time.
void DirectSoundProvider::serveUnpaced()
{
    for (int n = 0;; ++n) {
        const int i = n % kBuffers;
        request(i);
        HANDLE waits[2] = {stopEvent, doneEvents[i]};
        // Only one buffer is in flight at a time, taken in turn; any wake other than its done
        // event ends the thread.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return;
        // After the capture limit, the thread asks for nothing more and waits for the stop.
        if (!capture(i, block->framesWanted[i])) {
            WaitForSingleObject(stopEvent, INFINITE);
            return;
        }
    }
}
