#include "app/Categories/StringNumbers.h"

#include <gtest/gtest.h>

TEST(StringNumbersTest, Placeholder) { EXPECT_EQ(intValue(" 42abc"), 42); }
