// What every benchmark program shares: "--short" runs a few bars or a few
// blocks (seconds at most), so that CI can run each one once; and the clock.
#pragma once

#include <windows.h>

#include <cstring>

namespace testing_support {

inline bool shortRun(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--short") == 0)
            return true;
    return false;
}

// The performance counter's time in milliseconds.
inline double nowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

} // namespace testing_support
