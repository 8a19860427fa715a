// Lays the header out once, on the screen's scale; the forms are swapped, never re-laid.
#include "app/UI/Mail_Nav/JTMessageHeaderView.h"

#include "app/Categories/ui/LayoutScale.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace {

using layout::scaled;

const ui::Color kBlue = ui::Color::rgb(59, 160, 237);
const ui::Color kDark = ui::Color::rgb(51, 51, 51);
const ui::Color kGrey = ui::Color::rgb(153, 153, 153);
const ui::Color kLine = ui::Color::rgb(220, 220, 220);

double textWidth(const std::string& text, const ui::Font& font)
{
    return ui::TextMeasurer::shared().measure(text, font).width;
}

}  // namespace

// Builds the whole view in one pass. Each add method takes the top of its block and returns the y
// where the block ends, so the next can start there: subject first, then the summary or the rows,
// then finish. The height of 60 passed to the base is provisional; finish replaces it once the
// content's end is known.
JTMessageHeaderView::JTMessageHeaderView(Form form, const mail::MessageHeader& header,
    const std::string& account, const mailheader::ContactName& contactName, Actions actions)
    : ui::View({ 0, 0, ui::Screen::size().width, 60 })
    , form_(form)
    , actions_(std::move(actions))
{
    setBackgroundColor(ui::Color::clear());
    double bottom = addSubject(mailheader::subjectText(header.subject));
    if (form_ == Form::Short)
        bottom
            = addSummary(bottom + scaled(3), mailheader::summaryText(header, account, contactName));
    else
        bottom = addRows(bottom + scaled(3), header, account, contactName);
    finish(bottom);
}

double JTMessageHeaderView::addSubject(const std::string& subject)
{
    const ui::Font font = ui::Font::system(18);
    const double width = scaled(355);
    ui::AttributedString text(subject, font, kDark);
    text.setLineSpacing(scaled(5));
    ui::TextLayoutOptions options;
    options.maxSize = { width, ui::kUnlimited };
    // Measured with the same attributed text, font and width that the label gets, and without a
    // height limit, so a long subject wraps in full and pushes down all that follows. The 2 extra
    // points are part of the returned bottom as well.
    const double height = ui::TextMeasurer::shared().measure(text, font, options).height + 2;
    subject_ = std::make_shared<ui::Label>(ui::Rect { scaled(10), scaled(10), width, height });
    subject_->setFont(font);
    subject_->setTextColor(kDark);
    subject_->setNumberOfLines(0);
    subject_->setAttributedText(text);
    addSubview(subject_);
    return scaled(10) + height;
}

double JTMessageHeaderView::addSummary(double top, const std::string& text)
{
    const ui::Font font = ui::Font::system(11);
    const double measured = textWidth(text, font);
    const double width = measured < 295 ? measured : scaled(295);
    summary_ = std::make_shared<ui::Label>(ui::Rect { scaled(10), top, width, scaled(20) });
    summary_->setFont(font);
    summary_->setTextColor(kGrey);
    summary_->setText(text);
    addSubview(summary_);

    // Lies over the whole line, so a tap anywhere on it shows the long form.
    toggle_ = std::make_shared<ui::Button>(
        ui::Rect { scaled(10), top, width + scaled(30), scaled(20) });
    toggle_->setTitle(kMoreTitle);
    toggle_->setTitleColor(kBlue);
    toggle_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", 11));
    // The button starts where the summary starts but is scaled(30) wider; aligning its title right
    // puts the title past the end of the text instead of over it.
    toggle_->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Right;
    // Captures plain this, as no shared pointer to the view exists yet while its constructor runs.
    // The button must therefore not be pressed once the header is gone.
    toggle_->addAction(
        [this](ui::Control&) {
            if (actions_.toggle)
                actions_.toggle();
        },
        ui::ControlEvent::TouchUpInside);
    addSubview(toggle_);
    return top + scaled(20);
}

// Both lambdas capture y, the top of the current row, by reference. Neither moves it: the code
// after each address row does, so a label and its tokens share one top, and a row that is left out
// leaves no gap.
double JTMessageHeaderView::addRows(double top, const mail::MessageHeader& header,
    const std::string& account, const mailheader::ContactName& contactName)
{
    const double screenWidth = ui::Screen::size().width;
    const double labelX = scaled(10);
    const double labelWidth = scaled(50);
    const double rowHeight = scaled(16);
    const ui::Font font = ui::Font::system(11);
    double y = top;
    double bottom = top;
    bool first = true;

    auto addLabel = [&](const std::string& title) {
        auto label = std::make_shared<ui::Label>(ui::Rect { labelX, y, labelWidth, rowHeight });
        label->setFont(font);
        label->setTextColor(kGrey);
        label->setText(title);
        addSubview(label);
        rowLabels_.push_back(label);
        // The toggle goes on whichever row comes first: the sender's, or the next one present when
        // there is no sender. The date row is added in every case, so toggle_ is never left null
        // here.
        if (first) {
            toggle_
                = std::make_shared<ui::Button>(ui::Rect { scaled(335), y, scaled(30), scaled(11) });
            toggle_->setTitle(kHideTitle);
            toggle_->setTitleColor(kBlue);
            toggle_->titleLabel().setFont(font);
            toggle_->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Right;
            toggle_->addAction(
                [this](ui::Control&) {
                    if (actions_.toggle)
                        actions_.toggle();
                },
                ui::ControlEvent::TouchUpInside);
            addSubview(toggle_);
            first = false;
        }
    };
    // Flows the tokens from left to right, wrapping under the first one, and returns the bottom of
    // the last line used.
    auto addTokens = [&](const std::vector<mail::Address>& addresses, long tagBase) {
        const double left = labelX + labelWidth;
        const double limit = screenWidth - labelWidth - 20;
        double x = left;
        double lineY = y;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const std::string name = mailheader::nameOf(addresses[i], account, contactName);
            const double width = textWidth(name, font) + 10;
            // Suppose scaled(n) is n and the screen is 375 wide: left is 60 and limit 305. After a
            // token 100 wide x is 166; one of 140 would need 312, so it wraps to x 60, 21 lower.
            // The first token never wraps, however wide, or the line beside the label would stay
            // empty.
            if (i > 0 && x + width + 6 > limit) {
                x = left;
                lineY += rowHeight + scaled(5);
            }
            auto token = std::make_shared<ui::Button>(ui::Rect { x, lineY, width, rowHeight });
            token->setTitle(name);
            token->setTitleColor(kDark);
            token->titleLabel().setFont(font);
            token->setBorderWidth(1);
            token->setBorderColor(kBlue.withAlpha(0.3));
            token->setCornerRadius(1.5);
            token->setBackgroundColor(kBlue.withAlpha(0.2));
            // The tag is the base plus the position in the header's own list, so addresses must be
            // passed unfiltered and in order for a tap to lead back to the right one.
            const long tag = tagBase + static_cast<long>(i);
            token->setTag(tag);
            token->addAction(
                [this, tag](ui::Control&) {
                    if (actions_.token)
                        actions_.token(tag);
                },
                ui::ControlEvent::TouchUpInside);
            addSubview(token);
            tokens_.push_back(token);
            x += width + scaled(6);
        }
        return lineY + rowHeight;
    };

    if (header.from) {
        addLabel("发件人:");
        bottom = addTokens({ *header.from }, mailheader::kSenderTag);
        y = bottom + scaled(5);
    }
    if (!header.to.empty()) {
        addLabel("收件人:");
        bottom = addTokens(header.to, mailheader::kToTagBase);
        y = bottom + scaled(5);
    }
    if (!header.cc.empty()) {
        addLabel("抄    送:");
        bottom = addTokens(header.cc, mailheader::kCcTagBase);
        y = bottom + scaled(5);
    }
    // With no address rows y still equals top, so the date becomes the first row.
    addLabel("时    间:");
    auto date
        = std::make_shared<ui::Label>(ui::Rect { labelX + labelWidth, y, scaled(200), rowHeight });
    date->setFont(font);
    date->setTextColor(kDark);
    date->setText(mailheader::dateText(header.date));
    addSubview(date);
    return y + rowHeight;
}

// With bottom at 100 the line starts at 104.5 and the view is 105 high, so the line lies along its
// lower edge. Must run last, as it fixes the final frame.
void JTMessageHeaderView::finish(double bottom)
{
    const double width = ui::Screen::size().width;
    auto line = std::make_shared<ui::View>(ui::Rect { 0, bottom + 5 - 0.5, width, scaled(0.5) });
    line->setBackgroundColor(kLine);
    addSubview(line);
    setFrame({ 0, 0, width, bottom + 5 });
}
