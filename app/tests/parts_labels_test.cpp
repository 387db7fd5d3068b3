/*
 * Checks the parts window's text fitting against width tables of the test's own, 256 entries
 * indexed by character. A drummer's label keeps its number whole and cuts the name before it,
 * marking the cut with dots. A field breaks into lines at blanks but cuts a word that does not
 * fit, and reports whether the text stayed whole. Given several fonts, a text takes the first one
 * that holds it whole, and the drummer rows share one font for all of their labels.
 */
#include "app/parts_labels.h"

#include <gtest/gtest.h>

namespace {

using namespace Quorvane;

// Every character 5 pixels wide, the blank 3.
struct Widths {
    long table[256];
    Widths()
    {
        for (long &w : table)
            w = 5;
        // The cast keeps a char from indexing the table below zero.
        table[static_cast<unsigned char>(' ')] = 3;
    }
};

TEST(PartsLabels, TheElementNumberStaysWholeWhileTheNameGivesWay)
{
    const Widths w;
    struct Case {
        const char *name;
        int element;
        long room;
        const char *label;
    } cases[] = {
        {"Quorvane Grindelvosket", 1, 200, "Quorvane Grindelvosket 1"},
        {"Quorvane Grindelvosket", 2, 60, "Quorvan... 2"},
        {"Quorvane Grindelvosket", 1, 60, "Quorvan... 1"},
        {"Quorvane Vostrapellin", 0, 60, "Quorvane..."},
        {nullptr, 2, 60, "- 2"},
        {"", 0, 60, "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DrummerLabel(c.name, c.element, w.table, c.room), c.label) << c.room;
}

TEST(PartsLabels, FittingCutsAtTheRoomAndMarksTheCut)
{
    const Widths w;
    EXPECT_EQ(FitText("abcd", w.table, 20), "abcd");
    // "abcdef" is 30, more than 20: "a..." takes 5 + 15 = 20. In room 10 even the dots are cut.
    EXPECT_EQ(FitText("abcdef", w.table, 20), "a...");
    EXPECT_EQ(FitText("abcdef", w.table, 10), "..");
    EXPECT_EQ(FitText("abcdef", w.table, 0), "");
    EXPECT_EQ(TextWidth("a b", w.table), 13);
}

TEST(PartsLabels, ANarrowFieldBreaksAtABlankButNeverInAWord)
{
    const Widths w;
    using Lines = std::vector<std::string>;
    struct Case {
        const char *text;
        long room;
        Lines lines;
        bool whole;
    } cases[] = {
        {"Ctrl 32", 40, {"Ctrl 32"}, true},
        {"Ctrl 32", 24, {"Ctrl", "32"}, true},
        {"Ctrl 0", 24, {"Ctrl", "0"}, true},
        // One word too long is cut, not broken over two lines.
        {"Normal", 24, {"N..."}, false},
        {"Normal", 30, {"Normal"}, true},
        {"Normal", 3, {""}, false},
        {"Control 32", 24, {"C...", "32"}, false},
    };
    for (const Case &c : cases) {
        const FieldText field = FieldLines(c.text, w.table, c.room);
        EXPECT_EQ(field.lines, c.lines) << c.text << " in " << c.room;
        EXPECT_EQ(field.whole, c.whole) << c.text << " in " << c.room;
    }
}

// A wide font (every character 5 pixels) and a narrow one (3).
struct TwoFonts {
    long wide[256];
    long narrow[256];
    TwoFonts()
    {
        for (long &w : wide)
            w = 5;
        for (long &w : narrow)
            w = 3;
    }
    // The wide font comes first, so it is taken whenever the text fits it.
    std::vector<const long *> tables() const { return {wide, narrow}; }
};

TEST(PartsLabels, ATextTakesTheFirstFontThatHoldsItWhole)
{
    const TwoFonts fonts;
    struct Case {
        const char *text;
        long room;
        size_t font;
        const char *shown;
        bool whole;
    } cases[] = {
        {"abcdef", 30, 0, "abcdef", true},
        {"abcdef", 29, 1, "abcdef", true},
        {"abcdef", 18, 1, "abcdef", true},
        {"abcdef", 17, 1, "ab...", false},
        {"", 0, 0, "", true},
    };
    for (const Case &c : cases) {
        const FittedText fitted = FitInFonts(c.text, fonts.tables(), c.room);
        EXPECT_EQ(fitted.font, c.font) << c.text << " in " << c.room;
        EXPECT_EQ(fitted.text, c.shown) << c.text << " in " << c.room;
        EXPECT_EQ(fitted.whole, c.whole) << c.text << " in " << c.room;
    }
}

TEST(PartsLabels, TheDrummerRowsShareTheFontThatHoldsEveryLabelWhole)
{
    const TwoFonts fonts;
    // "Vostra" 30 wide, "Grindelvo 1" 55 (wide font); 33 in the narrow one.
    const std::vector<const char *> names = {"Vostra", "Grindelvo", "Grindelvo"};
    struct Case {
        long room;
        size_t font;
        std::vector<std::string> labels;
    } cases[] = {
        {55, 0, {"Vostra", "Grindelvo 1", "Grindelvo 2"}},
        // The first label would fit the wide font, but the rows go together.
        {54, 1, {"Vostra", "Grindelvo 1", "Grindelvo 2"}},
        {33, 1, {"Vostra", "Grindelvo 1", "Grindelvo 2"}},
        {32, 1, {"Vostra", "Grind... 1", "Grind... 2"}},
    };
    for (const Case &c : cases) {
        const FittedLabels fitted = DrummerLabels(names, fonts.tables(), c.room);
        EXPECT_EQ(fitted.font, c.font) << c.room;
        EXPECT_EQ(fitted.labels, c.labels) << c.room;
    }
    // No fitting here: the name and the number, and "-" when there is no name.
    EXPECT_EQ(DrummerLabelText("Grindelvo", 2), "Grindelvo 2");
    EXPECT_EQ(DrummerLabelText(nullptr, 0), "-");
}

} // namespace
