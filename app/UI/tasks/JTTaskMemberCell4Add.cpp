/*
 * Builds the row's subviews once in the constructor and refills them through setContacter and
 * setStatus each time the row is given new data; the labels and the button get their frames in
 * layoutSubviews. A tap stores the new status before the weakly held delegate is told, so the
 * delegate can read it from the cell.
 */
#include "app/UI/tasks/JTTaskMemberCell4Add.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

JTTaskMemberCell4Add::JTTaskMemberCell4Add(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::white());
    avatar_ = JTAvatarImageView::createWithContacter({ 15, 10, 35, 35 }, nullptr);
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(ui::Font::system(15));
    nameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    phoneLabel_ = std::make_shared<ui::Label>();
    phoneLabel_->setFont(ui::Font::system(12));
    phoneLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    button_ = std::make_shared<ui::Button>();
    // Capturing `this` is safe: the button is this cell's own subview.
    button_->addAction([this](ui::Control&) { buttonTapped(); }, ui::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             avatar_, nameLabel_, phoneLabel_, button_ })
        contentView().addSubview(v);
    setStatus(0);
}

// A null contacter empties both labels, so a reused row does not keep the previous member's text.
void JTTaskMemberCell4Add::setContacter(std::shared_ptr<JTContacter> contacter)
{
    contacter_ = std::move(contacter);
    avatar_->reusedWithContacter(contacter_);
    nameLabel_->setText(contacter_ ? contacter_->name : std::string());
    phoneLabel_->setText(contacter_ ? contacter_->phone : std::string());
}

void JTTaskMemberCell4Add::setStatus(unsigned long status)
{
    // Stored before the switch, so status() reports even a value that has no picture.
    status_ = status;
    const char* image = nullptr;
    switch (status) {
    case 0:
        image = "待勾选";
        break;
    case 1:
        image = "当前勾选";
        break;
    case 2:
        image = "已勾选";
        break;
    default:
        return;
    }
    button_->setImage(ui::Image::named(image));
    button_->setEnabled(status != 2);
}

void JTTaskMemberCell4Add::buttonTapped()
{
    // The xor turns 0 into 1 and 1 into 0. It would turn 2 into 3, but the button is disabled at
    // 2.
    setStatus(status_ ^ 1);
    if (auto d = delegate_.lock())
        d->taskMemberCell4AddDidTap(*this);
}

void JTTaskMemberCell4Add::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double width = ui::Screen::size().width;
    nameLabel_->setFrame({ 65, 15, 100, 25 });
    phoneLabel_->setFrame({ 165, 17, 150, 20 });
    // On a screen 320 wide the button runs from 255 to 295, leaving 25 at the right edge.
    button_->setFrame({ width - 65, 7, 40, 40 });
}
