// One copy of the program runs at a time. The first start becomes the
// running copy: it keeps a hidden message window named after the program
// and says when it is there. A later start finds that window, hands it the
// file named on its command line (or none) and ends; the running copy then
// comes to the front and opens the file. Once the running copy closes it
// takes no more hand-overs and says so to a later start. The objects are
// named after the name given, so that copies of the program meet and
// nothing else does.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace Quorvane {

class RunningProgram {
public:
    // Called on the thread that claimed, with the file a later start named
    // (empty: none); false when it cannot take it (the program closes).
    using HandOver = std::function<bool(const std::string &file)>;
    // How a hand-over ended for the later start.
    enum class Given { Taken, Closing, Unanswered };

    explicit RunningProgram(const std::string &name);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // True when no other copy runs: this one is then the running copy until
    // it goes, and takes hand-overs through its thread's messages.
    bool Claim();
    // What the running copy does with a hand-over; one that came before
    // there was a receiver is given to it now.
    void Receive(HandOver receiver);
    // The running copy closes: from now on a later start hears so.
    void StopReceiving();
    // From a later start: hands the file to the running copy, waiting up to
    // timeout for it to be there and to take it.
    Given Give(const std::string &file, DWORD timeout) const;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool take(const std::string &file);

    std::string name_;
    HANDLE marker_ = nullptr;
    HANDLE ready_ = nullptr;
    // Set while the running copy closes (named, for a later start).
    HANDLE closing_ = nullptr;
    HWND window_ = nullptr;
    HandOver receiver_;
    bool pending_ = false;
    std::string pendingFile_;
};

} // namespace Quorvane
