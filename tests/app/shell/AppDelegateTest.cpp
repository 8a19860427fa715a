#include "app/shell/AppDelegate.h"

#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/UI/contacts/FormatUtility.h"
#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/device/AddressBook.h"
#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/device/ShareSdk.h"
#include "platform/device/WeChatSdk.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Route = AppRouter::Route;

class AppDelegateTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        servicetest::startSignedOut();
        shelltest::stubPageRoots();
        device::PushRegistry::resetShared();
        device::Analytics::resetShared();
        device::ShareSdk::resetShared();
        device::WeChatSdk::resetShared();
        forgetThePhoneBook();
    }
    void TearDown() override
    {
        // Two tests install sinks that capture locals of their own bodies, so the sink goes first,
        // before the delegate's release or leftover background work can log through it.
        foundation::setLogSink(nullptr);
        app.reset();
        // The launch's phone-book reading must not outlive this test's home.
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        // Comes after the wait, so that a reading still under way does not fill the shared objects
        // again once they are released.
        forgetThePhoneBook();
        window->setRootViewController(nullptr);
        NRIMPushNotification::releaseDefaultManager();
        device::PushRegistry::resetShared();
        device::Analytics::resetShared();
        device::ShareSdk::resetShared();
        device::WeChatSdk::resetShared();
        shelltest::restorePageRoots();
        servicetest::endSignedOut();
        UiTest::TearDown();
    }

    // The manager, the store and the address book go together: people left in one of them would
    // show up in the next test's count.
    static void forgetThePhoneBook()
    {
        PXContactManager::releaseShareManager();
        PXLocalContactStore::releaseShareStore();
        device::AddressBook::resetShared();
    }

    // Ends once the launch's background work has: a launch whose work does not end within the
    // settling's limit fails here, not later as a wrong count.
    void launch()
    {
        // A failed ASSERT in here returns from launch() only; the calling test carries on with its
        // next line.
        app = AppDelegate::create();
        ASSERT_TRUE(app->didFinishLaunching(window));
        ASSERT_TRUE(clock->runUntilIdle()) << "the launch's background work did not end";
    }

    // A member, so it exists before SetUp runs and is destroyed after TearDown: the resets on both
    // sides happen with the temporary home in place.
    testsupport::TempHome home_;
    std::shared_ptr<AppDelegate> app;
};

TEST_F(AppDelegateTest, TheGuideShowsOncePerVersion)
{
    // Read from the app, so SameVersion survives a version bump. The "0.9.1" below must stay
    // different from the app's own version.
    std::string version = foundation::AppInfo::shortVersion();
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        Route route;
    };
    for (const Case& c : { Case { "FirstLaunch", std::nullopt, Route::Guide },
             Case { "NewVersion", "0.9.1", Route::Guide },
             Case { "SameVersion", version, Route::SignedOut } }) {
        SCOPED_TRACE(c.name);
        JTProfile::shareInstance()->setGuideVersion(c.stored);
        launch();
        EXPECT_EQ(app->router()->route(), c.route);
        // Stored at once, so leaving the guide without its button does not bring it back.
        EXPECT_EQ(JTProfile::shareInstance()->getGuideVersion(), version);
        // launch() assigns over `app`, so without this the next round's delegate would be created
        // while the previous one was still alive.
        app.reset();
    }
}

TEST_F(AppDelegateTest, LaunchClearsTheBadgeAndRegistersForPush)
{
    // Starts from a non-zero badge, as a 0 after the launch would otherwise prove nothing.
    ui::Application::shared().setIconBadgeNumber(7);
    launch();
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 0);
    auto push = device::PushRegistry::shared();
    EXPECT_EQ(push->currentUserNotificationSettings(),
        device::kNotificationTypeBadge | device::kNotificationTypeSound
            | device::kNotificationTypeAlert);
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(AppDelegateTest, TheMissingPushServiceIsLoggedOnceForDebugging)
{
    std::vector<std::pair<foundation::LogLevel, std::string>> lines;
    std::mutex mutex;
    // TearDown resets the sink but not the level, so the level is saved here and put back before
    // the first ASSERT of this body can leave it.
    foundation::LogLevel level = foundation::logLevel();
    foundation::setLogLevel(foundation::LogLevel::Verbose);
    foundation::setLogSink([&](foundation::LogLevel at, std::string_view, std::string_view m) {
        // Lines may be logged from background queues, so the list is guarded.
        std::lock_guard lock(mutex);
        if (m.find("Failed to get token") != std::string_view::npos)
            lines.emplace_back(at, std::string(m));
    });
    launch();
    // Runs once more so that a repeated line would have its chance to arrive before the count.
    clock->runUntilIdle();
    foundation::setLogLevel(level);
    // The sink is still installed and locks this same non-recursive mutex, so nothing below may
    // log on this thread.
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, foundation::LogLevel::Debug);
    EXPECT_NE(lines[0].second.find("PushRegistry"), std::string::npos) << lines[0].second;
}

TEST_F(AppDelegateTest, LaunchReadsThePhoneBookIntoMemory)
{
    auto book = device::AddressBook::shared();
    book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    device::Person wang;
    wang.lastName = "王";
    wang.firstName = "芳";
    wang.phones = { { device::kPhoneMobileLabel, "13900000011" } };
    // A copy, so the two share a given name and differ in family name and number; they must still
    // count as two people.
    device::Person zhao = wang;
    zhao.lastName = "赵";
    zhao.phones = { { device::kPhoneMobileLabel, "13900000012" } };
    ASSERT_TRUE(book->addPerson(wang).ok());
    ASSERT_TRUE(book->addPerson(zhao).ok());
    ASSERT_TRUE(book->save().ok());
    // The first Han-Latin transliterator of a process compiles ICU's rules: a quarter of a
    // second of work that a loaded machine stretches past any real-time limit. Done here, on
    // the test's thread, the launch's reading waited on below costs what two people cost.
    EXPECT_EQ(FormatUtility::pinyinWithChineseString("王芳"), "wangfang");

    launch();  // drains the main queue and waits for the background queues
    auto manager = PXContactManager::shareManager();
    EXPECT_TRUE(manager->completeReading());
    EXPECT_EQ(manager->personsCount(), 2);
}

TEST_F(AppDelegateTest, TheDeviceTokenIsKeptButLoggedOnlyShortened)
{
    std::vector<std::string> lines;
    std::mutex mutex;
    // The log level is left alone here, so the shortened line has to get through at the level in
    // force.
    foundation::setLogSink([&](foundation::LogLevel, std::string_view, std::string_view m) {
        std::lock_guard lock(mutex);
        lines.emplace_back(m);
    });
    launch();
    foundation::Data token = { 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18, 0x29, 0x3a, 0x4b,
        0x5c, 0x6d, 0x7e, 0x8f, 0x90 };
    device::PushRegistry::shared()->deliverDeviceToken(token);
    // Lets the delivery finish before the file and the captured lines are read.
    clock->runUntilIdle();

    auto kept = foundation::FileManager::defaultManager().contents(
        foundation::AppHome::documents() / AppDelegate::kDeviceTokenFile);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value(), token);
    std::lock_guard lock(mutex);
    // Without this flag the test would also pass if the token were never logged. The line may show
    // the first four bytes, a1b2c3d4; the fifth and sixth, e5f6, may appear in no captured line.
    bool logged = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("e5f60718"), std::string::npos) << line;
        EXPECT_EQ(line.find("e5f6"), std::string::npos) << line;
        logged = logged || line.find("My deviceToken is:<a1b2c3d4") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(AppDelegateTest, StateChangesReachAnalyticsAndTheTicker)
{
    launch();
    auto analytics = device::Analytics::shared();
    EXPECT_EQ(analytics->startCount(), 1);  // the first activation
    EXPECT_EQ(analytics->appKey(), AppServiceSettings::kAnalyticsAppKeyDefault);
    EXPECT_EQ(analytics->appVersion(), foundation::AppInfo::shortVersion());

    int marquees = 0;
    // Added after the launch, so the first activation is not counted and `marquees` starts from 0.
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        AppDelegate::kMarqueeDisplayingNtf, [&](const foundation::Notification&) { ++marquees; });
    ui::Application::shared().setState(ui::ApplicationState::Background);
    EXPECT_TRUE(analytics->isBackgroundTaskEnabled());
    EXPECT_EQ(marquees, 0);
    ui::Application::shared().setState(ui::ApplicationState::Active);
    EXPECT_EQ(marquees, 1);
    EXPECT_EQ(analytics->startCount(), 2);
    // The block captures the local `marquees`, so it must be gone before the body ends; the checks
    // above are EXPECTs, which do not return early and skip this.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(AppDelegateTest, ServiceKeysAreSettingsWithTheShippedDefaults)
{
    auto defaults = foundation::UserDefaults::standard();
    AppServiceSettings shipped = AppServiceSettings::from(*defaults);
    // Spelled out instead of compared with the constants, so an accidental change of a default
    // fails here.
    EXPECT_EQ(shipped.analyticsAppKey, "4c0a3fc303030827c019e8a0");
    EXPECT_EQ(shipped.weChatAppId, "wx3c9e07b2d41f86a5");

    // Stored before the launch, so that the delegate finds them when it reads its settings.
    defaults->setObject(foundation::Value("0123456789abcdef01234567"), "analyticsAppKey");
    defaults->setObject(foundation::Value("wx0000000000000001"), "weChatAppId");
    launch();
    EXPECT_EQ(device::Analytics::shared()->appKey(), "0123456789abcdef01234567");
    EXPECT_EQ(app->settings().weChatAppId, "wx0000000000000001");
}

TEST_F(AppDelegateTest, OnlyTheAppsOwnAndTheChatAppsSchemesAreTaken)
{
    launch();
    device::WeChatSdk::shared()->registerApp(AppServiceSettings::kWeChatAppIdDefault);
    struct Case {
        const char* url;
        bool taken;
    };
    // The list type is named because a range-for cannot deduce it from nested braces.
    for (const Case& c : std::initializer_list<Case> { { "zuzuzeri://open", true },
             { "wx3c9e07b2d41f86a5://oauth?code=1", true }, { "https://example.org/", false },
             { "zuzuzeri", false }, { "", false } }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(app->openURL(c.url, "com.example.source"), c.taken);
    }
    // Two of the five URLs are taken but only one is recorded by the SDK: being taken does not
    // mean being passed on to it.
    EXPECT_EQ(device::WeChatSdk::shared()->handledURLs().size(), 1u);
}

// platformUrl.plist as the picker and a damaged disk leave it.
class ServerSetFileTest : public AppDelegateTest {
protected:
    // The directory is created first because a fresh home may not have it yet, and an atomic write
    // needs somewhere to go.
    static void writeList(const std::vector<foundation::Value>& elements)
    {
        JTPlatformUrlObject::registerModel();
        auto file = foundation::KeyedArchiver::archivedData(
            foundation::Value(foundation::Array(elements.begin(), elements.end())));
        ASSERT_TRUE(file);
        auto& files = foundation::FileManager::defaultManager();
        ASSERT_TRUE(files.createDirectory(foundation::AppHome::documents()).ok());
        ASSERT_TRUE(files.writeAtomically(JTPlatformUrlObject::plistPath(), *file).ok());
    }
    // Each element is an archive of its own, stored as data inside the archived list. That is why
    // plain bytes can stand in for a damaged element while the list around it still decodes.
    static foundation::Value element(bool current)
    {
        JTPlatformUrlObject::registerModel();
        // The develop set, not the production one, so a result taken from the list can be told
        // from the fallback.
        auto set = JTPlatformUrlObject::createWithDevelopUrl();
        set->isCurrent = current;
        return foundation::Value(*foundation::KeyedArchiver::archivedData(foundation::Value(set)));
    }
};

TEST_F(ServerSetFileTest, AListWithoutACurrentSetFallsBackToProduction)
{
    std::string production = JTPlatformUrlObject::createWithDistributionUrl()->platformDomainUrl;
    std::string test = JTPlatformUrlObject::createWithDevelopUrl()->platformDomainUrl;
    struct Case {
        const char* name;
        std::vector<foundation::Value> list;
        std::string domain;
    };
    foundation::Data garbage
        = { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e' };
    // In the last case the unreadable first element is passed over and the current set after it
    // still wins, giving the test domain; the same bytes alone give production.
    for (const Case& c : { Case { "OneCurrent", { element(true) }, test },
             Case { "NoneCurrent", { element(false), element(false) }, production },
             Case { "Empty", {}, production },
             Case { "UnreadableElement", { foundation::Value(garbage) }, production },
             Case { "UnreadableBeforeCurrent", { foundation::Value(garbage), element(true) },
                 test } }) {
        SCOPED_TRACE(c.name);
        writeList(c.list);
        // Otherwise the domain stored by the previous case could pass for this one's: NoneCurrent,
        // Empty and UnreadableElement all expect production.
        foundation::UserDefaults::standard()->removeObjectForKey("domainUrl");
        choosePlatformServerSet();
        auto set = JTPlatformAPI::getPlatformUrl();
        ASSERT_TRUE(set);
        EXPECT_EQ(set->platformDomainUrl, c.domain);
        EXPECT_EQ(
            foundation::UserDefaults::standard()->stringForKey("domainUrl").value_or(""), c.domain);
    }
}

}  // namespace
