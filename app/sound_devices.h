// The sound devices this machine has, as one text that tells two lists
// apart: the program says once that it plays without sound, until this
// list changes.
#pragma once

#include <string>

namespace Quorvane {

// The number of wave output devices and each one's name.
std::string SoundDeviceList();

} // namespace Quorvane
