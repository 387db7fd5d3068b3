/*
 * Keeps a text reason in the COM per-thread error object. SetErrorReason builds one with
 * CreateErrorInfo and installs it with SetErrorInfo. TakeErrorReason removes it with GetErrorInfo
 * and reads its description. TakeErrorReasonIf removes it only when it is the object a setter kept
 * a reference to. Text moves between the ANSI code page and the wide BSTR description.
 */
#include "base/error_reason.h"

#include <windows.h>
#include <oleauto.h>

namespace Quorvane {

namespace {

std::wstring wide(const std::string &text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    // A failed or zero-length conversion yields an empty wide string.
    std::wstring out(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

std::string narrow(const wchar_t *text)
{
    const int length = text ? WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
    // The length counts the terminator: 1 means empty text, and 0 means a null pointer or a failed
    // conversion.
    if (length <= 1)
        return {};
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(size_t(length - 1));
    return out;
}

std::string descriptionOf(IErrorInfo *reason)
{
    BSTR description = nullptr;
    std::string text;
    if (reason && SUCCEEDED(reason->GetDescription(&description))) {
        text = narrow(description);
        SysFreeString(description);
    }
    return text;
}

} // namespace

bool SetErrorReason(const std::string &text, IErrorInfo **kept)
{
    if (kept)
        *kept = nullptr;
    ICreateErrorInfo *maker = nullptr;
    if (FAILED(CreateErrorInfo(&maker)) || !maker)
        return false;
    IErrorInfo *reason = nullptr;
    // The temporary wide string lives to the end of this full expression, so it outlasts the
    // SetDescription call.
    const bool made = SUCCEEDED(maker->SetDescription(const_cast<LPOLESTR>(wide(text).c_str()))) &&
                      SUCCEEDED(maker->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&reason)));
    maker->Release();
    if (!made || !reason)
        return false;
    const bool set = SUCCEEDED(SetErrorInfo(0, reason));
    // The thread's error object holds its own reference. The one from QueryInterface goes to kept,
    // or is released otherwise.
    if (set && kept)
        *kept = reason;
    else
        reason->Release();
    return set;
}

std::string TakeErrorReason()
{
    IErrorInfo *reason = nullptr;
    if (GetErrorInfo(0, &reason) != S_OK || !reason)
        return {};
    std::string text = descriptionOf(reason);
    reason->Release();
    return text;
}

void ClearErrorReason()
{
    SetErrorInfo(0, nullptr);
}

bool TakeErrorReasonIf(IErrorInfo *kept)
{
    IErrorInfo *reason = nullptr;
    if (!kept || GetErrorInfo(0, &reason) != S_OK || !reason)
        return false;
    const bool same = reason == kept;
    // GetErrorInfo cleared the thread's object, so a different reason is put back. The reference
    // it handed out is released either way.
    if (!same)
        SetErrorInfo(0, reason);
    reason->Release();
    return same;
}

} // namespace Quorvane
