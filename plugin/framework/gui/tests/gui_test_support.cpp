/*
 * Gives GUI tests a memory bitmap to paint into and read pixels from, a root pane that paints onto
 * it and records what panes ask of their window, and a pane that logs the events it receives. It
 * also has scoped objects that swap popup-menu, Ctrl-key and keyboard-state hooks and put the old
 * ones back on destruction. For tests with real windows it has a recording host window, posting
 * helpers for mouse and key messages, and a message pump that stops once everything already posted
 * has been handled. The helpers that post input call pump() themselves, so a test can check
 * results straight after the call.
 */
#include "plugin/framework/gui/tests/gui_test_support.h"

#include "testing/screenshot.h"

#include <cstring>

namespace gui_test {

using namespace Quorvane;

// ---- Canvas

Canvas::Canvas(int width, int height, COLORREF fill) : width_(width), height_(height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y starts at bits_[y * width], which is the
    // layout pixel() reads.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    void *bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The screen DC only serves as a model for the memory DC and the DIB, so it is released once
    // both exist.
    ReleaseDC(nullptr, screen);
    bits_ = static_cast<uint32_t *>(bits);
    // The previous bitmap is kept because the destructor must select it back in before the DIB
    // section can be deleted.
    old_ = SelectObject(dc_, bitmap_);
    this->fill(fill);
}

Canvas::~Canvas()
{
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void Canvas::fill(COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, width_, height_};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
}

COLORREF Canvas::pixel(int x, int y) const
{
    // GDI may batch drawing calls, so they are flushed before the DIB's memory is read directly.
    GdiFlush();
    // Out-of-range points give CLR_INVALID, which RGB() can never produce, so they never match a
    // real colour in countInRow.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return CLR_INVALID;
    const uint32_t p = bits_[static_cast<size_t>(y) * width_ + x];
    // A 32-bit DIB pixel holds red in bits 16 to 23, while COLORREF keeps red in the low byte. For
    // example, pure red is stored as 0x00FF0000 and comes back as RGB(255, 0, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int Canvas::countInRow(int y, int from, int to, COLORREF colour) const
{
    // This counts pixels that equal colour in the half-open range [from, to).
    int count = 0;
    for (int x = from; x < to; ++x)
        count += pixel(x, y) == colour;
    return count;
}

bool Canvas::rowHasOtherThan(int y, int from, int to, COLORREF colour) const
{
    // True when at least one pixel in [from, to) differs from colour. An empty range gives 0 == 0,
    // which is false.
    return countInRow(y, from, to, colour) != to - from;
}

// ---- TestRoot

TestRoot::TestRoot(int width, int height) : canvas_(width, height)
{
    // The root covers the whole canvas with no parent window, so root coordinates are canvas pixel
    // coordinates.
    setBounds(nullptr, {0, 0, width, height});
}

void TestRoot::paintAll()
{
    // The context wraps the canvas's memory DC, so everything painted lands in the DIB that
    // pixel() reads.
    GraphicsContext gc(canvas_.dc());
    paintWindow(gc);
}

void TestRoot::captureMouse()
{
    // captures and releases count only real changes of state, so repeated calls in the same state
    // are not counted.
    if (!capture)
        ++captures;
    capture = true;
}

void TestRoot::releaseMouse()
{
    if (capture)
        ++releases;
    capture = false;
}

void TestRoot::takeWindowFocus()
{
    // This never changes windowFocus. A test sets that flag itself, and only then does a request
    // fire the focus-gained event.
    if (windowFocus)
        fireWindowFocusGained();
}

void TestRoot::dropWindowFocus()
{
    // Likewise, the focus-lost event fires only while the test has windowFocus set to false.
    if (!windowFocus)
        fireWindowFocusLost();
}

std::unique_ptr<GraphicsContext> TestRoot::getGraphics()
{
    // Each call returns a new context over the same canvas DC.
    return std::make_unique<GraphicsContext>(canvas_.dc());
}

int TestRoot::trackPopupMenu(const PopupMenuItems &menu, const Rect &rect)
{
    // Nothing is shown. The menu and its rectangle are kept for checks, and the test's menuAnswer,
    // 0 unless it is set, is returned as the picked command.
    lastMenu = menu;
    lastMenuRect = rect;
    return menuAnswer;
}

void TestRoot::mouse(int id, int x, int y, int buttons, int button, int clicks)
{
    MouseEvent e(id);
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    e.button = button;
    e.clickCount = clicks;
    // The event goes through the root's own dispatch, just as the panel would send a translated
    // window message.
    dispatchMouseMessage(e);
}

namespace {

int bitOf(int button)
{
    // Button 1 maps to Left and 2 to Right. Any other value maps to Middle.
    return button == 1 ? ButtonBit::Left : button == 2 ? ButtonBit::Right : ButtonBit::Middle;
}

} // namespace

void TestRoot::press(int x, int y, int button, int clicks)
{
    // A press reports the pressed button both as the held-buttons mask and as the button that
    // changed.
    mouse(EventId::MousePressed, x, y, bitOf(button), button, clicks);
}

void TestRoot::drag(int x, int y, int buttons)
{
    // A drag names no changed button and a click count of 0; only the held mask tells which
    // buttons are down.
    mouse(EventId::MouseDragged, x, y, buttons, 0, 0);
}

void TestRoot::release(int x, int y, int button)
{
    // After a release no buttons are held, so the mask is 0 while button names the one that went
    // up.
    mouse(EventId::MouseReleased, x, y, 0, button, 1);
}

void TestRoot::move(int x, int y)
{
    mouse(EventId::MouseMoved, x, y, 0, 0, 0);
}

// ---- RecordingPane

void RecordingPane::processMouseEvent(MouseEvent &e)
{
    // The event is logged before the base class handles it, so the log keeps the order of arrival
    // even if the base consumes it.
    seen.push_back({e.id, e.x, e.y, e.clickCount});
    Control::processMouseEvent(e);
}

void RecordingPane::processFocusEvent(FocusEvent &e)
{
    // Focus events carry no position, so their entries record zeros.
    seen.push_back({e.id, 0, 0, 0});
    Control::processFocusEvent(e);
}

void RecordingPane::passKeyEvent(KeyEvent &e)
{
    // Every key is recorded. It is passed on to the base handler only when passKeysOn is set.
    keys.push_back(e.keyCode);
    keyModifiers.push_back(e.modifiers);
    if (passKeysOn)
        Control::passKeyEvent(e);
}

void RecordingPane::paintSelf(GraphicsContext &gc)
{
    ++paints;
    // The DC's object type is recorded so tests can tell whether painting used a memory DC or a
    // window DC.
    paintedDcType = GetObjectType(gc.dc());
    // With the default CLR_INVALID the pane paints nothing and stays see-through.
    if (colour_ != CLR_INVALID)
        gc.fillRectInColor(getLocalBounds(), colour_);
}

std::vector<int> RecordingPane::ids() const
{
    std::vector<int> result;
    for (const Seen &s : seen)
        result.push_back(s.id);
    return result;
}

// ---- Answers

std::vector<MenuItem> readMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        // Items are read by position into a 128-byte buffer, so longer texts are cut short. An
        // item with no text gives "".
        GetMenuStringA(menu, i, text, sizeof(text), MF_BYPOSITION);
        items.push_back({text, GetMenuItemID(menu, i), GetMenuState(menu, i, MF_BYPOSITION)});
    }
    return items;
}

PopupAnswer::PopupAnswer(std::function<int(const std::vector<MenuItem> &)> answer)
{
    // The previous hook is saved so the destructor can restore it. The new hook holds this, so
    // each menu and point it sees are appended to this object's lists before answer chooses the
    // command.
    old_ = setPopupMenuHook([this, answer](HMENU menu, UINT, int x, int y, HWND) {
        menus.push_back(readMenu(menu));
        places.push_back({x, y});
        return answer(menus.back());
    });
}

PopupAnswer::PopupAnswer(int command)
    : PopupAnswer([command](const std::vector<MenuItem> &) { return command; })
{
}

PopupAnswer::~PopupAnswer()
{
    // Putting back the saved hook lets nested answers unwind in reverse order of creation.
    setPopupMenuHook(old_);
}

ControlKeyHeld::ControlKeyHeld(bool held)
{
    old_ = setControlKeyHook([held] { return held; });
}

ControlKeyHeld::~ControlKeyHeld()
{
    setControlKeyHook(old_);
}

KeysDown::KeysDown(std::initializer_list<int> keys)
{
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof(state));
    // Each key gets its high "down" bit set in a copy of the thread's state. Keys must lie in 0 to
    // 255 to index the array.
    for (int key : keys)
        state[key] |= 0x80;
    SetKeyboardState(state);
}

KeysDown::~KeysDown()
{
    // The whole saved state is restored, including any keys changed by the code under test in the
    // meantime.
    SetKeyboardState(saved_);
}

int pointerCount()
{
    // ShowCursor returns the display count after its change, so showing once and subtracting 1
    // gives the count as it was. The following hide undoes the show.
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

// ---- Windows

HostWindow::HostWindow(int x, int y, int width, int height)
{
    // The class is registered only once, by the static initializer, however many host windows a
    // test creates.
    static const char *className = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = "GuiTestHost";
        RegisterClassA(&windowClass);
        return "GuiTestHost";
    }();
    // this is passed as the creation parameter so that procedure can find its object from
    // WM_NCCREATE onward.
    window_ = CreateWindowExA(0, className, "Host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width,
                              height, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    UpdateWindow(window_);
}

HostWindow::~HostWindow()
{
    // A test may already have destroyed the window, so it is destroyed here only if it still
    // exists.
    if (IsWindow(window_))
        DestroyWindow(window_);
}

LRESULT CALLBACK HostWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<HostWindow *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no pointer stored yet and go straight to
    // DefWindowProcA.
    if (message == WM_NCCREATE) {
        self = static_cast<HostWindow *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self) {
        if (self->handler) {
            bool handled = false;
            // The test's handler gets the first say, and its result is returned only when it sets
            // handled.
            const LRESULT result = self->handler(message, wParam, lParam, handled);
            if (handled)
                return result;
        }
        switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            self->messages.push_back(message);
            self->keys.push_back(wParam);
            self->keyMessages.emplace_back(message, wParam);
            // Key and character messages are recorded and swallowed, so DefWindowProcA never sees
            // them.
            return 0;
        case WM_COMMAND:
            self->messages.push_back(message);
            self->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

// A private thread message that marks the end of what was posted before a pump.
constexpr UINT kSentinel = WM_APP + 0x3A7;

void handle(MSG &message, HACCEL accelerators, HWND acceleratorWindow)
{
    if (accelerators && TranslateAcceleratorA(acceleratorWindow, accelerators, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

} // namespace

void pump(HACCEL accelerators, HWND acceleratorWindow)
{
    // The marker joins the queue behind every message already posted to this thread, so reaching
    // it means all of those have been dispatched.
    PostThreadMessageA(GetCurrentThreadId(), kSentinel, 0, 0);
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error, and either one ends the loop early.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // The marker is a thread message, so its hwnd is null; this check keeps window messages
        // with the same number from ending the pump.
        if (message.hwnd == nullptr && message.message == kSentinel)
            break;
        handle(message, accelerators, acceleratorWindow);
    }
    // What the messages posted in turn.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        handle(message, accelerators, acceleratorWindow);
}

void pumpFor(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    MSG message;
    // Unsigned subtraction keeps the elapsed time correct even if the tick count wraps around.
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            handle(message, nullptr, nullptr);
        // The wait lasts at most 5 ms or until new input arrives, so the loop does not spin while
        // timers come due.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void postMouse(HWND window, UINT message, int x, int y, WPARAM keys)
{
    // Casting to WORD keeps the low 16 bits of negative coordinates. For example, x = -3 is sent
    // as 0xFFFD, which GET_X_LPARAM reads back as -3.
    PostMessageA(window, message, keys, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

LPARAM keyLParam(UINT message, WPARAM key, bool extended)
{
    // Bits 0 to 15 hold a repeat count of 1, and bits 16 to 23 hold the key's scan code from
    // MapVirtualKeyA.
    LPARAM lParam = 1 | (static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16);
    if (extended)
        lParam |= LPARAM{1} << 24;
    // Key-up messages set the previous-state bit (30) and the transition bit (31), just as real
    // key releases do.
    if (message == WM_KEYUP || message == WM_SYSKEYUP)
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return lParam;
}

void postKey(HWND window, UINT message, WPARAM key, bool extended)
{
    PostMessageA(window, message, key, keyLParam(message, key, extended));
}

void click(HWND window, int x, int y, WPARAM keys)
{
    // The mouse moves to the point first, so hover handling sees the pointer there before the
    // button goes down.
    postMouse(window, WM_MOUSEMOVE, x, y, keys);
    postMouse(window, WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
    postMouse(window, WM_LBUTTONUP, x, y, keys);
    pump();
}

void dragPath(HWND window, const std::vector<POINT> &points, bool right)
{
    const WPARAM held = right ? MK_RBUTTON : MK_LBUTTON;
    // points must not be empty, because front() and back() are read without a check.
    postMouse(window, WM_MOUSEMOVE, points.front().x, points.front().y);
    postMouse(window, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, points.front().x, points.front().y, held);
    for (size_t i = 1; i < points.size(); ++i)
        postMouse(window, WM_MOUSEMOVE, points[i].x, points[i].y, held);
    // The button goes up at the last point with no buttons held.
    postMouse(window, right ? WM_RBUTTONUP : WM_LBUTTONUP, points.back().x, points.back().y);
    pump();
}

void pressKey(HWND window, WPARAM key, bool extended)
{
    postKey(window, WM_KEYDOWN, key, extended);
    postKey(window, WM_KEYUP, key, extended);
    pump();
}

POINT centre(const Pane &pane)
{
    // Integer halves round down. For example, {x 10, y 20, width 31, height 40} gives (25, 40).
    const Rect area = pane.getRootBounds();
    return {area.x + area.width / 2, area.y + area.height / 2};
}

void moveOverPanel(Quorvane::DrummerPanel &panel, HWND window, int x, int y)
{
    MSG move{};
    move.hwnd = window;
    move.message = WM_MOUSEMOVE;
    move.lParam = MAKELPARAM(x, y);
    // The message is never posted; it is handed straight to the panel's tooltip filter.
    panel.filterToolTipMessage(move);
}

std::string panelTipText(Quorvane::DrummerPanel &panel, HWND window)
{
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = panel.toolTipWindow();
    // With TTF_IDISHWND the tool id is the window handle itself, just as a tooltip that tracks a
    // whole window would send.
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(window);
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    SendMessageA(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    // The text is copied into the returned string before info, and any text buffer inside it, goes
    // out of scope.
    return info.lpszText ? info.lpszText : "";
}

namespace {

BOOL CALLBACK countWindow(HWND window, LPARAM count)
{
    ++*reinterpret_cast<int *>(count);
    // EnumChildWindows goes through all descendants, not just direct children, so each top-level
    // window adds one for itself plus all of its descendants.
    EnumChildWindows(
        window, [](HWND, LPARAM inner) -> BOOL { return ++*reinterpret_cast<int *>(inner), TRUE; }, count);
    return TRUE;
}

} // namespace

std::string treeItemText(HWND tree, HTREEITEM item)
{
    char text[MAX_PATH] = {};
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree, &info);
    return text;
}

HTREEITEM findTreeItem(HWND tree, const std::string &text)
{
    // Only top-level items are searched, and the first one whose text matches exactly is returned.
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item))
        if (treeItemText(tree, item) == text)
            return item;
    return nullptr;
}

int threadWindowCount()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), countWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

} // namespace gui_test

namespace gui_test {

namespace {

BOOL CALLBACK listWindow(HWND window, LPARAM text)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    *reinterpret_cast<std::string *>(text) += std::string(name) + (IsWindowVisible(window) ? "+ " : "- ");
    return TRUE;
}

} // namespace

std::string listThreadWindows()
{
    std::string text;
    EnumThreadWindows(GetCurrentThreadId(), listWindow, reinterpret_cast<LPARAM>(&text));
    return text;
}

HWND threadWindowOfClass(const char *className)
{
    struct Search {
        const char *className;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto &s = *reinterpret_cast<Search *>(data);
            char name[64] = {};
            GetClassNameA(window, name, sizeof(name));
            if (std::strcmp(name, s.className) != 0)
                return TRUE;
            s.found = window;
            // Returning FALSE stops the enumeration, so the first match wins.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool writeOpenMenuPicture(const char *name)
{
    HWND menu = threadWindowOfClass("#32768");
    if (!menu)
        return false;
    // The menu is repainted at once, so the picture shows what it looks like now.
    RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return !testing_support::writeWindowPicture(menu, name).empty();
}

} // namespace gui_test
