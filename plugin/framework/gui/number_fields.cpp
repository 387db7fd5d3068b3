/*
 * Provides numeric fields drawn by the toolkit that a left double-click turns into a Windows edit
 * box over the field. InlineNumberEditor subclasses that box and steps its number on arrows,
 * numeric-pad plus and minus, and the wheel. It filters typed characters through its owner and
 * hands the parsed number once to the owner on Return, focus loss or destruction; Escape closes
 * without committing. ParamEdit keeps its value in a handler, while BarEdit keeps its own text and
 * tells a listener.
 */
#include "plugin/framework/gui/number_fields.h"

#include "plugin/framework/gui/graphics_context.h"
#include "plugin/framework/plugin/com_object.h"

#include <climits>
#include <cstdio>
#include <string>
#include <utility>

namespace Quorvane {

// Reads optional leading whitespace, one sign and the digits up to the first other character,
// saturating to the int range. "  -42x" gives -42, "99999999999" gives INT_MAX and "-2147483648"
// gives INT_MIN; null or a text without digits gives 0.
int parseSaturated(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Capping at INT_MAX + 1 after each digit keeps the next magnitude * 10 + 9 far inside
        // int64_t.
        if (magnitude > int64_t{INT_MAX} + 1)
            magnitude = int64_t{INT_MAX} + 1; // enough to saturate either way
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int addSaturated(int a, int b)
{
    const int64_t sum = int64_t{a} + b;
    return static_cast<int>(sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : sum);
}

namespace {

std::string decimal(int value)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return text;
}

} // namespace

bool InlineNumberEditor::open(HWND panel, const Rect &rect, HFONT font, int value)
{
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", decimal(value).c_str(),
                                WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect.x, rect.y, rect.width,
                                rect.height, panel, nullptr, com::thisModule(), nullptr);
    if (!edit)
        return false;
    subclassWindow(edit);
    if (font)
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return true;
}

void InlineNumberEditor::stepText(int delta)
{
    char text[64] = {};
    GetWindowTextA(handle(), text, sizeof(text));
    // An emptied field steps from 0, and INT_MAX stepped up stays INT_MAX.
    SetWindowTextA(handle(), decimal(addSaturated(parseSaturated(text), delta)).c_str());
    SendMessageA(handle(), EM_SETSEL, 0, -1);
}

void InlineNumberEditor::commitOnce()
{
    if (committed_ || escaped_ || !owner_ || !handle())
        return;
    // Set before the digit check, so a field left without a number is not read again on the
    // kill-focus or destroy that follows.
    committed_ = true;
    char text[64] = {};
    GetWindowTextA(handle(), text, sizeof(text));
    // An emptied field holds no number: nothing is committed, and the field
    // keeps the value it shows (read as 0, it would show one value while its
    // owner clamps and keeps another).
    const char *digits = text;
    while (*digits == ' ' || *digits == '+' || *digits == '-')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return;
    owner_->editorCommitted(parseSaturated(text));
}

void InlineNumberEditor::close()
{
    // Destroying the focused edit box brings a WM_KILLFOCUS whose handler calls close again; this
    // flag turns that call away.
    if (closing_)
        return;
    closing_ = true;
    DestroyWindow(handle());
}

LRESULT InlineNumberEditor::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // Asks the dialog manager to pass every key to this edit box, Return, Escape and arrows
        // included, instead of acting on them itself.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_ADD:
            // The numeric-pad plus steps at once and counts one pending '+' character, which
            // WM_CHAR then swallows instead of typing it.
            ++pendingPlus_;
            [[fallthrough]];
        case VK_UP:
            stepText(1);
            return 0;
        case VK_SUBTRACT:
            ++pendingMinus_;
            [[fallthrough]];
        case VK_DOWN:
            stepText(-1);
            return 0;
        case VK_RETURN:
            commitOnce();
            close();
            return 0;
        case VK_ESCAPE:
            escaped_ = true;
            close();
            return 0;
        default:
            break;
        }
        break;
    case WM_CHAR: {
        // The character of a numeric-pad key that already stepped the number.
        const char c = static_cast<char>(wParam);
        if (c == '+' && pendingPlus_ > 0) {
            --pendingPlus_;
            return 0;
        }
        if (c == '-' && pendingMinus_ > 0) {
            --pendingMinus_;
            return 0;
        }
        if (static_cast<unsigned char>(c) < 32)
            break;
        if (!owner_ || !owner_->acceptsCharacter(c)) {
            MessageBeep(static_cast<UINT>(-1));
            return 0;
        }
        break;
    }
    case WM_MOUSEWHEEL:
        stepText(wheelNotches(static_cast<short>(HIWORD(wParam))));
        return 0;
    case WM_KILLFOCUS: {
        // The edit box's own kill-focus handling runs before the commit and the close.
        const LRESULT result = defaultProc(message, wParam, lParam);
        commitOnce();
        close();
        return result;
    }
    case WM_DESTROY:
        // A window destroyed without Return or focus loss still commits a number left in it.
        commitOnce();
        break;
    default:
        break;
    }
    return defaultProc(message, wParam, lParam);
}

void InlineNumberEditor::windowDestroyed()
{
    // Clearing owner_ before the call keeps a later commitOnce from reaching the owner. Nothing of
    // this editor may be touched after editorClosed, which can delete it.
    if (Owner *owner = std::exchange(owner_, nullptr))
        owner->editorClosed(); // may delete this editor
}

NumberField::~NumberField()
{
    if (editor_)
        editor_->disown();
}

void NumberField::setFont(Font *font)
{
    font_ = RefPtr<Font>(font);
    repaint();
}

void NumberField::mousePressed(MouseEvent &e)
{
    // Only a double-click of button 1 opens the editor; every other press goes to FlatControl.
    if (e.button != 1 || e.clickCount != 2) {
        FlatControl::mousePressed(e);
        return;
    }
    HWND panel = getWindowHandle();
    if (!panel || editor_)
        return;
    // The field's own font, else the panel's.
    HFONT font = font_ ? font_->handle() : reinterpret_cast<HFONT>(SendMessageA(panel, WM_GETFONT, 0, 0));
    auto editor = std::make_unique<InlineNumberEditor>(static_cast<InlineNumberEditor::Owner &>(*this));
    // The editor is kept only when its window opened; otherwise the unique_ptr frees it here.
    if (editor->open(panel, getRootBounds(), font, editedValue()))
        editor_ = std::move(editor);
}

void NumberField::editorClosed()
{
    editor_.reset();
}

void NumberField::drawNumber(GraphicsContext &gc, const Rect &rect, const std::string &text)
{
    // A field may be lower than the font's line: the digits are centred on
    // the whole height inside the frame (the content area keeps one pixel
    // of margin above and below), so none is cut at its foot.
    const Rect insideFrame{rect.x, rect.y - 1, rect.width, rect.height + 2};
    gc.drawTextWithFont(text.c_str(), insideFrame, font_.get(), DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
}

int ParamEdit::create(Pane *parent, const RECT &rect)
{
    setBounds(parent, Rect::fromRECT(rect));
    return 1;
}

void ParamEdit::setHandler(Handler *handler)
{
    handler_.reset(handler);
}

void ParamEdit::refreshValue()
{
    // Without a handler the field shows 0. Otherwise it shows the value read back from the
    // handler, not the value just set.
    shownValue_ = handler_ ? handler_->getValue() : 0;
    repaint();
}

void ParamEdit::setValue(int value)
{
    if (handler_)
        handler_->setValue(value);
    refreshValue();
}

bool ParamEdit::step(int delta)
{
    setValue(addSaturated(shownValue_, delta));
    return true;
}

void ParamEdit::paintContent(GraphicsContext &gc, const Rect &rect)
{
    drawNumber(gc, rect, decimal(shownValue_));
}

bool ParamEdit::acceptsCharacter(char c) const
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

void ParamEdit::editorCommitted(int value)
{
    setValue(value);
}

int BarEdit::create(Pane *parent, const Rect &rect)
{
    setBounds(parent, rect);
    return 1;
}

int BarEdit::getValue() const
{
    // The value comes from the shown text, not from value_; an empty text reads as 0.
    return text_.empty() ? 0 : parseSaturated(text_.c_str());
}

void BarEdit::setValue(int value)
{
    value_ = value;
    text_ = decimal(value);
    repaint();
}

bool BarEdit::step(int delta)
{
    setValue(addSaturated(getValue(), delta));
    // Steps tell the listener at once; typed edits tell it when the editor closes, in
    // editorClosed.
    invokeDelegate(listener_);
    return true;
}

void BarEdit::paintContent(GraphicsContext &gc, const Rect &rect)
{
    if (!text_.empty())
        drawNumber(gc, rect, text_);
}

bool BarEdit::acceptsCharacter(char c) const
{
    // Unlike ParamEdit, no sign is accepted, so a negative number cannot be typed here.
    return c >= '0' && c <= '9';
}

void BarEdit::editorCommitted(int value)
{
    setValue(value);
}

void BarEdit::editorClosed()
{
    NumberField::editorClosed();
    invokeDelegate(listener_);
}

} // namespace Quorvane
