// How long a string of the I/O parameters (the working folder and the
// three VST folders) may be: the equipment database keeps each as a short
// string, and a longer one is not stored.
#pragma once

namespace Quorvane {

constexpr unsigned long kIoStringMax = 255;

constexpr bool IoStringFits(unsigned long length)
{
    return length <= kIoStringMax;
}

} // namespace Quorvane
