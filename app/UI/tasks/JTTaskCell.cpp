// The task row: sizes come from the name's measured height (one or two lines) and one 25-point
// line per latest entry. Setters redraw only what they change; the creator's avatar is looked
// up once per id, since a reused cell is given the same creator again and again.
#include "app/UI/tasks/JTTaskCell.h"

#include "app/Categories/ui/TextMeasure.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace {

// These set both the measured heights and the drawn frames. The literals 90 and 72 in
// heightWithNameHeight are built from them, so they must change together.
constexpr double kNameX = 75;
constexpr double kNameY = 20;
constexpr double kNameMinHeight = 18;
constexpr double kNameMaxHeight = 36;
constexpr double kStatusStep = 25;
constexpr double kStatusGap = 12;

ui::Font nameFont()
{
    return ui::Font::system(18);
}

// An empty name measures 0, which heightWithNameHeight raises to the minimum. A long name counts
// as 36 at most, the room for two lines.
double measuredNameHeight(const std::string& name, double width)
{
    if (name.empty())
        return 0;
    ui::Size size = textmeasure::mulitilineTextSize(
        name, nameFont(), { width, kNameMaxHeight }, ui::LineBreakMode::CharWrap);
    return std::min(size.height, kNameMaxHeight);
}

double measuredNameWidth(const std::string& name, double width)
{
    if (name.empty())
        return 0;
    return textmeasure::mulitilineTextSize(
        name, nameFont(), { width, kNameMaxHeight }, ui::LineBreakMode::CharWrap)
        .width;
}

}  // namespace

// The name starts at 75 in a card inset by 5 on both sides, so taking off 100 leaves 15 points at
// the right: in a cell 320 wide the name gets 220 and ends at 295 in a card 310 wide.
double JTTaskCell::widht4TextWithCellWidth(double cellWidth)
{
    return cellWidth - 100;
}

double JTTaskCell::heightWithTaskName(
    const std::string& name, const Statuses& topMessages, long cellWidth)
{
    return heightWithNameHeight(nameHeight(name, cellWidth), topMessages);
}

double JTTaskCell::nameHeight(const std::string& name, long cellWidth)
{
    return measuredNameHeight(name, widht4TextWithCellWidth(static_cast<double>(cellWidth)));
}

double JTTaskCell::heightWithNameHeight(double n, const Statuses& topMessages)
{
    // 72 is the name's top 20, the gap of 12 below it, the bottom strip of 35 and the 5 points
    // under the card; 90 is the same sum with the minimum name of 18. A name 21.5 high gives 93,
    // then 143 with two entries or 103 with none.
    double height = n < kNameMinHeight ? 90 : std::trunc(n + 72);
    height += kStatusStep * static_cast<double>(topMessages.size());
    if (topMessages.empty())
        height += 10;
    return height;
}

// The subviews are made after construction because initSubviews calls shared_from_this, which
// needs an owning shared_ptr. A cell made with the constructor alone has no labels, so its setters
// must not be called.
std::shared_ptr<JTTaskCell> JTTaskCell::create(const std::string& reuseIdentifier)
{
    auto cell = std::make_shared<JTTaskCell>(reuseIdentifier);
    cell->initSubviews();
    return cell;
}

JTTaskCell::JTTaskCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void JTTaskCell::initSubviews()
{
    mainView_ = std::make_shared<ui::View>();
    mainView_->setBackgroundColor(ui::Color::white());
    mainView_->setCornerRadius(5);
    mainView_->setBorderWidth(1);
    mainView_->setBorderColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(mainView_);

    avatarIV_ = JTAvatarImageView::create({ 15, 10, 40, 40 });
    avatarIV_->setCornerRadius(20);
    avatarIV_->setClipsToBounds(true);
    mainView_->addSubview(avatarIV_);

    taskNameLabel_ = std::make_shared<ui::Label>();
    taskNameLabel_->setFont(nameFont());
    taskNameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    taskNameLabel_->setNumberOfLines(2);
    taskNameLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    taskNameLabel_->setFrame({ kNameX, kNameY, 0, kNameMinHeight });
    mainView_->addSubview(taskNameLabel_);

    sepLine_ = std::make_shared<ui::View>();
    sepLine_->setBackgroundColor(ui::Color::rgb(229, 229, 229));
    mainView_->addSubview(sepLine_);

    msgIV_ = std::make_shared<ui::ImageView>();
    msgIV_->setImage(ui::Image::named("形状-18"));
    mainView_->addSubview(msgIV_);

    msgNumLabel_ = std::make_shared<ui::Label>();
    msgNumLabel_->setFont(ui::Font::system(14));
    msgNumLabel_->setTextColor(ui::Color::rgb(128, 128, 128));
    msgNumLabel_->setText("0");
    mainView_->addSubview(msgNumLabel_);

    starBtn_ = ui::Button::create();
    starBtn_->setImage(ui::Image::named("未收藏icon"));
    // The button's action holds the cell weakly; a strong hold would make a cycle, since the cell
    // owns the button.
    std::weak_ptr<JTTaskCell> weak = std::static_pointer_cast<JTTaskCell>(shared_from_this());
    starBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->starPressed();
        },
        ui::ControlEvent::TouchUpInside);
    mainView_->addSubview(starBtn_);
}

void JTTaskCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    ui::Rect b = bounds();
    contentView().setFrame(b);
    if (!mainView_)
        return;
    mainView_->setFrame({ 5, 0, b.width() - 10, b.height() - 5 });
    const double w = mainView_->bounds().width();
    // The separator stands 35 points above the card's bottom, and the strip's items are placed
    // from it. In a row 115 high the card is 110 and s is 75, which is 10 points below a single
    // entry line that ends at 65 under a one-line name.
    const double s = std::trunc(mainView_->bounds().height() - 35);
    sepLine_->setFrame({ 15, s, w - 30, 0.5 });
    msgIV_->setFrame({ w - 81, s + 11, 15, 15 });
    msgNumLabel_->setFrame({ w - 60, s + 11, 25, 15 });
    starBtn_->setFrame({ w - 52, s - 7, 50, 50 });
    double top = statusTop();
    for (const auto& line : statusLines_) {
        line->setFrame({ kNameX, top, w - 90, 15 });
        top += kStatusStep;
    }
}

// Follows the name label's current frame. Entry lines placed before the name changes are moved
// afterwards by refreshViewWithTaskName.
double JTTaskCell::statusTop() const
{
    return taskNameLabel_->frame().maxY() + kStatusGap;
}

// Setters ----

void JTTaskCell::setTaskName(const std::string& taskName)
{
    // The label's text is checked too, so that an empty first name, equal to the initial
    // taskName_, still goes through.
    if (taskName == taskName_ && !taskNameLabel_->text().empty())
        return;
    taskName_ = taskName;
    refreshViewWithTaskName();
}

void JTTaskCell::refreshViewWithTaskName()
{
    taskNameLabel_->setText(taskName_);
    // The width comes from the cell's bounds at this moment. The label keeps at least 18 points
    // even for an empty name, which matches the minimum used for the row height.
    double width = widht4TextWithCellWidth(bounds().width());
    double height
        = std::clamp(measuredNameHeight(taskName_, width), kNameMinHeight, kNameMaxHeight);
    double oldHeight = taskNameLabel_->frame().height();
    taskNameLabel_->setFrame({ kNameX, kNameY, measuredNameWidth(taskName_, width), height });
    // The entry lines follow the name's bottom edge.
    double shift = std::trunc(height - oldHeight);
    // Growing from 18 to 36 moves each line down by 18; a shorter name gives a negative shift and
    // moves them up.
    for (const auto& line : statusLines_) {
        ui::Rect f = line->frame();
        line->setFrame({ f.x(), f.y() + shift, f.width(), f.height() });
    }
}

void JTTaskCell::setTopMessages(
    const Statuses& topMessages, const std::function<std::string(const std::string&)>& authorName)
{
    topMessages_ = topMessages;
    refreshViewWithTopMessages(authorName);
}

void JTTaskCell::refreshViewWithTopMessages(
    const std::function<std::string(const std::string&)>& authorName)
{
    for (const auto& line : statusLines_)
        line->removeFromSuperview();
    statusLines_.clear();
    const double width = mainView_->bounds().width() - 90;
    double top = statusTop();
    for (const auto& status : topMessages_) {
        // A skipped entry leaves no gap, because top advances only for a line that is made.
        if (!status || status->content.empty())
            continue;
        auto line = std::make_shared<ui::View>(ui::Rect { kNameX, top, width, 15 });
        auto icon = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, 15, 15 });
        icon->setImage(
            ui::Image::named(JTTaskLogic::iconName4Status(status, status->isRead == "1")));
        // statusLineTexts finds the text as the second subview, so the icon must be added first.
        line->addSubview(icon);
        auto text = std::make_shared<ui::Label>(ui::Rect { 20, 0, width - 20, 15 });
        text->setFont(ui::Font::system(13));
        text->setTextColor(ui::Color::rgb(153, 153, 153));
        auto description = authorName
            ? JTTaskLogic::description4Status(status, authorName(status->creatorID))
            : JTTaskLogic::description4Status(status);
        text->setText(description.value_or(""));
        line->addSubview(text);
        mainView_->addSubview(line);
        statusLines_.push_back(line);
        top += kStatusStep;
    }
    setNeedsLayout();
}

std::vector<std::string> JTTaskCell::statusLineTexts() const
{
    std::vector<std::string> out;
    for (const auto& line : statusLines_) {
        const auto& views = line->subviews();
        if (views.size() > 1)
            if (auto label = std::dynamic_pointer_cast<ui::Label>(views[1]))
                out.push_back(label->text());
    }
    return out;
}

void JTTaskCell::setCreatorID(const std::string& creatorID)
{
    // The counter tells a first call from a repeat: an empty id equals the initial creatorID_, yet
    // is still looked up once.
    if (creatorID == creatorID_ && contactLookups_ > 0)
        return;
    ++contactLookups_;
    std::shared_ptr<JTContacter> contacter;
    if (auto store = JTContactsDatabase::create())
        contacter = store->getLocalContacterWithContactID(creatorID);
    // Without a store the record stays null and is still handed on, so the avatar view is told of
    // the new creator either way.
    setCreator(creatorID, std::move(contacter));
}

void JTTaskCell::setCreator(const std::string& creatorID, std::shared_ptr<JTContacter> contacter)
{
    // A reused cell given the same person again keeps its picture.
    if (creatorID == creatorID_ && contacter == avatarIV_->contacter() && shownCreator_)
        return;
    creatorID_ = creatorID;
    shownCreator_ = true;
    avatarIV_->reusedWithContacter(std::move(contacter));
}

void JTTaskCell::setMsgNum(std::int64_t msgNum)
{
    msgNum_ = msgNum;
    msgNumLabel_->setText(std::to_string(msgNum));
}

void JTTaskCell::setIsStar(bool isStar)
{
    isStar_ = isStar;
    starBtn_->setImage(ui::Image::named(isStar ? "收藏激活" : "未收藏icon"));
}

void JTTaskCell::setIsArchive(bool isArchive)
{
    isArchive_ = isArchive;
    starBtn_->setHidden(isArchive);
}

void JTTaskCell::starPressed()
{
    // Nothing happens once the delegate is gone. The stored state stays as it is until setIsStar
    // is called.
    if (auto delegate = delegate_.lock())
        delegate->taskCell(*this, !isStar_, taskID_);
}
