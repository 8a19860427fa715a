/*
 * Builds a three-section settings table and passes each switch change straight on to JTProfile.
 * cellForRow reads the stored state into a new switch and binds it to one of the three handlers,
 * and that handler writes the new value back at once, so there is no save step. The page keeps no
 * copy of the settings; JTProfile holds the only state. Showing and hiding the page opens and
 * closes an analytics page.
 */
#include "app/shell/JTSettingVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/account/JTProfile.h"
#include "app/shell/internal/ShellPageStyle.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

const ui::Color kPageGrey = ui::Color::rgb(245, 245, 245);

}  // namespace

JTSettingVC::JTSettingVC() = default;
JTSettingVC::~JTSettingVC() = default;

void JTSettingVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(kPageGrey);
    initNavigationBar("设置", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ui::Size screen = ui::Screen::size();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, screen.width, screen.height - 64 }, ui::TableViewStyle::Plain);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setBackgroundColor(kPageGrey);
    table_->setTableHeaderView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, layout::scaled(0.01f) }));
    // Cast down to the page type first, because shared_from_this() yields a base pointer from
    // which the two table interfaces can't be reached by a static cast.
    auto self = std::static_pointer_cast<JTSettingVC>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

void JTSettingVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // The name must equal the one given to endPage in viewWillDisappear, so that both calls speak
    // of the same page.
    device::Analytics::shared()->beginPage("obt_setting");
}

void JTSettingVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage("obt_setting");
}

void JTSettingVC::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->dismissViewController(false);
}

long JTSettingVC::numberOfRowsInSection(ui::TableView&, long section)
{
    // Sections 0, 1 and 2 have 1, 2 and 1 rows; another section number gives 0. cellForRow picks
    // its content by the same layout, so the two must change together.
    return section == 1 ? 2 : (section == 0 || section == 2 ? 1 : 0);
}

std::optional<double> JTSettingVC::heightForRow(ui::TableView&, ui::IndexPath)
{
    return layout::scaled(55);
}

std::optional<double> JTSettingVC::heightForHeaderInSection(ui::TableView&, long section)
{
    // The first section gets no gap above it; the others are set apart by 10 scaled points.
    return section == 0 ? 0.0 : layout::scaled(10);
}

std::shared_ptr<ui::TableViewCell> JTSettingVC::cellForRow(ui::TableView& table, ui::IndexPath p)
{
    using layout::scaled;
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell
            = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->separatorInset = {};
    cell->textLabel().setTextColor(ui::Color::white(128.0 / 255));
    cell->textLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(15)));

    // A new switch for every call. Replacing the accessory view means that a reused cell doesn't
    // carry along the switch, or the handler, of the row it showed before.
    auto control = std::make_shared<ui::Switch>();
    control->onTintColor = shellpages::skinColor("bgcor6");
    cell->accessoryView = control;
    auto profile = JTProfile::shareInstance();
    std::weak_ptr<JTSettingVC> weak = std::static_pointer_cast<JTSettingVC>(shared_from_this());
    using Action = void (JTSettingVC::*)(ui::Switch&);
    // Ties the switch to one handler of this page. The outer lambda may capture by reference
    // because it runs only within this call; the inner one outlives it and so holds copies. Its
    // page pointer is weak, since the page owns the table and a strong one could keep the page
    // alive through its own cells.
    auto bind = [&](Action action) {
        control->addAction(
            [weak, action](ui::Control& c) {
                auto page = weak.lock();
                auto s = dynamic_cast<ui::Switch*>(&c);
                if (page && s)
                    ((*page).*action)(*s);
            },
            ui::ControlEvent::ValueChanged);
    };

    if (p.section == 0) {
        cell->textLabel().setText("通知提醒");
        cell->accessoryView = nullptr;
        // Read only when the row is built, so a change in the system's settings shows after the
        // next rebuild. One permitted kind of notification is enough for "已开启".
        unsigned types = device::PushRegistry::shared()->currentUserNotificationSettings();
        ui::Font font = ui::Font::named("SourceHanSansCN-Normal", scaled(13));
        auto status = std::make_shared<ui::Label>(
            shellpages::wholeLines({ scaled(310), scaled(21), scaled(42), scaled(13) }, font));
        status->setTextColor(ui::Color::white(153.0 / 255));
        status->setFont(font);
        status->setText(types != device::kNotificationTypeNone ? "已开启" : "已关闭");
        cell->contentView().addSubview(status);
    } else if (p.section == 1 && p.row == 0) {
        cell->textLabel().setText("声音");
        // The stored value goes in before bind adds the handler, so filling the switch can't write
        // back to the profile. The other two switches keep this order.
        control->setOn(profile->getSoundSwitchStatus());
        bind(&JTSettingVC::soundSwitch);
        // scaled(55) is the height returned by heightForRow, so the line takes the row's last half
        // point, between sound and vibration. Change both together.
        auto line = std::make_shared<ui::View>(
            ui::Rect { 0, scaled(55) - 0.5, ui::Screen::size().width, 0.5 });
        line->setBackgroundColor(ui::Color::white(229.0 / 255));
        cell->contentView().addSubview(line);
    } else if (p.section == 1) {
        cell->textLabel().setText("振动");
        control->setOn(profile->getVibrateSwitchStatus());
        bind(&JTSettingVC::vibrateSwitch);
    } else {
        // Section 2, as numberOfSections allows no higher one.
        cell->textLabel().setText("使用听筒播放语音");
        control->setOn(profile->getHandsetSwitchStatus());
        bind(&JTSettingVC::handsetSwitch);
    }
    return cell;
}

void JTSettingVC::soundSwitch(ui::Switch& control)
{
    JTProfile::shareInstance()->setSoundSwitchStatus(control.isOn());
}

void JTSettingVC::vibrateSwitch(ui::Switch& control)
{
    JTProfile::shareInstance()->setVibrateSwitchStatus(control.isOn());
}

void JTSettingVC::handsetSwitch(ui::Switch& control)
{
    // The choice is stored either way, but only switching on is reported to analytics.
    JTProfile::shareInstance()->setHandsetSwitchStatus(control.isOn());
    if (control.isOn())
        device::Analytics::shared()->event("Open_HandSet");
}
