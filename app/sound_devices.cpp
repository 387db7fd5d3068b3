/*
 * Lists the wave output devices as one text: their count, a colon, then each name ending in a
 * newline.
 */
#include "app/sound_devices.h"

#include <windows.h>
#include <mmsystem.h>

namespace Quorvane {

std::string SoundDeviceList()
{
    const UINT count = waveOutGetNumDevs();
    std::string list = std::to_string(count) + ":";
    for (UINT id = 0; id < count; ++id) {
        WAVEOUTCAPSA caps = {};
        if (waveOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            list += caps.szPname;
        // A device whose caps cannot be read still adds an empty line.
        list += '\n';
    }
    return list;
}

} // namespace Quorvane
