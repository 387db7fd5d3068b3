// The windows of the program that the first-start driver runs, seen from
// outside its process: finding them, waiting until they are there and have
// painted what they show, and their pictures with the texts they hold.
// Every wait polls for its condition with a generous bound as a safety
// net only.
#pragma once

#include "testing/screenshot.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace first_start {

// The program whose windows are looked at; set when it starts.
void SetProgram(const PROCESS_INFORMATION &process);
HANDLE ProgramProcess();

// Visible top-level windows of the program.
HWND FindWindowTitled(const std::string &caption, bool prefix = false);
// The message box whose text holds that.
HWND FindMessage(const char *holds);
// A file dialog: a dialog with a file name field.
HWND FindFileDialog();
// The parts window, whatever its title names: the one visible window with
// a menu.
HWND FindPartsWindow();
// What the program shows, for the message of a step that failed.
void ListWindows();

// Polls until the condition holds or the bound passes; false then.
template <typename Condition> bool WaitUntil(Condition condition, DWORD boundMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= boundMs)
            return false;
        Sleep(50);
    }
}

// The window that find answers, visible and settled; null (with the
// program's windows listed) when none comes within the bound.
template <typename Find> HWND WaitForWindow(const char *what, Find find, DWORD boundMs);
bool WaitGone(HWND window, DWORD boundMs);
// The window's thread has handled what was sent to it and painted what was
// pending, children included: the screen shows what the window has to
// show. False when the thread does not answer within the bound.
bool Settled(HWND window, DWORD boundMs = 60000);
// A button that is enabled (after a step that disables it while busy).
bool WaitEnabled(HWND dialog, int id, DWORD boundMs);

// The window as the screen shows it: another process's window cannot be
// asked to print itself.
testing_support::WindowPicture ScreenPicture(HWND window);
// The window lies wholly on the screen: its picture is all of it.
bool WhollyOnScreen(HWND window);
// The pixels of a client area as the screen shows them.
std::vector<uint32_t> ClientPixels(HWND window, const RECT &area);

// The first window of that class among the window's children and theirs.
HWND FindDescendant(HWND window, const char *kind);
// The entries of a drop list.
std::vector<std::string> DropListEntries(HWND list);
// Every text the window holds: its title, its children's texts, the
// entries of its lists and drop lists and the items of its trees.
std::vector<std::string> WindowTexts(HWND window);

// Where the pictures go: "<folder>\<name>.png" with "<folder>\<name>.txt"
// beside it, the record of where the picture comes from, its size,
// whether the screen showed all of the window, and every text of the
// window. Empty: the build's screenshots folder.
void SetPictureFolder(const std::string &folder);
// Settles the window and writes its picture and record; false on failure.
bool Photograph(HWND window, const std::string &name);

// Implementation of the template above.
template <typename Find> HWND WaitForWindow(const char *what, Find find, DWORD boundMs)
{
    HWND found = nullptr;
    if (WaitUntil([&] { return (found = find()) != nullptr; }, boundMs) && Settled(found))
        return found;
    std::fprintf(stderr, "first start: no %s within %lu ms; the program shows:\n", what, boundMs);
    ListWindows();
    return nullptr;
}

} // namespace first_start
