// The More page. Rows are cells of one reuse identifier in two layouts; a dequeued cell whose
// layout or bottom line does not fit the row is set aside for a new one, so the own row always
// has the profile layout and only the last row of each group lacks its line.
#include "app/shell/MoreViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/UI/account/internal/PasswordChange.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/Alert.h"
#include "app/common/JTWebViewController.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/shell/JTAboutVC.h"
#include "app/shell/JTSettingVC.h"
#include "app/shell/MoreTableViewCell.h"
#include "app/shell/ShellPageLinks.h"
#include "app/shell/SkinsViewController.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <filesystem>
#include <system_error>

namespace {

// Row → index into the feature lists; -1 for the own row, the logout row and empty rows.
long featureIndex(ui::IndexPath p)
{
    // Section 1 covers indices 0 to 4 and section 2 indices 5 and 6. The offset of 5 is the row
    // count of section 1 and must change with numberOfRowsInSection().
    if (p.section == 1)
        return p.row;
    if (p.section == 2)
        return p.row + 5;
    return -1;
}

bool isLastOfGroup(ui::IndexPath p)
{
    // These row numbers repeat the counts in numberOfRowsInSection(): a row added to a group moves
    // its last row, and this test has to follow. The own row is not listed, as its layout has no
    // line.
    return (p.section == 1 && p.row == 4) || (p.section == 2 && p.row == 1)
        || (p.section == 3 && p.row == 0);
}

}  // namespace

MoreViewController::MoreViewController() = default;
MoreViewController::~MoreViewController() = default;

void MoreViewController::viewDidLoad()
{
    edgesForExtendedLayout = ui::RectEdge::None;
    setTitle("更多");
    // keys_ and values_ run in parallel and are read by featureIndex(), so an entry must be added
    // or moved in both, and in the switch of didSelectRow(). The closing empty pair is beyond the
    // highest index, 6.
    keys_ = { "icon_ma", "icon_skin", "icon_share", "icon_question", "icon_code", "icon_about",
        "icon__set", "" };
    values_ = { "我的二维码", "更换皮肤", "好友分享", "常见问题", "修改密码", "关于Orbalt", "设置",
        "" };
    userInfo_ = JTUserInfoManager::shareInstance()->getUserInfo();

    ui::Size screen = ui::Screen::size();
    // A 667-point screen gives a table of 667 - 49 - 64 = 554 points, while an 812-point one gets
    // the full 812.
    double height = screen.height > 700 ? screen.height : screen.height - 49 - 64;
    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, height });
    // The cells draw their own bottom lines, which the last row of a group hides.
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(ui::Color::hex(0xEEEEEE));
    // shared_from_this() needs the page to be owned by a shared_ptr before its view loads.
    auto self = std::static_pointer_cast<MoreViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->setBackgroundColor(ui::Color::hex(0xEEEEEE));
    view()->addSubview(table_);
    // No blank back item: the screens opened from here (skins, password, about, settings)
    // go back with the arrow and this page's title, as every other screen does.
}

void MoreViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage("more_page");
    // Screens pushed from here may have hidden the tab bar, so it is shown again on each return.
    if (auto tabs = tabBarController())
        tabs->setTabBarHidden(false);
}

void MoreViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Reloading on each appearance makes cellForRow() read the user record again, so a name or
    // phone changed on another screen shows on return.
    table_->reloadData();
}

void MoreViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("more_page");
}

void MoreViewController::updateAvartar(std::shared_ptr<ui::Image> avatar)
{
    // A null avatar or a failed encoding leaves the earlier imageData_ untouched.
    if (auto png = avatar ? avatar->encodePNG() : std::nullopt)
        imageData_ = std::move(*png);
}

// Table ------------------------------------------------------------------------------------------

long MoreViewController::numberOfRowsInSection(ui::TableView&, long section)
{
    // The own row, five features, two features and the logout row. featureIndex(), isLastOfGroup()
    // and didSelectRow() rely on these counts.
    switch (section) {
    case 0:
        return 1;
    case 1:
        return 5;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

std::optional<double> MoreViewController::heightForRow(ui::TableView&, ui::IndexPath p)
{
    if (p.section == 0)
        return layout::widthScaled(MoreTableViewCell::kProfileRowHeight);
    double item = layout::widthScaled(MoreTableViewCell::kItemRowHeight);
    // The logout row is 10 points taller to hold the grey strip cellForRow() adds; at a width of
    // 320 that is 55 instead of 45.
    return p.section == 3 ? item + 10 : item;
}

std::optional<double> MoreViewController::heightForHeaderInSection(ui::TableView&, long section)
{
    return section == 0 ? 0.01 : 10.0;
}

std::shared_ptr<ui::TableViewCell> MoreViewController::cellForRow(
    ui::TableView& table, ui::IndexPath p)
{
    bool isProfile = p.section == 0;
    bool hidesLine = isLastOfGroup(p);
    auto cell
        = std::dynamic_pointer_cast<MoreTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    // A laid-out cell cannot switch layouts, because configuringCell() asserts that it runs once;
    // a cell that does not fit is therefore replaced. The line is not compared for the own row,
    // which has none.
    if (!cell || cell->isProfileLayout() != isProfile
        || (!isProfile && cell->hidesBottomLine() != hidesLine)) {
        cell = std::make_shared<MoreTableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
        cell->configuringCell(isProfile, hidesLine);
    }
    cell->setBackgroundColor(ui::Color::white());
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;

    if (isProfile) {
        // This also refreshes the copy that openOwnCard() checks later. With no user record the
        // id, name and phone fall back to empty texts.
        userInfo_ = JTUserInfoManager::shareInstance()->getUserInfo();
        std::string userID = userInfo_ ? userInfo_->userID : "";
        // Stays null when the contacts database cannot be opened or has no such contact.
        std::shared_ptr<JTContacter> own;
        if (auto store = JTContactsDatabase::create())
            own = store->getLocalContacterWithContactID(userID);
        cell->titleImage->reusedWithContacter(own);
        cell->nameLabel->setText(userInfo_ ? userInfo_->name : "");
        // These fixed sizes replace the scaled ones set by configuringCell(), so the text here
        // does not grow with the screen.
        cell->nameLabel->setFont(ui::Font::system(16));
        cell->nameLabel->setTextColor(ui::Color::rgb(51, 51, 51));
        cell->telPhoneLabel->setText(userInfo_ ? userInfo_->phone : "");
        cell->telPhoneLabel->setFont(ui::Font::system(12));
        cell->telPhoneLabel->setTextColor(ui::Color::rgb(153, 153, 153));
        return cell;
    }
    // Only the logout row gets past this block, as the own row returned above and the other rows
    // have an index of 0 or more.
    if (long index = featureIndex(p); index >= 0) {
        auto i = static_cast<std::size_t>(index);
        cell->nameLabel->setText(values_[i]);
        cell->nameLabel->setFont(ui::Font::system(14));
        cell->nameLabel->setTextColor(ui::Color::rgb(51, 51, 51));
        cell->titleImage->setImage(ui::Image::named(keys_[i]));
        // The icon uses the same view class as the own row's avatar; a radius of 0 keeps its
        // corners square.
        cell->titleImage->setCornerRadius(0);
        return cell;
    }
    // The logout row: a centred title over the row's extra 10 points of grey.
    double row = layout::widthScaled(MoreTableViewCell::kItemRowHeight);
    double width = ui::Screen::size().width;
    cell->titleImage->setHidden(true);
    cell->nameLabel->setText("注销登录");
    // The feature layout starts the title at 40 design points, beside the icon. Centring needs the
    // full width, and the height stops at the plain row so the title stays clear of the strip.
    cell->nameLabel->setFrame({ 0, 0, width, row });
    cell->nameLabel->setTextColor(ui::Color::rgb(223, 94, 85));
    cell->nameLabel->setTextAlignment(ui::TextAlignment::Center);
    constexpr long kGapTag = 301;
    // A reused logout cell already carries the strip, and the tag finds it so that a second one is
    // not stacked on top.
    if (!cell->contentView().viewWithTag(kGapTag)) {
        auto gap = std::make_shared<ui::View>(ui::Rect { 0, row, width, 10 });
        gap->setTag(kGapTag);
        gap->setBackgroundColor(ui::Color::rgb(238, 238, 238));
        cell->contentView().addSubview(gap);
    }
    return cell;
}

void MoreViewController::didSelectRow(ui::TableView&, ui::IndexPath p)
{
    if (p.section == 0) {
        auto personal = std::make_shared<PersonalViewController>();
        // Set before the push, so the personal page has its delegate by the time it appears.
        personal->avartarDelegate
            = std::static_pointer_cast<MoreViewController>(shared_from_this());
        push(personal, true);
        return;
    }
    // Handled before the switch, because featureIndex() gives -1 for this row and the default case
    // would ignore the tap.
    if (p.section == 3 && p.row == 0) {
        loginOut();
        return;
    }
    // The cases are positions in values_, not rows: 5 is the first row of section 2. Moving a
    // title without its case would open the wrong screen.
    switch (featureIndex(p)) {
    case 0:
        openOwnCard();
        break;
    case 1:
        push(std::make_shared<SkinsViewController>(), false);
        break;
    case 2:
        // When no share screen is made, the tap does nothing.
        if (auto share = ShellPageLinks::make(ShellPageLinks::Screen::AppShare))
            push(share, true);
        break;
    case 3:
        openQuestions();
        break;
    case 4:
        changePWD();
        break;
    case 5:
        push(std::make_shared<JTAboutVC>(), true);
        break;
    case 6:
        device::Analytics::shared()->event("Setting");
        push(std::make_shared<JTSettingVC>(), false);
        break;
    default:
        break;
    }
}

void MoreViewController::push(const std::shared_ptr<ui::ViewController>& screen, bool hides)
{
    // The flag is set before the push, as the navigation controller consults it while showing the
    // screen. Passing false leaves the screen's own setting alone rather than clearing it.
    if (hides)
        screen->hidesBottomBarWhenPushed = true;
    if (auto nav = navigationController())
        nav->pushViewController(screen, true);
}

// Actions ----------------------------------------------------------------------------------------

void MoreViewController::openOwnCard()
{
    // Uses the record last read by viewDidLoad() or cellForRow(). A user without any department
    // entry gets the notice instead of a card.
    if (!userInfo_ || userInfo_->userDeptInfoArray.empty()) {
        // The alert only informs, so its delegate is empty and no answer is handled.
        auto alert = std::make_shared<ui::AlertView>("", "您尚不具有此功能权限",
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    if (auto card = ShellPageLinks::makeOwnCard(userInfo_))
        push(card, true);
}

void MoreViewController::openQuestions()
{
    // Checked before the web page is created, so an offline user stays here with a message.
    if (!NSUtil::hasNetwork()) {
        Alert::showPopInfoWithTimeout(view(), "网络连接失败，请检查网络后再重试");
        return;
    }
    auto web = std::make_shared<JTWebViewController>(
        ui::WebRequest { JTServerHosts::sitePage(std::string(kProductSiteUrl) + kQuestionsPath) },
        std::nullopt, true);
    web->setTitle("常见问题");
    push(web, false);
}

void MoreViewController::changePWD()
{
    passwordchange::start(shared_from_this());
}

void MoreViewController::loginOut()
{
    // Drafts and Sent copies only this machine keeps go with the sign-out: stored once more,
    // and what the server still lacks is the user's to give up first.
    std::weak_ptr<ui::View> page = view();
    // The rest of the sign-out sits in the callback and waits for leaveKeptMail() to call it. The
    // view is captured weakly, so a pending question does not keep the page's view alive.
    mailwrites::leaveKeptMail(mailwrites::Leaving::SignOut, {}, view(), [page] {
        if (auto shown = page.lock())
            Alert::showPopInfoWithTimeout(shown, "正在退出", [] {
                // Posted from the popup's completion, after the message has been shown. A chosen
                // sign-out thus uses the same notification as an expired token.
                foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
            });
    });
}

// Empties the picture cache folder on a background queue and keeps the folder itself. `done` may
// be empty; otherwise it runs on the main queue, also when there was nothing to clear.
void MoreViewController::clearCaches(std::function<void()> done)
{
    std::filesystem::path folder = foundation::AppHome::caches() / "file" / "img";
    foundation::DispatchQueue::global()->async([folder, done = std::move(done)] {
        // The error_code forms do not throw. A missing folder sets the error, the loop is skipped,
        // and `done` is still called.
        std::error_code error;
        // The paths are collected before anything is deleted, because removing entries under a
        // running recursive iterator could upset its walk.
        std::vector<std::filesystem::path> entries;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            entries.push_back(it->path());
        // Another clearing may have removed an entry meanwhile; what is gone is skipped.
        for (const auto& entry : entries) {
            std::error_code ignored;
            // A folder is listed before its contents, so removing "a" also takes "a/b", and the
            // later entry for "a/b" is skipped here.
            if (std::filesystem::exists(entry, ignored))
                std::filesystem::remove_all(entry, ignored);
        }
        if (done)
            foundation::DispatchQueue::main()->async(done);
    });
}
