// Growing blocks: a count rounded up to whole grow steps.
#pragma once

namespace Quorvane {

// n rounded up to a whole number of steps (0 for none).
inline long long inWholeSteps(long long n, long step)
{
    return n > 0 ? (n + step - 1) / step * step : 0;
}

} // namespace Quorvane
