// The corp account page. Every service answer reaches the page through a weak pointer; what
// must happen whatever the page (the sign-out, the picker) is done from the answer itself.
#include "app/UI/corp/JTCorpAccountVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTSelectCorpVC.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/common/JTTextFiledVC.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace {

// Shows the current corp and lets the user rename, manage, leave or dissolve it. The page starts
// with the rows of an ordinary member; initData fetches the corp information, and showCorpInfo
// looks for the user among its administrators and reloads the table. isAdmin_ then decides the row
// count, the caption of the red row and what a tap does. Leaving is a chain: the question,
// leave(), then getUserCorpReq(), which ends in the corp picker or the sign-out notification. One
// loading view spans both requests of that chain.
constexpr const char* kReuseID = "CorpAccountViewCell";
constexpr const char* kFont = "SourceHanSansCN-Normal";

// Handed to the corp picker as its callback. It uses nothing of the page, so it stays valid after
// the page is gone.
void postChangeCorp()
{
    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
}

}  // namespace

// Searches in order and stops at the first match. An administrator id of 17 matches the user id
// "17"; an empty list gives false.
bool JTCorpAccountVC::isAdminIn(const foundation::Value& admins, const std::string& userID)
{
    for (const auto& id : admins.array()) {
        if (corprules::sameUserID(id, userID))
            return true;
    }
    return false;
}

// The page must already be owned by a shared_ptr. Callbacks capture this weak pointer so that a
// pending request or an open alert does not keep the page alive.
std::weak_ptr<JTCorpAccountVC> JTCorpAccountVC::weakSelf()
{
    return std::static_pointer_cast<JTCorpAccountVC>(shared_from_this());
}

void JTCorpAccountVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    const ui::Color grey = ui::Color::rgb(245, 245, 245);
    view()->setBackgroundColor(grey);
    initNavigationBar(JTProfile::shareInstance()->getCorpName().value_or(""), std::nullopt,
        std::nullopt, std::nullopt, std::nullopt);
    const float height = ui::Screen::size().height == 736 ? 605 : 603;
    tableView_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, layout::scaled(375), layout::scaled(height) });
    tableView_->setBackgroundColor(grey);
    tableView_->separatorStyle = ui::TableViewSeparatorStyle::None;
    tableView_->separatorInset = ui::EdgeInsets {};
    auto self = std::static_pointer_cast<JTCorpAccountVC>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);
    // The table has to exist by now, because showCorpInfo reloads it unchecked.
    initData();
}

void JTCorpAccountVC::initData()
{
    Alert::showLoadingView(view(), "正在获取");
    corpID_ = JTProfile::shareInstance()->getCorpID().value_or("0");
    // The name comes from the profile, not from the server's answer: showCorpInfo takes only the
    // administrators. A missing name becomes empty, and the name label is then left out.
    corpName_ = JTProfile::shareInstance()->getCorpName().value_or("");
    auto weak = weakSelf();
    // Set before the request, so that an answer arriving at once can clear it for good.
    loading_ = true;
    JTPlatformManager::getCorpInfoOnlineWithCorpID(
        corpID_,
        [weak](const foundation::Value& info) {
            Alert::dismissLoadingView();
            if (auto self = weak.lock())
                self->showCorpInfo(info);
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            // isAdmin_ is not touched, so after a failed first load the page keeps the member's
            // rows, including the one for leaving.
            if (auto self = weak.lock())
                self->loading_ = false;
            corprules::showErrorAlert(error.displayText());
        });
}

void JTCorpAccountVC::showCorpInfo(const foundation::Value& info)
{
    loading_ = false;
    // The whole list is kept, not just the result of the search, because didSelectRow passes it on
    // to the member page.
    adminArray_ = info["admins"];
    if (isAdminIn(adminArray_, JTUserInfoManager::shareInstance()->getUID()))
        isAdmin_ = true;
    // Needed because isAdmin_ changes both the number of rows in section 0 and the caption in
    // section 1.
    tableView_->reloadData();
}

long JTCorpAccountVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // Reads as (section == 0 && isAdmin_) ? 2 : 1, so the second row exists only in section 0 and
    // only for administrators.
    return section == 0 && isAdmin_ ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> JTCorpAccountVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReuseID);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel().setTextColor(ui::Color::rgb(102, 102, 102));
    cell->textLabel().setFont(ui::Font::named(kFont, layout::scaled(16)));
    if (path.section == 1) {
        // didSelectRow chooses its action by the same flag. Any change of isAdmin_ must therefore
        // be followed by a reload, or the caption and the action would differ.
        cell->textLabel().setText(isAdmin_ ? "删除团队" : "退出团队");
        cell->textLabel().setTextColor(ui::Color::rgb(255, 0, 0));
        cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    if (path.row == 1) {
        cell->textLabel().setText("管理团队成员");
        return cell;
    }
    cell->textLabel().setText("团队");
    if (!corpName_.empty()) {
        // The label ends at 65 + 295 = 360 of the 375 units of width, which leaves a margin of 15
        // to the right of the right-aligned name.
        auto name = std::make_shared<ui::Label>(ui::Rect {
            layout::scaled(65), layout::scaled(18), layout::scaled(295), layout::scaled(20) });
        name->setText(corpName_);
        name->setTextAlignment(ui::TextAlignment::Right);
        name->setTextColor(ui::Color::rgb(153, 153, 153));
        name->setFont(ui::Font::named(kFont, layout::scaled(15)));
        cell->contentView().addSubview(name);
        // The 55 here must match heightForRow for the line to lie on the bottom edge. The line is
        // drawn only together with the name.
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, layout::scaled(55) - 0.5, ui::Screen::size().width, 0.5 });
        line->setBackgroundColor(ui::Color::rgb(229, 229, 229));
        cell->contentView().addSubview(line);
    }
    return cell;
}

std::optional<double> JTCorpAccountVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(55);
}

std::optional<double> JTCorpAccountVC::heightForHeaderInSection(ui::TableView&, long)
{
    return layout::scaled(10);
}

std::optional<double> JTCorpAccountVC::heightForFooterInSection(ui::TableView&, long)
{
    return 0.01;
}

void JTCorpAccountVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // Comes before the navigation check, since leaving or dissolving starts with an alert and
    // needs no navigation controller.
    if (path.section == 1) {
        isAdmin_ ? deleteCorp() : exitCorp();
        return;
    }
    auto nav = navigationController();
    if (!nav)
        return;
    // Row 1 is offered to administrators only, so isAdmin_ is not tested again here.
    if (path.row == 1) {
        nav->pushViewController(std::make_shared<JTCorpMemberVC>(adminArray_), true);
        return;
    }
    // For an ordinary member a tap on the name row does nothing.
    if (!isAdmin_)
        return;
    auto weak = weakSelf();
    nav->pushViewController(
        std::make_shared<JTTextFiledVC>("修改团队名称", "真实的团队名称有助于你邀请成员的加入",
            corpName_, 1, static_cast<int>(corprules::kCorpNameUnits), false,
            [weak](const std::string& name) {
                if (auto self = weak.lock())
                    self->rename(name);
            }),
        true);
}

void JTCorpAccountVC::rename(const std::string& name)
{
    Alert::showLoadingView(view(), "正在修改");
    auto weak = weakSelf();
    JTPlatformManager::updataCorpInfoWithCorpID(
        corpID_, name,
        [weak, name] {
            Alert::dismissLoadingView();
            if (auto self = weak.lock()) {
                // Changed only after the server has accepted it, so a refused rename leaves the
                // old name on show.
                self->corpName_ = name;
                self->tableView_->reloadData();
            }
        },
        [](const JTError& error) {
            Alert::dismissLoadingView();
            corprules::showErrorAlert(error.displayText());
        });
}

void JTCorpAccountVC::exitCorp()
{
    auto alert = std::make_shared<ui::AlertView>(kExitQuestion, "",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    auto weak = weakSelf();
    // Index 1 is the confirming button, the first title after cancel; any other answer leaves
    // everything as it is.
    alert->handler = [weak](long index) {
        if (auto self = weak.lock(); self && index == 1)
            self->leave(false);
    };
    alert->show();
}

void JTCorpAccountVC::deleteCorp()
{
    auto alert = std::make_shared<ui::AlertView>(kDeleteQuestion, "",
        std::weak_ptr<ui::AlertViewDelegate> {}, "取消", std::vector<std::string> { "确定" });
    auto weak = weakSelf();
    // Works like the handler in exitCorp, but passes true, which makes leave() dissolve the corp
    // for all its members.
    alert->handler = [weak](long index) {
        if (auto self = weak.lock(); self && index == 1)
            self->leave(true);
    };
    alert->show();
}

// Sends the request for either way out and shares the same two handlers between them, so whatever
// follows is identical for leaving and dissolving.
void JTCorpAccountVC::leave(bool dissolve)
{
    const std::string corp = JTProfile::shareInstance()->getCorpID().value_or("0");
    Alert::showLoadingView(view(), dissolve ? "正在删除" : "正在退出");
    auto weak = weakSelf();
    // On success the loading view stays up on purpose: getUserCorpReq takes it down when its own
    // answer comes. Only when the page is gone, and that second request is not made, must it be
    // dismissed here.
    auto done = [weak] {
        if (auto self = weak.lock())
            self->getUserCorpReq();
        else
            Alert::dismissLoadingView();
    };
    // The corp has not been left in this case, so the page stays and the user can try again.
    auto failed = [](const JTError& error) {
        Alert::dismissLoadingView();
        corprules::showErrorAlert(error.displayText());
    };
    if (dissolve)
        JTPlatformManager::deleteCorp(corp, done, failed);
    else
        JTPlatformManager::exitCorp(corp, done, failed);
}

// Expects that the corp has been left and that leave()'s loading view is still showing; both
// answers below dismiss it.
void JTCorpAccountVC::getUserCorpReq()
{
    auto weak = weakSelf();
    JTPlatformManager::getUserCorps(
        [weak](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            Alert::dismissLoadingView();
            // Tested before the page is looked up, so the notification goes out even without a
            // page. The return keeps a picker with nothing to choose from off the screen.
            if (corps.empty()) {
                foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
                return;
            }
            // The picker is shown from this page, so without the page there is none. No pointer to
            // the picker is kept here once show() returns.
            if (auto self = weak.lock())
                std::make_shared<JTSelectCorpVC>(corps, postChangeCorp)->show(self);
        },
        [weak](const JTError&) {
            Alert::dismissLoadingView();
            // The corp is already left: the page of it is no place to stay. The picker without
            // a list loads the corps again itself and offers a retry.
            if (auto self = weak.lock())
                std::make_shared<JTSelectCorpVC>(std::nullopt, postChangeCorp)->show(self);
        });
}
