/*
 * Measures text by summing one width per byte from a width table and shortens it to fit a room.
 * FitText cuts the text and adds up to three dots; FitInFonts tries the fonts in order and cuts in
 * the last one. DrummerLabels picks the first font in which every label fits whole and fits each
 * label there, keeping a fill's element number whole. FieldLines splits an overlong text at its
 * last blank into two lines.
 */
#include "app/parts_labels.h"

namespace Quorvane {

long TextWidth(const std::string &text, const long *widths)
{
    long width = 0;
    for (unsigned char c : text)
        width += widths[c];
    return width;
}

std::string FitText(const std::string &text, const long *widths, long room)
{
    if (TextWidth(text, widths) <= room)
        return text;
    std::string dots = "...";
    // The dots shrink when even three of them do not fit; with no room at all none are added.
    while (!dots.empty() && TextWidth(dots, widths) > room)
        dots.pop_back();
    const long left = room - TextWidth(dots, widths);
    std::string cut;
    long width = 0;
    for (unsigned char c : text) {
        // Text is kept only up to the first character that overflows.
        if (width + widths[c] > left)
            break;
        width += widths[c];
        cut += static_cast<char>(c);
    }
    // The marks follow the last character kept, not a blank.
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + dots;
}

FittedText FitInFonts(const std::string &text, const std::vector<const long *> &fonts, long room)
{
    if (fonts.empty())
        return {0, std::string(), text.empty()};
    for (size_t font = 0; font < fonts.size(); ++font)
        if (TextWidth(text, fonts[font]) <= room)
            return {font, text, true};
    const size_t last = fonts.size() - 1;
    // When no font fits, the last font is used and the text is cut in it.
    return {last, FitText(text, fonts[last], room), false};
}

namespace {

// A fill drummer's element number after its blank.
std::string elementNumber(int element)
{
    std::string number(1, ' ');
    number += std::to_string(element);
    return number;
}

} // namespace

std::string DrummerLabelText(const char *name, int element)
{
    const std::string drummer = name && *name ? name : "-";
    return element == 0 ? drummer : drummer + elementNumber(element);
}

std::string DrummerLabel(const char *name, int element, const long *widths, long room)
{
    const std::string drummer = DrummerLabelText(name, 0);
    if (element == 0)
        return FitText(drummer, widths, room);
    const std::string number = elementNumber(element);
    // The number stays whole and the name is cut in the room left: with 5 units per character and
    // a room of 40, " 2" takes 10, so 30 remain for the name.
    return FitText(drummer, widths, room - TextWidth(number, widths)) + number;
}

FittedLabels DrummerLabels(const std::vector<const char *> &names, const std::vector<const long *> &fonts,
                           long room)
{
    FittedLabels fitted;
    if (fonts.empty())
        return fitted;
    const auto allWhole = [&](const long *widths) {
        for (size_t element = 0; element < names.size(); ++element)
            if (TextWidth(DrummerLabelText(names[element], static_cast<int>(element)), widths) > room)
                return false;
        return true;
    };
    // The last font is the fallback when no font fits every label whole.
    fitted.font = fonts.size() - 1;
    for (size_t font = 0; font < fonts.size(); ++font)
        if (allWhole(fonts[font])) {
            fitted.font = font;
            break;
        }
    for (size_t element = 0; element < names.size(); ++element)
        fitted.labels.push_back(
            DrummerLabel(names[element], static_cast<int>(element), fonts[fitted.font], room));
    return fitted;
}

FieldText FieldLines(const std::string &text, const long *widths, long room)
{
    const auto fitted = [&](const std::string &line) { return FitText(line, widths, room); };
    if (TextWidth(text, widths) <= room)
        return {{text}, true};
    const size_t blank = text.find_last_of(' ');
    if (blank == std::string::npos)
        return {{fitted(text)}, false};
    // Each line is cut on its own; whole holds only if joining the two lines with a blank gives
    // back the text.
    FieldText field{{fitted(text.substr(0, blank)), fitted(text.substr(blank + 1))}, true};
    field.whole = field.lines[0] + " " + field.lines[1] == text;
    return field;
}

} // namespace Quorvane
