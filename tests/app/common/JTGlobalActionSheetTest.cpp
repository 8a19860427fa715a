/*
 * Checks that one global dismiss call closes just the action sheets that opted in, reporting each
 * as cancelled, and that a sheet stops listening once it is destroyed. Sheets are held weakly
 * after they are shown, so an expired pointer proves that closing released them, and the
 * notification center's observation count shows who still listens.
 */
#include "app/common/JTGlobalActionSheet.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using JTGlobalActionSheetTest = ui::testing::UiTest;

TEST_F(JTGlobalActionSheetTest, OneNotificationClosesEveryOptedInSheetAsCancelled)
{
    auto screen = std::make_shared<ui::View>(ui::Screen::bounds());
    window->addSubview(screen);
    std::vector<std::string> events;
    // Returns a weak pointer so that, once shown, the sheet is not kept alive by the test.
    auto make = [&](const std::string& name, bool optIn) {
        auto sheet
            = std::make_shared<JTGlobalActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
                "取消", "", std::vector<std::string> { "回复", "转发" });
        // The handler is stored in the sheet, so it captures a raw pointer; a shared one would
        // make the sheet own itself and never expire.
        sheet->handler = [&events, name, raw = sheet.get()](long index) {
            events.push_back(name + " " + raw->buttonTitleAtIndex(index));
        };
        sheet->setCanGlobalDismiss(optIn);
        sheet->showInView(screen);
        return std::weak_ptr<JTGlobalActionSheet>(sheet);
    };
    auto first = make("first", true);
    auto plain = make("plain", false);
    auto second = make("second", true);
    auto other = std::make_shared<ui::ActionSheet>("", std::weak_ptr<ui::ActionSheetDelegate> {},
        "取消", "", std::vector<std::string> { "存储图片" });
    other->showInView(screen);

    JTGlobalActionSheet::globalDimiss();
    EXPECT_EQ(events, (std::vector<std::string> { "first 取消", "second 取消" }));
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    ASSERT_FALSE(plain.expired());
    EXPECT_TRUE(plain.lock()->superview());
    EXPECT_TRUE(other->superview());

    // A second post finds no one left listening.
    events.clear();
    JTGlobalActionSheet::globalDimiss();
    EXPECT_TRUE(events.empty());
}

TEST_F(JTGlobalActionSheetTest, ASheetThatIsGoneStopsListening)
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::size_t before = center.observationCount();
    {
        auto sheet = std::make_shared<JTGlobalActionSheet>(
            "", std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "", std::vector<std::string> {});
        sheet->setCanGlobalDismiss(true);
        // Opting in twice must leave a single observation, or one post would reach the sheet
        // twice.
        sheet->setCanGlobalDismiss(true);
        EXPECT_EQ(center.observationCount(), before + 1);
    }
    EXPECT_EQ(center.observationCount(), before);
    // Posts after the sheet is destroyed, which must not call into it.
    JTGlobalActionSheet::globalDimiss();
}

}  // namespace
