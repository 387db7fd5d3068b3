// COM (or OLE, as a program's main starts it) initialised on the calling
// thread for a scope: a test that ends early on a failed assertion leaves
// the thread as it found it, so the next test on the thread initialises it
// anew, and a test does not lean on what an earlier one left initialised.
#pragma once

#include <ole2.h>

namespace testing_support {

class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) : result_(CoInitializeEx(nullptr, model)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // S_OK when this scope initialised COM on the thread first.
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

class OleApartment {
public:
    OleApartment() : result_(OleInitialize(nullptr)) {}
    ~OleApartment()
    {
        if (SUCCEEDED(result_))
            OleUninitialize();
    }
    OleApartment(const OleApartment &) = delete;
    OleApartment &operator=(const OleApartment &) = delete;

    // S_OK when this scope initialised OLE on the thread first.
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

} // namespace testing_support
