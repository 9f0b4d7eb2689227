// The letters and digits that every reader of names and control words shares: ASCII only, the
// same whether a byte comes as a char (negative above 127) or as an unsigned char.

#include "AsciiText.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{

TEST(AsciiTextTest, LettersAndDigitsAreAsciiOnlyForEveryByte)
{
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view kDigits = "0123456789";
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const auto byte = static_cast<unsigned char>(code);
        const auto c = static_cast<char>(byte);
        const bool letter = kLetters.find(c) != std::string_view::npos;
        const bool digit = kDigits.find(c) != std::string_view::npos;
        EXPECT_EQ(IsAsciiLetter(byte), letter);
        EXPECT_EQ(IsAsciiLetter(c), letter);
        EXPECT_EQ(IsAsciiDigit(byte), digit);
        EXPECT_EQ(IsAsciiDigit(c), digit);
    }
}

} // namespace
