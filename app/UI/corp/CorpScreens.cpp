// The corp screens that open on their own with fixed stand-in data: the picker with 1, 2, 3
// and 5 corps, the create, inviter and join pages. The pages that need a signed-in user and
// the stand-in server (switching, the account page, members) are opened from the app.
#include "app/UI/corp/CorpScreens.h"

#include "app/UI/corp/JTCreateCorpVC.h"
#include "app/UI/corp/JTInviteCodeVC.h"
#include "app/UI/corp/JTJoinCorpVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kCorpNames { "橙子科技有限公司", "蓝海贸易有限公司",
    "深圳市前海微众协作平台研究院有限责任公司", "北方仓储", "Orbalt Labs" };

void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    window.setRootViewController(ui::NavigationController::create(screen));
}

void openPicker(ui::Window& window, std::size_t count)
{
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("消息");
    openInNavigation(window, root);
    JTSelectCorpVC::CorpList corps;
    for (std::size_t i = 0; i < count; ++i) {
        auto corp = std::make_shared<JTCorpInfo>();
        corp->corpID = std::to_string(1001 + i);
        corp->corpName = kCorpNames[i % kCorpNames.size()];
        corps.push_back(corp);
    }
    std::make_shared<JTSelectCorpVC>(corps, [] {})->show(window.rootViewController());
}

}  // namespace

void registerCorpScreens(ScreenRegistry& registry)
{
    for (std::size_t count : { 1, 2, 3, 5 }) {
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
                match->count = 2 - i;
                matches.push_back(match);
            }
            openInNavigation(window, std::make_shared<JTJoinCorpVC>(matches));
        },
        nullptr });
}
