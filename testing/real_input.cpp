/*
 * Builds keyboard and mouse INPUT records and hands each gesture to SendInput in a single call, so
 * a key chord or a click reaches the input queue as one batch. Points given in a window's client
 * area become screen points, then absolute mouse coordinates, before any event is built.
 */
#include "testing/real_input.h"

#include <iterator>
#include <vector>

namespace testing_support {

namespace {

INPUT mouseAt(POINT screen, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute positions span 0..65535 over the screen.
    input.mi.dx = screen.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    // The divisor is the size minus one, so the last pixel maps to 65535; on a 1080-high screen,
    // y=539 gives 539*65535/1079 = 32737.
    input.mi.dy = screen.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    return input;
}

POINT onScreen(HWND window, int x, int y)
{
    POINT at{x, y};
    ClientToScreen(window, &at);
    return at;
}

} // namespace

void sendKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    // Walking the list backwards lets go of modifiers last, so {VK_CONTROL, '2'} ends with '2' up
    // before Ctrl.
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    // One call for all the presses and releases keeps the chord from being split by other input.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void sendExtendedKey(WORD key)
{
    INPUT inputs[2] = {};
    for (INPUT &input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    // Both records carry the extended flag; only the second also carries key-up.
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

void sendMove(POINT screen)
{
    INPUT move = mouseAt(screen, MOUSEEVENTF_MOVE);
    SendInput(1, &move, sizeof(INPUT));
}

void sendClick(POINT screen)
{
    // The move comes first, so the press lands at the point wherever the pointer was.
    INPUT inputs[3] = {mouseAt(screen, MOUSEEVENTF_MOVE), mouseAt(screen, MOUSEEVENTF_LEFTDOWN),
                       mouseAt(screen, MOUSEEVENTF_LEFTUP)};
    SendInput(3, inputs, sizeof(INPUT));
}

void sendMove(HWND window, int x, int y)
{
    sendMove(onScreen(window, x, y));
}

void sendClick(HWND window, int x, int y)
{
    sendClick(onScreen(window, x, y));
}

void sendDoubleClick(HWND window, int x, int y)
{
    const POINT screen = onScreen(window, x, y);
    INPUT inputs[5] = {mouseAt(screen, MOUSEEVENTF_MOVE), mouseAt(screen, MOUSEEVENTF_LEFTDOWN),
                       mouseAt(screen, MOUSEEVENTF_LEFTUP), mouseAt(screen, MOUSEEVENTF_LEFTDOWN),
                       mouseAt(screen, MOUSEEVENTF_LEFTUP)};
    // Stamped a millisecond apart, the second press is a double click
    // however late a loaded machine delivers it.
    const DWORD now = GetTickCount();
    for (DWORD i = 0; i < 5; ++i)
        inputs[i].mi.time = now + i;
    SendInput(5, inputs, sizeof(INPUT));
}

} // namespace testing_support
