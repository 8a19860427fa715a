/*
 * Joins the corp pages to the account, member-list and contacts code, which reach them only
 * through an installed chooser or factory. processWithCorpArray takes one of two routes: a direct
 * login when a corp can be chosen automatically, or the picker. installCorpScreens has to run
 * before any of those pages is asked for.
 */
#include "app/UI/corp/CorpChooser.h"

#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTInviteFriendVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/UI/corp/PXRelateCorpListVC.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <utility>

void CorpChooser::processWithCorpArray(
    const std::vector<std::shared_ptr<JTCorpInfo>>& corps, Entered entered, Failed failed)
{
    // An automatic choice takes both callbacks with it and returns, so the picker never appears on
    // this route.
    if (auto corp = JTSelectCorpVC::automaticChoice(corps)) {
        JTSelectCorpVC::loginCorpWithCorpID(corp, std::move(entered), std::move(failed));
        return;
    }
    auto window = ui::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // With no key window or root screen there is nothing to show the picker over, and the call
    // ends without running either callback.
    if (!root)
        return;
    // The picker's own alert reports a refused login; the user may then choose again.
    auto picker = std::make_shared<JTSelectCorpVC>(corps, std::move(entered));
    picker->show(root);
}

std::shared_ptr<ui::ViewController> CorpChooser::makeJoinCorpScreen(const RecommendList& matches)
{
    return std::make_shared<JTJoinCorpVC>(matches);
}

std::shared_ptr<ui::ViewController> CorpChooser::makeCreateCorpScreen()
{
    return std::make_shared<JTCreateCorpVC>();
}

void installCorpScreens()
{
    JTCorpChooser::install(std::make_shared<CorpChooser>());
    // The factory runs per request, so each opening gets a fresh page with no state from the last
    // one.
    JTCorpMemberVC::setInviteScreenFactory([] { return std::make_shared<JTInviteFriendVC>(); });
    PXRelateCorpListVC::setContactsScreenFactory(
        [](const PXRelateCorpInfoModel& corp) { return PXContactRootVC::create(corp); });
    // The contacts tab opens the related corps with what it found downloaded and on the server.
    PXContactsScreenFactories factories = PXContactsScreens::factories();
    // Only this entry changes in the set read above; the other factories go back in as they were,
    // whereas installing a newly made set would drop them.
    factories.relateCorpList = [](std::vector<PXRelateCorpInfoModel> downloaded,
                                   std::vector<PXRelateCorpInfoModel> others) {
        return std::make_shared<PXRelateCorpListVC>(std::move(downloaded), std::move(others));
    };
    PXContactsScreens::install(std::move(factories));
}
