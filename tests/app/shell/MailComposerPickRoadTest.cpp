// The composer's ⊕ buttons from launch, at each screen size: 张伟 signs in against the
// stand-ins, opens 邮箱 (the fixture account, no mail server), writes a new mail and taps the
// ⊕ of 收件人: the contact picker comes up over the composer; he ticks 李娜, who has a mail
// address, and 王强, who has none, and confirms. 李娜 stands in the To row with her address,
// 王强 is named as having none. The ⊕ of 抄送 then cancelled changes nothing.
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "tests/app/shell/ContactPickerRoadSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shelltest {
namespace {

using Row = mailcompose::RecipientRow;

class MailComposerPickRoadTest : public ShellServicesRoadTest,
                                 public testing::WithParamInterface<ui::Size> {
protected:
    void beforeServices() override { setMainTabRootMaker(kMailTab, nullptr); }
    void SetUp() override
    {
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
        JTMailCore2Manager::releaseShareInstance();
    }
    void TearDown() override
    {
        ShellServicesRoadTest::TearDown();
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install({});
    }

    // The picker presented over `composer`, with the corp's people listed.
    std::shared_ptr<JTContactSelectorVC> pickerOver(JTMessageEditVC& composer)
    {
        std::shared_ptr<JTContactSelectorVC> picker;
        EXPECT_TRUE(settle([&] { return (picker = listedPickerOver(composer)) != nullptr; }))
            << "the picker comes in a navigation of its own";
        clock->runFor(1);
        window->layoutIfNeeded();
        return picker;
    }

    // The picker's row of `name`, scrolled into view.
    static std::shared_ptr<JTContactSelectorCell> rowOf(
        JTContactSelectorVC& picker, const std::string& name)
    {
        return pickerRow(picker, [&](const JTContacter& person) { return person.name == name; });
    }
};

TEST_P(MailComposerPickRoadTest, TheAddButtonsPickColleaguesIntoTheirRow)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app));
    ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tapTab(*tabs, kMailTab);
    settle();
    ASSERT_EQ(tabs->selectedIndex(), kMailTab);
    auto nav = tabs->mailNavController();
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(settle([&] { return home->currentUserName() == mailfixture::kUserName; }));
    auto write = home->rightBarButton();
    ASSERT_TRUE(write);
    ASSERT_TRUE(ui::drive::tap(*write));
    ASSERT_TRUE(settle(
        [&] { return static_cast<bool>(std::dynamic_pointer_cast<JTMessageEditVC>(top())); }));
    clock->runFor(1);
    window->layoutIfNeeded();
    auto composer = std::dynamic_pointer_cast<JTMessageEditVC>(top());
    ASSERT_TRUE(composer);
    ASSERT_TRUE(composer->recipients().isEmpty());

    auto add = composer->addButton(Row::To);
    ASSERT_TRUE(add);
    ASSERT_TRUE(ui::drive::isShown(*add));
    ASSERT_TRUE(ui::drive::tap(*add));
    auto picker = pickerOver(*composer);
    ASSERT_TRUE(picker);
    for (const char* name : { "李娜", "王强" }) {
        auto row = rowOf(*picker, name);
        ASSERT_TRUE(row) << name;
        ASSERT_TRUE(ui::drive::tap(row->selectBtn())) << name;
    }
    saveArtifact(*window,
        "mail-compose-picker-" + std::to_string(int(GetParam().width)) + "x"
            + std::to_string(int(GetParam().height)),
        "shell-mail");
    ASSERT_TRUE(ui::drive::tap(*picker->rightBarButton()));
    clock->runFor(0.5);
    EXPECT_EQ(toast(), std::string("王强") + JTMessageEditVC::kNoAddressSuffix);
    clock->runFor(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(composer->presentedViewController()) << "the picker has closed";
    EXPECT_EQ(top(), composer);

    const auto& to = composer->recipients().addresses(Row::To);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0].mailbox, "lina@chengzi.example");
    EXPECT_EQ(to[0].displayName, "李娜");
    ASSERT_EQ(composer->tagButtons(Row::To).size(), 1u);
    EXPECT_EQ(composer->tagButtons(Row::To)[0]->currentTitle(), "李娜");
    EXPECT_TRUE(ui::drive::isShown(*composer->tagButtons(Row::To)[0]));
    saveArtifact(*window,
        "mail-compose-picked-" + std::to_string(int(GetParam().width)) + "x"
            + std::to_string(int(GetParam().height)),
        "shell-mail");

    // Cancelled, the Cc row's picker changes nothing.
    ASSERT_TRUE(ui::drive::tap(*composer->addButton(Row::Cc)));
    picker = pickerOver(*composer);
    ASSERT_TRUE(picker);
    auto li = rowOf(*picker, "李娜");
    ASSERT_TRUE(li);
    ASSERT_TRUE(ui::drive::tap(li->selectBtn()));
    ASSERT_TRUE(ui::drive::tap(*picker->leftBarButton()));
    clock->runFor(1);
    window->layoutIfNeeded();
    EXPECT_FALSE(composer->presentedViewController());
    EXPECT_TRUE(composer->recipients().addresses(Row::Cc).empty());
    EXPECT_EQ(composer->recipients().addresses(Row::To).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Screens, MailComposerPickRoadTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
