#include "base/system_error_text.h"

#include <gtest/gtest.h>

using Quorvane::SystemErrorText;

TEST(SystemErrorTextTest, GivesTheSystemsWordsWithoutTheLineEnd)
{
    const std::string words = SystemErrorText(ERROR_FILE_NOT_FOUND);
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
