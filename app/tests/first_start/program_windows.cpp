/*
 * Finds, inspects and photographs the windows of one started program from outside its process.
 * SetProgram must come first: it stores the process id and handle in file-level state, which every
 * window lookup filters on and RemoteBuffer allocates in. Lookups walk the visible top-level
 * windows of that process and return the first one a test accepts. Photograph waits for a window
 * to settle, captures its screen area, writes a PNG and a text record of every control's texts
 * beside it. Tree-view texts travel through memory allocated in the program, because those
 * messages carry pointers; list and drop-list texts are copied across by the system.
 */
#include "app/tests/first_start/program_windows.h"

#include <commctrl.h>

#include <cstdio>
#include <functional>

namespace first_start {

namespace {

// Zero until SetProgram; windows are kept only when their owning process id equals this.
DWORD programId = 0;
HANDLE programProcess = nullptr;
// Empty means testing_support::writePicture chooses where a picture goes.
std::string pictureFolder;

// Calls visit for each visible top-level window of the program until it
// answers false.
void forEachProgramWindow(const std::function<bool(HWND)> &visit)
{
    // The std::function goes through LPARAM by address; hidden windows and windows of other
    // processes are skipped without calling visit, and a false answer from visit stops the
    // enumeration.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != programId || !IsWindowVisible(window))
                return TRUE;
            return (*reinterpret_cast<const std::function<bool(HWND)> *>(data))(window) ? TRUE : FALSE;
        },
        reinterpret_cast<LPARAM>(&visit));
}

// Returns nullptr when no visible program window is accepted.
HWND findFirst(const std::function<bool(HWND)> &wanted)
{
    HWND found = nullptr;
    forEachProgramWindow([&](HWND window) {
        if (!wanted(window))
            return true;
        found = window;
        return false;
    });
    return found;
}

std::string textOf(HWND window)
{
    // Titles longer than 511 characters come back cut.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string classOf(HWND window)
{
    char kind[64] = {};
    GetClassNameA(window, kind, sizeof(kind));
    return kind;
}

// Memory in the program's process, for the messages of its controls that
// carry a pointer.
class RemoteBuffer {
public:
    // If the allocation fails, at_ stays null, at() returns null, and write and read return false.
    explicit RemoteBuffer(size_t size)
        : size_(size), at_(VirtualAllocEx(programProcess, nullptr, size, MEM_COMMIT, PAGE_READWRITE))
    {
    }
    ~RemoteBuffer()
    {
        if (at_)
            VirtualFreeEx(programProcess, at_, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer &) = delete;
    RemoteBuffer &operator=(const RemoteBuffer &) = delete;

    char *at() const { return static_cast<char *>(at_); }
    // Refuses any range past the allocation: with a TVITEMA plus 260 bytes, reading 259 bytes at
    // offset sizeof(TVITEMA) fits.
    bool write(const void *data, size_t size, size_t offset = 0) const
    {
        return at_ && offset + size <= size_ &&
               WriteProcessMemory(programProcess, at() + offset, data, size, nullptr);
    }
    bool read(void *data, size_t size, size_t offset = 0) const
    {
        return at_ && offset + size <= size_ &&
               ReadProcessMemory(programProcess, at() + offset, data, size, nullptr);
    }

private:
    size_t size_;
    void *at_;
};

// The texts of every item of a tree view, collapsed or not.
void treeTexts(HWND tree, std::vector<std::string> &texts)
{
    // Room for one item structure followed by its text, so a single allocation serves every item.
    constexpr size_t kTextSize = 260;
    RemoteBuffer remote(sizeof(TVITEMA) + kTextSize);
    if (!remote.at())
        return;
    // A stack of item handles: pushing the next sibling before the first child pops the child
    // first, so items come out depth-first, each before its children.
    std::vector<LPARAM> pending{static_cast<LPARAM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
    while (!pending.empty()) {
        const LPARAM item = pending.back();
        pending.pop_back();
        // A zero handle marks a missing sibling or child and ends that branch.
        if (!item)
            continue;
        TVITEMA asked{};
        asked.mask = TVIF_TEXT | TVIF_HANDLE;
        asked.hItem = reinterpret_cast<HTREEITEM>(item);
        // The text pointer lies inside the remote buffer, just after the structure, so the control
        // writes the text into the program's memory.
        asked.pszText = remote.at() + sizeof(TVITEMA);
        asked.cchTextMax = kTextSize;
        // Zeroed, and only 259 bytes are read into it, so the last byte always stays a terminator.
        char text[kTextSize] = {};
        if (remote.write(&asked, sizeof(asked)) &&
            SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at())) &&
            remote.read(text, kTextSize - 1, sizeof(TVITEMA)))
            texts.emplace_back(text);
        pending.push_back(static_cast<LPARAM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, item)));
        pending.push_back(static_cast<LPARAM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, item)));
    }
}

// The entries of a list box or drop list (the system carries these texts
// across processes, whole in their wide form).
void listTexts(HWND list, UINT count, UINT length, UINT get, std::vector<std::string> &texts)
{
    // At most 1000 entries are read, and entries whose length is negative (an error) or above 4096
    // are skipped.
    const LRESULT entries = SendMessageW(list, count, 0, 0);
    for (LRESULT i = 0; i < entries && i < 1000; ++i) {
        const LRESULT size = SendMessageW(list, length, i, 0);
        if (size < 0 || size > 4096)
            continue;
        // One more wide character than the length, for the terminator that the get message writes.
        std::wstring wide(static_cast<size_t>(size) + 1, L'\0');
        if (SendMessageW(list, get, i, reinterpret_cast<LPARAM>(wide.data())) < 0)
            continue;
        // Room for four bytes for each of 4096 wide characters, plus the terminator, after
        // conversion to UTF-8.
        char text[4 * 4096 + 4] = {};
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text, sizeof(text), nullptr, nullptr);
        texts.emplace_back(text);
    }
}

void controlTexts(HWND window, std::vector<std::string> &texts)
{
    // The control's own text comes first, then its items when its class is a tree view, combo box
    // or list box.
    const std::string text = textOf(window), kind = classOf(window);
    if (!text.empty())
        texts.push_back(text);
    if (kind == "SysTreeView32")
        treeTexts(window, texts);
    else if (kind == "ComboBox")
        listTexts(window, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, texts);
    else if (kind == "ListBox")
        listTexts(window, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, texts);
}

} // namespace

void SetProgram(const PROCESS_INFORMATION &process)
{
    programId = process.dwProcessId;
    programProcess = process.hProcess;
}

HANDLE ProgramProcess()
{
    return programProcess;
}

HWND FindWindowTitled(const std::string &caption, bool prefix)
{
    return findFirst([&](HWND window) {
        const std::string title = textOf(window);
        // With prefix, rfind from position 0 matches only titles that begin with caption.
        return title == caption || (prefix && title.rfind(caption, 0) == 0);
    });
}

HWND FindMessage(const char *holds)
{
    // Accepts a window whose child with id 0xFFFF has text containing holds.
    return findFirst([&](HWND window) {
        char text[512] = {};
        return GetDlgItemTextA(window, 0xFFFF, text, sizeof(text)) &&
               std::string(text).find(holds) != std::string::npos;
    });
}

HWND FindFileDialog()
{
    // The same two child ids that the driver fills with the path.
    return findFirst([](HWND window) { return GetDlgItem(window, 1148) || GetDlgItem(window, 1152); });
}

HWND FindPartsWindow()
{
    // The first visible program window that has a menu.
    return findFirst([](HWND window) { return GetMenu(window) != nullptr; });
}

void ListWindows()
{
    forEachProgramWindow([](HWND window) {
        char message[512] = {};
        GetDlgItemTextA(window, 0xFFFF, message, sizeof(message));
        std::fprintf(stderr, "  window \"%s\" (%s)%s%s\n", textOf(window).c_str(), classOf(window).c_str(),
                     message[0] ? ": " : "", message);
        return true;
    });
}

bool WaitGone(HWND window, DWORD boundMs)
{
    // True once the window is destroyed or only hidden.
    return WaitUntil([window] { return !IsWindow(window) || !IsWindowVisible(window); }, boundMs);
}

bool Settled(HWND window, DWORD boundMs)
{
    DWORD_PTR answer = 0;
    // A sent WM_NULL returns only once the window's thread has handled it, so success means that
    // thread is still answering; it fails after boundMs.
    if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, boundMs, &answer))
        return false;
    // Sends the pending paints and returns once they are done.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The second round trip lets the thread finish what the repaint queued before this returns.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, boundMs, &answer) != 0;
}

bool WaitEnabled(HWND dialog, int id, DWORD boundMs)
{
    return WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }, boundMs);
}

testing_support::WindowPicture ScreenPicture(HWND window)
{
    testing_support::WindowPicture picture;
    RECT r{};
    // The bitmap is the size of the window rectangle, and only the part inside the primary screen
    // is copied, at its offset: a window at left -50 that is 300 wide gets screen columns 0 to 249
    // drawn from bitmap column 50.
    GetWindowRect(window, &r);
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    // Only what lies on the screen can be read from it; the rest stays black.
    const RECT screenArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT shown{};
    if (picture.width <= 0 || picture.height <= 0 || !IntersectRect(&shown, &r, &screenArea))
        return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, shown.left - r.left, shown.top - r.top, shown.right - shown.left,
               shown.bottom - shown.top, screen, shown.left, shown.top, SRCCOPY);
        SelectObject(memory, old);
        const auto *pixels = static_cast<const uint32_t *>(bits);
        picture.pixels.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height));
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (picture.pixels.empty())
        return {};
    return picture;
}

bool WhollyOnScreen(HWND window)
{
    // Measured against the primary screen's size only.
    RECT r{};
    GetWindowRect(window, &r);
    return r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN) &&
           r.bottom <= GetSystemMetrics(SM_CYSCREEN);
}

std::vector<uint32_t> ClientPixels(HWND window, const RECT &area)
{
    const testing_support::WindowPicture picture = ScreenPicture(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::vector<uint32_t> pixels;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x) {
            // Client coordinates become picture coordinates through the client origin on screen:
            // if the client area starts 8 pixels right of the frame, client x 10 is picture column
            // 18.
            const LONG px = x + origin.x - frame.left, py = y + origin.y - frame.top;
            // Points outside the picture are dropped, so the result can be shorter than the area,
            // and is empty when the picture is.
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height)
                pixels.push_back(picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)]);
        }
    return pixels;
}

HWND FindDescendant(HWND window, const char *kind)
{
    struct Wanted {
        const char *kind;
        HWND found;
    } wanted{kind, nullptr};
    // EnumChildWindows reaches children of children too; the first of the given class stops the
    // walk, otherwise found stays nullptr.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto &w = *reinterpret_cast<Wanted *>(data);
            if (classOf(child) != w.kind)
                return TRUE;
            w.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&wanted));
    return wanted.found;
}

std::vector<std::string> DropListEntries(HWND list)
{
    std::vector<std::string> texts;
    listTexts(list, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, texts);
    return texts;
}

std::vector<std::string> WindowTexts(HWND window)
{
    std::vector<std::string> texts;
    // The window's own texts come first, then those of each descendant.
    controlTexts(window, texts);
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            controlTexts(child, *reinterpret_cast<std::vector<std::string> *>(data));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

void SetPictureFolder(const std::string &folder)
{
    pictureFolder = folder;
}

bool Photograph(HWND window, const std::string &name)
{
    // Waiting until the window has settled first makes pending paints reach the screen before it
    // is captured.
    if (!Settled(window))
        return false;
    const testing_support::WindowPicture picture = ScreenPicture(window);
    std::string png;
    if (pictureFolder.empty())
        png = testing_support::writePicture(picture, name);
    else if (testing_support::writePictureFile(picture, pictureFolder + "\\" + name + ".png"))
        png = pictureFolder + "\\" + name + ".png";
    if (png.empty()) {
        std::fprintf(stderr, "first start: no picture %s\n", name.c_str());
        return false;
    }
    // The record beside it: the picture's source, size and texts, which the
    // manual's checks read.
    const std::string record = png.substr(0, png.size() - 4) + ".txt";
    FILE *file = std::fopen(record.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "picture %s\nrun first start\nsize %d %d\nscreen %s\n", name.c_str(), picture.width,
                 picture.height, WhollyOnScreen(window) ? "whole" : "cut");
    for (std::string text : WindowTexts(window)) {
        // Line breaks become spaces so each text stays on one "text" line of the record.
        for (char &c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::fprintf(file, "text %s\n", text.c_str());
    }
    const bool written = std::fclose(file) == 0;
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("picture %s: \"%s\", %dx%d at %ld,%ld\n", name.c_str(), textOf(window).c_str(), picture.width,
                picture.height, r.left, r.top);
    // The PNG stays written even when the record could not be opened or closed and this returns
    // false.
    return written;
}

} // namespace first_start
