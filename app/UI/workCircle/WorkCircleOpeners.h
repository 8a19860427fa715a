// What the work circle's screens open elsewhere: the moment detail, a person's moments and the
// notifications (filled by the screens that make them), and the navigation controller that
// wraps a modal screen (the shell's, with the app's bar). An opener nobody filled opens
// nothing; without a maker a plain navigation controller is used. Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

// What a moment's detail screen reports to the screen that opened it; either may be empty.
struct WorkCircleDetailChanges {
    // New counts after a comments answer.
    std::function<void(std::int32_t comments, std::int32_t likes, const std::string& momentId)>
        countsChanged;
    // The moment was deleted there, or found deleted (1006).
    std::function<void(const std::string& momentId)> momentDeleted;
};

// A detail opened from a notification (reply mode when it names a comment) or from a
// person's list, with its reports.
struct WorkCircleDetailOpening {
    std::shared_ptr<EcircleMoment> moment;
    std::shared_ptr<notifyModel> notify;
    WorkCircleDetailChanges changes;
};

class changeCommentToMomentListDelegate;

// How a moment's detail is opened.
struct WorkCircleDetailRequest {
    std::shared_ptr<EcircleMoment> moment;
    // Opened to comment (a feed cell's comment button): the keyboard comes up at once.
    bool commentEnter = false;
    // The notification that opened it: a comment or reply one starts a reply to its comment.
    std::shared_ptr<notifyModel> notify;
    // Told the new counts and the deletion. The detail keeps it alive: pass a small forwarder
    // that holds its owner weakly, never the owning screen itself.
    std::shared_ptr<changeCommentToMomentListDelegate> delegate;
};

// What the share sheet needs of the shell: the WeChat app id (no secret is held) and the
// product's web address the invitation names.
struct WorkCircleShareSettings {
    std::string weChatAppId;
    std::string productSiteUrl;
};

struct WorkCircleOpeners {
    // The detail of `moment`.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<EcircleMoment>&)>
        momentDetail;
    // The detail as a request describes it (the timeline's, notifications' and person's
    // openers); momentDetail is this with the moment alone.
    std::function<std::shared_ptr<ui::ViewController>(const WorkCircleDetailRequest&)>
        momentDetailFor;
    // The moments of `blogger` (a user id), headed by `person`.
    std::function<std::shared_ptr<ui::ViewController>(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)>
        personMoments;
    std::function<std::shared_ptr<ui::ViewController>()> notifications;
    // The detail with a notification and reports; without it `momentDetail` of the moment.
    std::function<std::shared_ptr<ui::ViewController>(const WorkCircleDetailOpening&)>
        momentDetailOpening;
    // The notifications, passing on what their detail screens report; without it
    // `notifications`.
    std::function<std::shared_ptr<ui::ViewController>(const WorkCircleDetailChanges&)>
        notificationsReporting;
    // Wraps a screen presented modally (the composer).
    std::function<std::shared_ptr<ui::NavigationController>(
        const std::shared_ptr<ui::ViewController>& root)>
        makeNavigationController;
    WorkCircleShareSettings share;
    // The messages tab's index in the main tab bar: re-selecting it refreshes the timeline.
    int messagesTab = 1;

    [[nodiscard]] static WorkCircleOpeners& shared();
    // The screens of the openers above, with their fallbacks; null when nobody filled them.
    [[nodiscard]] static std::shared_ptr<ui::ViewController> detailFor(
        const WorkCircleDetailOpening& opening);
    [[nodiscard]] static std::shared_ptr<ui::ViewController> notificationsFor(
        const WorkCircleDetailChanges& changes);
    // A navigation controller around `root`, from the maker or a plain one.
    [[nodiscard]] static std::shared_ptr<ui::NavigationController> navigationControllerFor(
        const std::shared_ptr<ui::ViewController>& root);
};
