// A module with function-local statics whose making is slow or throws, for
// the test of the statics' guard every module links.
#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<int> slowMakings{0};
std::atomic<int> throwingTries{0};

struct Slow {
    int value;
    Slow()
    {
        ++slowMakings;
        // Long enough for the other threads to reach the guard meanwhile.
        Sleep(200);
        value = 42;
    }
};

struct ThrowsFirst {
    int value;
    ThrowsFirst()
    {
        if (++throwingTries == 1)
            throw std::runtime_error("first try");
        value = 7;
    }
};

} // namespace

extern "C" __declspec(dllexport) int SlowStatic()
{
    static Slow slow;
    return slow.value;
}

extern "C" __declspec(dllexport) int SlowMakings()
{
    return slowMakings.load();
}

// -1 when the making threw.
extern "C" __declspec(dllexport) int StaticThatThrowsFirst()
{
    try {
        static ThrowsFirst made;
        return made.value;
    } catch (const std::runtime_error &) {
        return -1;
    }
}
