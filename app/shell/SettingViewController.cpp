/*
 * Shows a fixed list of four actions and runs the one tapped. Loading the view fills in the titles
 * and makes the controller both data source and delegate of its table, which then asks it for rows
 * and reports taps by row number. Work that may take time, the clean-up and the logout, goes on in
 * callbacks.
 */
#include "app/shell/SettingViewController.h"

#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/UI/account/internal/PasswordChange.h"
#include "app/account/JTAccountNotifications.h"
#include "app/common/Alert.h"
#include "app/shell/JTSettingVC.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/internal/ShellPageStyle.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

SettingViewController::SettingViewController() = default;
SettingViewController::~SettingViewController() = default;

void SettingViewController::viewDidLoad()
{
    // The order is tied to the case numbers in didSelectRow: "修改密码" is item 2 and must stay case
    // 2.
    items_ = { "通知提醒", "清除缓存", "修改密码", "退出登录" };
    ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height }, ui::TableViewStyle::Grouped);
    // Four rows of 44 points take 176, so the list fits the screen without scrolling.
    table_->scrollEnabled = false;
    table_->setBackgroundColor(shellpages::skinColor("bgcor4"));
    table_->separatorInset = ui::EdgeInsets { 0, 45, 0, 0 };
    auto self = std::static_pointer_cast<SettingViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

void SettingViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    table_->reloadData();
}

// Builds a new cell at each call instead of reusing one, so no state of an earlier row can carry
// over.
std::shared_ptr<ui::TableViewCell> SettingViewController::cellForRow(
    ui::TableView&, ui::IndexPath p)
{
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SettingCell");
    cell->imageView().setImage(ui::Image::named("mail"));
    // The index is not checked; it holds because numberOfRowsInSection reports exactly
    // items_.size().
    cell->textLabel().setText(items_[static_cast<std::size_t>(p.row)]);
    cell->textLabel().setFont(ui::Font::system(16));
    cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
    return cell;
}

void SettingViewController::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    switch (p.row) {
    case 0:
        device::Analytics::shared()->event("Setting");
        // Without a navigation controller the event is still counted, but no page opens.
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<JTSettingVC>(), true);
        break;
    case 1:
        clearCaches();
        break;
    case 2:
        passwordchange::start(shared_from_this());
        break;
    case 3: {
        device::Analytics::shared()->event("Login_Out");
        // As the More page's logout: kept mail is stored once more, or given up on the word.
        std::weak_ptr<ui::View> page = view();
        mailwrites::leaveKeptMail(mailwrites::Leaving::SignOut, {}, view(), [page] {
            // The callback holds the page weakly: once the view has gone, neither the toast nor
            // the logout notification follows.
            if (auto shown = page.lock())
                Alert::showPopInfoWithTimeout(shown, "正在退出", [] {
                    foundation::NotificationCenter::defaultCenter().post(
                        kJTTokenExpiredNotification);
                });
        });
        break;
    }
    default:
        break;
    }
}

// The alert waits for the clean-up's callback. It captures nothing of this page, so it still
// appears if the user has left meanwhile.
void SettingViewController::clearCaches()
{
    MoreViewController::clearCaches([] {
        auto alert = std::make_shared<ui::AlertView>("", "清理成功",
            std::weak_ptr<ui::AlertViewDelegate> {}, "完成", std::vector<std::string> {});
        alert->show();
    });
}
