/*
 * Runs a recommendation from a poster page with one fixed button. A tap loads the related corps,
 * an alert offers them with the user's own, the chosen corp's candidates fill a contact picker,
 * and the picked ids are sent. The right bar button separately loads the past recommendations and
 * pushes a page over them. Each step starts from the previous one's callback, and those callbacks
 * hold the page weakly, so leaving the page ends the chain.
 */
#include "app/UI/services/PXRecommendHomeVC.h"

#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/services/PXRecommendQueryVC.h"
#include "app/UI/services/RecommendStatistics.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <utility>

namespace {

constexpr const char* kRecommendLogTag = "recommend";

}  // namespace

// The page must already be owned by a shared_ptr when this is called.
std::weak_ptr<PXRecommendHomeVC> PXRecommendHomeVC::weakSelf()
{
    return std::static_pointer_cast<PXRecommendHomeVC>(shared_from_this());
}

// Layout -----------------------------------------------------------------------------------

void PXRecommendHomeVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(kTitle, std::string("nav_bar_back"), std::string("icon_record_"),
        std::nullopt, std::nullopt);
    const ui::Size screen = ui::Screen::size();
    // Sizes are drawn for a 320-point width: at 375 points a unit is 1.171875 and the 622-unit
    // picture is about 729 points high.
    const double unit = screen.width / 320.0;
    // A 667-point screen gives 603 points, so that 729-point picture scrolls by about 126.
    const double pageHeight = screen.height - (screen.height == 736 ? 62 : 64);

    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect { 0, 0, screen.width, pageHeight });
    scroll_->setBackgroundColor(ui::Color::rgb(255, 232, 208));
    view()->addSubview(scroll_);
    picture_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 320 * unit, 622 * unit });
    picture_->setImage(ui::Image::named("bg_body_1242"));
    scroll_->addSubview(picture_);
    scroll_->setContentSize(picture_->frame().size);

    // Fixed to the page, over the scrolling picture.
    const double buttonHeight = 35 * unit;
    // The margins are plain points and only the height scales: on a 320 by 568 screen the button
    // is at y = 504 - 35 - 35 = 434 and is 250 wide.
    joinButton_ = std::make_shared<ui::Button>(
        ui::Rect { 35, pageHeight - 35 - buttonHeight, screen.width - 70, buttonHeight });
    joinButton_->setTitle(kJoinText);
    joinButton_->setTitleColor(ui::Color::white());
    joinButton_->setBackgroundColor(ui::Color::rgb(219, 53, 35));
    joinButton_->setCornerRadius(5 * unit);
    joinButton_->setClipsToBounds(true);
    auto weak = weakSelf();
    // The page owns the button, so the handler takes the weak pointer to avoid a cycle.
    joinButton_->addTarget(
        shared_from_this(),
        [weak](ui::Control&) {
            if (auto page = weak.lock())
                page->joinClick();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(joinButton_);
}

void PXRecommendHomeVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage(kPageName);
}

void PXRecommendHomeVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage(kPageName);
}

void PXRecommendHomeVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

// Corp choice ------------------------------------------------------------------------------

void PXRecommendHomeVC::joinClick()
{
    // Counted before the network test, so taps made offline are counted too.
    device::Analytics::shared()->event(kJoinEvent);
    if (!NSUtil::hasNetwork()) {
        Alert::showPopInfoWithTimeout(view(), kNoNetworkText);
        return;
    }
    auto weak = weakSelf();
    // A profile without a corp id asks with an empty string.
    JTPlatformManager::getRelateCorpsWithCorpID(
        JTProfile::shareInstance()->getCorpID().value_or(""),
        [weak](const std::vector<PXRelateCorpInfoModel>& related) {
            if (auto page = weak.lock())
                page->offerCorps(related);
        },
        // The choice needs the list; without it the page stays as it was.
        [](const JTError& error) {
            foundation::logInfo(kRecommendLogTag, "关联企业获取失败: " + error.displayText());
        });
}

void PXRecommendHomeVC::offerCorps(const std::vector<PXRelateCorpInfoModel>& related)
{
    auto profile = JTProfile::shareInstance();
    // Rebuilt on every offer, with the user's own corp first and the related ones after it in the
    // order received. names is made from the same list, so button order and corp order agree.
    corps_.clear();
    corps_.emplace_back(profile->getCorpID().value_or(""), profile->getCorpName().value_or(""));
    for (const auto& corp : related)
        corps_.emplace_back(std::to_string(corp.id), corp.name);
    std::vector<std::string> names;
    for (const auto& corp : corps_)
        names.push_back(corp.second);
    auto alert = std::make_shared<ui::AlertView>(
        kCorpChoiceTitle, "", std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::move(names));
    // Each button keeps the id it was made with: a later choice cannot change what it names.
    auto offered = corps_;
    auto weak = weakSelf();
    // Index 0 is the cancel button, so corp buttons start at 1. With two related corps there are
    // three entries: index 1 is the user's own corp, offered[0], and index 3 is offered[2].
    // Anything outside 1 to 3 ends the choice.
    alert->handler = [weak, offered](long index) {
        auto page = weak.lock();
        if (!page || index < 1 || index > static_cast<long>(offered.size()))
            return;
        page->certainCorp(offered[static_cast<std::size_t>(index - 1)].first);
    };
    alert->show();
}

// Picking and sending ----------------------------------------------------------------------

void PXRecommendHomeVC::certainCorp(const std::string& corpID)
{
    const std::string uid = JTUserInfoManager::shareInstance()->getUID();
    // Both ids must be digits before anything is requested; otherwise the user gets the
    // load-failed toast and no loading box is shown.
    if (!recommendtext::isDigitsId(corpID) || !recommendtext::isDigitsId(uid)) {
        foundation::logInfo(kRecommendLogTag, "企业或用户编号不是数字，不请求");
        Alert::showPopInfoWithTimeout(view(), kLoadFailedText);
        return;
    }
    // Holds at most one entry, the signed-in user under his own id, and goes to the picker along
    // with the candidates. It stays empty when the store can't be opened or doesn't know him.
    disabled_.clear();
    if (auto store = JTContactsDatabase::create()) {
        if (auto me = store->getLocalContacterWithContactID(uid))
            disabled_[uid] = me;
    }
    Alert::showLoadingView(view(), kLoadingText);
    auto weak = weakSelf();
    JTPlatformManager::getAllCanRecommendUsersWithCorpID(
        corpID, uid,
        [weak, corpID](const std::vector<std::shared_ptr<JTContacter>>& people) {
            auto page = weak.lock();
            if (!page)
                return;
            Alert::dismissLoadingView();
            // Only people with an id can be recommended; an id that is no number would break
            // the comma-joined list.
            std::vector<std::shared_ptr<JTContacter>> copy;
            // Null entries are dropped as well. The rest are copied, so the picker works on its
            // own objects and not on the service's. Of five entries with one null and one id
            // "a12", three are listed and the log reports two.
            for (const auto& person : people) {
                if (person && recommendtext::isDigitsId(person->contacterID))
                    copy.push_back(std::make_shared<JTContacter>(*person));
            }
            if (copy.size() != people.size())
                foundation::logInfo(kRecommendLogTag,
                    "可推荐用户中有 " + std::to_string(people.size() - copy.size())
                        + " 项没有可用的编号，未列出");
            std::weak_ptr<PXRecommendHomeVC> again = page;
            // The picker's callback carries the corp id chosen for this round, so the picks are
            // sent for the corp whose candidates were shown.
            auto picker = JTContactSelectorVC::createWithCustomedArray(
                std::move(copy), kSelectedLimit, false,
                [again, corpID](std::optional<JTContacterMap> picked) {
                    auto owner = again.lock();
                    if (!owner)
                        return;
                    // No value and an empty selection both mean there is nothing to send; the
                    // picker is closed either way.
                    if (picked && !picked->empty())
                        owner->send(corpID, *picked);
                    owner->dismissViewController(true);
                },
                std::make_shared<JTContacterMap>(page->disabled_));
            // The picker got a copy of disabled_, so clearing the map for a later choice doesn't
            // touch the one on screen.
            page->presentViewController(ui::NavigationController::create(picker), true);
        },
        [weak](const JTError& error) {
            foundation::logInfo(kRecommendLogTag, "可推荐用户获取失败: " + error.displayText());
            if (auto page = weak.lock())
                Alert::showPopInfoWithTimeout(page->view(), kLoadFailedText);
        });
}

// Needs joinButton_, so viewDidLoad must have run. corpID and picked are used only during the call
// to build the request, which is why references suffice.
void PXRecommendHomeVC::send(const std::string& corpID, const JTContacterMap& picked)
{
    if (sending_)
        return;
    // The flag and the disabled button go together: the button stops a new round, and the flag
    // stops a second send from a picker that is already open. Both are undone in ended.
    sending_ = true;
    joinButton_->setEnabled(false);
    auto weak = weakSelf();
    // Common end for success and failure, copied into both callbacks. Either one must reach it, or
    // the page would stay locked against further sends.
    auto ended = [weak](bool ok) {
        auto page = weak.lock();
        if (!page)
            return;
        page->sending_ = false;
        page->joinButton_->setEnabled(true);
        Alert::showPopInfoWithTimeout(page->view(), ok ? kSentText : kSendFailedText);
    };
    JTPlatformManager::sendRecommendMessageWithCorpID(
        corpID, JTUserInfoManager::shareInstance()->getUID(), recommendtext::joinedIds(picked),
        [ended] { ended(true); },
        [ended](const JTError& error) {
            foundation::logInfo(kRecommendLogTag, "推荐发送失败: " + error.displayText());
            ended(false);
        });
}

// Statistics -------------------------------------------------------------------------------

void PXRecommendHomeVC::rightBtnPressed()
{
    auto button = rightBarButton();
    // The button's enabled state is the only guard against a second request while one is running;
    // without a button the request goes ahead.
    if (button && !button->isEnabled())
        return;
    if (button)
        button->setEnabled(false);
    auto weak = weakSelf();
    // Looks the button up again when the answer comes, and returns the page as a strong pointer,
    // so the caller can go on using it, or null when the page is gone.
    auto enable = [weak] {
        auto page = weak.lock();
        if (auto shown = page ? page->rightBarButton() : nullptr)
            shown->setEnabled(true);
        return page;
    };
    JTPlatformManager::getAllHasRecommendUsersWithUserID(
        JTUserInfoManager::shareInstance()->getUID(),
        [enable](const foundation::Value& answer) {
            auto page = enable();
            if (!page)
                return;
            // Only logged: the query page is still opened, as it is for a user with no
            // recommendations.
            if (!answer["invites"].isArray())
                foundation::logInfo(kRecommendLogTag, "推荐记录没有 invites 列表，按空列表显示");
            auto query = std::make_shared<PXRecommendQueryVC>(
                PXRecommendUserArrModel::fromJSON(answer).invites);
            if (auto nav = page->navigationController())
                nav->pushViewController(query, true);
        },
        [enable](const JTError& error) {
            foundation::logInfo(kRecommendLogTag, "推荐记录获取失败: " + error.displayText());
            // Turns the button back on first; when the page is gone, no alert appears over
            // whatever is shown by then.
            if (!enable())
                return;
            auto alert = std::make_shared<ui::AlertView>("", kQueryFailedText,
                std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
            alert->show();
        });
}
