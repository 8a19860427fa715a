// The viewer's openers and its screens opened by name over the fixture account: three cached
// messages (a report with an inline picture and attachments, one with long recipient lists, a
// hostile one), one whose body is not cached while the server cannot be reached, the contact
// page and the player. The body waits in `stage` for the engine's
// first snapshot when a display is there; without one the placeholder stands for it.
#include "app/UI/Mail_Nav/JTMailContactVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/JTMessageVC.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/Mail_Nav/internal/MailScreenParts.h"
#include "app/UI/Mail_Nav/internal/MailViewerFixture.h"
#include "app/common/JTMediaPlayerVC.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kEngineSeconds = 10;
// A UID of the fixture's INBOX with no body in the cache.
constexpr std::uint32_t kUncachedUid = 9099;

std::shared_ptr<JTMailNavController> openFixtureHome(ui::Window& window)
{
    (void)mailfixture::prepare(mailfixture::Server::Cache);
    (void)mailviewerfixture::store();
    auto nav = JTMailNavController::create(JTMailMainVC::create());
    window.setRootViewController(nav);
    // The body comes from the cache only once the account's check let the engine in.
    (void)ScreenRegistry::waitUntil(
        [] {
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            return engine && engine->hasSession(mailfixture::kUserName);
        },
        5);
    return nav;
}

std::shared_ptr<JTMessageVC> openViewer(ui::Window& window, std::uint32_t uid)
{
    auto nav = openFixtureHome(window);
    auto message = mailviewerfixture::message(uid);
    if (!message)
        return nullptr;
    auto viewer = std::make_shared<JTMessageVC>(mailfixture::kUserName, "INBOX", *message);
    nav->pushViewController(viewer, false);
    return viewer;
}

std::shared_ptr<JTMessageVC> viewerOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<JTMessageVC>(nav->topViewController()) : nullptr;
}

// Waits for the body page's snapshot after it was laid out (the placeholder when there is no
// engine), then for its inline pictures to be drawn.
void waitForBody(ui::Window& window)
{
    auto viewer = viewerOf(window);
    if (!viewer)
        return;
    const auto& web = viewer->messageWebView()->webView();
    (void)ScreenRegistry::waitUntil(
        [&] { return viewer->isBodyShown() || !web->engineProblem().empty(); }, kEngineSeconds);
    if (!web->engineProblem().empty())
        return;
    // Each picture that loads makes the page measured again, and the engine draws the page
    // at its new height a moment after the resize: the snapshot to show has that height.
    const auto& body = *viewer->messageWebView();
    const auto pictures
        = static_cast<int>(viewer->inlinePictures() ? viewer->inlinePictures()->fetchCount() : 0);
    (void)ScreenRegistry::waitUntil(
        [&] { return viewer->pictureLoadCount() >= pictures && body.measureCount() > pictures; },
        kEngineSeconds);
    (void)ScreenRegistry::waitUntil(
        [&] {
            auto snapshot = web->snapshot();
            return snapshot && snapshot->size().height == web->frame().size.height;
        },
        kEngineSeconds);
}

}  // namespace

void registerMailViewerScreens(ScreenRegistry& registry)
{
    registry.add({ "mail-viewer",
        "a cached message with an inline picture and three attachments, short header",
        [](ui::Window& window) { (void)openViewer(window, mailviewerfixture::kReportUid); },
        waitForBody });
    registry.add({ "mail-viewer-long-header",
        "a message to many people, its long header with address tokens",
        [](ui::Window& window) { (void)openViewer(window, mailviewerfixture::kLongHeaderUid); },
        [](ui::Window& window) {
            if (auto viewer = viewerOf(window))
                viewer->showMoreInfo();
            waitForBody(window);
        } });
    registry.add({ "mail-viewer-hostile",
        "a hostile message (scripts, remote pictures, frames, refresh) shown safely",
        [](ui::Window& window) { (void)openViewer(window, mailviewerfixture::kHostileUid); },
        waitForBody });
    registry.add({ "mail-viewer-failed",
        "a message whose body is not cached while the server cannot be reached: its header, "
        "加载失败 and 点击重试",
        [](ui::Window& window) {
            auto nav = openFixtureHome(window);
            auto message = mailviewerfixture::message(mailviewerfixture::kReportUid);
            if (!message)
                return;
            // The report's header under a UID whose body was never cached.
            message->uid = kUncachedUid;
            nav->pushViewController(
                std::make_shared<JTMessageVC>(mailfixture::kUserName, "INBOX", *message), false);
        },
        [](ui::Window& window) {
            auto viewer = viewerOf(window);
            if (viewer)
                (void)ScreenRegistry::waitUntil(
                    [&] { return viewer->isBodyFailed(); }, kEngineSeconds);
        } });
    registry.add({ "mail-contact", "the page of one mail address",
        [](ui::Window& window) {
            auto nav = openFixtureHome(window);
            nav->pushViewController(std::make_shared<JTMailContactVC>(
                                        mail::Address { "Carol Wang", "carol@orbalt.test" }),
                false);
        },
        nullptr });
    registry.add({ "mail-player", "the player with the report's recording",
        [](ui::Window& window) {
            auto nav = openFixtureHome(window);
            auto path = mailviewerfixture::recordingPath();
            nav->presentViewController(
                std::make_shared<JTMediaPlayerVC>(path.value_or(""), "会议录音.wav"), false);
        },
        nullptr });
}
