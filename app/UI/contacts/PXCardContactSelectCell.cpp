// The picker's card row. Geometry is fixed in points from the content's edges, so it is laid out
// again whenever the row's width changes.
#include "app/UI/contacts/PXCardContactSelectCell.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/internal/ContactRowParts.h"

#include "platform/ui/ImageViewWebCache.h"

#include <algorithm>
#include <initializer_list>

using namespace contactsinternal;

namespace {

constexpr double kTickSide = 20;
constexpr double kAvatarSide = 55;
constexpr const char* kFreeTick = "weixuanzhong";

}  // namespace

PXCardContactSelectCell::PXCardContactSelectCell(std::string reuseIdentifier)
    : PXCardContactSelectCellBase(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectedBtn_ = makeRowTick();
    // A card's picture is square.
    headImageView_ = makeRowAvatar(0);
    nameLabel_ = makeRowNameLabel();
    dutyLabel_ = makeRowDetailLabel(13);
    companyLabel_ = makeRowDetailLabel(13);
    bottomLine_ = makeRowLine();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             selectedBtn_, headImageView_, nameLabel_, dutyLabel_, companyLabel_, bottomLine_ })
        contentView().addSubview(v);
}

void PXCardContactSelectCell::layoutSubviews()
{
    PXCardContactSelectCellBase::layoutSubviews();
    const ui::Rect content = contentView().bounds();
    const double w = content.width();
    const double h = content.height();
    selectedBtn_->setFrame({ 10, (h - kTickSide) / 2, kTickSide, kTickSide });
    const double avatarLeft = selectedBtn_->frame().maxX() + 10;
    headImageView_->setFrame({ avatarLeft, (h - kAvatarSide) / 2, kAvatarSide, kAvatarSide });
    const double left = headImageView_->frame().maxX() + 15;
    const double width = std::max(0.0, w - 60 - left);
    // The design's lines (name 15 high at 15, then 8 and 13, 8 and 13), each box a little
    // taller about the same middle so glyphs are not cut.
    nameLabel_->setFrame({ left, 12.5, width, 20 });
    dutyLabel_->setFrame({ left, 36.5, width, 16 });
    companyLabel_->setFrame({ left, 57.5, width, 16 });
    layoutRowLine(*bottomLine_, content);
}

const char* PXCardContactSelectCell::imageNameFor(RowState state)
{
    return tickImageName(state, kFreeTick);
}

void PXCardContactSelectCell::setupUIWithModel(
    const std::shared_ptr<PXContactUIModel>& model, RowState state)
{
    state_ = state;
    showTick(*selectedBtn_, state, kFreeTick);
    const bool sameCard = model && model_ == model;
    model_ = model;
    if (!model) {
        ui::cancelCurrentImageLoad(*headImageView_);
        headImageView_->setImage(nullptr);
        for (auto* label : { nameLabel_.get(), dutyLabel_.get(), companyLabel_.get() })
            label->setText("");
        return;
    }
    if (!sameCard) {
        // A card has no picture of its own until its photo loads: the grey background shows.
        if (!model->imgBigLink.empty()) {
            ui::setImageWithURL(*headImageView_, model->imgBigLink, nullptr);
        } else {
            ui::cancelCurrentImageLoad(*headImageView_);
            headImageView_->setImage(model->image);
        }
    }
    nameLabel_->setText(model->name);
    dutyLabel_->setText(model->duty);
    companyLabel_->setText(model->company);
    setNeedsLayout();
}
