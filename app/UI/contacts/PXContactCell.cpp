// The contact row. Geometry is fixed in points from the content's edges, so it is laid out
// again whenever the row's width changes.
#include "app/UI/contacts/PXContactCell.h"

#include "app/UI/contacts/PXContactUIModel.h"
#include "app/UI/contacts/internal/ContactRowParts.h"
#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/account/JTProfile.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageViewWebCache.h"

using namespace contactsinternal;

namespace {

constexpr double kAvatarSide = 45;

}  // namespace

// The reuse identifier goes to the table's row pool. All views are made once here;
// setupUIWithModel only refills them.
PXContactCell::PXContactCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    headImageView_ = makeRowAvatar(kAvatarSide / 2);
    nameLabel_ = makeRowNameLabel();
    phoneLabel_ = makeRowDetailLabel(14);
    shortphoneLabel_ = makeRowDetailLabel(14);
    callBtn_ = std::make_shared<ui::Button>();
    // The model is read at the moment of the tap, so a reused row reports its present person.
    // Without a person or a callback the tap does nothing.
    callBtn_->addAction(
        [this](ui::Control&) {
            if (onCall && model_)
                onCall(model_);
        },
        ui::ControlEvent::TouchUpInside);
    callImageView_ = std::make_shared<ui::ImageView>();
    // The icon is added after the button and lies over it, so it must let touches through to it.
    callImageView_->setUserInteractionEnabled(false);
    bottomLine_ = makeRowLine();
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> { headImageView_,
             nameLabel_, phoneLabel_, shortphoneLabel_, callBtn_, callImageView_, bottomLine_ })
        contentView().addSubview(v);
    // The handler holds a plain pointer to this row, so the destructor has to remove the observer
    // before the row is gone.
    foundation::NotificationCenter::defaultCenter().addObserver(this, JTProfile::kAppSkinChangedNtf,
        [this](const foundation::Notification&) { skinChange(); });
}

PXContactCell::~PXContactCell()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void PXContactCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect content = contentView().bounds();
    const double w = content.width();
    const double h = content.height();
    // Button and icon share a centre: in a row 375 wide the button spans 321.5 to 361.5 and the
    // icon 333 to 350, both centred on 341.5.
    callBtn_->setFrame({ w - 13.5 - 40, (h - 40) / 2, 40, 40 });
    callImageView_->setFrame({ w - 25 - 17, (h - 17) / 2, 17, 17 });
    // The button's frame must be set first, because its left edge less 5 points bounds the texts,
    // 316.5 in that row.
    layoutPersonRow(content, kAvatarSide, callBtn_->frame().minX() - 5, *headImageView_,
        *nameLabel_, *phoneLabel_, *shortphoneLabel_);
    layoutRowLine(*bottomLine_, content);
}

void PXContactCell::setupUIWithModel(
    const std::shared_ptr<PXContactUIModel>& model, bool hasShortPhone)
{
    // A null model is stored too, so taps go quiet, but the views keep what they showed before.
    model_ = model;
    if (!model)
        return;
    auto placeholder = rowAvatarPlaceholder(model->name, kAvatarSide);
    // The opaque placeholder covers the grey, whose round fill is a good part of a scrolled
    // frame; a picture that comes (perhaps with clear parts) shows over the grey again.
    if (model->image) {
        // Stops a load begun for the row's former person, whose late picture would otherwise
        // replace this one.
        ui::cancelCurrentImageLoad(*headImageView_);
        headImageView_->setBackgroundColor(avatarBackground());
        headImageView_->setImage(model->image);
    } else if (!model->url.empty() && model->url != " ") {
        headImageView_->setBackgroundColor(ui::Color::clear());
        // The weak pointer keeps a pending load from holding the image view alive. The grey
        // returns only when a picture came.
        std::weak_ptr<ui::ImageView> weakView = headImageView_;
        ui::setImageWithURL(*headImageView_, model->url, placeholder,
            [weakView](std::shared_ptr<ui::Image> image, std::optional<foundation::Error>,
                ui::ImageCacheType) {
                auto view = weakView.lock();
                if (view && image)
                    view->setBackgroundColor(avatarBackground());
            });
    } else {
        ui::cancelCurrentImageLoad(*headImageView_);
        headImageView_->setBackgroundColor(ui::Color::clear());
        headImageView_->setImage(placeholder);
    }
    nameLabel_->setText(model->name);
    phoneLabel_->setText(model->phone);
    phoneLabel_->setHidden(!model->visible);
    shortphoneLabel_->setHidden(!model->visible);
    // Reads model_, so it must run after the model is stored.
    skinChange();
    // "0" stands for no short number. This branch only sets the text, so the label of a person who
    // is not visible stays hidden as set above.
    if (hasShortPhone && model->shortPhone != "0")
        shortphoneLabel_->setText(model->shortPhone);
    else
        shortphoneLabel_->setHidden(true);
    setNeedsLayout();
}

// Runs on each fill and on each skin change. A row without a person gets the grey icon, which is
// not taken from the skin.
void PXContactCell::skinChange()
{
    const bool visible = model_ && model_->visible;
    callIconName_ = visible ? "icon_phone" : "icon_phone_grey";
    callImageView_->setImage(
        visible ? skinIcon("icon_phone") : ui::Image::named("icon_phone_grey"));
}
