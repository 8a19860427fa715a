/*
 * Makes and places the views that contact rows have in common, so that rows built from them look
 * alike. The make functions return views without a frame; the layout functions set frames from the
 * row's content bounds and are to be called again when those change. Tick pictures are chosen by
 * name first and loaded second, as their source depends on the state.
 */
#include "app/UI/contacts/internal/ContactRowParts.h"

#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/ImageView.h"

#include <algorithm>

namespace contactsinternal {

std::shared_ptr<ui::ImageView> makeRowAvatar(double cornerRadius)
{
    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setBackgroundColor(avatarBackground());
    if (cornerRadius > 0)
        avatar->setCornerRadius(cornerRadius);
    // Needed even for a square avatar: aspect fill lets a picture reach beyond the view's bounds.
    avatar->setClipsToBounds(true);
    avatar->setContentMode(ui::ContentMode::ScaleAspectFill);
    return avatar;
}

std::shared_ptr<ui::Label> makeRowNameLabel()
{
    return makeLabel({}, 16, rgb(47, 50, 56));
}

std::shared_ptr<ui::Label> makeRowDetailLabel(double fontSize)
{
    return makeLabel({}, fontSize, rgb(162, 164, 168));
}

std::shared_ptr<ui::ImageView> makeRowTick()
{
    auto tick = std::make_shared<ui::ImageView>();
    tick->setContentMode(ui::ContentMode::ScaleAspectFit);
    tick->setUserInteractionEnabled(false);
    return tick;
}

// `freeName` is returned as the same pointer, not copied, so it must outlive the use of the
// result.
const char* tickImageName(PXContactPickState::RowState state, const char* freeName)
{
    using RowState = PXContactPickState::RowState;
    switch (state) {
    case RowState::Chosen:
        return "icon_select";
    case RowState::Fixed:
        return "已勾选";
    case RowState::Free:
        break;
    }
    return freeName;
}

void showTick(ui::ImageView& tick, PXContactPickState::RowState state, const char* freeName)
{
    const char* name = tickImageName(state, freeName);
    tick.setImage(
        state == PXContactPickState::RowState::Chosen ? skinIcon(name) : ui::Image::named(name));
}

void layoutPersonRow(const ui::Rect& content, double avatarSide, double right, ui::View& avatar,
    ui::Label& name, ui::Label& phone, ui::Label& shortPhone)
{
    avatar.setFrame({ 10, (content.height() - avatarSide) / 2, avatarSide, avatarSide });
    // With an avatar of 40 the text starts at 65 and the short number at 165. If `right` is 300,
    // the name is 235 wide and the short number 135; if it is 150, the short number gets 0 instead
    // of -15.
    const double left = 10 + avatarSide + 15;
    // Text boxes a little taller than the design's 15 points so glyphs are not cut.
    name.setFrame({ left, 12, std::max(0.0, right - left), 20 });
    phone.setFrame({ left, 36, 100, 18 });
    const double shortLeft = left + 100;
    shortPhone.setFrame({ shortLeft, 36, std::max(0.0, right - shortLeft), 18 });
}

std::shared_ptr<ui::View> makeRowLine()
{
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(rgb(220, 220, 220));
    return line;
}

void layoutRowLine(ui::View& line, const ui::Rect& content)
{
    line.setFrame({ 0, content.height() - 1, content.width(), 1 });
}

}  // namespace contactsinternal
