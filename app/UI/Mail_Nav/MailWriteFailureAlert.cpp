// The alerts of appends the server did not take. The kept draft is found again through the
// engine of the signed-in pair; one of another pair (closed by a switch) is only told of.
#include "app/UI/Mail_Nav/MailWriteFailureAlert.h"

#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/internal/MailRoutes.h"
#include "app/UI/Mail_Nav/model/ComposerPrefill.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/ImapMessage.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <vector>

namespace mailwrites {
namespace {

// Searches depth first: the controller itself, then its children, then whatever it presents. The
// first match wins, and a null controller ends the branch.
std::shared_ptr<JTMailNavController> findMailNavigation(
    const std::shared_ptr<ui::ViewController>& from)
{
    if (!from)
        return nullptr;
    if (auto nav = std::dynamic_pointer_cast<JTMailNavController>(from))
        return nav;
    for (const auto& child : from->childViewControllers()) {
        if (auto nav = findMailNavigation(child))
            return nav;
    }
    return findMailNavigation(from->presentedViewController());
}

// Also false when there is no engine, which callers treat the same as a draft that is not kept.
bool isKept(const std::string& userName, std::int64_t keptID)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    return engine && engine->isKept(userName, keptID);
}

// Asks what to do with a failed draft, or only reports it when its engine no longer has it. It may
// be called again for the same draft, and checks afresh each time.
void showDraftAlert(const std::string& userName, std::int64_t keptID)
{
    if (!isKept(userName, keptID)) {
        // Its account is not open here (a switch or a sign-out closed it).
        auto alert = std::make_shared<ui::AlertView>(kDraftFailedTitle, kDraftNotKeptMessage,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    // The answer comes through the handler, so the delegate is left empty. Index 0, the cancel
    // button, is not handled: the draft simply stays kept.
    auto alert = std::make_shared<ui::AlertView>(kDraftFailedTitle, kDraftKeptMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, kLater,
        std::vector<std::string> { kRetry, kOpenDraft });
    // Indexes: the cancel button first, then the others in order.
    alert->handler = [userName, keptID](long index) {
        // When the retry is refused the question returns. If the draft has stopped being kept
        // meanwhile, the new call shows the plain notice instead, so the user is not offered
        // buttons that cannot work.
        if (index == 1) {
            auto engine = JTMailCore2Manager::shareDefaultInstance();
            if (!engine || !engine->retryKept(userName, keptID))
                showDraftAlert(userName, keptID);  // still kept: asked again
        } else if (index == 2) {
            if (!openKeptDraft(userName, keptID))
                foundation::logInfo("mail", "a kept draft could not be opened");
        }
    };
    alert->show();
}

// Picks the alert for one failed append. The notification's object is the user name, and one
// without a string there is ignored. The order of the checks matters: kept or not, then retried or
// not, then draft or Sent copy.
void failed(const foundation::Notification& n)
{
    if (!n.object.isString())
        return;
    const std::string userName = n.object.string();
    const int flags = n.userInfo[mailntf::kMailFlagsKey].intValue();
    const foundation::Value& keptID = n.userInfo[mailntf::kKeptIDKey];
    const bool retried = n.userInfo[mailntf::kRetriedKey].boolValue();
    // With no kept ID there is nothing to retry or open, so the title alone is shown. This comes
    // before the retried check, so such a loss is told even after a retry.
    if (!keptID) {
        auto alert = std::make_shared<ui::AlertView>(failureText(flags), "",
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    // Tried again by the engine itself: a Sent copy was told once, at its first failure, and
    // before the user leaves a kept message the question that follows tells.
    if (retried)
        return;
    // The flags are a bit set, so a draft that carries other flags too is still recognised.
    if (flags & mail::MessageFlagDraft) {
        showDraftAlert(userName, keptID.longLongValue());
        return;
    }
    auto alert = std::make_shared<ui::AlertView>(kSentCopyFailedTitle, kSentCopyKeptMessage,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

}  // namespace

const char* failureText(int flags)
{
    return (flags & mail::MessageFlagDraft) ? kDraftFailedTitle : kSentCopyFailedTitle;
}

// True means only that loading has begun. The composer comes later, and may not come at all if the
// draft is gone or cannot be read by then.
bool openKeptDraft(const std::string& userName, std::int64_t keptID)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    auto window = ui::Application::shared().keyWindow();
    if (!engine || !window || !engine->isKept(userName, keptID))
        return false;
    auto nav = findMailNavigation(window->rootViewController());
    if (!nav)
        return false;
    // Reading takes a while and the navigation may be closed meanwhile; the weak pointer lets the
    // callback notice and give up.
    std::weak_ptr<JTMailNavController> weak = nav;
    loadKeptDraftComposer(userName, keptID, [weak](std::shared_ptr<ui::ViewController> composer) {
        auto nav = weak.lock();
        if (!nav)
            return;
        if (auto tabs = nav->tabBarController()) {
            // The tab is looked up when the composer is ready, not when the user asked. A
            // navigation that is third on the bar gives index 2; one that is not directly on the
            // bar leaves the selection alone.
            const auto& all = tabs->viewControllers();
            auto it = std::find(all.begin(), all.end(), nav);
            if (it != all.end())
                tabs->setSelectedIndex(static_cast<int>(it - all.begin()));
        }
        mailroutes::pushComposer(*nav, composer);
    });
    return true;
}

// Runs in three steps: the engine reads the message, a global queue builds the request, and the
// main queue makes the composer. Failure at any step ends it silently, so push is called once or
// not at all.
void loadKeptDraftComposer(const std::string& userName, std::int64_t keptID,
    std::function<void(std::shared_ptr<ui::ViewController>)> push)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    engine->loadKeptMessage(userName, keptID,
        [userName, push = std::move(push)](std::optional<JTMailKeptMessage> kept) mutable {
            // Sent copies are kept by the same engine, and only a draft may be opened for editing.
            if (!kept || kept->kind != JTMailKeptMessage::Kind::Draft)
                return;
            // The message and push are moved along from step to step, which spares copying a large
            // body; that is why these lambdas are mutable.
            foundation::DispatchQueue::global()->async(
                [userName, kept = std::move(*kept), push = std::move(push)]() mutable {
                    auto request = mailcompose::keptDraftRequest(
                        userName, kept.id, kept.folder, std::move(kept.data));
                    foundation::DispatchQueue::main()->async(
                        [request = std::move(request), push = std::move(push)] {
                            // Checked on the main thread, where the composer, a view controller,
                            // has to be made.
                            if (!request)
                                return;
                            if (auto composer = mailroutes::makeComposer(*request))
                                push(composer);
                        });
                });
        });
}

void installFailureAlert()
{
    // A plain flag is enough because this is called on the main thread only. Without it a second
    // call would add a second observer and show each failure twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Only its address is used, to identify the observer; being static, it stays valid as long as
    // the program runs.
    static const int token = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &token, mailntf::kAddMessageFail, [](const foundation::Notification& n) { failed(n); });
}

}  // namespace mailwrites
