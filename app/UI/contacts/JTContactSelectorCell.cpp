/*
 * Shows one person with a selection mark and turns taps into state changes. The constructor only
 * creates the subviews and hands over to reusedWithObject, so a new and a reused cell are filled
 * by the same code. Changes of state pass through apply, which keeps the stored state, the picture
 * and the button's enabled flag in step. The delegate hears of taps, not of states set from
 * outside.
 */
#include "app/UI/contacts/JTContactSelectorCell.h"

#include "app/UI/contacts/internal/ContactsLook.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Text.h"

using namespace contactsinternal;

JTContactSelectorCell::JTContactSelectorCell(const JTContactSelectorRow& row,
    std::string reuseIdentifier, bool hasLine, SelectState state,
    std::weak_ptr<JTContactSelectorCellDelegate> delegate)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::white());
    avatarView_ = JTAvatarImageView::createWithContacter({ 15, 10, 35, 35 }, row.contacter);
    nameLabel_ = makeLabel({}, 15, rgb(51, 51, 51));
    selectBtn_ = std::make_shared<ui::Button>();
    // Capturing `this` is safe: the button is this cell's own subview.
    selectBtn_->addAction(
        [this](ui::Control&) { selectStateChange(); }, ui::ControlEvent::TouchUpInside);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             avatarView_, nameLabel_, selectBtn_, bottomLine_ })
        contentView().addSubview(v);
    reusedWithObject(row, hasLine, state, std::move(delegate));
}

void JTContactSelectorCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    // A little taller than the design's 15 points so glyphs are not cut.
    nameLabel_->setFrame({ 65, 18, std::max(0.0, w - 125), 19 });
    // The button covers the full width, so a tap anywhere on the row toggles it. The insets
    // squeeze its picture into a 20-point strip from w - 60 to w - 40.
    selectBtn_->setFrame({ 0, 0, w, kRowHeight });
    selectBtn_->imageEdgeInsets = { 7.5, w - 60, 7.5, 40 };
    bottomLine_->setFrame({ 15, 54.5, std::max(0.0, w - 25), 0.5 });
}

void JTContactSelectorCell::reusedWithObject(const JTContactSelectorRow& row, bool hasLine,
    SelectState state, std::weak_ptr<JTContactSelectorCellDelegate> delegate)
{
    // Has to be worked out before row_ is overwritten. When the person is unchanged the avatar is
    // left alone; two empty contacters do not count as the same person.
    const bool samePerson = row_.contacter && row_.contacter == row.contacter;
    row_ = row;
    delegate_ = std::move(delegate);
    setBackgroundColor(ui::Color::white());
    bottomLine_->setHidden(!hasLine);
    if (!samePerson)
        avatarView_->reusedWithContacter(row.contacter);

    const std::string name = row.contacter ? row.contacter->name : "";
    ui::AttributedString text(name, ui::Font::system(15), rgb(51, 51, 51));
    if (!row.searchKey.empty()) {
        // Only the first, case-sensitive match is coloured. find counts bytes while the range
        // counts UTF-16 units, hence the conversion: "小明" in "张小明" is found at byte 3 but coloured
        // from unit 1 for 2 units.
        if (auto at = name.find(row.searchKey); at != std::string::npos) {
            text.addColor(rgb(92, 154, 254),
                { foundation::utf16Length(name.substr(0, at)),
                    foundation::utf16Length(row.searchKey) });
        }
    }
    nameLabel_->setAttributedText(std::move(text));

    selectBtn_->setEnabled(true);
    apply(state);
    setNeedsLayout();
}

const char* JTContactSelectorCell::imageNameFor(SelectState state)
{
    switch (state) {
    case SelectState::Chosen:
        return "icon_select";
    case SelectState::Fixed:
        return "已勾选";
    case SelectState::NotChosen:
    // Not chosen and disabled share one picture; what differs is that apply turns the button off
    // for the disabled state.
    case SelectState::Disabled:
        break;
    }
    return "待勾选";
}

void JTContactSelectorCell::apply(SelectState state)
{
    state_ = state;
    // The chosen mark is taken from the skin, the others from plain named images.
    auto image = state == SelectState::Chosen ? skinIcon("icon_select")
                                              : ui::Image::named(imageNameFor(state));
    selectBtn_->setImage(image);
    selectBtn_->setEnabled(state == SelectState::Chosen || state == SelectState::NotChosen);
}

// The new state is applied before the delegate is told, so the delegate receives the state after
// the tap. Fixed and disabled rows are turned away here too, as the method can be called without
// the button. With the delegate gone the mark still changes.
void JTContactSelectorCell::selectStateChange()
{
    if (state_ != SelectState::Chosen && state_ != SelectState::NotChosen)
        return;
    apply(state_ == SelectState::NotChosen ? SelectState::Chosen : SelectState::NotChosen);
    if (auto delegate = delegate_.lock())
        delegate->selectChanged(row_.contacter, state_);
}
