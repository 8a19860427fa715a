/*
 * Connects feature modules to the screens and services they need but do not build themselves. The
 * install functions pass closures, factories or settings to static hooks of those modules; most
 * closures run later, when a feature asks for a screen, a colour or a drawer move.
 * installShellServices() calls the install functions one after another, while
 * choosePlatformServerSet() stands apart and has to be called on its own. Environment variables
 * replace the IM, mail, picture and camera defaults, and they are read once, at installation.
 * Conversations get their neighbouring screens from one object, which also keeps the chat
 * delegates alive.
 */
#include "app/shell/PlatformServices.h"

#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "app/UI/Mail_Nav/engine/MailServiceSettings.h"
#include "app/UI/chat/model/JTMsgPlaySound.h"
#include "app/UI/contacts/JTContactGroupVC.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/contacts/PXCardContactSelectCell.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/UI/contacts/PXCorpContactDetailVC.h"
#include "app/UI/contacts/PXRelateCorpListSelectorVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/UI/corp/CorpChooser.h"
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTInviteFriendVC.h"
#include "app/UI/corp/JTVerifyFriendVC.h"
#include "app/UI/corp/PXRelateCorpListCell.h"
#include "app/UI/services/ServicesScreens.h"
#include "app/UI/sharing/SharingScreens.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/TaskDetailInstall.h"
#include "app/UI/urgent/JTJMXReadPopupView.h"
#include "app/UI/urgent/UrgentScreens.h"
#include "app/UI/workCircle/DynamicDetailMainVC.h"
#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/WorkCirclePersonScreens.h"
#include "app/UI/workCircle/WorkCircleScreens.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTTeleConferenceListVC.h"
#include "app/UI/workapps/JTTeleConferenceVC.h"
#include "app/UI/workapps/JTTeleConferenceViewController.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/ShellChatDelegate.h"
#include "app/shell/ShellPageLinks.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "app/shell/internal/ServiceLinks.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/Categories/ui/TextControlEX.h"
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/UI/account/PersonalViewController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/common/JTSkinAccent.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Camera.h"
#include "platform/device/Pasteboard.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Picks the set of server addresses for the API and records its domain in the user defaults. The
// match is exact: "test" and "production" choose the built-in sets, while an empty string, "Test"
// or another word falls through to the set loaded from the plist.
void choosePlatformServerSet(const std::string& named)
{
    std::shared_ptr<JTPlatformUrlObject> set;
    if (named == "test")
        set = JTPlatformUrlObject::createWithDevelopUrl();
    else if (named == "production")
        set = JTPlatformUrlObject::createWithDistributionUrl();
    else
        set = JTPlatformUrlObject::loadCurrentFromPlist();
    // The API gets the set before the defaults are written, and the result of synchronize() is
    // dropped, so a failed save does not undo the choice for this run. `set` is dereferenced just
    // below, which means that whichever branch ran has to have produced an object.
    JTPlatformAPI::setPlatformUrl(set);
    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(foundation::Value(set->platformDomainUrl), "domainUrl");
    (void)defaults->synchronize();
}

void installTokenExpiryToast()
{
    JTPlatformAPI::setExpiryPresenter([](const std::string& text, std::function<void()> done) {
        auto window = ui::Application::shared().keyWindow();
        // `done` has to run on this path too: the expiry handling continues from it, and with no
        // key window there is no toast whose end could trigger it.
        if (!window) {
            done();
            return;
        }
        Alert::showPopInfoWithTimeout(window, text, std::move(done));
    });
}

void installUrlOpener()
{
    ui::Application::shared().setURLHandler(
        [](const std::string& url) { return device::UrlOpener::shared()->openURL(url); },
        [](const std::string& url) { return device::UrlOpener::shared()->canOpenURL(url); });
}

void installAccountServices()
{
    JTUserInfoManager::installProviders();
    // A closure is installed, not a colour, so a call reads the skin that the profile has at that
    // moment. A skin change therefore needs no second install.
    JTSkinAccent::install([] {
        JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
        return ui::Color { c.red, c.green, c.blue, c.alpha };
    });
    // Both entries look their source up when called. The avatar address thus follows the server
    // set in force at that time, and the cache is fetched from the user-info manager instead of
    // being held here.
    NSUtil::setAvatarServices({
        .avatarUrl = [](const std::string& id) { return JTPlatformAPI::getAvatarUrlStr(id); },
        .avatarCache = [] { return JTUserInfoManager::shareInstance()->cache4You(); },
    });
}

void installImServices()
{
    auto& settings = ImServiceSettings::current();
    // `settings` is the shared object itself, changed in place. A variable that is unset or empty
    // leaves the field as it was; the `*url` test is what makes the empty string count as unset.
    if (const char* url = std::getenv("ORBALT_IM_CONFIG_URL"); url && *url) {
        settings.configServiceUrl = url;
        // A configuration service on this machine over plain http (the stand-ins) names a file
        // server beside it that speaks plain http too; the uploader still refuses http to any
        // other host.
        if (std::string_view(url).starts_with("http://"))
            ImMediaUploader::settings().scheme = "http";
    }
    if (const char* ca = std::getenv("ORBALT_IM_CA_FILE"); ca && *ca)
        settings.trustedCAFile = ca;
}

void installMailServices()
{
    JTMailClientFactory::install(mailLayerClientFactory());
    mailwrites::installFailureAlert();
    auto& settings = MailServiceSettings::current();
    // Turns one environment variable into an optional override. Unset or empty gives nullopt
    // silently; text that parse() refuses also gives nullopt but leaves a warning, so a mistyped
    // value can be found in the log. In both cases the mail code sees no override.
    auto host = [](const char* name) -> std::optional<MailHostOverride> {
        const char* value = std::getenv(name);
        if (!value || !*value)
            return std::nullopt;
        auto parsed = MailHostOverride::parse(value);
        if (!parsed)
            foundation::logWarning("mail", std::string(name) + " is not host:port[/starttls]");
        return parsed;
    };
    // Unlike `caFile` below, the two hosts are assigned whatever the variables hold. Running this
    // again with a variable gone therefore clears the override that an earlier run had set.
    settings.imapHost = host("ORBALT_MAIL_IMAP_HOST");
    settings.smtpHost = host("ORBALT_MAIL_SMTP_HOST");
    if (const char* ca = std::getenv("ORBALT_MAIL_CA_FILE"); ca && *ca)
        settings.caFile = ca;
}

void installDeviceStandIns()
{
    // An empty ORBALT_PICTURES counts as unset, so the library then reads the user's own pictures
    // folder and not an empty path.
    const char* pictures = std::getenv("ORBALT_PICTURES");
    auto library = std::make_shared<device::PhotoLibrary>(pictures && *pictures
            ? std::filesystem::path(pictures)
            : device::PhotoLibrary::userPicturesFolder());
    // Only the exact word "denied" changes the access; with another value, or none, the library
    // keeps the status it was constructed with.
    if (const char* access = std::getenv("ORBALT_PHOTO_ACCESS");
        access && std::string_view(access) == "denied")
        library->setAuthorizationStatus(device::AuthorizationStatus::Denied);
    // The library is shared last, with its access already set, so code that asks for the shared
    // library cannot meet the new one before its status is in place.
    device::PhotoLibrary::setShared(std::move(library));

    auto camera = device::Camera::shared();
    const char* folder = std::getenv("ORBALT_CAMERA_FOLDER");
    bool hasCamera = folder && *folder;
    // Folder and availability are both set from the same test, so they cannot disagree: with no
    // folder named, the path is cleared and the camera source is marked unavailable.
    camera->setCaptureFolder(hasCamera ? std::filesystem::path(folder) : std::filesystem::path());
    camera->setSourceTypeAvailable(device::ImagePickerSourceType::Camera, hasCamera);
}

namespace {

// The contacts and member lists attach the global search with type 1, unique search off.
std::shared_ptr<void> attachGlobalSearch(
    std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents)
{
    // The search controller is returned as shared_ptr<void>, so a contacts screen can own it
    // without knowing its type; the right destructor still runs when the last owner lets go.
    // `contents` is passed weakly, so a screen that keeps the result does not come to own itself
    // through this argument.
    return std::static_pointer_cast<void>(JTSearchDisplayController::createWithSearchBar(
        std::move(bar), std::move(contents), 1, false));
}

// The discover page's search bar gets the global search with type 0, unique search off; its
// left button works the side drawer as the tabs' root pages do.
void installDiscoverPage()
{
    JTCloudDiscViewController::setSearchAttacher(
        [](std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents) {
            return std::static_pointer_cast<void>(JTSearchDisplayController::createWithSearchBar(
                std::move(bar), std::move(contents), 0, false));
        });
    JTCloudDiscViewController::setDrawerToggle([] {
        // The drawer is asked for its state on each call and no flag is kept here, so the toggle
        // stays right when something else opened or closed the drawer in between.
        if (TYDrawerSliderVC::isLeftSideShowing())
            TYDrawerSliderVC::hideLeftSideVC();
        else
            TYDrawerSliderVC::showLeftSideVC();
    });
}

}  // namespace

void installCorpMembership()
{
    installCorpScreens();
    JTCorpMemberVC::setSearchAttacher(attachGlobalSearch);
    // The makers build a fresh screen per call, so nothing entered on an earlier visit is carried
    // over to the next.
    JTLeftSideBarVC::setScreenMaker(
        JTLeftSideBarVC::Row::CorpAccount, [] { return std::make_shared<JTCorpAccountVC>(); });
    JTLeftSideBarVC::setScreenMaker(
        JTLeftSideBarVC::Row::ChangeCorp, [] { return std::make_shared<JTChangeCorpVC>(); });
}

void installContactPicker()
{
    JTContactSelector::install(&JTContactSelectorVC::makeForRequest);
    PXContactSelectVC::installCardCell([](const std::string& reuseIdentifier) {
        return std::make_shared<PXCardContactSelectCell>(reuseIdentifier);
    });
    // The chooser's corps are all downloaded: the downloaded look, without the download button.
    PXRelateCorpListSelectorVC::installCell(
        [](ui::TableView& table, const PXRelateCorpInfoModel& corp) {
            // The cast gives null both when the table has no cell to reuse and when the cell is of
            // another class; either way a new one is made below.
            auto cell = std::dynamic_pointer_cast<PXRelateCorpListCell>(
                table.dequeueReusableCell(PXRelateCorpListCell::kReuseID));
            if (!cell)
                cell = std::make_shared<PXRelateCorpListCell>();
            // Runs for new and reused cells alike, because a reused cell still shows the corp of
            // its former row. The download views are hidden after it, so nothing the setup does to
            // them can bring them back.
            cell->setupUIWithModel(corp, true);
            cell->downloadBtn()->setHidden(true);
            cell->downloadImageView()->setHidden(true);
            return std::static_pointer_cast<ui::TableViewCell>(cell);
        });
    // Read, changed and installed again: the sharing pages add their QR page to the same struct.
    JTOlderContactsHooks hooks = JTOlderContactsHooks::installed();
    hooks.searchDisplay = attachGlobalSearch;
    hooks.groupChatsVC = [] { return JTContactGroupVC::create(false); };
    hooks.inviteFriendVC = [] { return std::make_shared<JTInviteFriendVC>(); };
    hooks.toggleSideDrawer = [] {
        if (TYDrawerSliderVC::isLeftSideShowing())
            TYDrawerSliderVC::hideLeftSideVC();
        else
            TYDrawerSliderVC::showLeftSideVC();
    };
    // Replaces the whole struct. Fields not named above go back in with the values installed()
    // returned, so hooks set earlier by other pages survive.
    JTOlderContactsHooks::install(std::move(hooks));
}

void installTaskScreens()
{
    // Starts from an empty struct, unlike the contacts hooks above. A hook added to this type
    // later stays unset until it is assigned here.
    JTTaskDrawerHooks hooks;
    hooks.isLeftSideShowing = [] { return TYDrawerSliderVC::isLeftSideShowing(); };
    hooks.showLeftSideVC = [] { TYDrawerSliderVC::showLeftSideVC(); };
    hooks.hideLeftSideVC = [] { TYDrawerSliderVC::hideLeftSideVC(); };
    hooks.screenPanGesture = []() -> std::shared_ptr<ui::GestureRecognizer> {
        return TYDrawerSliderVC::screenPanGesture();
    };
    JTTaskDrawerHooks::install(std::move(hooks));
}

namespace {

// The engine's handle on a call-in screen: the screen itself lives in the navigation controller
// the list presented; once the user closed it the handle answers not open.
class ShellConferenceHandle : public JTConferenceScreen {
public:
    explicit ShellConferenceHandle(std::weak_ptr<JTTeleConferenceViewController> screen)
        : screen_(std::move(screen))
    {
    }
    // Like the other forwarding calls here, this locks the screen first: the lock keeps it alive
    // for the length of the call, and once the screen is gone the call does nothing.
    void setMemberIn(bool memberIn) override
    {
        if (auto s = screen_.lock())
            s->setIsMemberIn(memberIn);
    }
    void setConferenceID(const std::string& conferenceID) override
    {
        if (auto s = screen_.lock())
            s->setConferenceID(conferenceID);
    }
    void endConference() override
    {
        if (auto s = screen_.lock())
            s->endConference();
    }
    [[nodiscard]] bool isOpen() const override
    {
        // There are two ways to be not open: the screen has been destroyed, or it still exists,
        // held by some other owner, and reports itself closed.
        auto s = screen_.lock();
        return s && s->isOpen();
    }

private:
    // Weak, so a handle that the engine still holds does not keep a dismissed call screen in
    // memory.
    std::weak_ptr<JTTeleConferenceViewController> screen_;
};

// Makes the screens that conversations lead to, so the conversation code need not include them.
// Without the session, contact, task or letter they are about, makeChat, makeContactDetail,
// makeTaskDiscussion and makeUrgentLetterPopup return an empty result, which the caller must test
// before showing it. The only state is the list of chat delegates.
class ShellConversationNeighbours : public JTConversationNeighbours {
public:
    JTChatScreen makeChat(
        const std::shared_ptr<JTSessionInfo>& copy, std::int64_t timeDifference) override
    {
        if (!copy)
            return {};
        auto chat = JTChatVC::create(copy);
        chat->timeDifference = timeDifference;
        // The chat keeps its delegate weakly; the delegate lives as long as the chat does.
        auto delegate = std::make_shared<ShellChatDelegate>(chat);
        chat->setDelegate(delegate);
        // Pairs are dropped only when another chat is made. Open chat A, close it, then open chat
        // B: A's delegate stays until B is made, is erased here, and one pair remains. This works
        // only while ShellChatDelegate does not own its chat; a strong pointer back would keep the
        // chat from ever expiring.
        std::erase_if(chatDelegates_, [](const auto& kept) { return kept.first.expired(); });
        chatDelegates_.emplace_back(chat, delegate);
        return { chat, chat->model() };
    }
    std::shared_ptr<ui::ViewController> makeJoinApplications(
        const std::shared_ptr<JTSessionInfo>& system) override
    {
        return std::make_shared<JTVerifyFriendVC>(system);
    }
    std::shared_ptr<ui::ViewController> makeMyGroups() override
    {
        return JTContactGroupVC::create(true);
    }
    std::shared_ptr<ui::ViewController> makeContactDetail(
        const std::shared_ptr<JTContacter>& contact) override
    {
        return contact ? std::make_shared<PXCorpContactDetailVC>(contact) : nullptr;
    }
    std::shared_ptr<ui::ViewController> makeTaskDiscussion(
        const std::shared_ptr<JTTaskInfo>& task) override
    {
        if (!task)
            return nullptr;
        auto discussion = JTTaskChatViewController::create();
        discussion->setTask(task);
        return discussion;
    }
    void playIncomingSound() override { JTMsgPlaySound::playInMsgSound(); }
    std::shared_ptr<ui::ViewController> makeConferenceList() override
    {
        return JTTeleConferenceListVC::create();
    }
    std::pair<std::shared_ptr<ui::ViewController>, std::shared_ptr<JTConferenceScreen>>
    makeConference(const std::string& conferenceID) override
    {
        auto screen = JTTeleConferenceViewController::create(conferenceID);
        // The caller gets the only strong pointer handed out here in `screen`; the handle beside
        // it is weak. If the screen is not presented or otherwise kept, the handle answers not
        // open at once.
        return { screen, std::make_shared<ShellConferenceHandle>(screen) };
    }
    std::shared_ptr<ui::ViewController> makeMemberConference(
        const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID) override
    {
        // The user is the caller when the presenter's phone equals the user's own. The two are
        // compared as stored, so the same number written in two ways does not match, and a missing
        // presenter gives false.
        const bool isCaller
            = presentor && presentor->phone == JTUserInfoManager::shareInstance()->getPhone();
        return JTTeleConferenceVC::create(isCaller, true, presentor, conferenceID);
    }
    std::shared_ptr<JTJMXReadPopup> makeUrgentLetterPopup(
        const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
        ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate) override
    {
        if (!letter)
            return nullptr;
        return JTJMXReadPopupView::create(centre, letter, session, std::move(delegate));
    }
    void stopUrgentLetterVoice() override { JTJMXReadPopupView::stopAllVoices(); }
    std::shared_ptr<ui::ViewController> makeWorkCircleTimeline() override
    {
        return WorkQuanViewController::create();
    }
    bool isWorkCircleTimeline(const ui::ViewController& screen) const override
    {
        // The pointer form of the cast yields null for other screens where the reference form
        // would throw. Subclasses of the timeline count as the timeline too.
        return dynamic_cast<const WorkQuanViewController*>(&screen) != nullptr;
    }
    void requestWorkCircleUnread(JTWorkCircleUnreadBlock done) override
    {
        // `done` is copied into the closure, so it outlives this call if the answer comes later.
        // The request is sent even when `done` is empty; the answer is then ignored.
        FindingInterface::unreadNum({}, [done](const workcircle::Outcome& outcome) {
            if (!done)
                return;
            // A failure is reported as nullopt, so it can be told from "nothing unread". A good
            // answer with 3 comments and 2 likes gives { 3, 2 }, and one with none gives { 0, 0 }.
            if (!outcome.ok) {
                done(std::nullopt);
                return;
            }
            done(
                JTWorkCircleUnread { outcome.result.unread.comments, outcome.result.unread.likes });
        });
    }
    void openPeoplePicker(const std::shared_ptr<ui::ViewController>& presenter,
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked) override
    {
        if (!presenter)
            return;
        // The callback is stored with the picker, which the presenter holds while it is shown. A
        // strong pointer here would close that ring and could keep both alive.
        std::weak_ptr<ui::ViewController> owner = presenter;
        JTContactSelectorRequest request;
        request.disabled = disabled;
        request.selectedLimit = limit;
        request.isShowGroup = true;
        // `picked` runs before the picker is dismissed, and the dismissal follows whatever it did,
        // even when it is empty or `people` is nullopt. A `picked` that presents another screen on
        // the same presenter has to allow for that dismissal.
        request.callBack = [owner, picked](std::optional<JTContacterMap> people) {
            if (picked)
                picked(people);
            if (auto screen = owner.lock())
                screen->dismissViewController(false);
        };
        auto picker = JTContactSelector::make(std::move(request));
        // With no picker there is nothing to present, and the request, callback included, has
        // already been moved away.
        if (!picker)
            return;
        presenter->presentViewController(makeStyledNavigationController(picker), true);
    }

private:
    // The key is weak so that the list does not hold closed chats; the delegate is owned here
    // because the chat itself keeps it only weakly.
    std::vector<std::pair<std::weak_ptr<JTChatVC>, std::shared_ptr<ShellChatDelegate>>>
        chatDelegates_;
};

}  // namespace

void installConversationNeighbours()
{
    JTConversationNeighbours::install(std::make_shared<ShellConversationNeighbours>());
}

void installWorkCircle()
{
    // The shared openers are filled in place. The WeChat id is copied out of the user defaults at
    // this point, so a later change of that default reaches the share sheet only when this runs
    // again.
    auto& openers = WorkCircleOpeners::shared();
    openers.makeNavigationController = [](const std::shared_ptr<ui::ViewController>& root) {
        return std::static_pointer_cast<ui::NavigationController>(
            MainNavigationController::create(root));
    };
    openers.messagesTab = kMessagesTab;
    // The share sheet's WeChat id and the address the invitation names; no secret is held.
    openers.share.weChatAppId
        = AppServiceSettings::from(*foundation::UserDefaults::standard()).weChatAppId;
    openers.share.productSiteUrl = MoreViewController::kProductSiteUrl;
    DynamicDetailMainVC::installOpener();
    installWorkCircleToasts();
    installWorkCirclePersonOpeners();
    // The profile page's work-circle row opens the user's own moments.
    PersonalViewController::setWorkCircleScreenFactory(&makeOwnWorkCircleScreen);
    // Pictures a composer left behind (a crash, a killed app) go at launch.
    StatusPublishViewController::removeWaitingPictures();
}

void installAddressBookRefusalAlert()
{
    // The alert is given no delegate and no further buttons, so its single button only closes it
    // and the refusal leads to no other action.
    JTPlatformManager::setAddressBookRefusalPresenter(
        [](const std::string& title, const std::string& message, const std::string& button) {
            auto alert = std::make_shared<ui::AlertView>(title, message,
                std::weak_ptr<ui::AlertViewDelegate> {}, button, std::vector<std::string> {});
            alert->show();
        });
}

void installSharingPages()
{
    installSharing();
    ShellPageLinks::install(ShellPageLinks::Screen::AppShare, &makeAppShareScreen);
    ShellPageLinks::installOwnCard(&makeOwnCardScreen);
}

// Meant to run once at launch, before the first screen is made, since a feature whose hook is
// still unset has nothing to call. It does not choose the server set. A new install function has
// to be added to this list, or its hooks stay empty.
void installShellServices()
{
    // Bars that screens make themselves look like the shell's own.
    JTNavigationStyle::install(&applyNavigationBarStyle);
    installTokenExpiryToast();
    installUrlOpener();
    installAccountServices();
    installImServices();
    installMailServices();
    installDeviceStandIns();
    installCorpMembership();
    installContactPicker();
    installTaskScreens();
    installConversationNeighbours();
    installWorkCircle();
    installUrgentLetters();
    installWorkApps();
    installDiscoverPage();
    // Works on the same contacts hooks as installContactPicker() above. As both read the installed
    // struct before changing it, the fields set by the earlier call are kept.
    installSharingPages();
    installServices();
    installServiceLinks();
    installAddressBookRefusalAlert();
    installTaskDetailLinks();
    textcontrol::installButtonTouchArea();
    device::Pasteboard::serveTextInputs();
}
