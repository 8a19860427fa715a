// The drawer's left menu and its cells. The header is built once; afterwards only the refresh
// on each opening changes it. Row screens come from a small table of makers so that screens of
// other areas are wired in one place; the refresh call is replaceable for tests.
#include "app/shell/JTLeftSideBarVC.h"

#include "app/UI/account/JTUserCenterVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/JTAboutVC.h"
#include "app/shell/JTSettingVC.h"
#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <array>
#include <utility>

namespace {

// One menu row. Its position in kRows is also its row number in the table and its slot in
// screenMakers().
struct RowInfo {
    const char* title;
    const char* image;
    const char* event;  // analytics event; null for none
};

// The order must follow JTLeftSideBarVC::Row, because didSelectRow uses one index for both this
// table and screenMakers(): row 2 is "关于" here and Row::About there. The title at index 0 never
// reaches the screen, since the cell puts the corp's name in its place, but it still names the row
// in the log.
constexpr std::array<RowInfo, 4> kRows = { {
    { "企业账户", "企业icon", nullptr },
    { "切换团队", "切换企业_icon", "Change_Corp" },
    { "关于", "关于Orbalt", "APP_About" },
    { "设置", "设置icon", "APP_Setting" },
} };

const char* const kCellIdentifier = "functionTableViewCellIdentifier";
const ui::Color kLine = ui::Color::white(220.0 / 255);

// The shell's own screens; the corp screens come from their area through setScreenMaker.
JTLeftSideBarVC::ScreenMaker builtInMaker(JTLeftSideBarVC::Row row)
{
    // The corp rows fall to the default and get an empty maker, which tests false in didSelectRow
    // and so opens nothing until setScreenMaker fills the slot.
    switch (row) {
    case JTLeftSideBarVC::Row::About:
        return [] { return std::make_shared<JTAboutVC>(); };
    case JTLeftSideBarVC::Row::Settings:
        return [] { return std::make_shared<JTSettingVC>(); };
    default:
        return nullptr;
    }
}

// One maker per row, shared by every menu. The static is built on first use, so setScreenMaker may
// be called before any menu exists.
std::array<JTLeftSideBarVC::ScreenMaker, kRows.size()>& screenMakers()
{
    static std::array<JTLeftSideBarVC::ScreenMaker, kRows.size()> makers = {
        builtInMaker(JTLeftSideBarVC::Row::CorpAccount),
        builtInMaker(JTLeftSideBarVC::Row::ChangeCorp),
        builtInMaker(JTLeftSideBarVC::Row::About),
        builtInMaker(JTLeftSideBarVC::Row::Settings),
    };
    return makers;
}

JTLeftSideBarVC::UserRefresh& userRefresh()
{
    static JTLeftSideBarVC::UserRefresh refresh;
    return refresh;
}

// Runs the installed refresh if there is one, otherwise the service call. The service reports
// failure with a JTError, which the wrapper drops because the menu handles every failure alike.
void refreshOwnUser(std::function<void()> success, std::function<void()> failure)
{
    if (auto& installed = userRefresh()) {
        installed(std::move(success), std::move(failure));
        return;
    }
    JTPlatformManager::getUserInfoOnline(
        std::move(success), [failure = std::move(failure)](const JTError&) { failure(); });
}

// The signed-in user's own row in the local contacts, or null when there is no uid or the store
// can't be created. Callers then fall back to the plain name from the user info.
std::shared_ptr<JTContacter> ownContactRow()
{
    const std::string uid = JTUserInfoManager::shareInstance()->getUID();
    if (uid.empty())
        return nullptr;
    auto store = JTContactsDatabase::create();
    return store ? store->getLocalContacterWithContactID(uid) : nullptr;
}

void recordEvent(const char* name)
{
    if (name)
        device::Analytics::shared()->event(name);
}

}  // namespace

// JTLeftSideBarCell ----

JTLeftSideBarCell::JTLeftSideBarCell(ui::TableViewCellStyle style,
    const std::string& reuseIdentifier, ui::IndexPath indexPath, const std::string& title,
    const std::string& imageName)
    : ui::TableViewCell(style, reuseIdentifier)
{
    setBackgroundColor(ui::Color::clear());
    contentView().setBackgroundColor(ui::Color::clear());
    separatorInset = {};
    selectionStyle = ui::TableViewCellSelectionStyle::None;

    icon_ = std::make_shared<ui::ImageView>(ui::Rect { 15, 18, 33, 33 });
    icon_->setImage(ui::Image::named(imageName));
    icon_->setContentMode(ui::ContentMode::ScaleAspectFit);
    contentView().addSubview(icon_);

    title_ = std::make_shared<ui::Label>(ui::Rect { 63, 26, 187, 18 });
    title_->setFont(ui::Font::system(16));
    // Row 0 ignores `title` and reads the corp's name once, here in the constructor, so a later
    // change of corp shows only in a newly built cell. With no corp name the label stays empty.
    if (indexPath.row == 0) {
        title_->setText(JTProfile::shareInstance()->getCorpName().value_or(""));
        title_->setTextColor(ui::Color::rgb(92, 154, 254));
    } else {
        title_->setText(title);
        title_->setTextColor(ui::Color::white(102.0 / 255));
    }
    contentView().addSubview(title_);

    // The half-point line ends exactly at the cell's lower edge (69.5 + 0.5 = kHeight) and spans
    // the menu's width of 250. The table's own separators are switched off in viewDidLoad.
    auto line = std::make_shared<ui::View>(ui::Rect { 0, 69.5, 250, 0.5 });
    line->setBackgroundColor(kLine);
    contentView().addSubview(line);
}

// JTLeftSideBarVC ----

void JTLeftSideBarVC::setScreenMaker(Row row, ScreenMaker maker)
{
    // An empty `maker` puts the built-in one back. A value outside the enum makes at() throw
    // std::out_of_range. The slot is read on each tap, so a change also reaches menus already on
    // screen.
    screenMakers().at(static_cast<std::size_t>(row)) = maker ? std::move(maker) : builtInMaker(row);
}

void JTLeftSideBarVC::setUserRefresh(UserRefresh refresh)
{
    userRefresh() = std::move(refresh);
}

void JTLeftSideBarVC::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(45, 52, 64));
    const ui::Rect frame { 0, 0, kWidth, ui::Screen::bounds().size.height };
    auto background = std::make_shared<ui::ImageView>(frame);
    background->setImage(ui::Image::named("侧拉背景"));
    view()->addSubview(background);

    table_ = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Grouped);
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->rowHeight = JTLeftSideBarCell::kHeight;
    // Must come before the next line, which hands header_ to the table.
    createHeaderView();
    table_->setTableHeaderView(header_);
    auto self = shared_from_this();
    // shared_from_this() yields a ViewController pointer, and the data source is a separate base
    // of this class. The aliasing constructor shares ownership with `self` while pointing at that
    // base; the delegate below is passed the same way.
    table_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(
        self, static_cast<ui::TableViewDataSource*>(this)));
    table_->setDelegate(
        std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    view()->addSubview(table_);
    table_->reloadData();
}

void JTLeftSideBarVC::createHeaderView()
{
    header_ = std::make_shared<ui::View>(ui::Rect { 0, 0, kWidth, kHeaderHeight });
    header_->setUserInteractionEnabled(true);

    const ui::Rect avatarFrame { 20, 54, 50, 50 };
    auto user = JTUserInfoManager::shareInstance()->getUserInfo();
    // A contact row is preferred for the avatar; without one it is made from the user's name, or
    // from an empty name when there is no user info. leftSideViewDidShow repeats this choice after
    // a refresh.
    if (auto row = ownContactRow())
        avatar_ = JTAvatarImageView::createWithContacter(avatarFrame, row);
    else
        avatar_ = JTAvatarImageView::createWithName(avatarFrame, user ? user->name : "");
    header_->addSubview(avatar_);

    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 90, 60, 150, 20 });
    nameLabel_->setFont(ui::Font::system(16));
    nameLabel_->setTextColor(ui::Color::white(102.0 / 255));
    header_->addSubview(nameLabel_);

    phoneLabel_ = std::make_shared<ui::Label>(ui::Rect { 90, 86, 100, 14 });
    phoneLabel_->setFont(ui::Font::system(13));
    phoneLabel_->setTextColor(ui::Color::white(153.0 / 255));
    header_->addSubview(phoneLabel_);
    // Only valid once both labels exist, since fillHeader uses them unchecked.
    fillHeader();

    auto line = std::make_shared<ui::View>(
        ui::Rect { 0, kHeaderHeight - 0.5, ui::Screen::bounds().size.width, 0.5 });
    line->setBackgroundColor(kLine);
    header_->addSubview(line);

    // The header belongs to this menu, so a strong pointer in its tap handler would keep the menu
    // alive through its own view. If the menu is gone, lock() gives null, the cast keeps it null
    // and the tap does nothing.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    header_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<JTLeftSideBarVC>(weakSelf.lock()))
                self->headerPress();
        }));
}

void JTLeftSideBarVC::fillHeader()
{
    // Missing user info clears both labels, so no earlier user's name or phone stays in the
    // header.
    auto user = JTUserInfoManager::shareInstance()->getUserInfo();
    nameLabel_->setText(user ? user->name : "");
    phoneLabel_->setText(user ? user->phone : "");
}

void JTLeftSideBarVC::headerPress()
{
    recordEvent("PersonInfo");
    TYDrawerSliderVC::pushViewController(std::make_shared<JTUserCenterVC>(), true);
}

long JTLeftSideBarVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(kRows.size());
}

std::shared_ptr<ui::TableViewCell> JTLeftSideBarVC::cellForRow(ui::TableView&, ui::IndexPath path)
{
    const RowInfo& row = kRows.at(static_cast<std::size_t>(path.row));
    // A new cell every time: four rows, and row 0 must read the corp's name afresh.
    return std::make_shared<JTLeftSideBarCell>(
        ui::TableViewCellStyle::Default, kCellIdentifier, path, row.title, row.image);
}

void JTLeftSideBarVC::didSelectRow(ui::TableView&, ui::IndexPath path)
{
    // A negative row turns into a huge unsigned index, so the single comparison below rejects it
    // as well as rows past the end.
    const auto index = static_cast<std::size_t>(path.row);
    if (index >= kRows.size())
        return;
    // Recorded before the screen is looked up, so a tap on "切换团队" counts as Change_Corp even if no
    // screen opens. The corp account row has no event and records nothing.
    recordEvent(kRows[index].event);
    const ScreenMaker& maker = screenMakers()[index];
    auto screen = maker ? maker() : nullptr;
    // Reached both when the slot is empty and when the maker itself returns null.
    if (!screen) {
        foundation::logWarning(
            "drawer", std::string("no screen for the row ") + kRows[index].title);
        return;
    }
    TYDrawerSliderVC::pushViewController(screen, true);
}

void JTLeftSideBarVC::leftSideViewDidShow()
{
    if (refreshing_)
        return;
    // Set before the call, so a refresh that answers at once clears the flag after it was set, not
    // before. An installed refresh has to call one of its callbacks: otherwise the flag stays true
    // and later openings skip the refresh.
    refreshing_ = true;
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    refreshOwnUser(
        [weakSelf] {
            auto self = std::static_pointer_cast<JTLeftSideBarVC>(weakSelf.lock());
            if (!self)
                return;
            // Cleared before the avatar check, so the early return below can't block later
            // refreshes.
            self->refreshing_ = false;
            // The avatar is created in viewDidLoad along with the labels and the table, so its
            // absence means that there is no view to update yet.
            if (!self->avatar_)
                return;
            // Looked up again instead of kept from createHeaderView, so the avatar follows
            // whatever the contacts store holds now, including a row that was absent before.
            if (auto row = ownContactRow()) {
                self->avatar_->reusedWithContacter(row);
            } else {
                auto user = JTUserInfoManager::shareInstance()->getUserInfo();
                self->avatar_->reusedWithName(user ? user->name : "");
            }
            self->fillHeader();
            // Builds the cells anew, which is how row 0 picks up the current corp name.
            self->table_->reloadData();
        },
        [weakSelf] {
            // A failed refresh leaves the header as it was and only frees the flag, so the next
            // opening tries again.
            if (auto self = std::static_pointer_cast<JTLeftSideBarVC>(weakSelf.lock()))
                self->refreshing_ = false;
        });
}
