/*
 * Decides which of the registered openers serves a request and hands it as much of the request as
 * that opener can take. The richest opener is tried first, and each simpler one drops some
 * information. The openers live in one shared instance, so they have to be filled before a screen
 * asks for them. ChangesForwarder bridges callbacks to the delegate that a detail request expects.
 */
#include "app/UI/workCircle/WorkCircleOpeners.h"
#include "app/UI/workCircle/changeCommentToMomentListDelegate.h"

#include "platform/ui/NavigationController.h"

#include <utility>

namespace {

// Passes what a detail reports on to the callbacks of the screen that opened it.
class ChangesForwarder final : public changeCommentToMomentListDelegate {
public:
    explicit ChangesForwarder(WorkCircleDetailChanges changes)
        : changes_(std::move(changes))
    {
    }
    void changeCommentToMomentList(
        std::int32_t commentNum, std::int32_t likeNum, const std::string& momentId) override
    {
        // An empty std::function throws when called, and either callback may be empty.
        if (changes_.countsChanged)
            changes_.countsChanged(commentNum, likeNum, momentId);
    }
    void reloadTableViewAfterDelete(const std::string& momentId) override
    {
        if (changes_.momentDeleted)
            changes_.momentDeleted(momentId);
    }

private:
    WorkCircleDetailChanges changes_;
};

}  // namespace

WorkCircleOpeners& WorkCircleOpeners::shared()
{
    static WorkCircleOpeners openers;
    return openers;
}

std::shared_ptr<ui::NavigationController> WorkCircleOpeners::navigationControllerFor(
    const std::shared_ptr<ui::ViewController>& root)
{
    // A maker that returns null also leads to the plain controller.
    if (auto& make = shared().makeNavigationController)
        if (auto nav = make(root))
            return nav;
    return ui::NavigationController::create(root);
}

std::shared_ptr<ui::ViewController> WorkCircleOpeners::detailFor(
    const WorkCircleDetailOpening& opening)
{
    if (!opening.moment)
        return nullptr;
    // Once filled, this opener has the last word: its null is returned without trying the others.
    if (auto& make = shared().momentDetailOpening)
        return make(opening);
    if (auto& make = shared().momentDetailFor) {
        WorkCircleDetailRequest request;
        request.moment = opening.moment;
        request.notify = opening.notify;
        // The forwarder keeps copies of the callbacks, so they should not own the opening screen.
        request.delegate = std::make_shared<ChangesForwarder>(opening.changes);
        return make(request);
    }
    // The notification and the reports are lost on this path.
    if (auto& make = shared().momentDetail)
        return make(opening.moment);
    return nullptr;
}

std::shared_ptr<ui::ViewController> WorkCircleOpeners::notificationsFor(
    const WorkCircleDetailChanges& changes)
{
    if (auto& make = shared().notificationsReporting)
        return make(changes);
    // Here `changes` is dropped, so nothing is reported back.
    if (auto& make = shared().notifications)
        return make();
    return nullptr;
}
