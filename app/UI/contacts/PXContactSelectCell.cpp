// The picker's row. Geometry is fixed in points from the content's edges, so it is laid out
// again whenever the row's width changes.
#include "app/UI/contacts/PXContactSelectCell.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/internal/ContactRowParts.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/ImageViewWebCache.h"

using namespace contactsinternal;

namespace {

constexpr double kAvatarSide = 45;
constexpr double kTickSide = 22;
// Both imageNameFor and setupUIWithModel pass this name on, so the picture reported for a free row
// and the one shown cannot drift apart.
constexpr const char* kFreeTick = "待勾选";

}  // namespace

// Builds the subviews once per cell without giving them frames; layoutSubviews places them, and
// setupUIWithModel refills them each time the cell is reused.
PXContactSelectCell::PXContactSelectCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    headImageView_ = makeRowAvatar(kAvatarSide / 2);
    nameLabel_ = makeRowNameLabel();
    phoneLabel_ = makeRowDetailLabel(14);
    shortphoneLabel_ = makeRowDetailLabel(14);
    selectImageView_ = makeRowTick();
    bottomLine_ = makeRowLine();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> { headImageView_,
             nameLabel_, phoneLabel_, shortphoneLabel_, selectImageView_, bottomLine_ })
        contentView().addSubview(v);
}

void PXContactSelectCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect content = contentView().bounds();
    const double w = content.width();
    const double h = content.height();
    // With a content of 320 by 60 points the tick sits at x = 320 - 20 - 22 = 278 and y = 19. It
    // has to be placed before the person's part, which ends 5 points left of it, here at 273.
    selectImageView_->setFrame({ w - 20 - kTickSide, (h - kTickSide) / 2, kTickSide, kTickSide });
    layoutPersonRow(content, kAvatarSide, selectImageView_->frame().minX() - 5, *headImageView_,
        *nameLabel_, *phoneLabel_, *shortphoneLabel_);
    layoutRowLine(*bottomLine_, content);
}

const char* PXContactSelectCell::imageNameFor(RowState state)
{
    return tickImageName(state, kFreeTick);
}

void PXContactSelectCell::setupUIWithModel(
    const std::shared_ptr<PXContactUIModel>& model, bool hasShortPhone, RowState state)
{
    state_ = state;
    // The tick is set before the null check, so a row without a person still shows its state.
    showTick(*selectImageView_, state, kFreeTick);
    // Compares the pointers, and must do so before model_ is overwritten. When only the tick
    // changed, the avatar is left alone and no image load starts again.
    const bool samePerson = model && model_ == model;
    model_ = model;
    if (!model)
        return;
    if (!samePerson) {
        auto placeholder = rowAvatarPlaceholder(model->name, kAvatarSide);
        if (model->image) {
            // A reused cell may still be loading the previous person's picture, which would
            // otherwise arrive later and replace this one.
            ui::cancelCurrentImageLoad(*headImageView_);
            headImageView_->setImage(model->image);
        } else if (!model->url.empty() && model->url != " ") {
            ui::setImageWithURL(*headImageView_, model->url, placeholder);
        } else {
            ui::cancelCurrentImageLoad(*headImageView_);
            headImageView_->setImage(placeholder);
        }
    }
    nameLabel_->setText(model->name);
    phoneLabel_->setText(model->phone);
    phoneLabel_->setHidden(!model->visible);
    // A short number of "0" counts as none, like an empty one.
    const bool showShort
        = hasShortPhone && model->visible && !model->shortPhone.empty() && model->shortPhone != "0";
    shortphoneLabel_->setText(showShort ? model->shortPhone : "");
    shortphoneLabel_->setHidden(!showShort);
    setNeedsLayout();
}
