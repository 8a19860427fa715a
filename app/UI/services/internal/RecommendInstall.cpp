// The recommendation part of the services: its screens open on their own (`--open`) over
// fixture records: the home
// page, the statistics with successes this month and last, a record list, and the inviter
// pop-up with seven recommenders. The fixture user is 10001 of corp 1001 with a few colleagues in
// the contacts store, so the list shows their phones.
#include "app/UI/services/internal/ServicesParts.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/UI/services/PXCountVC.h"
#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/PXRecommendPopView.h"
#include "app/UI/services/PXRecommendQueryVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/common/ScreenRegistry.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace servicesparts {

namespace {

void ensureRecommendFixtureUser()
{
    if (JTUserInfoManager::shareInstance()->getUID().empty()) {
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        user->name = "张伟";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
        JTProfile::shareInstance()->setCorpName(std::string("橙子科技有限公司"));
    }
    auto contacts = JTContactsDatabase::create();
    if (!contacts)
        return;
    const char* people[][3]
        = { { "10002", "李娜", "13800000002" }, { "10003", "王强", "13800000003" },
              { "10004", "刘洋", "13800000004" }, { "10005", "陈静", "13800000005" } };
    for (const auto& p : people) {
        if (contacts->getLocalContacterWithContactID(p[0]))
            continue;
        auto c = std::make_shared<JTContacter>();
        c->contacterID = p[0];
        c->corpID = 1001;
        c->name = p[1];
        c->phone = p[2];
        (void)contacts->insertItemLocalContactData(c);
    }
}

// Records around the clock's now: three confirmed this month, two last month, two waiting this
// month and one the server marked neither.
std::vector<PXRecommendUserModel> recommendFixtureRecords()
{
    const double now = foundation::Clock::shared()->now();
    auto millis = [now](double daysAgo) {
        return std::to_string(static_cast<std::int64_t>((now - daysAgo * 86400) * 1000));
    };
    struct Row {
        const char* id;
        const char* name;
        int confirm;
        double invitedDaysAgo;
        double confirmedDaysAgo;  // < 0: not confirmed
    };
    // Within the month whatever day it is: "this month" rows are minutes old.
    const Row rows[] = { { "10002", "李娜", 1, 0.02, 0.01 }, { "10003", "王强", 1, 0.03, 0.02 },
        { "10004", "刘洋", 1, 0.04, 0.03 }, { "10005", "陈静", 1, 50, 45 },
        { "10006", "赵磊", 1, 52, 46 }, { "10007", "孙悦", 0, 0.01, -1 },
        { "10008", "周敏", 0, 0.02, -1 }, { "10009", "吴昊", 2, 0.02, -1 } };
    std::vector<PXRecommendUserModel> records;
    for (const Row& r : rows) {
        PXRecommendUserModel m;
        m.confirm = r.confirm;
        m.invitee = r.id;
        m.invitee_name = r.name;
        m.invite_time = millis(r.invitedDaysAgo);
        if (r.confirmedDaysAgo >= 0)
            m.confirm_time = millis(r.confirmedDaysAgo);
        m.name = "张伟";
        m.user_id = "10001";
        records.push_back(m);
    }
    return records;
}

// Under the skin's bar, as the signed-in app shows them (the bar's pictures are white).
void openRecommendScreen(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    ensureRecommendFixtureUser();
    auto nav = ui::NavigationController::create(screen);
    const JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    colorex::setNavigationBarBackGroundColor(
        *nav, ui::Color { c.red, c.green, c.blue, c.alpha }, false);
    nav->navigationBar()->titleColor = ui::Color::white();
    window.setRootViewController(nav);
}

}  // namespace

void registerRecommendScreens(ScreenRegistry& registry)
{
    registry.add({ "recommend", "推荐有礼: the recommend page with its picture and 我要参加",
        [](ui::Window& window) {
            openRecommendScreen(window, std::make_shared<PXRecommendHomeVC>());
        },
        nullptr });
    registry.add({ "recommend-stats", "查询: the recommendation counts over fixture records",
        [](ui::Window& window) {
            openRecommendScreen(
                window, std::make_shared<PXRecommendQueryVC>(recommendFixtureRecords()));
        },
        nullptr });
    registry.add({ "recommend-list", "累计成功邀请列表: the records behind a count",
        [](ui::Window& window) {
            ensureRecommendFixtureUser();
            std::vector<PXRecommendUserModel> successes;
            for (const auto& r : recommendFixtureRecords())
                if (r.confirm == 1)
                    successes.push_back(r);
            auto list = std::make_shared<PXCountVC>(successes);
            list->setTitle("累计成功邀请列表");
            openRecommendScreen(window, list);
        },
        nullptr });
    registry.add({ "recommend-popup",
        "请选择您的推荐人: the inviter pop-up with seven recommenders",
        [](ui::Window& window) {
            auto root = std::make_shared<ui::ViewController>();
            root->setTitle("首页");
            openRecommendScreen(window, root);
            std::vector<PXInvitorModel> inviters;
            const char* names[] = { "张伟", "李娜", "王强", "刘洋", "陈静", "赵磊", "孙悦" };
            for (std::size_t i = 0; i < 7; ++i) {
                PXInvitorModel m;
                m.name = names[i];
                m.user_id = std::to_string(10001 + i);
                inviters.push_back(m);
            }
            auto pop = PXRecommendPopView::create(
                ui::Screen::bounds(), inviters,
                [](const PXInvitorModel&, std::function<void(bool)> done) { done(true); }, nullptr);
            window.addSubview(pop);
        },
        nullptr });
}

// The page's ways in (the home banner, the gifts menu) are the shell's links, which the shell
// fills from recommendprompt::makeRecommendHome: its hooks live above this library.
}  // namespace servicesparts
