/*
 * Shows promotion cards, one per table section, and opens the page behind a tapped card if the
 * user's permission flags allow it. The section number ties everything together: it picks the
 * card's picture and title, the flag that isOpen() reads, and the page requested from the opener.
 * Reused cells are therefore refilled by section before they are shown.
 */
#include "app/UI/services/giftThreeViewController.h"

#include "app/UI/services/internal/CreditsLook.h"
#include "app/account/JTProfile.h"
#include "app/account/PXFunctionsPermission.h"

#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <utility>

using namespace creditslook;

namespace {

// One promotion card; filled per section, so a reused row shows its new section.
class GiftCardCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "giftThreeCardCell";

    // Sets up what is the same for each card. The labels and the picture get no useful frame here,
    // because their places depend on the title and are worked out in setSection().
    GiftCardCell()
        : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
    {
        selectionStyle = ui::TableViewCellSelectionStyle::None;
        setBackgroundColor(ui::Color::rgb(243, 243, 243));
        card_ = std::make_shared<ui::View>(unitRect(15, 10, 290, 183));
        card_->setBackgroundColor(ui::Color::white());
        card_->setBorderWidth(1);
        card_->setBorderColor(ui::Color::rgb(178, 178, 178));
        card_->setCornerRadius(5);
        card_->setClipsToBounds(true);
        title_ = makeLabel({}, ui::Font::system(15), ui::Color::rgb(51, 51, 51), "");
        deadline_ = makeLabel({}, ui::Font::system(10), ui::Color::rgb(153, 153, 153),
            giftThreeViewController::kDeadlineText);
        picture_ = std::make_shared<ui::ImageView>();
        card_->addSubview(title_);
        card_->addSubview(deadline_);
        card_->addSubview(picture_);
        contentView().addSubview(card_);
    }
    [[nodiscard]] std::string className() const override { return "giftThreeCardCell"; }

    // Lays the card out from top to bottom, each part placed under the one before, so the order of
    // the steps matters. The section must be a valid index into kActivityImages, since the picture
    // is looked up by it directly.
    void setSection(int section)
    {
        title_->setText(giftThreeViewController::cardTitle(section));
        // Measured after the new text is set, without a limit on width or height, so a reused cell
        // does not keep the size of its former title.
        const ui::Size titleSize = title_->sizeThatFits({ ui::kUnlimited, ui::kUnlimited });
        title_->setFrame({ units(10), units(13), titleSize.width, titleSize.height });
        const ui::Size lineSize = deadline_->sizeThatFits({ ui::kUnlimited, ui::kUnlimited });
        deadline_->setFrame(
            { units(10), title_->frame().maxY() + units(9), lineSize.width, lineSize.height });
        picture_->setFrame({ 1, deadline_->frame().maxY() + units(6), units(288), units(120) });
        picture_->setImage(ui::Image::named(
            giftThreeViewController::kActivityImages[static_cast<std::size_t>(section)]));
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }

private:
    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> deadline_;
    std::shared_ptr<ui::ImageView> picture_;
};

}  // namespace

giftThreeViewController::giftThreeViewController(Opener opener)
    : opener_(std::move(opener))
{
    // The navigation keeps the tab bar hidden while the menu or a page it pushed is on top,
    // and brings it back when the menu is popped.
    hidesBottomBarWhenPushed = true;
}

std::string giftThreeViewController::cardTitle(int section)
{
    if (section < 0 || section >= static_cast<int>(kActivityImages.size()))
        return {};
    const std::string name = kActivityImages[static_cast<std::size_t>(section)];
    // The title is the picture's file name up to its first dot, so "abc.png" would give "abc". A
    // name without a dot is used whole. Renaming a picture therefore changes the title on its
    // card.
    return name.substr(0, name.find('.'));
}

// Without permission flags each card counts as closed, and so does a section that has no case
// here. A new card needs its own case before it can open.
bool giftThreeViewController::isOpen(const std::optional<PXFunctionsPermission>& flags, int section)
{
    if (!flags)
        return false;
    switch (section) {
    case 0:
        return flags->sign;
    case 1:
        return flags->invite;
    case 2:
        return flags->used;
    default:
        return false;
    }
}

void giftThreeViewController::viewDidLoad()
{
    setTitle(kTitle);
    edgesForExtendedLayout = ui::RectEdge::None;  // the table starts below the bar
    const ui::Color grey = ui::Color::rgb(243, 243, 243);
    view()->setBackgroundColor(grey);
    table_ = std::make_shared<ui::TableView>(
        ui::Rect { 0, 0, ui::Screen::size().width, ui::Screen::size().height - 64 },
        ui::TableViewStyle::Plain);
    table_->setBackgroundColor(grey);
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    // The table calls back into this object, and shared_from_this() requires that a shared_ptr
    // already owns it.
    auto self = std::static_pointer_cast<giftThreeViewController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
}

void giftThreeViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Paired with endPage() in viewDidDisappear(); both must use the same page name.
    device::Analytics::shared()->beginPage(kPage);
    if (auto tabs = tabBarController())
        tabs->setTabBarHidden(true);
    table_->reloadData();
}

void giftThreeViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    device::Analytics::shared()->endPage(kPage);
}

std::optional<double> giftThreeViewController::heightForRow(ui::TableView&, ui::IndexPath)
{
    // The card starts 10 units down and is 183 high, ending at 193, so 5 units stay free beneath
    // it.
    return units(198);
}

std::shared_ptr<ui::TableViewCell> giftThreeViewController::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // Gives null when the table has no cell to reuse, and a new one is then made.
    auto cell = std::dynamic_pointer_cast<GiftCardCell>(
        table.dequeueReusableCell(GiftCardCell::kReuseID));
    if (!cell)
        cell = std::make_shared<GiftCardCell>();
    cell->setSection(static_cast<int>(path.section));
    return cell;
}

void giftThreeViewController::didSelectRow(ui::TableView& table, ui::IndexPath path)
{
    const int section = static_cast<int>(path.section);
    // The flags are read at each tap, not when the list is built, so a change in permissions takes
    // effect without a reload.
    if (!isOpen(JTProfile::shareInstance()->getFunctionsPermission(), section)) {
        // Clears the selection before the alert shows, so the refused card is not left selected.
        table.deselectRow(path, false);
        auto alert = std::make_shared<ui::AlertView>("", kFunctionNotPermittedText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    auto nav = navigationController();
    // The opener may be unset or may return null for a section; in both cases, or without a
    // navigation controller, the tap pushes nothing.
    auto page = opener_ ? opener_(section) : nullptr;
    if (nav && page)
        nav->pushViewController(page, true);
}
