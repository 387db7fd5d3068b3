/*
 * Tests SystemErrorText and FileErrorText: the system's message comes back without trailing line
 * end or space, a code without one becomes its decimal number, and FileErrorText rewords held
 * files and a full disk.
 */
#include "base/system_error_text.h"

#include <gtest/gtest.h>

using Quorvane::SystemErrorText;

TEST(SystemErrorTextTest, GivesTheSystemsWordsWithoutTheLineEnd)
{
    const std::string words = SystemErrorText(ERROR_FILE_NOT_FOUND);
    // The fallback form would be "Error 2." for ERROR_FILE_NOT_FOUND, so a different string shows
    // a system message was found.
    EXPECT_NE(words, "Error 2.") << "the system has words for it";
    ASSERT_FALSE(words.empty());
    EXPECT_NE(words.back(), '\n');
    EXPECT_NE(words.back(), '\r');
    EXPECT_NE(words.back(), ' ');
}

TEST(SystemErrorTextTest, NamesTheCodeTheSystemHasNoWordsFor)
{
    EXPECT_EQ(SystemErrorText(0x2000FFFFu), "Error 536936447.");
}

// A file another program holds is said so; other errors in the system's
// words.
TEST(SystemErrorTextTest, AFileAnotherProgramHoldsIsSaidSo)
{
    struct Case {
        DWORD error;
        const char *text;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, "Another program holds it."},
        {ERROR_LOCK_VIOLATION, "Another program holds it."},
        {ERROR_DISK_FULL, "Disk full."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Quorvane::FileErrorText(c.error), c.text) << c.error;
}
