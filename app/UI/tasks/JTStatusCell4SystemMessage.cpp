/*
 * Draws a change to the task as one small line of text beside an icon, with its own views instead
 * of the base row's. The host's flag for the last row of a run only shows or hides the hairline;
 * layoutSubviews places it by the row's actual height, so it follows whatever height the host
 * gives.
 */
#include "app/UI/tasks/JTStatusCell4SystemMessage.h"

#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

JTTaskChatViewCell::Kind JTStatusCell4SystemMessage::kind()
{
    return { [](ui::TableViewCellStyle style,
                 std::string id) -> std::shared_ptr<JTTaskChatViewCell> {
                return std::make_shared<JTStatusCell4SystemMessage>(style, std::move(id));
            },
        &JTStatusCell4SystemMessage::contentHeight, kReuseIdentifier };
}

double JTStatusCell4SystemMessage::contentHeight(const StatusPtr&)
{
    return 15;
}

std::string JTStatusCell4SystemMessage::lineWithStatus(const StatusPtr& status)
{
    std::string when = createTimeDescriptionWithTime(status ? status->createTime : "");
    return when + "  " + JTTaskLogic::description4Status(status).value_or("") + "。";
}

// The base initializeView is not called, and refreshView leaves out the base version too; the two
// must stay in step.
void JTStatusCell4SystemMessage::initializeView()
{
    const double width = ui::Screen::size().width;
    statusIcon_ = std::make_shared<ui::ImageView>(ui::Rect { 25, 10, 15, 15 });
    content().addSubview(statusIcon_);
    statusTextView_ = std::make_shared<ui::Label>(ui::Rect { 55, 10, width - 65, 15 });
    statusTextView_->setFont(ui::Font::system(12));
    statusTextView_->setTextColor(ui::Color::white(0.6));
    content().addSubview(statusTextView_);
    sepLineBottom_ = std::make_shared<ui::View>(ui::Rect { 10, 20, width - 20, 0.5 });
    sepLineBottom_->setBackgroundColor(ui::Color::white(220.0 / 255));
    sepLineBottom_->setHidden(true);
    content().addSubview(sepLineBottom_);
}

void JTStatusCell4SystemMessage::refreshView()
{
    if (!statusIcon_)
        return;
    std::string icon = JTTaskLogic::iconName4Status(status(), false);
    // An empty icon name clears the image, so a reused row does not keep the former entry's icon.
    statusIcon_->setImage(icon.empty() ? nullptr : ui::Image::namedIfExists(icon));
    statusTextView_->setText(lineWithStatus(status()));
}

void JTStatusCell4SystemMessage::setIsLastOneOfSystemSegment(bool last)
{
    isLastOneOfSystemSegment_ = last;
    if (sepLineBottom_)
        sepLineBottom_->setHidden(!last);
}

void JTStatusCell4SystemMessage::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (sepLineBottom_) {
        // Counted from the bottom edge: in a row 45 high the line sits at y 40, below the text
        // that ends at 25.
        const ui::Rect b = bounds();
        sepLineBottom_->setFrame({ 10, b.height() - 5, ui::Screen::size().width - 20, 0.5 });
    }
}
