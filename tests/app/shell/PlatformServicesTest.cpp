#include "app/shell/PlatformServices.h"
#include "app/account/JTAccountNotifications.h"
#include "app/shell/ShellPageLinks.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/account/JTCorpChooser.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/model/JTMsgPlaySound.h"
#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXCardContactSelectCell.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/corp/CorpChooser.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/PXRelateCorpListCell.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceViewController.h"
#include "app/account/JTProfile.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTContacterAvatar.h"
#include "app/common/JTSkinAccent.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/app/shell/ShellServicesTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/device/AddressBook.h"
#include "platform/device/Camera.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Holds what the tests share. A new test that installs a hook the TearDown does not clear has to
// clear it itself, or the hook stays in place for the tests that run after it in the same process.
class PlatformServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The home comes first, so the defaults and saved server choice used by a test start empty
        // and do not come from the real user.
        home_ = std::make_unique<testsupport::TempHome>();
        clock_ = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock_);
        // Starts from an application with no URL handler; the URL test relies on this when it
        // expects openURL to fail before the opener is installed.
        ui::Application::reset();
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
    }
    // The home goes last, after everything that might still use it. The clock is only taken out of
    // shared use here; clock_ keeps the object alive until the fixture itself is destroyed.
    void TearDown() override
    {
        window_.reset();
        ui::Application::reset();
        foundation::Clock::setShared(nullptr);
        // The expiry presenter and the chosen server set are static in JTPlatformAPI, so they
        // would otherwise carry over into the next test.
        JTPlatformAPI::setExpiryPresenter(nullptr);
        JTPlatformAPI::setPlatformUrl(nullptr);
        // The keychain's queue is run before the home goes (it may still be writing there).
        home_.reset();
    }

    std::unique_ptr<testsupport::TempHome> home_;
    std::shared_ptr<foundation::TestClock> clock_;
    std::shared_ptr<ui::Window> window_;
};

// With no argument and nothing saved in the fresh home, the choice falls to the production set.
// Its root must also be written to the domainUrl default, which is compared with the set itself
// and not with a literal.
TEST_F(PlatformServicesTest, LaunchTakesTheProductionSetAndStoresItsRoot)
{
    choosePlatformServerSet();
    auto set = JTPlatformAPI::getPlatformUrl();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->title, "商用地址");
    EXPECT_EQ(foundation::UserDefaults::standard()->stringForKey("domainUrl").value_or(""),
        set->platformDomainUrl);
}

// Three sources of the address are told apart: the name passed in, the environment's override of
// the test host, and the choice saved in the plist. The save has to come before setenv, so that
// the saved root keeps the built-in host and differs from the overridden one.
TEST_F(PlatformServicesTest, ANamedSetWinsOverTheSavedOneForThisRunOnly)
{
    // Saved while the test host had its built-in name.
    ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformUrlObject::createWithDevelopUrl()));
    ::setenv("ORBALT_PLATFORMTESTAPIHOST", "127.0.0.1:8899", 1);
    struct Case {
        const char* named;
        const char* title;
        const char* root;
    };
    for (const Case& c : { Case { "test", "测试地址", "http://127.0.0.1:8899/" },
             Case { "production", "商用地址", "https://api.orbalt.example/" },
             Case { "", "测试地址", "http://test-api.orbalt.example/" } }) {
        SCOPED_TRACE(c.named);
        choosePlatformServerSet(c.named);
        auto set = JTPlatformAPI::getPlatformUrl();
        ASSERT_TRUE(set);
        EXPECT_EQ(set->title, c.title);
        EXPECT_EQ(set->platformDomainUrl, c.root);
        // domainUrl follows the set in use, not the saved one: after the "production" pass it
        // holds the production root while the plist still holds the test root.
        EXPECT_EQ(
            foundation::UserDefaults::standard()->stringForKey("domainUrl").value_or(""), c.root);
        // The saved choice stays what the picker saved.
        EXPECT_EQ(JTPlatformUrlObject::loadCurrentFromPlist()->platformDomainUrl,
            "http://test-api.orbalt.example/");
    }
    ::unsetenv("ORBALT_PLATFORMTESTAPIHOST");
}

// Follows an expiry from the toast to the notification. The notification is held back until the
// toast has had its time, so the count is checked both before and after the clock moves.
TEST_F(PlatformServicesTest, ExpiryIsAToastAndThenTheLogoutNotification)
{
    installTokenExpiryToast();
    installAccountServices();
    int logouts = 0;
    int owner = 0;
    // The address of owner serves only as the key for removing the observer. The lambda captures
    // logouts by reference, so the observer has to be removed before this function returns.
    foundation::NotificationCenter::defaultCenter().addObserver(
        &owner, kJTTokenExpiredNotification, [&](const foundation::Notification&) { ++logouts; });
    JTPlatformAPI::presentTokenExpiry();
    EXPECT_TRUE(ui::drive::findShownByText(*window_, "账号认证过期"));
    EXPECT_EQ(logouts, 0);  // the user reads it first
    // Virtual time, so nothing is really waited for. Within these 1.5 seconds the toast must both
    // disappear and post exactly one notification.
    clock_->runFor(1.5);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(ui::drive::findShownByText(*window_, "账号认证过期"));
    foundation::NotificationCenter::defaultCenter().removeObserver(&owner);
    // TearDown clears the expiry presenter and the server set but not these account hooks, so they
    // are cleared here.
    JTPlatformAPI::setSignOut(nullptr);
    JTPlatformAPI::setSignInAgain(nullptr);
    JTCurrentUserProvider::install(nullptr);
    NSUtil::setAvatarServices({});
    JTSkinAccent::install(nullptr);
}

// The application refuses every URL until a handler is installed, and afterwards the opener
// decides by scheme and content: a phone number may hold a plus sign, spaces and hyphens, but a
// semicolon followed by other text is refused.
TEST_F(PlatformServicesTest, UrlsLeaveTheAppOnlyThroughTheCheckedOpener)
{
    // Empties the opener's record, so the totals at the end count only the URLs of this test.
    device::UrlOpener::resetShared();
    EXPECT_FALSE(ui::Application::shared().openURL("https://example.org/"));  // no handler yet
    installUrlOpener();
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c : std::initializer_list<Case> { { "https://example.org/a?b=1", true },
             { "tel:+86 10 1234-5678", true }, { "javascript:alert(1)", false },
             { "file:///etc/passwd", false }, { "tel:123;rm -rf", false } }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ui::Application::shared().canOpenURL(c.url), c.opens);
        EXPECT_EQ(ui::Application::shared().openURL(c.url), c.opens);
    }
    // Two of the five cases open and three are refused. Each URL was also put to canOpenURL, so
    // these totals show that asking alone is not recorded, nor is the attempt made before the
    // handler was installed.
    EXPECT_EQ(device::UrlOpener::shared()->openedURLs().size(), 2U);
    EXPECT_EQ(device::UrlOpener::shared()->refusedURLs().size(), 3U);
    device::UrlOpener::resetShared();
}

// Checks the hooks through which lower layers learn of the user, the avatar address and the skin
// colour without calling the shell. Nobody is signed in, so the provider exists but answers an
// empty user ID.
TEST_F(PlatformServicesTest, AccountServicesNameTheSignedInUserToTheLayersBelow)
{
    JTCurrentUserProvider::install(nullptr);
    installAccountServices();
    auto provider = JTCurrentUserProvider::current();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->userID(), "");  // nobody signed in yet
    // Avatar keys are built from the REST client's avatar address.
    choosePlatformServerSet("test");
    // The key is the avatar address of the ID with the update time appended, here ending in
    // "/timestamp=7". A new update time therefore gives a new key for the same person.
    auto contact = std::make_shared<JTContacter>();
    contact->contacterID = "42";
    contact->avatarUpdateTime = 7;
    EXPECT_EQ(NSUtil::avatarKey4Contacter(JTContacterAvatar(contact)),
        JTPlatformAPI::getAvatarUrlStr("42") + "/timestamp=7");
    // The shared views' skin accent is the profile's skin colour of the moment.
    foundation::Dictionary colours;
    // The hex strings are read as red, green and blue bytes: 5c9afe is 92, 154, 254 and ff3d1f is
    // 255, 61, 31. Skin type 0's colour sits under the plain key and type 1's under the key ending
    // in "_1".
    colours.set("bgcor6", foundation::Value("5c9afe"));
    colours.set("bgcor6_1", foundation::Value("ff3d1f"));
    JTProfile::shareInstance()->setSkinColorTable(colours);
    EXPECT_EQ(JTSkinAccent::color(), ui::Color::rgb(92, 154, 254));
    // Only the profile changes here and nothing is installed again, so the accent has to be looked
    // up on each call and not kept from the first one.
    JTProfile::shareInstance()->setSkinType(1);
    EXPECT_EQ(JTSkinAccent::color(), ui::Color::rgb(255, 61, 31));
    JTSkinAccent::install(nullptr);
    // The colour table and skin type live in the shared profile, so it is released too. The accent
    // hook that reads the profile is removed first.
    JTProfile::releaseShareInstance();
    JTCurrentUserProvider::install(nullptr);
    NSUtil::setAvatarServices({});
}

}  // namespace

// The contact pages' hooks are read, changed and installed again, so the picker's and the
// sharing pages' entries survive whichever goes first.
TEST_F(PlatformServicesTest, SharingAndPickerHooksSurviveEitherOrder)
{
    // One pass for each order. An installer that wrote a fresh set of hooks would wipe the entries
    // of the one before it, and that shows in only one of the two orders.
    for (bool sharingFirst : { false, true }) {
        SCOPED_TRACE(sharingFirst);
        // All three registries are emptied in each pass; otherwise entries left by the first pass
        // could hide a loss in the second.
        JTOlderContactsHooks::install({});
        PXContactsScreens::install({});
        ShellPageLinks::reset();
        if (sharingFirst)
            installSharingPages();
        installContactPicker();
        if (!sharingFirst)
            installSharingPages();
        const auto& hooks = JTOlderContactsHooks::installed();
        EXPECT_TRUE(hooks.shareVC && hooks.groupChatsVC && hooks.searchDisplay);
        ASSERT_TRUE(hooks.shareVC);
        EXPECT_EQ(hooks.shareVC()->className(), "PXShareVC");
        EXPECT_TRUE(PXContactsScreens::factories().personShare);
        // The sharing pages are reached by two routes besides the hooks: a screen kind passed to
        // make, and makeOwnCard, which needs the user whose card is shown.
        auto share = ShellPageLinks::make(ShellPageLinks::Screen::AppShare);
        ASSERT_TRUE(share);
        EXPECT_EQ(share->className(), "JTShareVC");
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        auto card = ShellPageLinks::makeOwnCard(user);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->className(), "PersonShareVC");
    }
    JTOlderContactsHooks::install({});
    PXContactsScreens::install({});
    ShellPageLinks::reset();
}

// Looks at the hooks from the side of the shared screens, which know only the registries, and
// checks that the real feature screens answer.
TEST_F(PlatformServicesTest, TheFeatureScreensAreTheOnesSharedScreensOpen)
{
    // Cleared first, so that what is found below can only come from the two installers called
    // next.
    JTCorpChooser::install(nullptr);
    JTContactSelector::install(nullptr);
    installCorpMembership();
    installContactPicker();
    EXPECT_TRUE(std::dynamic_pointer_cast<CorpChooser>(JTCorpChooser::installed()));
    JTContactSelectorRequest request;
    request.selectedLimit = 3;
    auto picker = JTContactSelector::make(request);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->className(), "JTContactSelectorVC");
    const auto& hooks = JTOlderContactsHooks::installed();
    ASSERT_TRUE(hooks.groupChatsVC && hooks.inviteFriendVC && hooks.toggleSideDrawer
        && hooks.searchDisplay);
    auto owner = std::make_shared<ui::ViewController>();
    auto bar = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, 320, 44 });
    // The static cast checks no type, so the assertion only shows that the hook answered. The hook
    // has to go on returning a JTSearchDisplayController for the searchType read below to be
    // valid.
    auto search
        = std::static_pointer_cast<JTSearchDisplayController>(hooks.searchDisplay(bar, owner));
    ASSERT_TRUE(search) << "the contacts screens' bars get the global search";
    EXPECT_EQ(search->searchType(), 1);
    const auto& memberSearch = JTCorpMemberVC::installedSearchAttacher();
    ASSERT_TRUE(memberSearch) << "the corp member list's bar gets the global search too";
    auto members = std::static_pointer_cast<JTSearchDisplayController>(memberSearch(bar, owner));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->searchType(), 1);
    // The attacher is kept by JTCorpMemberVC itself, apart from JTOlderContactsHooks, so emptying
    // those hooks does not remove it.
    JTCorpMemberVC::setSearchAttacher(nullptr);
    EXPECT_EQ(hooks.groupChatsVC()->className(), "JTContactGroupVC");
    EXPECT_EQ(hooks.inviteFriendVC()->className(), "JTInviteFriendVC");
    JTOlderContactsHooks::install({});
    JTContactSelector::install(nullptr);
    JTCorpChooser::install(nullptr);
}

// What the shell installs at start-up, whatever screen opens: the phone book's refusal as an
// alert, the 44-point touch area of small buttons, and the task discussion's detail links.
TEST_F(PlatformServicesTest, TheShellInstallsTheRefusalAlertTheTouchAreaAndTheTaskLinks)
{
    // Emptied first, so the three links checked below must come from installShellServices.
    TaskDetailLinks::shared() = {};
    installShellServices();

    const auto& links = TaskDetailLinks::shared();
    ASSERT_TRUE(links.settings && links.members && links.description);
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = "1";
    EXPECT_EQ(links.description(task)->className(), "JTDescriptionViewController");
    EXPECT_EQ(links.members(task)->className(), "JTMemberViewController");
    EXPECT_EQ(links.settings(task)->className(), "JTTaskSettingViewController");

    // The button covers 100 to 130 on both axes. Widening 30 points to 44 adds 7 on each side, so
    // touches count from 93 to 137, and the tap at 95, 95 lies outside the frame but inside the
    // touch area.
    auto button = std::make_shared<ui::Button>(ui::Rect { 100, 100, 30, 30 });
    int presses = 0;
    button->addAction([&](ui::Control&) { ++presses; }, ui::ControlEvent::TouchUpInside);
    window_->addSubview(button);
    ui::drive::tapAt(*window_, { 95, 95 });
    EXPECT_EQ(presses, 1) << "a tap beside a 30-point button reaches it";

    device::AddressBook::resetShared();
    // Access is denied before the phones are asked for, so the request takes the refusal path.
    device::AddressBook::shared()->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    bool answered = false;
    // Starts with a value so that the empty answer of a refusal can be told from a callback that
    // never touched the variable.
    std::optional<std::string> phones = "unset";
    JTPlatformManager::getAddressBookPhone([&](const std::optional<std::string>& list) {
        phones = list;
        answered = true;
    });
    // The answer is awaited on the main run loop, with a limit of 30, since moving the virtual
    // clock alone does not bring it. The clock is then run until idle so that the alert can
    // appear.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return answered; }, 30));
    clock_->runUntilIdle();
    EXPECT_FALSE(phones);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert) << "the refusal is an alert, not only a log line";
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), kJTAddressBookRefusedMessage);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    // Answers the alert so that it does not remain the current one after the test.
    alert->dismissWithClickedButtonIndex(0);

    shelltest::resetShellServices();
    device::AddressBook::resetShared();
    JTCorpChooser::install(nullptr);
}

// installContactPicker also supplies the row types for two screens of the picker. The rows are
// asked for directly from cellForRow, with no screen placed in the window; view() is called first
// only to have the screen built.
TEST_F(PlatformServicesTest, TheConferencePickerGetsTheCardAndRelatedCorpRows)
{
    installContactPicker();
    auto pick = PXContactPickState::create({}, nullptr);

    auto cards = std::make_shared<PXContactSelectVC>(pick, ContactListKind::BCard, "");
    (void)cards->view();
    PXbCardModel card;
    card.name = "名片人";
    card.phone = "13911119999";
    card.duty = "经理";
    card.corpName = "蓝海贸易";
    cards->listModel().setCards({ card });
    // A row of any other class makes this cast null, which is how a fallback to the plain row
    // would show.
    auto cardRow = std::dynamic_pointer_cast<PXCardContactSelectCell>(
        cards->cellForRow(*cards->mainTableView(), { 0, 0 }));
    ASSERT_TRUE(cardRow) << "the card row, not the plain person row";
    EXPECT_EQ(cardRow->reuseIdentifier(), "PXbCardContactCellID");
    EXPECT_EQ(cardRow->nameLabel().text(), "名片人");
    EXPECT_EQ(cardRow->dutyLabel().text(), "经理");
    EXPECT_EQ(cardRow->companyLabel().text(), "蓝海贸易");

    PXRelateCorpInfoModel corp;
    corp.id = 1002;
    corp.name = "蓝海贸易";
    corp.corpMembersNum = 2;
    auto chooser = std::make_shared<PXRelateCorpListSelectorVC>(
        std::vector<PXRelateCorpInfoModel> { corp }, pick);
    (void)chooser->view();
    // The chooser was given one corp, so its row is the first one. The detail text is compared
    // with the cell's own detailText, so a change of wording there needs no change here.
    auto corpRow = std::dynamic_pointer_cast<PXRelateCorpListCell>(
        chooser->cellForRow(*chooser->corpsTableView(), { 0, 0 }));
    ASSERT_TRUE(corpRow) << "the related-corp row of the corp screens";
    EXPECT_EQ(corpRow->contentLabel()->text(), "蓝海贸易");
    EXPECT_EQ(corpRow->contentDetailLabel()->text(), PXRelateCorpListCell::detailText(corp, true));
    EXPECT_TRUE(corpRow->downloadBtn()->isHidden()) << "every chooser corp is downloaded";
    EXPECT_TRUE(corpRow->downloadImageView()->isHidden());

    // The card cell and the corp cell are installed on their screen classes, apart from the
    // contact hooks, and need their own reset.
    PXContactSelectVC::installCardCell(nullptr);
    PXRelateCorpListSelectorVC::installCell(nullptr);
    JTOlderContactsHooks::install({});
    JTContactSelector::install(nullptr);
}

// Goes through the factories the conversation list uses to open other screens. A null contact,
// task or session must give no screen, and the caller has to allow for that.
TEST_F(PlatformServicesTest, TheMessagesTabReachesTheScreensThatExist)
{
    installConversationNeighbours();
    auto& neighbours = JTConversationNeighbours::current();
    auto system = std::make_shared<JTSessionInfo>();
    system->sessionType = static_cast<std::int64_t>(JTSessionType::System);
    auto join = neighbours.makeJoinApplications(system);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->className(), "JTVerifyFriendVC");
    auto groups = std::dynamic_pointer_cast<JTContactGroupVC>(neighbours.makeMyGroups());
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->isEdit());
    auto person = std::make_shared<JTContacter>();
    person->contacterID = "10002";
    auto detail = neighbours.makeContactDetail(person);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->className(), "PXCorpContactDetailVC");
    EXPECT_EQ(neighbours.makeContactDetail(nullptr), nullptr);
    // A message for a conversation not on screen alerts once, then the gate stays shut.
    JTMsgPlaySoundTestApi::reset();
    // The gate has to be seen open first; without that, finding it shut after the sound would
    // prove nothing.
    JTMsgPlaySound::initSound();
    ASSERT_TRUE(JTMsgPlaySoundTestApi::mayAlert());
    neighbours.playIncomingSound();
    EXPECT_FALSE(JTMsgPlaySoundTestApi::mayAlert()) << "the incoming alert did not run";
    JTMsgPlaySoundTestApi::reset();
    // A task's discussion, made empty and then given the task, as the list opens it.
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = "4001";
    auto discussion
        = std::dynamic_pointer_cast<JTTaskChatViewController>(neighbours.makeTaskDiscussion(task));
    ASSERT_TRUE(discussion);
    EXPECT_EQ(discussion->task(), task);
    EXPECT_EQ(neighbours.makeTaskDiscussion(nullptr), nullptr);
    // What does not exist yet still answers nothing.
    EXPECT_EQ(neighbours.makeChat(nullptr, 0).screen, nullptr);
    // The work circle's timeline, which the list knows again by its kind.
    auto timeline = neighbours.makeWorkCircleTimeline();
    ASSERT_TRUE(std::dynamic_pointer_cast<WorkQuanViewController>(timeline));
    // Both answers are checked, since a test of kind that said yes to every screen would pass the
    // first line alone.
    EXPECT_TRUE(neighbours.isWorkCircleTimeline(*timeline));
    EXPECT_FALSE(neighbours.isWorkCircleTimeline(*discussion));

    // The picker: over the list in a navigation controller, closed when it answers.
    std::vector<JTContactSelectorRequest> requests;
    // Replaces the real picker with one that records the request and returns a blank screen, so
    // the test can read the request and give the picker's answer itself.
    JTContactSelector::install([&](JTContactSelectorRequest request) {
        requests.push_back(request);
        return std::make_shared<ui::ViewController>();
    });
    auto presenter = std::make_shared<ui::ViewController>();
    window_->setRootViewController(presenter);
    // An answer with no value stands for a cancelled picker, which is different from an empty
    // selection.
    struct Case {
        const char* name;
        std::optional<JTContacterMap> answer;
    };
    for (const Case& c : { Case { "picked", JTContacterMap { { "10002", person } } },
             Case { "cancelled", std::nullopt } }) {
        SCOPED_TRACE(c.name);
        // Cleared in each pass, so index 0 is the request of this pass.
        requests.clear();
        std::vector<std::optional<JTContacterMap>> heard;
        neighbours.openPeoplePicker(presenter, { { "10001", std::make_shared<JTContacter>() } },
            199, [&](const std::optional<JTContacterMap>& picked) { heard.push_back(picked); });
        ASSERT_EQ(requests.size(), 1u);
        // The people passed in arrive as disabled and not as selected: 10001 is shown as already
        // in and cannot be picked, while 199 limits the new choices.
        EXPECT_EQ(requests[0].selectedLimit, 199);
        EXPECT_TRUE(requests[0].isShowGroup);
        EXPECT_TRUE(requests[0].selected.empty());
        ASSERT_EQ(requests[0].disabled.size(), 1u);
        EXPECT_EQ(requests[0].disabled.begin()->first, "10001");
        clock_->runFor(1);
        auto shown = std::dynamic_pointer_cast<ui::NavigationController>(
            presenter->presentedViewController());
        ASSERT_TRUE(shown);
        // The caller must hear the answer exactly once, cancelled or not. The clock is not moved
        // between this call and the check that the picker is gone, so a closing that waited for an
        // animation would fail here.
        requests[0].callBack(c.answer);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].has_value(), c.answer.has_value());
        EXPECT_EQ(presenter->presentedViewController(), nullptr) << "closed without animation";
    }
    window_->setRootViewController(nullptr);
    JTContactSelector::install(nullptr);
    JTConversationNeighbours::install(nullptr);
}

TEST_F(PlatformServicesTest, TheMessagesTabReachesTheConferenceScreens)
{
    installConversationNeighbours();
    auto& neighbours = JTConversationNeighbours::current();
    EXPECT_TRUE(std::dynamic_pointer_cast<JTTeleConferenceListVC>(neighbours.makeConferenceList()));

    // The call-in screen and the engine's handle on it: open only while it is shown.
    auto [screen, handle] = neighbours.makeConference("C7");
    auto callIn = std::dynamic_pointer_cast<JTTeleConferenceViewController>(screen);
    ASSERT_TRUE(callIn && handle);
    EXPECT_EQ(callIn->conferenceID(), "C7");
    EXPECT_FALSE(callIn->isMemberIn());
    EXPECT_FALSE(handle->isOpen()) << "not shown yet";
    auto presenter = std::make_shared<ui::ViewController>();
    window_->setRootViewController(presenter);
    presenter->presentViewController(ui::NavigationController::create(screen), false);
    clock_->runFor(0.5);
    EXPECT_TRUE(handle->isOpen());
    // The handle writes through to the screen: the ID set as C7 at creation becomes C8 on the
    // screen itself.
    handle->setMemberIn(true);
    handle->setConferenceID("C8");
    EXPECT_TRUE(callIn->isMemberIn());
    EXPECT_EQ(callIn->conferenceID(), "C8");
    callIn->leftBtnPressed();  // "缩小"
    clock_->runFor(0.5);
    EXPECT_FALSE(handle->isOpen());
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // screen and callIn are the two owners left in this test, so both are dropped. That the object
    // then dies shows that the handle does not keep it alive, and the handle must still take calls
    // afterwards.
    std::weak_ptr<ui::ViewController> gone = screen;
    screen.reset();
    callIn.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(handle->isOpen());
    handle->endConference();  // a screen that went answers nothing

    // A member's running screen: the host's contact decides who hosts.
    auto host = std::make_shared<JTContacter>();
    host->phone = "13800000009";
    auto member = std::dynamic_pointer_cast<JTTeleConferenceVC>(
        neighbours.makeMemberConference(host, "C9"));
    ASSERT_TRUE(member);
    EXPECT_FALSE(member->isCaller());
    // The member's screen starts with the member already in, unlike the call-in screen above,
    // which starts with isMemberIn false.
    EXPECT_TRUE(member->isMemberIn());
    EXPECT_EQ(member->conferenceID(), "C9");
    window_->setRootViewController(nullptr);
    JTConversationNeighbours::install(nullptr);
}

TEST_F(PlatformServicesTest, TheMessagesTabOpensRealChatsOnTheCopyItGives)
{
    installConversationNeighbours();
    auto copy = std::make_shared<JTSessionInfo>();
    copy->sessionID = "10003_1001";
    copy->sessionName = "王五";
    JTChatScreen made = JTConversationNeighbours::current().makeChat(copy, 42);
    auto chat = std::dynamic_pointer_cast<JTChatVC>(made.screen);
    ASSERT_TRUE(chat) << "the list pushes the chat screen";
    // These compare pointers, not contents: the engine and the screen must share one model, and
    // that model must work on the very session object passed in, so that changes made on either
    // side are seen by the other.
    EXPECT_EQ(made.chat, chat->model()) << "the engine talks to the screen's model";
    EXPECT_EQ(made.chat->sessionID(), "10003_1001");
    EXPECT_EQ(chat->model()->session(), copy) << "the chat works on the list's copy";
    EXPECT_EQ(chat->timeDifference, 42);
    // Pushed over a screen that is no list, leaving hands the copy to nobody and ends cleanly.
    auto root = std::make_shared<ui::ViewController>();
    auto nav = ui::NavigationController::create(root);
    window_->setRootViewController(nav);
    nav->pushViewController(chat, false);
    clock_->runFor(0.5);
    // rootScreen is the bottom of the navigation stack the chat was pushed on, here a plain
    // controller and not a conversation list.
    EXPECT_EQ(chat->rootScreen(), root);
    nav->popViewController(false);
    clock_->runFor(0.5);
    EXPECT_EQ(nav->topViewController(), root);
    window_->setRootViewController(nullptr);
    JTConversationNeighbours::install(nullptr);
}

TEST_F(PlatformServicesTest, TheDeviceStandInsFollowTheEnvironment)
{
    const std::filesystem::path pictures = home_->path() / "pictures";
    const std::filesystem::path capture = home_->path() / "capture";
    struct Case {
        const char* name;
        const char* picturesFolder;  // ORBALT_PICTURES; nullptr: unset
        const char* access;  // ORBALT_PHOTO_ACCESS
        const char* cameraFolder;  // ORBALT_CAMERA_FOLDER
        std::filesystem::path root;
        device::AuthorizationStatus status;
        bool hasCamera;
    };
    // The raw pointers point into the two paths above, which outlive the table. The last case
    // gives an empty camera folder, and that counts as no camera, just like an unset variable.
    const Case cases[] = {
        { "Defaults", nullptr, nullptr, nullptr, device::PhotoLibrary::userPicturesFolder(),
            device::AuthorizationStatus::NotDetermined, false },
        { "NamedFolders", pictures.c_str(), nullptr, capture.c_str(), pictures,
            device::AuthorizationStatus::NotDetermined, true },
        { "Denied", pictures.c_str(), "denied", "", pictures, device::AuthorizationStatus::Denied,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [name, value] : { std::pair { "ORBALT_PICTURES", c.picturesFolder },
                 std::pair { "ORBALT_PHOTO_ACCESS", c.access },
                 std::pair { "ORBALT_CAMERA_FOLDER", c.cameraFolder } }) {
            // A null value unsets the variable, so nothing set for one case leaks into the next.
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        installDeviceStandIns();
        auto library = device::PhotoLibrary::shared();
        EXPECT_EQ(library->root(), c.root);
        EXPECT_EQ(library->authorizationStatus(), c.status);
        EXPECT_EQ(
            device::Camera::shared()->isSourceTypeAvailable(device::ImagePickerSourceType::Camera),
            c.hasCamera);
    }
    // A granted library lists the folder's sub-folders as albums after the camera roll.
    std::filesystem::create_directories(pictures / "旅行");
    ::setenv("ORBALT_PICTURES", pictures.c_str(), 1);
    ::unsetenv("ORBALT_PHOTO_ACCESS");
    installDeviceStandIns();
    auto library = device::PhotoLibrary::shared();
    // Without a setting for access a new library starts undecided, so access is granted here
    // before the albums are listed.
    library->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
    auto albums = library->albums();
    ASSERT_TRUE(albums);
    // The camera roll comes first and the sub-folder second, so the folder is listed even though
    // it holds no pictures.
    ASSERT_EQ(albums->size(), 2u);
    EXPECT_EQ((*albums)[1].title, "旅行");
    for (const char* name : { "ORBALT_PICTURES", "ORBALT_PHOTO_ACCESS", "ORBALT_CAMERA_FOLDER" })
        ::unsetenv(name);
    // The variables are unset before the shared objects are dropped, so objects made later do not
    // pick up folders of this test's home.
    device::PhotoLibrary::resetShared();
    device::Camera::resetShared();
}
