// The conversation list's own geometry at the three screen sizes, without an engine: the strip
// by the width rule, the table below it (T = 62 only on the 736-point screen), the network
// row's label by the height rule, the swipe buttons of each kind of row, the work circle's
// badge text and the urgent-letter pile's slots, restacking and close.
#include "app/UI/conversations/JTSessionListNetworkStatusCell.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/UI/conversations/internal/SessionListLetterPile.h"
#include "app/api/models/JTSessionInfo.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// One screen size with the two numbers that don't follow from the test's width scale. The tests
// below loop over the whole table, so a change to the top or the rule for one size is made in one
// place.
struct SizeCase {
    ui::Size screen;
    double top;  // T of the table's height
    float rule;  // layoutScaleFactor
};

// The rule values equal the width divided by 375: 414 / 375 = 1.104 and 320 / 375 = 0.8533. This
// is a different scale from the strip's, which divides the width by 320, so the two must not be
// swapped: on the 375-point screen one gives 1 and the other 1.171875.
const std::vector<SizeCase> kSizes = { { { 375, 667 }, 64, 1.0f }, { { 414, 736 }, 62, 1.104f },
    { { 320, 568 }, 64, 0.85333335f } };

// Compares the four numbers one by one with a small tolerance, because the scaled products are
// rounded, and a failure then names the coordinate that is off.
void expectRect(const ui::Rect& got, const ui::Rect& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

class SessionListLayoutTest : public ui::testing::UiTest { };

TEST_F(SessionListLayoutTest, TheStripAndTableFollowTheWidthAndTheBars)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.screen.height);
        // For the 375-point width s is 1.171875, so the strip is 87.890625 high and the table 667
        // - 64 - 49 - 87.890625 = 466.109375. On the 320-point screen s is 1 and the table is 568
        // - 64 - 49 - 75 = 380 high.
        double s = c.screen.width / 320;
        EXPECT_DOUBLE_EQ(JTSessionListVC::stripHeight(c.screen), 75 * s);
        expectRect(JTSessionListVC::tableFrame(c.screen),
            { 0, 75 * s, c.screen.width, c.screen.height - c.top - 49 - 75 * s });
    }
}

TEST_F(SessionListLayoutTest, TheNetworkRowsLabelIsCentredByTheHeightRule)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.screen.height);
        ui::Screen::setSize(c.screen);
        ui::Rect f = JTSessionListNetworkStatusCell::labelFrameForWidth(c.screen.width);
        // The product is made in float, as the rule is a float, so the checks allow 1e-4 instead
        // of the 1e-6 used for pure doubles. At 414 points the label is about 331.2 wide and
        // starts at (414 - 331.2) / 2 = 41.4.
        double width = static_cast<double>(300 * c.rule);
        EXPECT_NEAR(f.width(), width, 1e-4);
        EXPECT_NEAR(f.x(), (c.screen.width - width) / 2, 1e-4);
        // The text line sits where the design's 12-point line (from y 11) is, whatever the
        // label's own height.
        EXPECT_NEAR(f.midY(), static_cast<double>(11 * c.rule + 6 * c.rule), 1e-4);
        EXPECT_GE(f.height(), static_cast<double>(12 * c.rule) - 1e-4);

        JTSessionListNetworkStatusCell cell(
            ui::TableViewCellStyle::Default, "networkStatusCell", f, JTSessionListVC::kNetworkText);
        EXPECT_EQ(cell.label()->text(), "连接失败，请检查网络设置！");
        EXPECT_FALSE(cell.label()->isHidden());
        EXPECT_NEAR(cell.label()->font().pointSize(), static_cast<double>(12 * c.rule), 1e-4);
        EXPECT_EQ(cell.label()->textColor(), ui::Color::rgb(102, 102, 102));
        EXPECT_EQ(cell.backgroundColor(), ui::Color::rgb(225, 236, 254));
        EXPECT_EQ(cell.selectionStyle, ui::TableViewCellSelectionStyle::None);
        // A reused row given no text keeps its own; an empty text hides the label.
        cell.reuseCellWithIdentifier("networkStatusCell", std::nullopt);
        EXPECT_EQ(cell.label()->text(), "连接失败，请检查网络设置！");
        cell.reuseCellWithIdentifier("networkStatusCell", std::string());
        EXPECT_TRUE(cell.label()->isHidden());
    }
}

TEST_F(SessionListLayoutTest, StripItemsPlaceIconTitleSeparatorsAndTheBadge)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.screen.height);
        ui::Screen::setSize(c.screen);
        // A new window for each size, so that the strip is laid out from nothing and no cell of
        // the previous size is found by the searches below.
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // Declared before the strip, whose callback writes to it by reference, so it outlives the
        // strip within this pass of the loop.
        std::vector<long> taps;
        auto strip = SessionListHeaderStrip::create(
            c.screen.width, [&](long item) { taps.push_back(item); });
        window->addSubview(strip->collectionView());
        window->layoutIfNeeded();
        double s = c.screen.width / 320, w = c.screen.width;
        expectRect(strip->collectionView()->frame(), { 0, 0, w, 75 * s });

        const char* titles[] = { "我的群组", "工作圈" };
        const char* icons[] = { "icon_group", "icon_work" };
        for (long item = 0; item < 2; ++item) {
            SCOPED_TRACE(item);
            auto cell = strip->collectionView()->cellForItemAtIndexPath({ 0, item });
            ASSERT_TRUE(cell);
            // The two cells share the width equally and touch: at 375 points the first covers 0 to
            // 187.5 and the second 187.5 to 375.
            expectRect(cell->frame(), { item * w / 2, 0, w / 2, 75 * s });
            auto images = ui::drive::findAllOf<ui::ImageView>(*cell);
            ASSERT_FALSE(images.empty());
            auto icon = images.front();
            // The icon is centred in its half: the middle of a cell of width w / 2 is w / 4, less
            // half of the icon's 25 * s. At 320 points that gives x = 80 - 12.5 = 67.5.
            expectRect(icon->frame(), { w / 4 - 12.5 * s, 18 * s, 25 * s, 25 * s });
            ASSERT_TRUE(icon->image());
            EXPECT_EQ(icon->image()->name(), icons[item]);
            EXPECT_FALSE(icon->image()->isPlaceholder());
            auto label = std::dynamic_pointer_cast<ui::Label>(
                ui::drive::findShownByText(*cell, titles[item]));
            ASSERT_TRUE(label);
            EXPECT_NEAR(label->frame().midX(), icon->frame().midX(), 1e-6);
            // Counts down from the icon's lower edge: a gap of 7 and then half of an 11-point
            // line, all scaled. At 320 points the icon ends at 43, so the title's centre is at
            // 55.5.
            EXPECT_NEAR(label->frame().midY(), icon->frame().maxY() + 7 * s + 5.5 * s, 1e-6);
            EXPECT_NEAR(label->font().pointSize(), 11 * s, 1e-9);
            EXPECT_EQ(label->textColor(), ui::Color::rgb(51, 51, 51));

            int rightShown = 0, bottoms = 0;
            for (const auto& v : cell->contentView().subviews()) {
                // The separators have no name to look up, so they are recognised by their grey.
                // Another subview of the same colour would be taken for a separator and fail the
                // frame checks.
                if (v->backgroundColor() != ui::Color::rgb(220, 220, 220))
                    continue;
                // Exact comparison works because 0.5 has an exact binary form. The height tells
                // the bottom line from the right-hand one, which is as high as the cell.
                if (v->frame().height() == 0.5) {
                    ++bottoms;
                    expectRect(v->frame(), { 0, 75 * s - 0.5, w / 2, 0.5 });
                } else {
                    expectRect(v->frame(), { w / 2 - 0.5, 0, 0.5, 75 * s });
                    // Hidden right-hand lines are not counted, so the last cell may either hide
                    // its line or have none. The first cell has to show exactly one, between the
                    // two items.
                    rightShown += v->isHidden() ? 0 : 1;
                }
            }
            EXPECT_EQ(bottoms, 1);
            EXPECT_EQ(rightShown, item == 0 ? 1 : 0);
            // The badge rides on the work circle's icon only.
            EXPECT_EQ(strip->tip()->superviewPtr() == icon.get(), item == 1);
        }
        // The frame is in the icon's coordinates: 12.5 * s is the middle of an icon 25 * s wide,
        // so the badge starts at its centre line. The 15 by 10 size does not scale with the
        // screen.
        expectRect(strip->tip()->frame(), { 12.5 * s, 0, 15, 10 });
        EXPECT_FALSE(strip->tip()->isEnabled());
        EXPECT_TRUE(strip->tip()->isHidden());
        ASSERT_TRUE(strip->tip()->backgroundImageForState(ui::ControlState::Disabled));
        EXPECT_EQ(
            strip->tip()->backgroundImageForState(ui::ControlState::Disabled)->name(), "backboard");

        // Tapped in reverse order, so that the recorded { 1, 0 } proves each tap reports its own
        // item and not just a running count.
        ui::drive::tap(*strip->collectionView()->cellForItemAtIndexPath({ 0, 1 }));
        ui::drive::tap(*strip->collectionView()->cellForItemAtIndexPath({ 0, 0 }));
        EXPECT_EQ(taps, (std::vector<long> { 1, 0 }));
        window.reset();
    }
}

TEST(SessionListTipTest, TheBadgeTextCapsAt99Plus)
{
    struct Case {
        std::int64_t count;
        const char* text;
    };
    // Covers both sides of the two limits: nothing is drawn at zero or below, 99 is still written
    // out, and 100 is the first count that turns into "99+".
    for (const Case& c : { Case { -3, "" }, Case { 0, "" }, Case { 1, "1" }, Case { 8, "8" },
             Case { 99, "99" }, Case { 100, "99+" }, Case { 110, "99+" } }) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(SessionListHeaderStrip::tipText(c.count), c.text);
    }
}

TEST(SessionListSwipeButtonsTest, TitlesAndColoursFollowTheKind)
{
    const ui::Color red = ui::Color::rgb(242, 104, 97), green = ui::Color::rgb(115, 191, 130),
                    grey = ui::Color::rgb(191, 191, 191);
    struct Case {
        const char* name;
        JTSessionType type;
        std::int64_t unread;
        bool pinned;
        std::vector<std::string> titles;
        std::vector<ui::Color> colours;
    };
    // Titles and colours are parallel lists, so entry i of one belongs to entry i of the other.
    // Mail has the pin button alone, even with 3 unread, while the other kinds tested get delete,
    // read mark and pin in that order. The unread count and the pin change the wording but not the
    // colours.
    for (const Case& c : {
             Case { "mail", JTSessionType::Mail, 3, false, { "置顶" }, { grey } },
             Case { "pinned mail", JTSessionType::Mail, 0, true, { "取消置顶" }, { grey } },
             Case { "read", JTSessionType::Single, 0, false, { "删除", "标记未读", "置顶" },
                 { red, green, grey } },
             Case { "unread pinned", JTSessionType::Single, 7, true,
                 { "删除", "标记已读", "取消置顶" }, { red, green, grey } },
             Case { "group", JTSessionType::Group, 2, false, { "删除", "标记已读", "置顶" },
                 { red, green, grey } },
             Case { "system", JTSessionType::System, 0, true, { "删除", "标记未读", "取消置顶" },
                 { red, green, grey } },
         }) {
        SCOPED_TRACE(c.name);
        JTSessionInfo s;
        s.sessionType = static_cast<std::int64_t>(c.type);
        s.unReadCount = c.unread;
        s.isTop = c.pinned;
        EXPECT_EQ(JTSessionListVC::buttonTitles(s), c.titles);
        EXPECT_EQ(JTSessionListVC::buttonColors(s), c.colours);
    }
}

// A pop-up that only keeps where it was put.
class PlacedPopup : public JTJMXReadPopup {
public:
    explicit PlacedPopup(ui::Point at)
        : centre(at)
    {
    }
    // There is no view to give, so positions can be observed through refreshPosition alone and the
    // pile is tested without a window.
    std::shared_ptr<ui::View> view() override { return nullptr; }
    void refreshPosition(double x, double y) override { centre = { x, y }; }
    ui::Point centre;
};

TEST(SessionListLetterPileTest, FiveLettersRestackAndTheOneThatClosedLeaves)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.screen.height);
        const double W = c.screen.width, H = c.screen.height;
        for (int k = 0; k <= 3; ++k) {
            ui::Point p = SessionListLetterPile::slotCentre(k, c.screen);
            // Each slot is 1% of the width further right and 11.11% of the height further down.
            // Slot 0 is at 0.5 W and 0.3333 H, slot 3 at 0.53 W and 0.6666 H.
            EXPECT_NEAR(p.x, (0.5 + 0.01 * k) * W, 1e-9);
            EXPECT_NEAR(p.y, (k + 3) * 0.1111 * H, 1e-9);
        }
        SessionListLetterPile pile;
        std::vector<std::shared_ptr<PlacedPopup>> popups;
        for (int i = 0; i < 5; ++i) {
            // The count is read before the letter is added, so it is the new letter's index,
            // capped at 3: the five are made in slots 0, 1, 2, 3 and 3.
            auto p = std::make_shared<PlacedPopup>(
                SessionListLetterPile::slotCentre(std::min(pile.JMXNum(), 3), c.screen));
            popups.push_back(p);
            pile.add(p, c.screen);
        }
        ASSERT_EQ(pile.JMXNum(), 5);
        // The fifth letter pushes the first four into a tight column at mid-width, 2.22% of the
        // height apart, about 14.8 points on the 667-point screen. The fifth itself keeps slot 3.
        const double heights[] = { 0.3333, 0.3555, 0.3777, 0.3999 };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(popups[i]->centre.x, 0.5 * W, 1e-9);
            EXPECT_NEAR(popups[i]->centre.y, heights[i] * H, 1e-9);
        }
        EXPECT_NEAR(popups[4]->centre.x, 0.53 * W, 1e-9);
        EXPECT_NEAR(popups[4]->centre.y, 6 * 0.1111 * H, 1e-9);

        // The pile is told by raw pointer which letter closed. The popups vector still owns it, so
        // the pointer stays valid during the call and the later checks can read the letters that
        // left.
        pile.closed(popups[4].get(), c.screen);
        ASSERT_EQ(pile.JMXNum(), 4);
        ASSERT_EQ(pile.JMXReadViewArray().size(), 4u);
        EXPECT_EQ(pile.JMXReadViewArray().back(), popups[3]);
        // With four letters left, the newest of them goes back from the tight column to slot 3,
        // the place the closed one had.
        EXPECT_NEAR(popups[3]->centre.x, 0.53 * W, 1e-9);
        EXPECT_NEAR(popups[3]->centre.y, 6 * 0.1111 * H, 1e-9);

        // An older one closes (its letter played elsewhere): that one leaves, and the three
        // left stand in the slots of their age.
        pile.closed(popups[1].get(), c.screen);
        ASSERT_EQ(pile.JMXNum(), 3);
        EXPECT_EQ(pile.JMXReadViewArray(),
            (std::vector<std::shared_ptr<JTJMXReadPopup>> { popups[0], popups[2], popups[3] }));
        const std::shared_ptr<PlacedPopup> left[] = { popups[0], popups[2], popups[3] };
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            ui::Point slot = SessionListLetterPile::slotCentre(k, c.screen);
            EXPECT_NEAR(left[k]->centre.x, slot.x, 1e-9);
            EXPECT_NEAR(left[k]->centre.y, slot.y, 1e-9);
        }

        // One that is not in the pile (or none) takes the newest, as before.
        pile.closed(nullptr, c.screen);
        // The null call removed popups[3], the newest of the three, and left popups[0] and
        // popups[2].
        EXPECT_EQ(pile.JMXNum(), 2);
        EXPECT_EQ(pile.JMXReadViewArray().back(), popups[2]);
        pile.closed(popups[0].get(), c.screen);
        EXPECT_EQ(pile.JMXNum(), 1);
        // Once the older letter is gone, popups[2] is alone and moves up to slot 0, at 3 * 0.1111
        // = 0.3333 of the height.
        EXPECT_NEAR(popups[2]->centre.y, 3 * 0.1111 * H, 1e-9);
        pile.closed(popups[2].get(), c.screen);
        EXPECT_EQ(pile.JMXNum(), 0);
        EXPECT_TRUE(pile.JMXReadViewArray().empty());
        // Closing on an empty pile has to be harmless: the count stays at 0 and does not go
        // negative.
        pile.closed(nullptr, c.screen);
        EXPECT_EQ(pile.JMXNum(), 0);
    }
}

}  // namespace
