// The mail tab's home, the providers, the login and the settings opened by name, over the
// fixture account (or a corp without one), with clients that need no server.
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/Mail_Nav/JTRavoMailVC.h"
#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"
#include "app/account/JTProfile.h"
#include "app/common/ScreenRegistry.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using mailfixture::Server;

// Puts a new mail home into the window and returns its navigation controller, so a caller can push
// a further screen. Sign-in, client factory and cache have to be ready before, because the home
// starts from whatever they hold.
std::shared_ptr<JTMailNavController> openHome(ui::Window& window)
{
    auto nav = JTMailNavController::create(JTMailMainVC::create());
    auto c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
    return nav;
}

// The home of a corp where 张伟 has no mail account.
std::shared_ptr<JTMailNavController> openEmptyHome(ui::Window& window)
{
    // The order matters: the sign-in changes the corp, then the shared engine is dropped, because
    // it reads the account list once and would go on with the former corp's accounts. The home is
    // opened last, on the new state.
    mailfixture::signIn(mailfixture::kEmptyCorp);
    JTMailCore2Manager::releaseShareInstance();
    JTMailClientFactory::install(mailfixture::clientFactory(Server::Cache));
    return openHome(window);
}

std::shared_ptr<JTMailNavController> openFixtureHome(ui::Window& window, Server server)
{
    (void)mailfixture::prepare(server);
    return openHome(window);
}

// The home opening an account with nothing cached: the check's box, or 点击重试 after it.
std::shared_ptr<JTMailNavController> openUncachedHome(ui::Window& window, Server server)
{
    (void)mailfixture::prepareUncached(server);
    return openHome(window);
}

// The caller builds the screen as an argument, so its constructor runs before openEmptyHome()
// signs in to the empty corp. Only what the screen does after being pushed can count on that
// sign-in.
void pushOnEmptyHome(ui::Window& window, std::shared_ptr<ui::ViewController> screen)
{
    openEmptyHome(window)->pushViewController(std::move(screen), false);
}

// Gives null until a login screen is on top, so it serves both to reach the screen and as the
// condition that mail-password waits for.
std::shared_ptr<JTLoginMailVC> loginOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController()) : nullptr;
}

// Carries the draft's id from the opening step of mail-draft-failed to the step that posts the
// failure, as the two lambdas share no captures. 0 stands for no draft kept.
std::int64_t& keptDraftID()
{
    static std::int64_t id = 0;
    return id;
}

}  // namespace

// Entries whose opening function already leaves the finished picture pass nullptr. The others have
// a second step that types text, waits for the engine or raises an alert once the home is up.
void registerMailHomeScreens(ScreenRegistry& registry)
{
    registry.add({ "mail-home-empty", "the mail tab without an account: 添加邮箱账号",
        [](ui::Window& window) { (void)openEmptyHome(window); }, nullptr });
    registry.add({ "mail-home-opening",
        "the mail tab opening bob@orbalt.test with nothing cached (the check never answers)",
        [](ui::Window& window) { (void)openUncachedHome(window, Server::Waiting); }, nullptr });
    registry.add(
        { "mail-home", "the mail tab with bob@orbalt.test's cached folders in Chinese and English",
            [](ui::Window& window) { (void)openFixtureHome(window, Server::Cache); }, nullptr });
    registry.add(
        { "mail-home-retry", "the mail tab after a check failed with nothing cached: 点击重试",
            [](ui::Window& window) { (void)openUncachedHome(window, Server::Down); }, nullptr });
    // The provider, preset and login screens are pushed over the home of the corp without an
    // account.
    registry.add({ "mail-providers", "the five mail providers to add an account for",
        [](ui::Window& window) { pushOnEmptyHome(window, std::make_shared<JTAddMailAccountVC>()); },
        nullptr });
    registry.add({ "mail-presets", "the operator's standard and 32 regional mailboxes",
        [](ui::Window& window) { pushOnEmptyHome(window, std::make_shared<JTRavoMailVC>()); },
        nullptr });
    registry.add({ "mail-login", "the login of any IMAP mailbox, an address typed",
        [](ui::Window& window) {
            pushOnEmptyHome(window, std::make_shared<JTLoginMailVC>("", "", std::nullopt));
        },
        [](ui::Window& window) {
            // This login was made without a suffix, so the whole address is typed.
            if (auto login = loginOf(window))
                login->accountField()->setText("alice@orbalt.test");
        } });
    registry.add({ "mail-login-suffix", "the login of the operator's mailbox with its suffix",
        [](ui::Window& window) {
            // Hosts and suffix come from the provider table, so the screen follows any change made
            // there.
            const auto& providers = mailproviders::table();
            pushOnEmptyHome(window,
                std::make_shared<JTLoginMailVC>(providers.operatorImapHost,
                    providers.operatorSmtpHost, providers.standardSuffix()));
        },
        [](ui::Window& window) {
            // The suffix was given to the screen when it was made, so only the part before it is
            // typed.
            if (auto login = loginOf(window))
                login->accountField()->setText("zhangwei");
        } });
    // The secret's name is user ID, corp and address joined by slashes. It has to equal the name
    // the account list stores the password under, or the removal would miss it and no password
    // would be asked for.
    registry.add({ "mail-password",
        "the password screen of bob@orbalt.test, whose password this start's keychain lacks",
        [](ui::Window& window) {
            (void)mailfixture::prepare(Server::Cache);
            // What a start without the keyring that kept the password finds.
            (void)foundation::Keychain::shared()->removeSecret(JTMailAccountList::kKeychainService,
                std::string(mailfixture::kUserID) + "/" + mailfixture::kCorp + "/"
                    + mailfixture::kUserName);
            // An engine made while the secret was still there could go on using the password.
            // Dropping it makes the home start with one that has to look in the keychain again.
            JTMailCore2Manager::releaseShareInstance();
            (void)openHome(window);
        },
        [](ui::Window& window) {
            // The home asks for the password from a queued task.
            (void)ScreenRegistry::waitUntil([&] { return static_cast<bool>(loginOf(window)); }, 5);
        } });
    // The opening step stores the draft, installs the alert and shows the home. The second step
    // then waits for bob's session and posts the failure notice that the alert answers.
    registry.add({ "mail-draft-failed",
        "the alert over the mail home when a saved draft did not reach the server: 打开草稿",
        [](ui::Window& window) {
            (void)mailfixture::prepare(Server::Cache);
            // A draft of bob's kept in his cache, as a save the server refused leaves it.
            keptDraftID() = 0;
            // If the store can't be opened or refuses the draft, the id stays 0 and the notice is
            // still posted with it.
            if (auto store = mailfixture::openStore()) {
                JTMailKeptMessage draft;
                draft.folder = "Drafts";
                // The notice below carries the same flags, so the stored draft and the reported
                // failure describe one kind of message.
                draft.flags = JTMailCore2Manager::kOwnDraftFlags;
                // One header line, the blank line that ends the headers, then the body, all with
                // CRLF.
                draft.data = "Subject: 周一例会议程\r\n\r\n先谈预算，再谈招聘。\r\n";
                draft.failed = true;
                keptDraftID() = store->keepMessage(draft).value_or(0);
            }
            // The alert has to be listening before the notice is posted, because a notification
            // reaches only the observers registered at that moment.
            mailwrites::installFailureAlert();
            (void)openHome(window);
        },
        [](ui::Window&) {
            // Told once the home has opened bob's account, as the engine tells a refusal.
            (void)ScreenRegistry::waitUntil(
                [&] {
                    // The shared engine can be null here, so it is tested before its session is.
                    auto engine = JTMailCore2Manager::shareDefaultInstance();
                    return engine && engine->hasSession(mailfixture::kUserName);
                },
                5);
            // The notice names the account as its object and carries the flags and the kept id.
            // The id ties the alert to this one draft among those in the cache.
            foundation::NotificationCenter::defaultCenter().post(mailntf::kAddMessageFail,
                foundation::Value(std::string(mailfixture::kUserName)),
                { { mailntf::kMailFlagsKey,
                      foundation::Value(static_cast<int>(JTMailCore2Manager::kOwnDraftFlags)) },
                    { mailntf::kKeptIDKey, foundation::Value(keptDraftID()) } });
        } });
    registry.add({ "mail-settings", "the mail settings with two accounts, bob's current",
        [](ui::Window& window) {
            // The home's check never ends here: its folders would pop back to it.
            (void)mailfixture::prepare(Server::Waiting);
            // Stored before the engine is made: it reads the list once.
            if (auto list = JTMailAccountList::load(mailfixture::kUserID, mailfixture::kCorp);
                list && !list->contains("alice@orbalt.test")) {
                // Reached only when the list loads and doesn't hold alice yet, so opening the
                // screen again doesn't store her a second time.
                auto alice = JTMailAccount::create("alice@orbalt.test", "fixture-password",
                    "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
                (void)list->store(*alice, false);
            }
            // The home is created only now, after alice is in the list, so an engine made for it
            // reads both accounts.
            openHome(window)->pushViewController(std::make_shared<JTMailSettingVC>(), false);
        },
        nullptr });
    // The question is raised directly in the second step, without a swipe. Its last argument, the
    // function to go on with, is empty, so an answer given here runs no removal through it.
    registry.add({ "mail-settings-kept-question",
        "the mail settings asking before bob's account goes with a draft only this device keeps",
        [](ui::Window& window) {
            (void)mailfixture::prepare(Server::Waiting);
            openHome(window)->pushViewController(std::make_shared<JTMailSettingVC>(), false);
        },
        [](ui::Window&) {
            // What the swipe's 删除账号 asks once the draft was tried again and still refused.
            mailwrites::askBeforeLeaving(
                mailwrites::Leaving::RemoveAccount, { 1, 0 }, { mailfixture::kUserName }, [] {});
        } });
}
