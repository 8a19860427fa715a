/*
 * Drives the emotion pad through real taps and drags at three screen sizes and checks what reaches
 * its delegate. The fixture puts the pad in the bottom 216 points of a fresh window, and a
 * recording delegate turns every press into a string in one list, so both the content and the
 * order of presses can be compared. Expected page counts and keys are worked out from the size's
 * keys per page and the loaded emotion array.
 */
#include "app/common/JTEmotionPad.h"

#include "app/Categories/NSUtilEmotion.h"
#include "app/common/JTEmotionPadLayout.h"
#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <string>
#include <vector>

namespace {

class RecordingDelegate : public JTEmotionPadDelegate {
public:
    void inputEmotion(const std::string& key) override { events.push_back(key); }
    void deleteWithEmotionPad() override { events.push_back("delete"); }
    void sendMessageWithEmotionPad() override { events.push_back("send"); }
    std::vector<std::string> events;
};

struct Size {
    double width;
    double height;
    // Emotion keys on one page, without the delete key that each full page also carries.
    int perPage;
};

class JTEmotionPadTest : public ui::testing::UiTest, public testing::WithParamInterface<Size> {
protected:
    // The screen size is set before the window and the pad are built, so both are made for the
    // size under test. At 667 high the pad starts at y = 451.
    void SetUp() override
    {
        UiTest::SetUp();
        ui::Screen::setSize({ GetParam().width, GetParam().height });
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingDelegate>();
        pad = JTEmotionPad::create({ 0, GetParam().height - 216, GetParam().width, 216 }, delegate);
        window->addSubview(pad);
        window->layoutIfNeeded();
    }
    // A missing page is recorded as a failure and then at() throws, because ASSERT cannot be used
    // in a function that returns a value.
    std::vector<std::shared_ptr<JTEmojiButton>> keysOfPage(std::size_t page)
    {
        auto pages = ui::drive::findAll(*pad->emotionScrollView(), "JTEmotionPadPage");
        EXPECT_GT(pages.size(), page);
        return ui::drive::findAllOf<JTEmojiButton>(*pages.at(page));
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<JTEmotionPad> pad;
};

TEST_P(JTEmotionPadTest, PagesHoldOnlyTheFreeSlotsAndTapsReachTheDelegate)
{
    std::size_t keyCount = NSUtil::loadEmotionArray().array().size();
    ASSERT_EQ(keyCount, 126u);
    int perPage = GetParam().perPage;
    // Rounds up, so a partly filled last page counts: 126 keys at 18 a page give 7 pages, at 21
    // give 6, and at 15 give 9 (140 / 15, rounded down).
    std::size_t pages = (keyCount + std::size_t(perPage) - 1) / std::size_t(perPage);
    EXPECT_EQ(pad->emojiPageControl()->numberOfPages(), int(pages));
    EXPECT_EQ(pad->emotionScrollView()->contentSize().width, GetParam().width * double(pages));

    auto first = keysOfPage(0);
    ASSERT_EQ(first.size(), std::size_t(perPage + 1));
    auto send = ui::drive::findShownByText(*pad, JTEmotionPad::kSendTitle);
    ASSERT_TRUE(send);
    // No key lies under the send key, where a tap would send instead of picking.
    ui::Rect sendRect = send->convertRectTo(send->bounds(), nullptr);
    for (const auto& key : first) {
        ui::Rect r = key->convertRectTo(key->bounds(), nullptr);
        // The comparisons are strict, so keys that merely share an edge with the send key do not
        // count as overlapping.
        bool overlap = r.origin.x < sendRect.origin.x + sendRect.size.width
            && sendRect.origin.x < r.origin.x + r.size.width
            && r.origin.y < sendRect.origin.y + sendRect.size.height
            && sendRect.origin.y < r.origin.y + r.size.height;
        EXPECT_FALSE(overlap) << key->emojiKey;
        ASSERT_TRUE(ui::drive::tap(*key)) << key->emojiKey;
    }
    ASSERT_TRUE(ui::drive::tap(*send));
    ASSERT_EQ(delegate->events.size(), first.size() + 1);
    EXPECT_EQ(delegate->events.front(), "[微笑]");
    // Events follow the order of the taps, so this index is the last key of the second row. With 7
    // columns it would be 13.
    EXPECT_EQ(delegate->events[std::size_t(
                  2 * emotionpad::metricsForScreenHeight(GetParam().height).columns - 1)],
        "delete");
    EXPECT_EQ(delegate->events.back(), "send");

    saveArtifact(*window, "emotion-pad-" + std::to_string(int(GetParam().height)), "common");
}

TEST_P(JTEmotionPadTest, SwipingTurnsThePageIndicator)
{
    double w = GetParam().width, y = GetParam().height - 100;
    ui::drive::drag(*window, { w - 20, y }, { 20, y }, 0.3);
    clock->runFor(1);
    EXPECT_EQ(pad->emotionScrollView()->contentOffset().x, w);
    EXPECT_EQ(pad->emojiPageControl()->currentPage(), 1);
    // The first key of page two is the emotion after the first page's last.
    auto second = keysOfPage(1);
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(ui::drive::tap(*second.front()));
    ASSERT_EQ(delegate->events.size(), 1u);
    // Indices start at 0: with 18 keys a page, page one holds 0 to 17 and page two starts at 18.
    EXPECT_EQ(delegate->events[0],
        NSUtil::loadEmotionArray().array()[std::size_t(GetParam().perPage)].string());
}

TEST_P(JTEmotionPadTest, PressesWithoutADelegateDoNothing)
{
    // This pad sits at the top of the window, clear of the fixture's pad at the bottom, so the tap
    // lands on it alone.
    auto orphan = JTEmotionPad::create({ 0, 0, GetParam().width, 216 }, {});
    window->addSubview(orphan);
    auto key = ui::drive::findAllOf<JTEmojiButton>(*orphan).front();
    EXPECT_TRUE(ui::drive::tap(*key));
    EXPECT_TRUE(delegate->events.empty());
}

// The height becomes the test name's suffix. Names must be unique, so two sizes may not share a
// height.
INSTANTIATE_TEST_SUITE_P(, JTEmotionPadTest,
    testing::Values(Size { 375, 667, 18 }, Size { 414, 736, 21 }, Size { 320, 568, 15 }),
    [](const auto& info) { return std::to_string(int(info.param.height)); });

}  // namespace
