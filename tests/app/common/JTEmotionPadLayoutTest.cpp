/*
 * Checks the arithmetic that places emoticon keys on a pad, without building views. A screen
 * height selects the columns and keys per page, the keys are split into pages that each end up
 * with a backspace, and an index on a page is turned into a frame beside the send key. The tests
 * tie these steps together: a full page must leave the send key free, and the pages put end to end
 * must give back the whole table.
 */
#include "app/common/JTEmotionPadLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> keys(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("[k" + std::to_string(i) + "]");
    return out;
}

// The comparisons are strict, so frames that merely share an edge do not count as overlapping.
bool overlaps(const ui::Rect& a, const ui::Rect& b)
{
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width
        && a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

struct HeightCase {
    double height;
    double width;
    int columns;
    int perPage;
};

class JTEmotionPadLayoutTest : public testing::TestWithParam<HeightCase> { };

TEST_P(JTEmotionPadLayoutTest, FullPageKeepsEveryKeyClearOfTheSendKey)
{
    const HeightCase& c = GetParam();
    auto metrics = emotionpad::metricsForScreenHeight(c.height);
    EXPECT_EQ(metrics.columns, c.columns);
    EXPECT_EQ(metrics.perPage, c.perPage);

    ui::Size pad { c.width, 216 };
    auto pages = emotionpad::pages(keys(126), metrics);
    ASSERT_FALSE(pages.empty());
    const auto& page = pages.front();
    // One more than perPage, because the backspace is added to the keys. With 6 columns, three
    // rows have 18 cells: 15 keys, the backspace and two cells left to the send key.
    ASSERT_EQ(page.size(), std::size_t(c.perPage + 1));
    // On a full page the backspace closes the second row, above the send key: with 6 columns that
    // is index 11.
    EXPECT_EQ(page[std::size_t(2 * c.columns - 1)], emotionpad::kBackspaceKey);
    ui::Rect send = emotionpad::sendFrame(c.columns, pad);
    for (std::size_t i = 0; i < page.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(overlaps(emotionpad::keyFrame(int(i), c.columns, pad), send));
    }
    // Every key of the table is on some page, in order.
    std::vector<std::string> all;
    for (const auto& p : pages)
        for (const auto& k : p)
            if (k != emotionpad::kBackspaceKey)
                all.push_back(k);
    EXPECT_EQ(all, keys(126));
}

INSTANTIATE_TEST_SUITE_P(, JTEmotionPadLayoutTest,
    testing::Values(HeightCase { 568, 320, 6, 15 }, HeightCase { 667, 375, 7, 18 },
        HeightCase { 736, 414, 8, 21 }, HeightCase { 480, 320, 5, 12 }),
    [](const auto& info) { return std::to_string(int(info.param.height)); });

TEST(JTEmotionPadLayoutPagesTest, ShortLastPageTakesBackspaceRightAfterItsLastKey)
{
    // This height gives 15 keys a page, so 19 keys leave four for the second page, and the
    // backspace follows them as the fifth instead of going to the end of the second row.
    auto metrics = emotionpad::metricsForScreenHeight(568);
    auto pages = emotionpad::pages(keys(19), metrics);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(
        pages[1], (std::vector<std::string> { "[k15]", "[k16]", "[k17]", "[k18]", "backspace" }));
    // All on the first row.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(emotionpad::keyFrame(i, metrics.columns, { 320, 216 }).origin.y,
            emotionpad::keyFrame(0, metrics.columns, { 320, 216 }).origin.y);
}

TEST(JTEmotionPadLayoutPagesTest, NoKeysMakeNoPages)
{
    EXPECT_TRUE(emotionpad::pages({}, emotionpad::metricsForScreenHeight(667)).empty());
}

TEST(JTEmotionPadLayoutPagesTest, FramesFollowTheGaps)
{
    // 320 wide, 6 columns: gap (320 - 240) / 7; 216 high: vertical gap (216 - 20 - 120) / 4.
    double g = 80.0 / 7, v = 19;
    // Index 7 with 6 columns is the second key of the second row, since both count from zero, so
    // it lies one key and two gaps in from each edge.
    ui::Rect seventh = emotionpad::keyFrame(7, 6, { 320, 216 });
    EXPECT_DOUBLE_EQ(seventh.origin.x, g + (g + 40));
    EXPECT_DOUBLE_EQ(seventh.origin.y, v + (v + 40));
    ui::Rect send = emotionpad::sendFrame(6, { 320, 216 });
    // The send key is two 40-point keys and the gap between them wide, and keeps one gap to the
    // right edge. Its top is 137: 216 less the 20 at the bottom, the key's 40 and a gap of 19.
    EXPECT_DOUBLE_EQ(send.origin.x, 320 - (g + 80) - g);
    EXPECT_DOUBLE_EQ(send.origin.y, 196 - 40 - v);
    EXPECT_DOUBLE_EQ(send.size.width, g + 80);
}

TEST(JTEmotionPadLayoutPagesTest, PageIndicatorTurnsAtHalfAPage)
{
    EXPECT_EQ(emotionpad::pageAtOffset(0, 320), 0);
    EXPECT_EQ(emotionpad::pageAtOffset(159, 320), 0);
    // Exactly half of a 320-point page already counts as the next page, while 159 still belongs to
    // the first.
    EXPECT_EQ(emotionpad::pageAtOffset(160, 320), 1);
    EXPECT_EQ(emotionpad::pageAtOffset(640, 320), 2);
}

}  // namespace
