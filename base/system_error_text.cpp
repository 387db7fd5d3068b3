/*
 * Turns Windows error codes and clipboard results into text for a message. It uses the system's
 * own wording from FormatMessage, or a fixed sentence when another program holds the clipboard
 * open or a file is locked. The clipboard failure text starts from that same sentence and ends it
 * with what the clipboard still holds.
 */
#include "base/system_error_text.h"

namespace Quorvane {

std::string SystemErrorText(DWORD error)
{
    char text[512] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                        sizeof text, nullptr))
        return "Error " + std::to_string(error) + ".";
    std::string words = text;
    // Strips the trailing CR, LF and spaces FormatMessage leaves, so the words can sit inside a
    // sentence.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}

namespace {

const char kClipboardHeld[] = "Another program holds the clipboard open. Try again when it lets go of it";

} // namespace

std::string ClipboardReason(HRESULT failure)
{
    if (failure == CLIPBRD_E_CANT_OPEN)
        return std::string(kClipboardHeld) + ".";
    return SystemErrorText(static_cast<DWORD>(failure));
}

std::string FileErrorText(DWORD error)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return "Another program holds it.";
    return SystemErrorText(error);
}

std::string ClipboardFailureText(HRESULT failure)
{
    std::string text = "Can't copy to the clipboard.\n";
    if (failure == CLIPBRD_E_CANT_OPEN)
        return text + kClipboardHeld + "; the clipboard holds what it held before.";
    return text + ClipboardReason(failure);
}

} // namespace Quorvane
