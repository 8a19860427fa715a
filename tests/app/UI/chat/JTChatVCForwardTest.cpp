// "转发" from a chat as the user meets it: a long press on a bubble, "转发" on the sheet, and
// the people picker in a navigation of its own, whose bar has its title, "取消" and "确定",
// with the user himself shown ticked and fixed; "取消" closes it and nothing is forwarded.
// Without the user's own contact record the chat says "通讯录获取失败" and opens nothing.
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/common/JTContactSelector.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace chatmodeltest {
namespace {

class JTChatVCForwardTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        JTContactSelector::install(&JTContactSelectorVC::makeForRequest);
    }
    void TearDown() override
    {
        JTContactSelector::install(nullptr);
        ChatScreenTest::TearDown();
    }

    void storeOwnContact()
    {
        auto contacts = JTContactsDatabase::create(kUser, kCorp);
        ASSERT_NE(contacts, nullptr);
        auto me = std::make_shared<JTContacter>();
        me->contacterID = kUser;
        me->corpID = 1001;
        me->name = "张伟";
        me->pinYin = "zhangwei";
        ASSERT_TRUE(contacts->insertItemLocalContactData(me));
        // Listed by the picker: a member of a department of the corp.
        auto dept = std::make_shared<JTDepartment>();
        dept->corpID = 1001;
        dept->deptID = 1;
        dept->deptName = "总部";
        ASSERT_TRUE(contacts->insertLocalDeptData({ dept }));
        auto membership = std::make_shared<JTContacterDeptInfo>();
        membership->corpID = 1001;
        membership->belongDeptID = 1;
        membership->listPriority = 1;
        ASSERT_TRUE(contacts->insertLocalBelongData({ membership }, kUser));
    }

    // A long press on the first bubble's text, then "转发" on the sheet, as a finger does.
    void forwardFirstBubble()
    {
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<JTChatMessageTextCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_NE(cell, nullptr);
        auto label = cell->textLabelView();
        ui::Point centre = label->convertPointTo(
            { label->bounds().width() / 2, label->bounds().height() / 2 }, nullptr);
        ui::drive::longPress(*window, centre, 1.0);
        clock_->runFor(0.5);
        auto sheet = ui::drive::findOf<ui::ActionSheet>(*window);
        ASSERT_NE(sheet, nullptr) << "the long press shows the sheet";
        ASSERT_TRUE(ui::drive::tapButton(*window, "转发"));
        clock_->runFor(1);
        // The picker lists the store's contacts off the main queue.
        clock_->runUntilIdle();
        window->layoutIfNeeded();
    }

    // The bar button of `nav`'s bar titled `title`, when it shows.
    static std::shared_ptr<ui::Button> barButton(ui::NavigationBar& bar, const std::string& title)
    {
        for (const auto& b : ui::drive::findAllOf<ui::Button>(bar))
            if (b->currentTitle() == title && ui::drive::isShown(*b))
                return b;
        return nullptr;
    }
};

TEST_F(JTChatVCForwardTest, ThePickerComesWithItsBarAndCancelLeadsBack)
{
    ASSERT_NO_FATAL_FAILURE(storeOwnContact());
    stored("转给你们", "100");
    openScreen(single());
    SendLog log;
    ASSERT_NO_FATAL_FAILURE(forwardFirstBubble());

    auto pickerNav
        = std::dynamic_pointer_cast<ui::NavigationController>(chat->presentedViewController());
    ASSERT_NE(pickerNav, nullptr) << "the picker comes in a navigation of its own";
    auto picker = std::dynamic_pointer_cast<JTContactSelectorVC>(pickerNav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(pickerNav->viewControllers().size(), 1u);
    auto bar = pickerNav->navigationBar();
    ASSERT_TRUE(bar && ui::drive::isShown(*bar));
    EXPECT_TRUE(ui::drive::findShownByText(*bar, "选择联系人")) << "the bar's title";
    auto cancel = barButton(*bar, "取消");
    ASSERT_NE(cancel, nullptr);
    EXPECT_NE(barButton(*bar, "确定"), nullptr);
    // Its white titles stand on the app's bar colour, not on the platform's light grey.
    EXPECT_FALSE(
        bar->backgroundImage == nullptr && bar->barTintColor == ui::Color::rgb(247, 247, 247))
        << "the bar has the app's look";

    // The user himself is listed ticked and fixed.
    EXPECT_EQ(picker->model().stateOf(kUser), JTContactSelectorModel::SelectState::Fixed);
    bool listed = false;
    auto table = picker->contactsTableView();
    for (long s = 0; s < table->numberOfSections(); ++s)
        for (long r = 0; r < table->numberOfRowsInSection(s); ++r)
            if (auto cell = std::dynamic_pointer_cast<JTContactSelectorCell>(
                    table->cellForRowAtIndexPath({ s, r }));
                cell && cell->contacter() && cell->contacter()->contacterID == kUser) {
                listed = true;
                EXPECT_EQ(cell->selectState(), JTContactSelectorModel::SelectState::Fixed);
                EXPECT_FALSE(cell->selectBtn().isEnabled());
            }
    EXPECT_TRUE(listed);

    ASSERT_TRUE(ui::drive::tap(*cancel));
    clock_->runFor(1);
    EXPECT_EQ(chat->presentedViewController(), nullptr) << "取消 leads back to the chat";
    EXPECT_EQ(nav->topViewController(), chat);
    EXPECT_TRUE(log.entries.empty()) << "nothing forwarded";
}

TEST_F(JTChatVCForwardTest, WithoutTheUsersOwnRecordTheChatSaysSoAndOpensNothing)
{
    stored("转给你们", "100");
    openScreen(single());
    ASSERT_NO_FATAL_FAILURE(forwardFirstBubble());
    EXPECT_EQ(chat->presentedViewController(), nullptr);
    auto alert = ui::drive::findOf<ui::AlertView>(*window);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(ui::drive::findShownByText(*window, JTChatVC::kNoOwnContactText));
    ASSERT_TRUE(ui::drive::tapButton(*window, "确定"));
    clock_->runFor(1);
    EXPECT_EQ(ui::drive::findOf<ui::AlertView>(*window), nullptr);
}

}  // namespace
}  // namespace chatmodeltest
