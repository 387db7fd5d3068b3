// Texts of the parts list laid out in the room a box gives them, by the
// width table of the font they are drawn in (256 widths, one a character).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Quorvane {

long TextWidth(const std::string &text, const long *widths);

// The text when it fits the room; else cut from its end and closed with
// "..." (as much of that as fits).
std::string FitText(const std::string &text, const long *widths, long room);

// A text in the first of the fonts (width tables, the one preferred first)
// that holds it whole; in the last one, cut (FitText), when none does.
struct FittedText {
    size_t font = 0; // the index among the tables given
    std::string text;
    bool whole = true;
};
FittedText FitInFonts(const std::string &text, const std::vector<const long *> &fonts, long room);

// A drummer row's whole label: the drummer's name ("-" without one) and,
// for a fill drummer, its element number after a blank.
std::string DrummerLabelText(const char *name, int element);

// A drummer row's label in the room: the element number always stays
// whole; the name gives way.
std::string DrummerLabel(const char *name, int element, const long *widths, long room);

// The drummer rows' labels (names by element) in one font: the first of
// the fonts in which every label is whole, else the last, in which the
// names give way.
struct FittedLabels {
    size_t font = 0;
    std::vector<std::string> labels;
};
FittedLabels DrummerLabels(const std::vector<const char *> &names, const std::vector<const long *> &fonts,
                           long room);

// A field's text on one line when it fits, else broken at its last blank
// into two lines. A word is never broken: what does not fit is cut
// (FitText), and whole then says so.
struct FieldText {
    std::vector<std::string> lines;
    bool whole = true;
};
FieldText FieldLines(const std::string &text, const long *widths, long room);

} // namespace Quorvane
