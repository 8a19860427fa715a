/*
 * Builds the quoted mail block once, in the constructor: each label is framed from the one above
 * it, and the view then takes its height from the bottom of the summary. The data dictionary is
 * kept so that a tap can later read the mail's "html" from it. Views have to come from create(),
 * since only there is the covering button wired to tapInContent, which passes the text to the
 * delegate if one is still alive.
 */
#include "app/UI/tasks/JTMail2TaskSummaryView.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace {

std::shared_ptr<ui::Label> label(double size, const ui::Color& color)
{
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    return l;
}

// Together with from() this splits a formatted time at its first space: "2024年05月06日 09:30" gives
// the date here and " 09:30" there, with the space kept. Text without the character comes back
// whole here and empty from from().
std::string before(const std::string& text, char c)
{
    auto at = text.find(c);
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string from(const std::string& text, char c)
{
    auto at = text.find(c);
    return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace

std::shared_ptr<JTMail2TaskSummaryView> JTMail2TaskSummaryView::create(
    double width, const foundation::Dictionary& data)
{
    auto view = std::make_shared<JTMail2TaskSummaryView>(width, data);
    // The view owns the button and the button owns this action, so a strong pointer here would
    // keep the view alive for good.
    std::weak_ptr<JTMail2TaskSummaryView> weak = view;
    view->tapButton_->addAction(
        [weak](ui::Control&) {
            if (auto s = weak.lock())
                s->tapInContent();
        },
        ui::ControlEvent::TouchUpInside);
    return view;
}

std::string JTMail2TaskSummaryView::formattedTime(const foundation::Value& millis)
{
    if (!(millis.isNumber() || millis.isString()))
        return {};
    const double value = millis.doubleValue();
    // Zero, negative and non-finite times give "", so the heading then has no date and the time
    // label stays empty.
    if (!std::isfinite(value) || value <= 0)
        return {};
    // Milliseconds are floored to whole seconds: 1999 becomes 1.
    return foundation::formatDate(
        foundation::Date { std::floor(value / 1000) }, "yyyy年MM月dd日 HH:mm");
}

JTMail2TaskSummaryView::JTMail2TaskSummaryView(double width, const foundation::Dictionary& data)
    : ui::View({ 0, 0, width, 0 })
    , width_(width)
    , data_(data)
{
    setBackgroundColor(ui::Color::white(245.0 / 255));
    const std::string time = formattedTime(data_.get("time"));

    headLb_ = label(12, ui::Color::white(0.6));
    headLb_->setFrame({ 15, 14, width - 30, 15 });
    headLb_->setText("在" + before(time, ' ') + "，" + data_.get("sender").string() + "写道：");
    addSubview(headLb_);

    subjectLb_ = label(14, ui::Color::black());
    subjectLb_->setNumberOfLines(0);
    subjectLb_->setText(data_.get("subject").string());
    // The height is clamped to 50 again below, so a long subject cannot push the summary further
    // down.
    ui::Size subject = subjectLb_->sizeThatFits({ width - 30, 50 });
    subjectLb_->setFrame({ 15, headLb_->frame().maxY() + 15, std::ceil(subject.width),
        std::ceil(std::min(subject.height, 50.0)) });
    addSubview(subjectLb_);

    timeLb_ = label(10, ui::Color::white(0.6));
    timeLb_->setText(from(time, ' '));
    // Starting 12 above the subject's bottom with a height of 12 lines up both bottom edges.
    timeLb_->setFrame({ subjectLb_->frame().maxX() + 5, subjectLb_->frame().maxY() - 12, 50, 12 });
    addSubview(timeLb_);

    summaryLb_ = label(14, ui::Color::white(0.6));
    summaryLb_->setNumberOfLines(0);
    summaryLb_->setText(data_.get("summary").string());
    ui::Size summary = summaryLb_->sizeThatFits({ width - 30, 100000 });
    summaryLb_->setFrame({ 15, subjectLb_->frame().maxY() + 10, std::ceil(summary.width),
        std::ceil(summary.height) });
    addSubview(summaryLb_);

    setFrame({ 0, 0, width, std::ceil(summaryLb_->frame().maxY() + 5) });

    // Drawn last so it overhangs the top left corner.
    headIV_ = std::make_shared<ui::ImageView>(ui::Rect { -5, -15, 31, 24 });
    headIV_->setImage(ui::Image::namedIfExists("事儿_引号"));
    addSubview(headIV_);

    // Needs the final height, so it comes after setFrame; added last, it lies over the labels and
    // takes their taps.
    tapButton_ = std::make_shared<ui::Button>(bounds());
    addSubview(tapButton_);
}

void JTMail2TaskSummaryView::tapInContent()
{
    if (auto d = delegate_.lock())
        d->mail2TaskSummaryViewDidTapInContent(*this, data_.get("html").string());
}
