/*
 * Checks the geometry, colours and pictures of small views: an unread badge, a skin-coloured
 * button, a button with a picture above its title, a picture attachment for rich text and a
 * footer. Expected sizes can be worked out by hand because the fixture swaps in a text measurer
 * with fixed character widths. The skin accent, the shared profile and the measurer are shared
 * state, so the fixture resets the first two around the tests. Views that need layout go into the
 * fixture's window, and time moves only when a test runs its clock.
 */
#include "app/common/ButtonTopImageAndBottomTitle.h"
#include "app/common/FooterView.h"
#include "app/common/ImageTextAttachment.h"
#include "app/common/JTBadgeValueLabel.h"
#include "app/common/JTButton.h"
#include "app/common/JTSkinAccent.h"

#include "app/account/JTProfile.h"
#include "platform/ui/Image.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Compares with a tolerance because badge frames are built from fractions such as 10.8 + 4, where
// exact equality could fail on rounding alone.
void expectNear(const ui::Rect& a, const ui::Rect& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

class SmallWidgetsTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // 9-point text: characters 9 wide, lines 10.8 high.
        ui::TextMeasurer::setShared(std::make_shared<ui::FixedAdvanceMeasurer>(1.0, 1.2));
        // Drops a profile left by an earlier test, whose skin table or skin type would change the
        // colours expected here.
        JTProfile::releaseShareInstance();
    }
    void TearDown() override
    {
        // The accent function may read the shared profile, so it goes first; a colour lookup after
        // the release could otherwise bring the profile back.
        JTSkinAccent::install(nullptr);
        JTProfile::releaseShareInstance();
        UiTest::TearDown();
    }
    // Gtest destroys the fixture after TearDown, so this home still exists while the profile is
    // being released.
    testsupport::TempHome home_;
};

TEST_F(SmallWidgetsTest, BadgeTextAndShape)
{
    struct Case {
        long long count;
        const char* text;
        double width;  // height is always 10.8 + 4
    };
    // One digit gives a 14.8 square; longer text gets 4 on each side, so two characters need 2 * 9
    // + 8 = 26 and three need 3 * 9 + 8 = 35. Both sides of 9/10 and 99/100 are tried, and 1000 is
    // no wider than 100 because the text stops at 99+.
    for (const Case& c : { Case { 1, "1", 14.8 }, Case { 9, "9", 14.8 }, Case { 10, "10", 26 },
             Case { 99, "99", 26 }, Case { 100, "99+", 35 }, Case { 1000, "99+", 35 } }) {
        SCOPED_TRACE(c.count);
        auto badge = JTBadgeValueLabel::create({ 50, 20 }, c.count);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text(), c.text);
        EXPECT_DOUBLE_EQ(badge->frame().width(), c.width);
        EXPECT_DOUBLE_EQ(badge->frame().height(), 14.8);
        // Half the height, so a one-digit badge is a full circle and a wider one has round ends.
        EXPECT_DOUBLE_EQ(badge->cornerRadius(), 7.4);
        // Grown around the point it was made at: 2 above, 2 or 4 to the left.
        EXPECT_DOUBLE_EQ(badge->frame().y(), 18);
        EXPECT_DOUBLE_EQ(badge->frame().x(), c.width == 14.8 ? 48 : 46);
    }
    // A count of zero yields a null pointer instead of an empty badge, so callers must test the
    // result.
    EXPECT_FALSE(JTBadgeValueLabel::create({ 50, 20 }, 0));
}

TEST_F(SmallWidgetsTest, BadgeFrameFollowsEveryChangeOfItsText)
{
    struct Step {
        long long count;
        ui::Rect frame;
    };
    auto badge = JTBadgeValueLabel::create({ 50, 20 }, 5);
    ASSERT_TRUE(badge);
    // The left edge depends on the original point, not on the previous frame: it moves from 48 to
    // 46 at 12, stays there for 100 and 10, and returns to 48 at 3. Offsets taken from the last
    // frame would add up over these steps.
    for (const Step& s : { Step { 12, { 46, 18, 26, 14.8 } }, Step { 100, { 46, 18, 35, 14.8 } },
             Step { 10, { 46, 18, 26, 14.8 } }, Step { 3, { 48, 18, 14.8, 14.8 } } }) {
        SCOPED_TRACE(s.count);
        badge->setUnreadCount(s.count);
        EXPECT_EQ(badge->unreadCount(), s.count);
        expectNear(badge->frame(), s.frame);
    }
}

TEST_F(SmallWidgetsTest, BadgeTextIsCentredVertically)
{
    auto badge = JTBadgeValueLabel::create({ 0, 0 }, 7);
    // A 10.8-high line centred in a height of 30 starts at 9.6, and 9.6 + 5.4 = 15.
    ui::Rect r = badge->textRectForBounds({ 0, 0, 14.8, 30 }, 1);
    EXPECT_DOUBLE_EQ(r.y() + r.height() / 2, 15);
}

TEST_F(SmallWidgetsTest, SkinButtonColoursFollowEnabledAndTheSkinOfTheMoment)
{
    // The shell's wiring: the accent is the profile's skin colour of the moment.
    JTSkinAccent::install([] {
        // Asks the profile again on each call, so a later change of skin type reaches the next
        // colour lookup.
        JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
        return ui::Color { c.red, c.green, c.blue, c.alpha };
    });
    auto profile = JTProfile::shareInstance();
    foundation::Dictionary table;
    table.set("bgcor6", foundation::Value("5c9afe"));
    // Skin type 1 reads the key with the _1 suffix, while type 0 reads the plain key.
    table.set("bgcor6_1", foundation::Value("ff3d1f"));
    profile->setSkinColorTable(table);
    const ui::Color blue = ui::Color::rgb(92, 154, 254), red = ui::Color::rgb(255, 61, 31);

    // Built after the accent is installed, since the border takes its colour from it.
    JTButton button({ 0, 0, 200, 44 });
    EXPECT_EQ(button.borderWidth(), 1);
    EXPECT_EQ(button.borderColor(), blue);
    EXPECT_EQ(button.cornerRadius(), 3);

    struct Step {
        const char* what;
        int skin;
        bool enabled;
        ui::Color background, title;
    };
    // The steps build on each other: the third changes only the skin and must still find the blue
    // set by the second, and the fourth shows that setEnabled is what fetches the new colour.
    for (const Step& s : { Step { "disabled", 0, false, ui::Color::white(), blue },
             Step { "enabled", 0, true, blue, ui::Color::white() },
             Step { "skin changed, nothing redone", 1, true, blue, ui::Color::white() },
             Step { "next setEnabled takes the new skin", 1, false, ui::Color::white(), red } }) {
        SCOPED_TRACE(s.what);
        profile->setSkinType(s.skin);
        // The step is picked out by its label, so rewording it in the table alone would make it
        // call setEnabled and no longer test a bare skin change.
        if (std::string(s.what) != "skin changed, nothing redone")
            button.setEnabled(s.enabled);
        EXPECT_EQ(button.isEnabled(), s.enabled);
        EXPECT_EQ(button.backgroundColor(), s.background);
        EXPECT_EQ(button.titleColorForState(button.state()), s.title);
    }

    button.setBorderHidden(true);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.borderWidth(), 0);
    EXPECT_EQ(button.backgroundColor(), ui::Color::white());

    JTButton outlined({ 0, 0, 200, 44 }, red);
    EXPECT_EQ(outlined.borderWidth(), 0.6);
    EXPECT_EQ(outlined.borderColor(), red);
    EXPECT_EQ(outlined.titleColorForState(ui::ControlState::Normal), red);
}

TEST_F(SmallWidgetsTest, PictureSquareSitsAboveTheTitle)
{
    auto button = std::make_shared<ButtonTopImageAndBottomTitle>(ui::Rect { 20, 100, 60, 90 });
    button->setTitle("微信好友");
    button->setImageWithName("", "public_avatar_s");
    window->addSubview(button);
    window->layoutIfNeeded();
    // The picture is a square as wide as the button, 60 by 60. The title starts 6 below it at 66
    // and takes the remaining 90 - 66 = 24.
    EXPECT_EQ(button->imageView().frame(), (ui::Rect { 0, 0, 60, 60 }));
    EXPECT_EQ(button->titleLabel().frame(), (ui::Rect { 0, 66, 60, 24 }));
    EXPECT_EQ(button->titleLabel().font(), ui::Font::boldSystem(14));
    // The placeholder shows at once; an empty address never replaces it.
    EXPECT_EQ(button->currentImage(), ui::Image::named("public_avatar_s"));
    clock->runFor(1);
    EXPECT_EQ(button->currentImage(), ui::Image::named("public_avatar_s"));
    EXPECT_EQ(ButtonTopImageAndBottomTitle::backgroundRectForBounds({ 0, 0, 60, 90 }),
        (ui::Rect { 0, 0, 60, 60 }));
}

class MaxWidth : public ImageAttachementDelegate {
public:
    std::optional<double> imageMaxWidth4Attachement(ImageTextAttachment&) override { return 120; }
};

TEST_F(SmallWidgetsTest, AttachmentPicturesAreScaledDownToTheWidthNeverUp)
{
    struct Case {
        ui::Size size;
        double maxWidth;
        ui::Rect fit;
    };
    // The scale is 200 / 400 = 0.5 in the first case, hence 200 by 150; the second already fits
    // and stays as it is. A width of 0 gives an empty rect even when there is a height.
    for (const Case& c : { Case { { 400, 300 }, 200, { 0, 0, 200, 150 } },
             Case { { 100, 50 }, 200, { 0, 0, 100, 50 } }, Case { { 0, 0 }, 200, {} },
             Case { { 0, 50 }, 200, {} } }) {
        SCOPED_TRACE(c.size.width);
        EXPECT_EQ(ImageTextAttachment::fitRectWithOrigingSize(c.size, c.maxWidth), c.fit);
    }

    auto attachment = std::make_shared<ImageTextAttachment>();
    attachment->image = ui::Image::placeholder({ 400, 300 }, "photo");
    // With no delegate the limit is 200.
    EXPECT_EQ(attachment->attachmentBounds(), (ui::Rect { 0, 0, 200, 150 }));
    auto delegate = std::make_shared<MaxWidth>();
    attachment->delegate = delegate;
    // The stored bounds are worked out again here with the delegate's limit: 120 / 400 = 0.3, and
    // 300 * 0.3 = 90.
    attachment->refreshBounds();
    EXPECT_EQ(attachment->bounds, (ui::Rect { 0, 0, 120, 90 }));
    // The rich-text helpers find it as the picture they read.
    attachment->imageParam.set("tag", foundation::Value("img-1"));
    auto text = ui::AttributedString::withAttachment(attachment);
    // An attachment takes up one character of the string, so this range covers all of it.
    auto images = textcontrol::imagesInRange(text, { 0, 1 });
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ(images->front().get(), attachment.get());
}

TEST_F(SmallWidgetsTest, FooterIsWhiteAndKeepsItsHeight)
{
    FooterView footer({ 0, 0, 375, 40 });
    footer.setViewHeight(40);
    EXPECT_EQ(footer.backgroundColor(), ui::Color::white());
    EXPECT_EQ(footer.viewHeight(), 40);
}

}  // namespace
