// How long a string of the I/O parameters (the working folder and the
// three VST folders) may be: the equipment database keeps each as a short
// string, and a longer one is not stored.
#pragma once

#include <cstddef>
#include <string>

namespace Quorvane {

constexpr unsigned long kIoStringMax = 255;

constexpr bool IoStringFits(unsigned long length)
{
    return length <= kIoStringMax;
}

// Why VST folder index (0..2) of that length is refused, where the user
// typed or chose it.
inline std::string VstFolderTooLongText(int index, size_t length)
{
    return "VST folder " + std::to_string(index + 1) + " has " + std::to_string(length) +
           " characters: the equipment database keeps at most " + std::to_string(kIoStringMax) +
           ".\nChoose a folder with a shorter path: nothing is stored until then.";
}

} // namespace Quorvane
