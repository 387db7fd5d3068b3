/*
 * Works out the text boxes of the parts window's layout and fits texts into them. Widths come from
 * the shared font kit's per-font tables, and fitting tries the panel font first and the little
 * font second, reporting the chosen font as a kit font index. The painter draws into these same
 * boxes, so fitting and drawing agree on the room. OutputFieldTooltip reuses the same fit to add
 * the full text to a tooltip only when the field had to cut it.
 */
#include "app/parts_texts.h"

#include "app/parts_labels.h"
#include "app/parts_layout.h"
#include "gui/draw/shared_objects.h"

namespace Quorvane {

namespace {

// The output row; texts keep two pixels from the boxes' frames.
constexpr long kOutputTop = kRowsTop + 3 * kRowHeight;
constexpr long kOutputBottom = kOutputTop + kRowHeight;
constexpr long kInset = 2;

const long *fontWidths(long font)
{
    long height = 0;
    long *widths = nullptr;
    sharedFont.GetFontParams(font, height, widths);
    return widths;
}

// The panel's font, then the little one: those the kit has.
std::vector<const long *> panelThenLittle(std::vector<long> &fonts)
{
    // fonts gets each kept table's kit index at the same position, so a fitted table index maps
    // back to a font: without the panel font's table, index 0 is kLittleFont.
    std::vector<const long *> tables;
    for (long font : {kPanelFont, kLittleFont})
        if (const long *widths = fontWidths(font)) {
            tables.push_back(widths);
            fonts.push_back(font);
        }
    return tables;
}

long width(const RECT &box)
{
    return box.right - box.left;
}

} // namespace

DrummerRowTexts FitDrummerRows(const std::vector<const char *> &names, int W)
{
    std::vector<long> fonts;
    const std::vector<const long *> tables = panelThenLittle(fonts);
    // With neither table, every label is empty and the panel font is reported.
    if (tables.empty())
        return {kPanelFont, std::vector<std::string>(names.size())};
    // Row 0's box width serves every row, since all rows share the same left and right edges.
    const FittedLabels fitted = DrummerLabels(names, tables, width(DrummerLabelBox(0, W)));
    return {fonts[fitted.font], fitted.labels};
}

RECT DrummerLabelBox(int row, int W)
{
    const long top = kRowsTop + row * kRowHeight;
    return {90 + kInset, top + kInset, W + 90 - kInset, top + kRowHeight - kInset};
}

PartsText FitInPanelFonts(const std::string &text, const RECT &box)
{
    std::vector<long> fonts;
    const std::vector<const long *> tables = panelThenLittle(fonts);
    // With no fonts there are no lines, and the text counts as whole only when it is empty.
    if (tables.empty())
        return {kPanelFont, {}, text.empty()};
    const FittedText fitted = FitInFonts(text, tables, width(box));
    return {fonts[fitted.font], {fitted.text}, fitted.whole};
}

RECT DrummersHeaderBox(int W)
{
    return {90 + kInset, kHeaderTop + kInset, W + 90 - kInset, kRowsTop - kInset};
}

RECT OutputNameBox(int W)
{
    return {90 + kInset, kOutputTop + kInset, W + 82 - kInset, kOutputBottom - kInset};
}

const std::vector<OutputFieldPlace> &OutputFieldPlaces()
{
    // Each entry gives a field's left and right edge as offsets from W, and the tooltip id that
    // names it.
    static const std::vector<OutputFieldPlace> places = {{OutputField::Channel, 142, 194, 18},
                                                         {OutputField::BankMethod, 194, 220, 19},
                                                         {OutputField::Bank, 220, 298, 20},
                                                         {OutputField::Program, 298, 376, 21}};
    return places;
}

const OutputFieldPlace *OutputFieldOfTooltip(int tooltip)
{
    for (const OutputFieldPlace &place : OutputFieldPlaces())
        if (place.tooltip == tooltip)
            return &place;
    return nullptr;
}

RECT OutputFieldBox(const OutputFieldPlace &place, int W)
{
    // The method's narrow field gives its text all but its frame.
    if (place.field == OutputField::BankMethod)
        return {W + place.left + 1, kOutputTop, W + place.right - 1, kOutputBottom};
    // Other fields lose four pixels on each side and two at the top and bottom: Bank's 220..298
    // leaves 70 pixels.
    return {W + place.left + 2 * kInset, kOutputTop + kInset, W + place.right - 2 * kInset,
            kOutputBottom - kInset};
}

PartsText FitOutputField(const OutputFieldPlace &place, const std::string &text)
{
    // A W of 0 is enough, since only the box's width is used.
    const RECT box = OutputFieldBox(place, 0);
    if (place.field == OutputField::BankMethod) {
        // The method field uses only the little font and may break into two lines.
        const long *widths = fontWidths(kLittleFont);
        if (!widths)
            return {kLittleFont, {}, text.empty()};
        const FieldText field = FieldLines(text, widths, width(box));
        return {kLittleFont, field.lines, field.whole};
    }
    return FitInPanelFonts(text, box);
}

std::string OutputFieldTooltip(const OutputFieldPlace &place, const std::string &text)
{
    std::string tip = PartsTooltipText(place.tooltip);
    // The full text joins the tooltip only when the field shows it cut.
    if (!FitOutputField(place, text).whole)
        tip += ": " + text;
    return tip;
}

} // namespace Quorvane
