// The card list's row. Geometry is fixed points from the content's edges, laid out again when
// the row's width changes; a card's picture loads through the image cache.
#include "app/UI/services/PXbCardContactCell.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/account/JTProfile.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageViewWebCache.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr double kCardAvatarSide = 55;
constexpr double kCardCallSide = 17;

std::shared_ptr<ui::Label> makeCardRowLabel(double fontSize, ui::Color color)
{
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Left);
    return label;
}

}  // namespace

// Creates the views once per cell. Their frames come later from layoutSubviews and their contents
// from setupUIWithModel, so a reused cell keeps its views and changes what they show.
PXbCardContactCell::PXbCardContactCell(const std::string& reuseIdentifier)
    : PXbCardContactCellBase(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    headImageView_ = std::make_shared<ui::ImageView>();
    headImageView_->setBackgroundColor(ui::Color::rgb(230, 230, 230));
    headImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    headImageView_->setClipsToBounds(true);
    nameLabel_ = makeCardRowLabel(16, ui::Color::rgb(47, 50, 56));
    dutyLabel_ = makeCardRowLabel(13, ui::Color::rgb(162, 164, 168));
    companyLabel_ = makeCardRowLabel(13, ui::Color::rgb(162, 164, 168));
    callBtn_ = std::make_shared<ui::Button>();
    callBtn_->addAction([this](ui::Control&) { callBtnClick(); }, ui::ControlEvent::TouchUpInside);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             headImageView_, nameLabel_, dutyLabel_, companyLabel_, callBtn_, bottomLine_ })
        contentView().addSubview(v);
    // Called directly because the observer below hears just the later changes; without this the
    // button would have no icon until the skin changed.
    skinChange();
    foundation::NotificationCenter::defaultCenter().addObserver(this, JTProfile::kAppSkinChangedNtf,
        [this](const foundation::Notification&) { skinChange(); });
}

// The observer's block holds a raw this, so it has to be removed before the cell is gone, or the
// next skin change would call into a dead object.
PXbCardContactCell::~PXbCardContactCell()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void PXbCardContactCell::layoutSubviews()
{
    PXbCardContactCellBase::layoutSubviews();
    const ui::Rect content = contentView().bounds();
    const double w = content.width();
    const double h = content.height();
    headImageView_->setFrame({ 10, (h - kCardAvatarSide) / 2, kCardAvatarSide, kCardAvatarSide });
    callBtn_->setFrame(
        { w - 25 - kCardCallSide, (h - kCardCallSide) / 2, kCardCallSide, kCardCallSide });
    // The texts get what is left between picture and button. For w = 320 they start at 10 + 55 +
    // 15 = 80 and end at 278 - 20 = 258, so they are 178 wide; below w = 142 the difference turns
    // negative and is held at 0.
    const double left = headImageView_->frame().maxX() + 15;
    const double width = std::max(0.0, callBtn_->frame().minX() - 20 - left);
    // The design's lines (name 15 high at 15, then 8 and 13, 8 and 13), each box a little
    // taller about the same middle so glyphs are not cut.
    nameLabel_->setFrame({ left, 12.5, width, 20 });
    dutyLabel_->setFrame({ left, 35.5, width, 18 });
    companyLabel_->setFrame({ left, 56.5, width, 18 });
    bottomLine_->setFrame({ 0, h - 1, w, 1 });
}

// Fills the row for a card, or empties it for null. Setting the same object again rewrites the
// texts but leaves the picture alone, so a refresh does not load it anew; the test compares
// pointers, not contents.
void PXbCardContactCell::setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model)
{
    const bool sameCard = model && model_ == model;
    model_ = model;
    if (!model) {
        // A load begun for the previous card could otherwise finish later and put its picture into
        // the emptied row.
        ui::cancelCurrentImageLoad(*headImageView_);
        headImageView_->setImage(nullptr);
        for (auto* label : { nameLabel_.get(), dutyLabel_.get(), companyLabel_.get() })
            label->setText("");
        return;
    }
    if (!sameCard) {
        if (!model->imgBigLink.empty()) {
            ui::setImageWithURL(
                *headImageView_, model->imgBigLink, ui::Image::named("bcard_placeholder"));
        } else {
            // No photo: the grey background shows.
            ui::cancelCurrentImageLoad(*headImageView_);
            headImageView_->setImage(model->image);
        }
    }
    nameLabel_->setText(model->name);
    dutyLabel_->setText(model->duty);
    companyLabel_->setText(model->company);
    setNeedsLayout();
}

// Does nothing without a handler or after the row was emptied, since model_ is then null.
void PXbCardContactCell::callBtnClick()
{
    if (onCall && model_)
        onCall(model_);
}

// Runs at construction and again on the skin notification. The lambda lets the profile test
// whether an image of a given name exists; without a profile the plain icon_phone name is used.
void PXbCardContactCell::skinChange()
{
    auto profile = JTProfile::shareInstance();
    callIconName_ = profile
        ? profile->getSkinIconWithType("icon_phone",
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : std::string("icon_phone");
    callBtn_->setBackgroundImage(ui::Image::named(callIconName_));
}
