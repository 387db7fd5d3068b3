// The parts list's texts in the drawing kit's shared fonts, each fitted to
// the box the list gives it: the drummer rows' labels, the output's name
// and the output row's fields. The painting draws them and the tooltips
// name what a field had to cut, both from here.
#pragma once

#include "app/options/output_strip.h"

#include <windows.h>

#include <string>
#include <vector>

namespace Quorvane {

// The shared fonts the list draws with.
constexpr long kPanelFont = 0;
constexpr long kLittleFont = 1;

// A text the painting handed the drawing kit: the box it got and the
// shared font it was drawn in.
struct PaintedText {
    RECT box;
    long font;
    std::string text;
};

// A text as the list draws it: in a shared font, on one or more lines in
// its box; whole is false when something of it was cut.
struct PartsText {
    long font = kPanelFont;
    std::vector<std::string> lines;
    bool whole = true;
};

// The three drummer rows' labels (names by element) in one font, the
// panel's when every label fits it, else the little one.
struct DrummerRowTexts {
    long font = kPanelFont;
    std::vector<std::string> labels;
};
DrummerRowTexts FitDrummerRows(const std::vector<const char *> &names, int nameWidth);
// The box of a drummer row's label (row 0..2).
RECT DrummerLabelBox(int row, int nameWidth);

// A text in its box in the panel's font when it fits, else the little
// one, where it is cut when it does not fit either.
PartsText FitInPanelFonts(const std::string &text, const RECT &box);

// The "Drummers" header's box, and the output name's (left of the
// chooser's arrow).
RECT DrummersHeaderBox(int nameWidth);
RECT OutputNameBox(int nameWidth);

// The fields of the output row, left to right, with their tooltips.
struct OutputFieldPlace {
    OutputField field;
    int left; // x from W + left to W + right
    int right;
    int tooltip;
};
const std::vector<OutputFieldPlace> &OutputFieldPlaces();
// The field whose tooltip has that index; null for none.
const OutputFieldPlace *OutputFieldOfTooltip(int tooltip);
// The box a field's text gets.
RECT OutputFieldBox(const OutputFieldPlace &place, int nameWidth);
// The channel, bank and program in the panel's font when they fit, else in
// the little one; the method's narrow field in the little font on one line,
// or on two broken at a blank.
PartsText FitOutputField(const OutputFieldPlace &place, const std::string &text);
// A field's tooltip: its help text, and the field's whole text when the
// field shows it cut.
std::string OutputFieldTooltip(const OutputFieldPlace &place, const std::string &text);

} // namespace Quorvane
