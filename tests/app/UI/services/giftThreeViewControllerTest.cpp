// The gifts menu: each card opens its page only under its own flag, read at every tap; a
// refused card alerts and is not left selected; the cards keep their order, titles and
// pictures when the menu comes back; the promotion page's layout.
#include "app/UI/services/giftThreeViewController.h"
#include "app/UI/services/JTUsePresents.h"

#include "tests/app/UI/services/CreditsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace creditsuitest {
namespace {

// The pages behind the cards are replaced by plain controllers titled "page N", so a test tells
// from the title on top which section was opened, or that the menu is still there. Sections count
// from 0, and the same number picks the card, the page title and the entry in `opened`.
class giftThreeViewControllerTest : public CreditsScreensTest {
protected:
    std::shared_ptr<giftThreeViewController> openGifts()
    {
        // The factory runs only when the menu decides to open a page, so its record shows what
        // passed the flag check. It captures the fixture, which must outlive the menu.
        auto menu = std::make_shared<giftThreeViewController>([this](int section) {
            opened.push_back(section);
            auto page = std::make_shared<ui::ViewController>();
            page->setTitle("page " + std::to_string(section));
            return page;
        });
        open(menu);
        return menu;
    }
    void setFlags(const std::vector<std::string>& on)
    {
        // All three flags are written each time, those not in `on` as false: `{ "sign" }` gives
        // sign true, invite false, used false. A call therefore also withdraws what an earlier one
        // granted.
        foundation::Dictionary flags;
        for (const char* flag : { "sign", "invite", "used" })
            flags.set(flag, foundation::Value(std::find(on.begin(), on.end(), flag) != on.end()));
        JTProfile::shareInstance()->setFunctionsPermission(flags);
    }
    // Taps the card of `section`; the title of what is on top afterwards.
    std::string tapCard(giftThreeViewController& menu, long section)
    {
        auto table = menu.table();
        // The row is scrolled to the top and laid out before its cell is asked for, so the tap
        // does not depend on the card having fitted on the screen.
        table->scrollToRow({ section, 0 }, ui::TableViewScrollPosition::Top, false);
        table->layoutIfNeeded();
        auto cell = table->cellForRowAtIndexPath({ section, 0 });
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value; the `if` below keeps a missing cell from being dereferenced.
        EXPECT_TRUE(cell);
        if (cell) {
            EXPECT_TRUE(ui::drive::tap(*cell));
        }
        settle();
        // After a refused tap the menu is still on top, so the result is its own title and not an
        // empty text.
        return top() ? top()->title() : "";
    }
    void closeAlert()
    {
        // Does nothing but settle when no alert is up, and closes one alert at most.
        if (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        settle();
    }
    // The first label of a card that is not its deadline line.
    static std::string cardTitle(const ui::View& view)
    {
        // Depth first in subview order: a label is looked at before its own subviews, and those
        // before its next sibling. An empty result means that the subtree holds no title, so the
        // search goes on with the next sibling.
        for (const auto& sub : view.subviews()) {
            auto label = std::dynamic_pointer_cast<ui::Label>(sub);
            if (label && !label->text().empty()
                && label->text() != giftThreeViewController::kDeadlineText)
                return label->text();
            if (std::string found = cardTitle(*sub); !found.empty())
                return found;
        }
        return "";
    }
    // The title label's text of each card, as drawn.
    static std::vector<std::string> titles(giftThreeViewController& menu)
    {
        // The result has three entries whatever happens: a card without a cell gives "?", so a
        // mismatch points at the position that failed.
        std::vector<std::string> out;
        auto table = menu.table();
        for (long s = 0; s < 3; ++s) {
            table->scrollToRow({ s, 0 }, ui::TableViewScrollPosition::Top, false);
            table->layoutIfNeeded();
            auto cell = table->cellForRowAtIndexPath({ s, 0 });
            out.push_back(cell ? cardTitle(cell->contentView()) : "?");
        }
        return out;
    }

    // Sections in the order their pages were asked for; a refused tap leaves no entry.
    std::vector<int> opened;
};

TEST_F(giftThreeViewControllerTest, OnlyTheSignFlagOpensOnlyTheFirstCard)
{
    setFlags({ "sign" });
    auto menu = openGifts();
    EXPECT_EQ(menu->title(), "Ravo有礼");
    EXPECT_EQ(device::Analytics::shared()->openPages(), std::vector<std::string> { "ravo_gift" });
    EXPECT_EQ(tapCard(*menu, 0), "page 0");
    // The menu has to be on top again before the next card can be tapped.
    nav->popViewController(false);
    settle();
    for (long section : { 1L, 2L }) {
        SCOPED_TRACE(section);
        EXPECT_EQ(tapCard(*menu, section), "Ravo有礼");
        EXPECT_EQ(alertMessage(), "您尚未开通此功能权限");
        // Checked while the alert is still up, so the selection must be gone without waiting for
        // the user to close it.
        EXPECT_FALSE(menu->table()->indexPathForSelectedRow()) << "the card is not left selected";
        closeAlert();
    }
    EXPECT_EQ(opened, std::vector<int> { 0 });
}

TEST_F(giftThreeViewControllerTest, FlagsAreReadAtEveryTap)
{
    // An empty dictionary, where the flags are absent and not merely false; absent must refuse as
    // well.
    JTProfile::shareInstance()->setFunctionsPermission({});
    auto menu = openGifts();
    for (long section = 0; section < 3; ++section) {
        SCOPED_TRACE(section);
        EXPECT_EQ(tapCard(*menu, section), "Ravo有礼");
        EXPECT_EQ(alertMessage(), "您尚未开通此功能权限");
        closeAlert();
    }
    // The flags change while the same menu stays open. Had it read them once at load, the cards
    // refused above would still be refused here.
    setFlags({ "invite", "used" });
    EXPECT_EQ(tapCard(*menu, 2), "page 2");
    nav->popViewController(false);
    settle();
    EXPECT_EQ(tapCard(*menu, 1), "page 1");
    // Section 2 was tapped before section 1, and the three refusals before them added nothing.
    EXPECT_EQ(opened, (std::vector<int> { 2, 1 }));
}

TEST_F(giftThreeViewControllerTest, CardsKeepTheirOrderAfterComingBack)
{
    setFlags({ "sign", "invite", "used" });
    auto menu = openGifts();
    const std::vector<std::string> expected { "签到有礼", "推荐有礼", "使用有礼" };
    EXPECT_EQ(titles(*menu), expected);
    EXPECT_EQ(tapCard(*menu, 2), "page 2");
    nav->popViewController(false);
    settle();
    // Scrolling through the three cards again after the pop shows whether a card drawn anew still
    // gets the title of its own section.
    EXPECT_EQ(titles(*menu), expected);
    // The class's own lookup by section, not the fixture's search through a view. It counts from
    // 0, so 1 is the second title and 3 is just past the end, which gives an empty text.
    EXPECT_EQ(giftThreeViewController::cardTitle(1), "推荐有礼");
    EXPECT_EQ(giftThreeViewController::cardTitle(3), "");
}

TEST_F(giftThreeViewControllerTest, PromotionPageFillsTheScreenBelowTheBanner)
{
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        auto page = std::make_shared<JTUsePresents>();
        open(page);
        // Lengths are given for a 320-wide design: at 375 the factor is 1.171875, so the panel
        // starts at about 184.57.
        const double scale = size.width / 320;
        EXPECT_EQ(page->title(), "你用我就送");
        EXPECT_DOUBLE_EQ(page->panel()->frame().y(), 157.5 * scale);
        // The panel ends 64 above the full screen height, or 62 on the 736-high screen: 603, 674
        // and 504 for the three sizes in turn.
        EXPECT_DOUBLE_EQ(
            page->panel()->frame().maxY(), size.height - (size.height == 736 ? 62 : 64));
        EXPECT_DOUBLE_EQ(page->codeView()->frame().width(), 80 * scale);
        EXPECT_DOUBLE_EQ(page->codeView()->frame().y(), page->offerLabel()->frame().maxY());
        const auto pages = device::Analytics::shared()->openPages();
        EXPECT_NE(std::find(pages.begin(), pages.end(), "ravo_use"), pages.end());
        // The old page leaves the window before the next size is set, so each pass lays out a page
        // of its own.
        nav.reset();
        window->setRootViewController(nullptr);
        settle();
    }
}

}  // namespace
}  // namespace creditsuitest
