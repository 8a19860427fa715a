// One hexadecimal digit's value, over every byte.
#include "platform/foundation/Hex.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(HexTest, DigitsOfEitherCaseAndNothingElse)
{
    const std::string digits = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, values above 127 turn negative: 200 becomes -56. Those must yield
        // -1 as well.
        char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        // Decimal digits are found in both strings at the same index; 'B' misses the lower-case
        // one and gets 11 from the upper.
        auto lowerAt = digits.find(c);
        auto upperAt = upper.find(c);
        int expected = lowerAt != std::string::npos ? static_cast<int>(lowerAt)
            : upperAt != std::string::npos          ? static_cast<int>(upperAt)
                                                    : -1;
        EXPECT_EQ(hexDigitValue(c), expected);
    }
    // Also proves the function usable in constant expressions.
    static_assert(hexDigitValue('F') == 15 && hexDigitValue('g') == -1);
}

}  // namespace
}  // namespace foundation
