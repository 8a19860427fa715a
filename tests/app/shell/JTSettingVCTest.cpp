/*
 * Drives the settings page of a signed-in user and checks what its switches and notification row
 * show and store. The helpers read through the page opened last, so opening the settings again
 * moves them to a freshly built page, whose values can only come from what was stored. Signing in
 * has to come before opening the page in every case.
 */
#include "app/shell/JTSettingVC.h"

#include "tests/app/shell/ShellPagesTestSupport.h"

#include "platform/device/PushRegistry.h"

#include <gmock/gmock.h>

namespace shellpagestest {
namespace {

class JTSettingVCTest : public ShellPagesTest {
protected:
    void TearDown() override
    {
        // Drops the notification types a case registered, so that the next test does not start
        // with them.
        device::PushRegistry::resetShared();
        ShellPagesTest::TearDown();
    }
    void openSettings()
    {
        page = std::make_shared<JTSettingVC>();
        push(page);
    }
    std::shared_ptr<ui::Switch> switchAt(long section, long row)
    {
        auto cell = page->tableView()->cellForRowAtIndexPath({ section, row });
        // Null stands both for a missing cell and for an accessory that is not a switch.
        return cell ? std::dynamic_pointer_cast<ui::Switch>(cell->accessoryView) : nullptr;
    }
    // The three switches as shown: sound, vibration, earpiece.
    std::vector<bool> shown()
    {
        std::vector<bool> out;
        for (auto [section, row] : { std::pair { 1L, 0L }, { 1L, 1L }, { 2L, 0L } }) {
            auto s = switchAt(section, row);
            EXPECT_TRUE(s);
            // A missing switch fails the test but still adds false, so the list keeps its three
            // places.
            out.push_back(s && s->isOn());
        }
        return out;
    }

    std::shared_ptr<JTSettingVC> page;
};

TEST_F(JTSettingVCTest, SwitchesAreStoredPerUser)
{
    signInZhang();
    openSettings();
    EXPECT_EQ(page->title(), "设置");
    EXPECT_THAT(shown(), testing::ElementsAre(true, true, false));

    // Sound and earpiece are tapped and vibration is left alone, so true, true, false becomes
    // false, true, true.
    for (auto [section, row] : { std::pair { 1L, 0L }, { 2L, 0L } })
        ASSERT_TRUE(ui::drive::tap(*switchAt(section, row)));
    auto profile = JTProfile::shareInstance();
    EXPECT_FALSE(profile->getSoundSwitchStatus());
    EXPECT_TRUE(profile->getVibrateSwitchStatus());
    EXPECT_TRUE(profile->getHandsetSwitchStatus());
    openSettings();
    EXPECT_THAT(shown(), testing::ElementsAre(false, true, true));

    // Another user on the same device sees his own values.
    JTUserInfoManager::shareInstance()->setUID("10002");
    openSettings();
    EXPECT_THAT(shown(), testing::ElementsAre(true, true, false));
    JTUserInfoManager::shareInstance()->setUID("10001");
    openSettings();
    EXPECT_THAT(shown(), testing::ElementsAre(false, true, true));
}

TEST_F(JTSettingVCTest, OnlyTurningTheEarpieceOnIsReported)
{
    signInZhang();
    openSettings();
    auto earpiece = switchAt(2, 0);
    // From off, four taps give on, off, on, off: two turns to on, hence two events.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ui::drive::tap(*earpiece));
    EXPECT_FALSE(earpiece->isOn());
    auto events = eventNames();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Open_HandSet"), 2);
}

TEST_F(JTSettingVCTest, NotificationRowShowsTheSystemSetting)
{
    struct Case {
        unsigned types;
        const char* text;
    };
    signInZhang();
    for (const Case& c : { Case { device::kNotificationTypeNone, "已关闭" },
             Case { device::kNotificationTypeBadge, "已开启" },
             Case { device::kNotificationTypeAlert | device::kNotificationTypeSound, "已开启" } }) {
        SCOPED_TRACE(c.text);
        // Each case starts from a new registry, so types from the case before cannot mix in.
        device::PushRegistry::resetShared();
        device::PushRegistry::shared()->registerUserNotificationSettings(c.types);
        openSettings();
        auto cell = page->tableView()->cellForRowAtIndexPath({ 0, 0 });
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel().text(), "通知提醒");
        EXPECT_FALSE(cell->accessoryView);
        EXPECT_TRUE(ui::drive::findShownByText(*cell, c.text));
    }
}

}  // namespace
}  // namespace shellpagestest
