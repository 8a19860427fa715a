// An instant conference from launch with colleagues picked by hand, in the demo corp where
// 张伟 may see no colleague's numbers: "消息" → "+" → "电话会议" → "即时会议", taps on 李娜's and
// 王强's rows in the picker's corp list, "确定". Both are ticked, the conference is created
// with the three of them and its running screen opens. The list and the picker wear the app's
// bar look (the messages tab's bar picture, white titles and buttons), and the list records its
// page and its button.
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactSelectCell.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionFunctionView.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class ConferencePickRoadTest : public ShellServicesRoadTest {
protected:
    // A tap on the row of `list` that shows `name`, as the finger does.
    void tapRow(PXContactSelectVC& list, const std::string& name)
    {
        for (long r = 0; r < list.rowCount(); ++r) {
            if (list.personAt(r)->name != name)
                continue;
            list.mainTableView()->scrollToRow({ 0, r }, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto cell = list.mainTableView()->cellForRowAtIndexPath({ 0, r });
            ASSERT_TRUE(cell);
            ASSERT_TRUE(ui::drive::tap(*cell));
            window->layoutIfNeeded();
            return;
        }
        FAIL() << name << " is not listed";
    }
    // `bar` looks like the messages tab's bar: its picture, white titles and buttons.
    static void expectAppBarLook(const ui::NavigationBar& bar, const ui::NavigationBar& tabBar)
    {
        ASSERT_TRUE(tabBar.backgroundImage);
        EXPECT_EQ(bar.backgroundImage, tabBar.backgroundImage);
        EXPECT_EQ(bar.titleColor, ui::Color::white());
        EXPECT_EQ(bar.tintColor, ui::Color::white());
    }

    // The window as drawn, under <build>/test-artifacts/conference-pick/.
    void save(const std::string& name)
    {
        auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "conference-pick";
        std::filesystem::create_directories(dir);
        window->layoutIfNeeded();
        EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / (name + ".png")));
    }
};

TEST_F(ConferencePickRoadTest, AnInstantConferenceWithColleaguesPickedByHand)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kMessagesTab);
    auto sessions = tabs->sessionNavController();
    auto list = std::dynamic_pointer_cast<JTSessionListVC>(sessions->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_TRUE(settle([&] { return list->rightBarButton() != nullptr; }));

    // "+" → "电话会议": the conference list over the conversation list.
    ASSERT_TRUE(ui::drive::tap(*list->rightBarButton()));
    clock->runFor(1);
    auto menu = list->sessionFunctionView();
    ASSERT_TRUE(menu && menu->teleconferenceBtn());
    ASSERT_TRUE(ui::drive::tap(*menu->teleconferenceBtn()));
    std::shared_ptr<JTTeleConferenceListVC> conferences;
    ASSERT_TRUE(settle([&] {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(list->presentedViewController());
        conferences = nav
            ? std::dynamic_pointer_cast<JTTeleConferenceListVC>(nav->viewControllers().front())
            : nullptr;
        return conferences && conferences->pendingRequests() == 0;
    }));
    clock->runFor(1);
    save("list");
    expectAppBarLook(
        *conferences->navigationController()->navigationBar(), *sessions->navigationBar());
    EXPECT_EQ(
        device::Analytics::shared()->openPages(), std::vector<std::string> { "tel_conference" });

    // "即时会议": the picker, the user fixed, in the app's bar look.
    ASSERT_TRUE(ui::drive::tap(*conferences->instantButton()));
    std::shared_ptr<PXContactRootVC> picker;
    ASSERT_TRUE(settle([&] {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
            conferences->presentedViewController());
        picker = nav ? std::dynamic_pointer_cast<PXContactRootVC>(nav->viewControllers().front())
                     : nullptr;
        return picker && picker->selectListVC(PXContactRootVC::Tab::Corp);
    }));
    clock->runFor(1);
    save("picker");
    expectAppBarLook(*picker->navigationController()->navigationBar(), *sessions->navigationBar());
    std::vector<std::string> conferenceEvents;
    for (const auto& e : device::Analytics::shared()->events()) {
        if (e.name.starts_with("icon_tel_"))
            conferenceEvents.push_back(e.name);
    }
    EXPECT_EQ(conferenceEvents, std::vector<std::string> { "icon_tel_now" });

    // The corp list: neither colleague shows his numbers to 张伟, and both are ticked by a tap.
    auto corp = picker->selectListVC(PXContactRootVC::Tab::Corp);
    ASSERT_TRUE(settle([&] { return corp->rowCount() >= 3; }));
    for (long r = 0; r < corp->rowCount(); ++r) {
        if (corp->personAt(r)->name != "张伟") {
            EXPECT_FALSE(corp->personAt(r)->visible) << corp->personAt(r)->name;
        }
    }
    ASSERT_NO_FATAL_FAILURE(tapRow(*corp, "李娜"));
    ASSERT_NO_FATAL_FAILURE(tapRow(*corp, "王强"));
    EXPECT_EQ(toast(), "");
    ASSERT_EQ(picker->pickState()->addedCount(), 2u);

    // "确定": the picker goes, the conference is created with the three, its screen opens.
    server_->clearRecordedRequests();
    ASSERT_TRUE(ui::drive::tap(*corp->finishButton()));
    std::shared_ptr<JTTeleConferenceVC> running;
    ASSERT_TRUE(settle([&] {
        running = std::dynamic_pointer_cast<JTTeleConferenceVC>(
            conferences->navigationController()->topViewController());
        return running != nullptr;
    }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_FALSE(conferences->presentedViewController());
    EXPECT_TRUE(running->isCaller());
    std::string members;
    for (const auto& r : server_->recordedRequests()) {
        if (r.method != "POST" || r.path != "/rizi_za/v1/teleconfs")
            continue;
        for (const auto& [key, value] : r.formFields) {
            if (key == "members")
                members = value;
        }
    }
    const foundation::Value sent = foundation::Json::parse(members);
    std::vector<std::string> phones;
    for (const auto& entry : sent.array())
        phones.push_back(entry["phone"].string());
    EXPECT_EQ(phones, (std::vector<std::string> { "13800000001", "13800000002", "13800000003" }));
}

}  // namespace
}  // namespace shelltest
