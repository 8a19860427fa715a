/*
 * Checks the text order used for sorting section titles, through the sort predicate and through
 * the three-way compare behind a sign check.
 */
#include "app/Categories/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(LocalizedCompareTest, SectionTitlesSortSignsDigitsChineseThenLetters)
{
    std::vector<std::string> titles { "Z", "没有拼音", "b", "创建者", "7", "A", "#", "1", "L" };
    std::sort(titles.begin(), titles.end(), LocalizedCaseInsensitiveLess {});
    // Plain byte order would fail: it puts "Z" before "b" and the Chinese titles last.
    EXPECT_EQ(titles,
        (std::vector<std::string> { "#", "1", "7", "创建者", "没有拼音", "A", "b", "L", "Z" }));
}

TEST(LocalizedCompareTest, CaseIsIgnored)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    for (const Case& c : { Case { "a", "A", 0 }, Case { "zhang", "ZHANG", 0 },
             Case { "a", "B", -1 }, Case { "B", "a", 1 }, Case { "", "a", -1 } }) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int r = localizedCaseInsensitiveCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

}  // namespace
