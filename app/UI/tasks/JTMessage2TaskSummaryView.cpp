/*
 * Lays out a quoted message as a fixed stack: a date line, a line with the author and time, then
 * one content view picked by content_type. The constructor builds and positions everything, so
 * replacing the data later neither moves nor refills the subviews. viewHeightWithData works out
 * the height without building the view, from the same content top, width - 30 and sizing helpers
 * as the constructor, so the two have to change together.
 */
#include "app/UI/tasks/JTMessage2TaskSummaryView.h"

#include "app/UI/tasks/JTAudioItem.h"
#include "app/UI/tasks/JTMail2TaskSummaryView.h"
#include "app/UI/tasks/JTStatusCell4Image.h"
#include "app/UI/tasks/JTStatusCell4Text.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace {

// The date label ends at 14 + 15 = 29 and the sender label runs from 42 to 61, so the content
// starts one point below it. Moving either label means changing this too.
constexpr double kContentTop = 62;

// Shared by the measuring label and the one on screen: a font or lookup set on only one of them
// would make the reserved height differ from the drawn text.
void configure(ui::EmoticonLabel& label)
{
    label.setFont(ui::Font::system(14));
    label.setNumberOfLines(0);
    label.setPictureLookup(&JTStatusCell4Text::emoticonPicture);
}

double textHeight(const std::string& text, double width)
{
    ui::EmoticonLabel label;
    configure(label);
    label.setEmoticonText(text);
    return label.preferredSizeWithMaxWidth(width).height;
}

std::string before(const std::string& text, char c)
{
    auto at = text.find(c);
    return at == std::string::npos ? text : text.substr(0, at);
}

// Keeps the separator: "a b" split at the space gives " b" here and "a" from before(). Without a
// separator this is empty, while before() returns the whole text.
std::string from(const std::string& text, char c)
{
    auto at = text.find(c);
    return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace

ui::Size JTMessage2TaskSummaryView::size4ImageWithURL(std::string_view content, double maxWidth)
{
    return JTStatusCell4Image::size4ImageWithURL(content, maxWidth);
}

double JTMessage2TaskSummaryView::viewHeightWithData(
    const foundation::Dictionary& data, double width)
{
    const std::string& type = data.get("content_type").string();
    const std::string& content = data.get("content").string();
    double height = 0;
    if (type == "text")
        height = textHeight(content, width - 30);
    else if (type == "picture")
        height = size4ImageWithURL(content, width - 30).height;
    else if (type == "audio")
        height = 45;
    return std::floor(kContentTop + height + 5);
}

JTMessage2TaskSummaryView::JTMessage2TaskSummaryView(
    const ui::Rect& frame, const foundation::Dictionary& data)
    : ui::View(frame)
    , data_(data)
{
    const double width = frame.width();
    setBackgroundColor(ui::Color::white(245.0 / 255));
    const std::string time = JTMail2TaskSummaryView::formattedTime(data_.get("time"));

    headLb_ = std::make_shared<ui::Label>(ui::Rect { 15, 14, width - 30, 15 });
    headLb_->setFont(ui::Font::system(12));
    headLb_->setTextColor(ui::Color::white(0.6));
    headLb_->setText("在" + before(time, ' ') + "，提到以下内容：");
    addSubview(headLb_);

    std::string name;
    const std::string& author = data_.get("createId").string();
    if (!author.empty()) {
        // With no database or no matching contact the name stays empty and the line shows only the
        // time part.
        if (auto contacts = JTContactsDatabase::create()) {
            if (auto who = contacts->getLocalContacterWithContactID(author))
                name = who->name;
        }
    }
    // 15 points of line at 15 under the head; drawn a little taller so no glyph is cut.
    senderLb_ = std::make_shared<ui::Label>(
        ui::Rect { 15, headLb_->frame().maxY() + 13, width - 30, 19 });
    senderLb_->setFont(ui::Font::system(14));
    senderLb_->setTextColor(ui::Color::white(0.2));
    senderLb_->setText(name + " " + from(time, ' '));
    addSubview(senderLb_);

    const std::string& type = data_.get("content_type").string();
    const std::string& content = data_.get("content").string();
    const double top = kContentTop;
    if (type == "text") {
        contentLb_ = std::make_shared<ui::EmoticonLabel>();
        configure(*contentLb_);
        contentLb_->setTextColor(ui::Color::white(0.6));
        contentLb_->setEmoticonText(content);
        ui::Size size = contentLb_->preferredSizeWithMaxWidth(width - 30);
        contentLb_->setFrame({ 15, top, size.width, size.height });
        addSubview(contentLb_);
    } else if (type == "audio") {
        audioItem_ = JTAudioItem::create({ 15, top, width - 30, 45 });
        audioItem_->setAudioAddress(content);
        addSubview(audioItem_);
    } else if (type == "picture") {
        ui::Size size = size4ImageWithURL(content, width - 30);
        contentIV_ = std::make_shared<ui::ImageView>(
            ui::Rect { 15, top, std::floor(size.width), std::floor(size.height) });
        // Flooring the frame can change its proportions slightly; filling still covers it and
        // clipping hides the overhang.
        contentIV_->setContentMode(ui::ContentMode::ScaleAspectFill);
        contentIV_->setClipsToBounds(true);
        const std::string address = JTTaskLogic::addressOf(content);
        // Without a usable size or a web link the image view is still added, but nothing is
        // fetched.
        if (size.width > 0 && JTTaskLogic::isWebLink(address))
            ui::setImageWithURL(*contentIV_, address);
        addSubview(contentIV_);
    }

    // Covers x -5 to 26 and y -15 to 9, so it reaches past the top left corner and ends 5 points
    // above the date label.
    headIV_ = std::make_shared<ui::ImageView>(ui::Rect { -5, -15, 31, 24 });
    headIV_->setImage(ui::Image::namedIfExists("事儿_引号"));
    addSubview(headIV_);
}
