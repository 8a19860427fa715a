// The corp screens that open on their own with fixed stand-in data: the picker with 1, 2, 3
// and 5 corps, the create, inviter and join pages, and over the fixture user of CorpFixture the
// member list, member editing, join applications, related corps, the phone-book invitation,
// switching and the account page. Pages that ask the server draw the fixture's answer once
// their own request has settled (it fails without a server; its alert is closed).
#include "app/UI/corp/CorpScreens.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/corp/JTChangeCorpVC.h"
#include "app/UI/corp/JTChangeMemberInfoVC.h"
#include "app/UI/corp/JTCorpAccountVC.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTInviteCodeVC.h"
#include "app/UI/corp/JTInviteFriendVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/UI/corp/JTVerifyFriendVC.h"
#include "app/UI/corp/PXRelateCorpListVC.h"
#include "app/UI/corp/internal/CorpFixture.h"
#include "app/account/JTProfile.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The order matters: the corp switcher and the join page take the first three by index, and the
// related corps take the third. Keep at least three.
const std::vector<std::string> kCorpNames { "橙子科技有限公司", "蓝海贸易有限公司",
    "深圳市前海微众协作平台研究院有限责任公司", "北方仓储", "Orbalt Labs" };

// Leaves the bar in its default colours; used for the picker and for the create, inviter and join
// pages.
void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    window.setRootViewController(ui::NavigationController::create(screen));
}

// Pages reached from the signed-in app sit under the skin's bar, whose white texts need it.
void openInAppNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    auto nav = ui::NavigationController::create(screen);
    // The colour comes from the shared profile, so the fixture user has to be set up before this
    // runs. Each entry that opens a page this way calls ensureFixture first, directly or through
    // relatedCorps.
    const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    window.setRootViewController(nav);
}

void openPicker(ui::Window& window, std::size_t count)
{
    // The picker is shown over another screen, so a plain page goes into the window first to give
    // it something to cover.
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("消息");
    openInNavigation(window, root);
    JTSelectCorpVC::CorpList corps;
    for (std::size_t i = 0; i < count; ++i) {
        auto corp = std::make_shared<JTCorpInfo>();
        // Ids run upwards from 1001, so a count of 3 gives 1001, 1002 and 1003. The names wrap
        // around after the fifth, which keeps the index in range for larger counts.
        corp->corpID = std::to_string(1001 + i);
        corp->corpName = kCorpNames[i % kCorpNames.size()];
        corps.push_back(corp);
    }
    // The empty callback means that entering a corp from here leads nowhere further.
    std::make_shared<JTSelectCorpVC>(corps, [] {})->show(window.rootViewController());
}

// The screen at the top of the window's navigation controller, as T.
template <class T> std::shared_ptr<T> topOf(ui::Window& window)
{
    // Gives nullptr when the root is no navigation controller or the top page is of another type,
    // so callers have to test the result.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

// Waits (at most 10 s) until `settled`, then closes the alert of a failed request.
void settle(const std::function<bool()>& settled)
{
    // Running out of time is not treated as an error: the loading box and the alert are cleared
    // either way. The wait has to come first, since the failed request is what raises the alert.
    // The callers' conditions capture locals by reference, which works because they are used only
    // during this call.
    ScreenRegistry::waitUntil(settled, 10);
    Alert::dismissLoadingView();
    if (auto alert = ui::AlertView::current(); alert && alert->isVisible())
        alert->dismissWithClickedButtonIndex(0);
}

void stageChangeCorp(ui::Window& window)
{
    auto page = topOf<JTChangeCorpVC>(window);
    if (!page)
        return;
    // The page's own request has to end first, or its late answer could arrive on top of the corps
    // set below.
    settle([&] { return !page->isLoading(); });
    std::vector<std::shared_ptr<JTCorpInfo>> corps;
    for (std::size_t i = 0; i < 3; ++i) {
        auto corp = std::make_shared<JTCorpInfo>();
        corp->corpID = std::to_string(1001 + i);  // 1001 is the fixture user's corp
        corp->corpName = kCorpNames[i];
        corps.push_back(corp);
    }
    page->showCorps(std::move(corps));
}

// The two account entries share this function and differ only in `admins`, which decides whether
// the page is drawn for an administrator or for an ordinary member.
void stageCorpAccount(ui::Window& window, foundation::Value admins)
{
    auto page = topOf<JTCorpAccountVC>(window);
    if (!page)
        return;
    // As with the corp switcher, the page's own request ends before the prepared answer is drawn.
    settle([&] { return !page->isLoading(); });
    // The answer holds nothing but "admins", so anything else the page reads from the corp
    // information is absent here.
    foundation::Dictionary info;
    info.set("admins", std::move(admins));
    page->showCorpInfo(foundation::Value(std::move(info)));
}

PXRelateCorpInfoModel relatedCorp(std::int64_t id, const std::string& name, std::int64_t count)
{
    PXRelateCorpInfoModel corp;
    corp.id = id;
    corp.name = name;
    corp.corpMembersNum = count;
    return corp;
}

std::shared_ptr<PXRelateCorpListVC> relatedCorps()
{
    // Called here and not in the entries: the page is built as an argument of openInAppNavigation,
    // so the fixture is in place before that function reads the skin colour.
    corpfixture::ensureFixture();
    // The first list holds the downloaded corps, the second the others. The function given last
    // calls neither of its callbacks, so whatever the page starts through it gets no answer and
    // the picture stays as it was set up.
    return std::make_shared<PXRelateCorpListVC>(
        PXRelateCorpListModel::Corps { relatedCorp(1002, "蓝海贸易有限公司", 3) },
        PXRelateCorpListModel::Corps {
            relatedCorp(1003, kCorpNames[2], 0), relatedCorp(1004, "北方仓储", 0) },
        [](const std::string&, const std::string&, std::function<void()>, JTFailureBlock) {});
}

// Adds the pages that need the fixture user. In each entry the first function puts the page in the
// window and the second, where there is one, finds that page again through topOf and brings it to
// the state to be drawn. The second therefore depends on the first having run; nullptr means the
// page is complete as opened.
void registerMembershipScreens(ScreenRegistry& registry)
{
    // The administrators are passed to the page directly, so the title for them has a member
    // without any corp information being asked for here.
    registry.add({ "corp-member", "the corp's members by initial, administrators first",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(window,
                std::make_shared<JTCorpMemberVC>(
                    foundation::Value(foundation::Array { foundation::Value("10001") })));
        },
        [](ui::Window& window) {
            // The store is read off main; the picture waits for the rows.
            if (auto page = topOf<JTCorpMemberVC>(window))
                settle([&] { return !page->isLoading(); });
        } });
    registry.add({ "change-member-info", "editing a member: name, number, mail and removal",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(
                window, std::make_shared<JTChangeMemberInfoVC>(corpfixture::colleague(), false));
        },
        nullptr });
    registry.add({ "verify-friend", "join applications: pending, approved and refused",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            auto session = std::make_shared<JTSessionInfo>();
            // The field is a plain integer, hence the cast from the enumeration.
            session->sessionType = static_cast<std::int64_t>(JTSessionType::System);
            openInAppNavigation(window, std::make_shared<JTVerifyFriendVC>(session));
        },
        [](ui::Window& window) {
            Alert::dismissLoadingView();
            if (auto page = topOf<JTVerifyFriendVC>(window)) {
                // The applications go straight into the model, so the table has to be reloaded
                // afterwards to show them.
                page->model()->setApplicants(corpfixture::applicants());
                page->verifyTableView()->reloadData();
            }
        } });
    registry.add({ "change-corp", "switching corps: three corps, the current one checked",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(window, std::make_shared<JTChangeCorpVC>());
        },
        stageChangeCorp });
    registry.add({ "corp-account-admin", "the corp's page for an administrator",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(window, std::make_shared<JTCorpAccountVC>());
        },
        [](ui::Window& window) {
            // The id is a number here and a text in the member's entry below; the corp information
            // may carry either form.
            stageCorpAccount(
                window, foundation::Value(foundation::Array { foundation::Value(10001) }));
        } });
    registry.add({ "corp-account-member", "the corp's page for a member",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(window, std::make_shared<JTCorpAccountVC>());
        },
        [](ui::Window& window) {
            stageCorpAccount(
                window, foundation::Value(foundation::Array { foundation::Value("10002") }));
        } });
    registry.add({ "relate-corp", "related corps: one downloaded, two not",
        [](ui::Window& window) { openInAppNavigation(window, relatedCorps()); }, nullptr });
    // Opens the same page as the entry before it; only the steps below make the difference. A new
    // page is built for each, so edit mode does not carry over.
    registry.add({ "relate-corp-edit", "related corps in edit mode with one row selected",
        [](ui::Window& window) { openInAppNavigation(window, relatedCorps()); },
        [](ui::Window& window) {
            if (auto page = topOf<PXRelateCorpListVC>(window)) {
                // Enters edit mode through the page's own button handler, so the page changes the
                // way it does for a tap. The selection comes after that, and the reload last, so
                // that the rows are drawn with both.
                page->rightBtnPressed();
                // Row 0 of the section of corps not yet downloaded; toggling once on a new page
                // selects it.
                page->model()->toggleSelection(PXRelateCorpListModel::kOtherSection, 0);
                page->tableView()->reloadData();
            }
        } });
    registry.add({ "invite-friend", "the phone book by initial, members marked 已添加",
        [](ui::Window& window) {
            corpfixture::ensureFixture();
            openInAppNavigation(window, std::make_shared<JTInviteFriendVC>());
        },
        [](ui::Window& window) {
            // The book is read off main; the picture waits for the rows.
            auto page = topOf<JTInviteFriendVC>(window);
            // A missing page or model ends the wait at once instead of using up the 10 seconds.
            // Unlike settle, this closes no alert or loading box: it waits for a local read, not
            // for a server request.
            ScreenRegistry::waitUntil(
                [&] { return !page || !page->model() || !page->model()->isReading(); }, 10);
        } });
}

}  // namespace

// Adds the pages that work without the fixture user here and leaves the others to
// registerMembershipScreens.
void registerCorpScreens(ScreenRegistry& registry)
{
    for (std::size_t count : { 1, 2, 3, 5 }) {
        // The count is part of the name, giving "select-corp-1" to "select-corp-5", so the entries
        // stay distinct. The opening function captures it by value because it runs after the loop
        // variable is gone.
        registry.add({ "select-corp-" + std::to_string(count),
            "the corp picker with " + std::to_string(count) + " corps",
            [count](ui::Window& window) { openPicker(window, count); }, nullptr });
    }
    registry.add({ "create-corp", "creating a corp: its name and the inviter link",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<JTCreateCorpVC>()); },
        nullptr });
    registry.add({ "invite-code", "the inviter's number for a new corp",
        [](ui::Window& window) {
            auto page = std::make_shared<JTInviteCodeVC>();
            // Both fields are filled in before the page goes into the window, so they are already
            // there when its view is built.
            page->CopName = "橙子科技有限公司";
            page->invitePhoneCode = "13800000001";
            openInNavigation(window, page);
        },
        nullptr });
    registry.add({ "join-corp", "two corps the phone book matched, and creating one instead",
        [](ui::Window& window) {
            JTJoinCorpVC::RecommendList matches;
            for (int i = 0; i < 3; ++i) {
                auto match = std::make_shared<JTRecommendCorpInfo>();
                match->corpID = std::to_string(1001 + i);
                match->corpName = kCorpNames[static_cast<std::size_t>(i)];
                // The counts come out as 2, 1 and 0 for corps 1001, 1002 and 1003, so the page is
                // also handed a match whose count is zero.
                match->count = 2 - i;
                matches.push_back(match);
            }
            openInNavigation(window, std::make_shared<JTJoinCorpVC>(matches));
        },
        nullptr });
    registerMembershipScreens(registry);
}
