// The member grid's item. The jiggle is a key-frame rotation -a, +a, -a on the content view with
// a of 2.5, 3 or 3.5 degrees drawn per cell each time edit mode starts, so neighbours move out of
// step; 0.2 s a cycle, endless.
#include "app/UI/chat/JTMemberCollectionViewCell.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr double kAvatarSide = 40;
// The grid lays its items out 40 x 55: the avatar, then its name.
constexpr double kItemHeight = 55;

double jiggleAngle()
{
    static std::minstd_rand random { std::random_device {}() };
    const int k = 5 + static_cast<int>(random() % 3);
    return k * std::numbers::pi / 360;
}

}  // namespace

JTMemberCollectionViewCell::JTMemberCollectionViewCell(const ui::Rect& frame)
    : ui::CollectionViewCell(frame)
{
    avatarImageView_ = JTAvatarImageView::create({ 0, 0, kAvatarSide, kAvatarSide });
    avatarImageView_->setUserInteractionEnabled(false);
    contentView().addSubview(avatarImageView_);

    // Wider than the 40 x 10 design and as tall as a line of its font, so no glyph is cut at
    // the frame, and ending within the 55-point item, so the grid's edge cuts none either.
    const ui::Font nameFont = ui::Font::system(10);
    const double nameHeight = std::max(13.0, std::ceil(nameFont.lineHeight()));
    nameLabel_ = std::make_shared<ui::Label>(
        ui::Rect { -5, std::min(44.0, kItemHeight - nameHeight), kAvatarSide + 10, nameHeight });
    nameLabel_->setFont(nameFont);
    nameLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    contentView().addSubview(nameLabel_);

    const double width = frame.size.width > 0 ? frame.size.width : kAvatarSide;
    deleteImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("group_member_delete"));
    deleteImageView_->setFrame({ width - 10, -2, 19, 19 });
    deleteImageView_->setHidden(true);
    contentView().addSubview(deleteImageView_);

    // Removed in the destructor, so the captured pointer never outlives the cell.
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, kGroupMemberEditBeginNtf,
        [this](const foundation::Notification&) { setEditing(true); });
    center.addObserver(this, kGroupMemberEditEndNtf,
        [this](const foundation::Notification&) { setEditing(false); });
}

JTMemberCollectionViewCell::~JTMemberCollectionViewCell()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTMemberCollectionViewCell::configureWithContacter(
    std::shared_ptr<JTContacter> contacter, bool isOwner, bool editing)
{
    contacter_ = std::move(contacter);
    isAdminContacter_ = isOwner;
    avatarImageView_->reusedWithContacter(contacter_);
    nameLabel_->setText(contacter_ ? contacter_->name : std::string());
    setEditing(editing);
}

void JTMemberCollectionViewCell::configureWithImage(const std::string& imageName)
{
    // A reused member cell must not keep its member: the add and remove items never jiggle.
    setEditing(false);
    contacter_.reset();
    isAdminContacter_ = false;
    avatarImageView_->setImage(ui::Image::named(imageName));
    nameLabel_->setText({});
}

void JTMemberCollectionViewCell::setEditing(bool editing)
{
    if (editing && canEdit()) {
        deleteImageView_->setHidden(false);
        const double a = jiggleAngle();
        ui::PropertyAnimation jiggle;
        jiggle.property = ui::PropertyAnimation::Property::Rotation;
        jiggle.values = { -a, a, -a };
        jiggle.duration = 0.2;
        jiggle.repeatCount = std::numeric_limits<double>::infinity();
        contentView().addAnimation(kJiggleKey, jiggle);
        return;
    }
    deleteImageView_->setHidden(true);
    contentView().removeAllAnimations();
}

bool JTMemberCollectionViewCell::isBadgeShown() const
{
    return !deleteImageView_->isHidden();
}

bool JTMemberCollectionViewCell::isJiggling() const
{
    return contentViewPtr()->animations().count(kJiggleKey) > 0;
}

std::string JTMemberCollectionViewCell::name() const
{
    return nameLabel_->text();
}

void JTMemberCollectionViewCell::prepareForReuse()
{
    ui::CollectionViewCell::prepareForReuse();
    setEditing(false);
}
