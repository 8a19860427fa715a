// The conversation list's shortcut strip: two items laid out from the screen width, each cell
// built once and filled per item; the work circle's badge is one button that moves onto
// whichever cell shows that item.
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"

#include "app/account/JTProfile.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Shows two shortcuts side by side in a collection view and passes taps on as item numbers.
// create() builds the strip and makes it the view's data source and delegate; the view then asks
// for cells, and fill() lays each one out from the strip's width and scale. Sizes are written for
// a width of 320 and multiplied by width / 320. All cells are handed the same badge button, so
// fill() must leave it on the right one.
const ui::Color kSeparator = ui::Color::rgb(220, 220, 220);

// Lets the profile pick the skin's variant of `name`, with a test that accepts only names an image
// exists for. Without a profile the plain name is used.
std::shared_ptr<ui::Image> skinImage(const std::string& name)
{
    auto profile = JTProfile::shareInstance();
    std::string chosen = profile
        ? profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : name;
    return ui::Image::named(chosen);
}

// One shortcut: icon, title under it, a hairline on the right and one along the bottom.
class StripCell : public ui::CollectionViewCell {
public:
    StripCell()
    {
        icon_ = std::make_shared<ui::ImageView>();
        title_ = std::make_shared<ui::Label>();
        right_ = std::make_shared<ui::View>();
        bottom_ = std::make_shared<ui::View>();
        title_->setTextColor(ui::Color::rgb(51, 51, 51));
        title_->setTextAlignment(ui::TextAlignment::Center);
        right_->setBackgroundColor(kSeparator);
        bottom_->setBackgroundColor(kSeparator);
        contentView().addSubview(icon_);
        contentView().addSubview(title_);
        contentView().addSubview(right_);
        contentView().addSubview(bottom_);
    }
    [[nodiscard]] std::string className() const override { return "SessionListStripCell"; }

    // Runs each time a cell is handed out, and a reused cell may have shown the other item, so
    // everything that depends on the item is set again.
    void fill(long item, double width, double s, const std::shared_ptr<ui::Button>& tip)
    {
        bool groups = item == SessionListHeaderStrip::kGroupsItem;
        // A cell is half the strip wide, so width / 4 is its middle: at width 320 the icon spans
        // 67.5 to 92.5 around 80.
        icon_->setFrame({ width / 4 - 12.5 * s, 18 * s, 25 * s, 25 * s });
        icon_->setImage(ui::Image::named(groups ? "icon_group" : "icon_work"));
        title_->setFont(ui::Font::system(11 * s));
        title_->setText(groups ? "我的群组" : "工作圈");
        // Needs the font and text set above; the fitted width is read below to centre the title
        // under the icon.
        title_->sizeToFit();
        ui::Rect icon = icon_->frame();
        double titleWidth = title_->frame().width();
        // The design's line is 11·s high; our labels cut what does not fit, so the label is
        // the font's line high, centred where the design's line is.
        double line = std::max(11 * s, title_->font().lineHeight());
        title_->setFrame({ icon.midX() - titleWidth / 2, icon.maxY() + 7 * s + 5.5 * s - line / 2,
            titleWidth, line });
        right_->setFrame({ width / 2 - 0.5, 0, 0.5, 75 * s });
        right_->setHidden(!groups);
        bottom_->setFrame({ 0, 75 * s - 0.5, width / 2, 0.5 });
        if (!groups) {
            // Starts at the icon's horizontal middle; the 15 by 10 size does not grow with the
            // scale.
            tip->setFrame({ 12.5 * s, 0, 15, 10 });
            icon_->addSubview(tip);
        } else if (tip->superviewPtr() == icon_.get()) {
            // Only a badge sitting on this very cell is removed; without the check, filling the
            // groups cell would strip it from the work cell.
            tip->removeFromSuperview();
        }
    }

private:
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::View> right_;
    std::shared_ptr<ui::View> bottom_;
};

}  // namespace

// The way to make a strip: the collection view needs a shared_ptr to it, which does not exist yet
// inside the constructor.
std::shared_ptr<SessionListHeaderStrip> SessionListHeaderStrip::create(
    double width, std::function<void(long item)> tapped)
{
    auto strip = std::make_shared<SessionListHeaderStrip>(width, std::move(tapped));
    strip->collectionView_->setDataSource(strip);
    strip->collectionView_->setDelegate(strip);
    return strip;
}

SessionListHeaderStrip::SessionListHeaderStrip(double width, std::function<void(long item)> tapped)
    : width_(width)
    , scale_(width / 320)
    , tapped_(std::move(tapped))
{
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // Two halves fill the row exactly, so any spacing between items would push the second onto
    // another line. At width 375 the height is 75 * 375 / 320, about 87.9.
    layout->itemSize = { width_ / 2, 75 * scale_ };
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {};
    layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
    collectionView_ = std::make_shared<ui::CollectionView>(
        ui::Rect { 0, 0, width_, 75 * scale_ }, std::move(layout));
    collectionView_->setBackgroundColor(ui::Color::clear());
    collectionView_->registerClass<StripCell>(kCellIdentifier);

    tip_ = std::make_shared<ui::Button>();
    // A disabled button draws its Disabled look, so colour and image are given for both states.
    tip_->setEnabled(false);
    tip_->titleLabel().setFont(ui::Font::system(10));
    tip_->titleLabel().setTextAlignment(ui::TextAlignment::Right);
    tip_->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    tip_->setTitleColor(ui::Color::white(), ui::ControlState::Disabled);
    tip_->setBackgroundImage(skinImage("backboard"), ui::ControlState::Normal);
    tip_->setBackgroundImage(skinImage("backboard"), ui::ControlState::Disabled);
    // fill() moves the badge about but does not touch this flag.
    tip_->setHidden(true);
}

// Zero and negative counts give an empty text, 99 gives "99" and 100 gives "99+".
std::string SessionListHeaderStrip::tipText(std::int64_t count)
{
    if (count < 1)
        return {};
    return count < 100 ? std::to_string(count) : "99+";
}

long SessionListHeaderStrip::numberOfItemsInSection(ui::CollectionView&, long)
{
    return 2;
}

std::shared_ptr<ui::CollectionViewCell> SessionListHeaderStrip::cellForItem(
    ui::CollectionView& view, ui::IndexPath p)
{
    // The static cast holds because StripCell is the class registered under this identifier.
    auto cell = std::static_pointer_cast<StripCell>(view.dequeueReusableCell(kCellIdentifier, p));
    cell->fill(p.row, width_, scale_, tip_);
    return cell;
}

void SessionListHeaderStrip::didSelectItem(ui::CollectionView&, ui::IndexPath p)
{
    // The callback may be empty. It receives the same row number that fill() compares with
    // kGroupsItem.
    if (tapped_)
        tapped_(p.row);
}
