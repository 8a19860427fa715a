// Laying out a moment is pure arithmetic over measured sizes. The long text is measured twice
// (size 14 unlimited, size 15 cut at six lines) in two emoticon labels kept for measuring, so
// that pictures of emoticons take the room they take when drawn; everything else goes to the
// measurer directly. Nothing is measured when the cell is drawn.
#include "app/UI/workCircle/WorkQuanCellFrame.h"

#include "app/UI/workCircle/WorkCircleUiSupport.h"
#include "app/UI/workCircle/logic/FindingInterface.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace {

// One label per look (font 14 unlimited, font 15 cut at six lines, font 13 for a comment
// line), made once: measuring through a label is what the cell draws.
ui::EmoticonLabel& measuringLabel(double fontSize)
{
    auto make = [](double size, int limit) {
        auto* l = new ui::EmoticonLabel();
        l->setFont(ui::Font::system(size));
        l->setPictureLookup(&workcircle::emoticonPicture);
        // Only the size matters here: no search for addresses.
        l->setDetectsWebAddresses(false);
        l->setDetectsEmailAddresses(false);
        l->setDetectsPhoneNumbers(false);
        if (limit > 0)
            l->setLineLimit(limit);
        return l;
    };
    static ui::EmoticonLabel* full = make(14, 0);
    static ui::EmoticonLabel* sixLines = make(15, 6);
    static ui::EmoticonLabel* comment = make(13, 0);
    if (fontSize == 15)
        return *sixLines;
    return fontSize == 13 ? *comment : *full;
}

ui::Size measureLabel(double fontSize, const std::string& text, double width)
{
    ui::EmoticonLabel& label = measuringLabel(fontSize);
    label.setEmoticonText(text);
    return label.preferredSizeWithMaxWidth(width);
}

ui::Size measure(const std::string& text, double fontSize, double maxWidth, double maxHeight)
{
    ui::TextLayoutOptions o;
    o.maxSize = { maxWidth, maxHeight };
    return ui::TextMeasurer::shared().measure(text, ui::Font::system(fontSize), o);
}

// One line, unlimited width.
ui::Size measureLine(const std::string& text, double fontSize)
{
    ui::TextLayoutOptions o;
    o.numberOfLines = 1;
    o.lineBreak = ui::LineBreakMode::Clip;
    return ui::TextMeasurer::shared().measure(text, ui::Font::system(fontSize), o);
}

}  // namespace

double WorkQuanCellFrame::screenWidth()
{
    return ui::Screen::bounds().width();
}

double WorkQuanCellFrame::unit()
{
    return screenWidth() / 320;
}

std::vector<std::shared_ptr<WorkQuanCellFrame>> WorkQuanCellFrame::statusFrame(
    const EcircleMomentList& moments, const std::vector<std::int64_t>& expanded)
{
    assert(expanded.size() >= moments.size() && "an expand flag for every moment");
    std::vector<std::shared_ptr<WorkQuanCellFrame>> frames;
    frames.reserve(moments.size());
    for (std::size_t i = 0; i < moments.size(); ++i) {
        auto f = std::make_shared<WorkQuanCellFrame>();
        f->expandStatus = expanded[i];
        f->setStatus(moments[i]);
        frames.push_back(std::move(f));
    }
    return frames;
}

float WorkQuanCellFrame::commentRowHeight(std::size_t i) const
{
    return i < commentCellHeight.size() ? std::strtof(commentCellHeight[i].c_str(), nullptr) : 0;
}

double WorkQuanCellFrame::getCommentCellHeight(const EcircleMomentDelivery& d)
{
    std::string line = d.userInfo ? d.userInfo->name : std::string();
    if (d.replyUserinfo)
        line += "回复" + d.replyUserinfo->name;
    line += " : " + d.content;
    return measureLabel(13, line, screenWidth() - 42).height + 2.5;
}

void WorkQuanCellFrame::setStatus(std::shared_ptr<EcircleMoment> moment)
{
    assert(moment && "a frame lays out a moment");
    status_ = std::move(moment);
    const EcircleMoment& m = *status_;
    static const EmployeeModel kNobody;
    const EmployeeModel& author = m.userInfo ? *m.userInfo : kNobody;
    const double W = screenWidth(), u = unit();
    detailTag = false;
    detailBtnPos = 0;

    iconframe = { 19 * u, 13 * u, 38 * u, 38 * u };
    const double headerWidth = W - iconframe.maxX() - 13 * u - 10 * u;

    ui::Size name = measure(author.name, 16, headerWidth, ui::kUnlimited);
    nameframe = { iconframe.maxX() + 12, 13, name.width, name.height };
    ui::Size company = measure(author.orgName, 14, headerWidth, ui::kUnlimited);
    const double oneLine = measure("一行高度", 14, headerWidth, ui::kUnlimited).height;
    companyframe = { nameframe.x(), nameframe.maxY() + 7 * u, company.width,
        std::min(company.height, oneLine) };

    // The folded text is cut at the height of six lines of size 15 while the cell draws it at
    // size 14: a little more than six lines show.
    ui::Size text;
    if (!m.content.empty()) {
        const double width = W - 13 * u;
        ui::Size full = measureLabel(14, m.content, width);
        if (expandStatus == 1) {
            text = full;
            detailTag = true;
        } else if (full.height <= 6 * ui::TextMeasurer::shared().lineHeight(ui::Font::system(14))) {
            // Six lines or fewer at 14 are no more at 15, whose six lines are taller: it fits,
            // and most moments are spared the second measure.
            text = full;
        } else {
            ui::Size six = measureLabel(15, m.content, width);
            if (full.height > six.height) {
                text = six;
                detailTag = true;
            } else {
                text = full;
            }
        }
    }
    textframe = { 13 * u, iconframe.maxY() + 10 * u, text.width, text.height };

    if (detailTag) {
        ui::Size more = measure("全文", 14, W, ui::kUnlimited);
        detailframe = { 13 * u, textframe.maxY() + 12 * u, more.width, more.height };
        detailBtnPos = detailframe.maxY();
    }
    const double below = detailTag ? detailframe.maxY() : textframe.maxY();

    const std::size_t pictures = m.pictures().size();
    if (pictures == 0) {
        viewframe = { 0, below, W, 33 * u };
    } else {
        // An empty text counts as none: the pictures start under the avatar.
        const double top = (m.content.empty() ? iconframe.maxY() : below) + 15 * u;
        const double side = pictures == 1 ? 95 * u : 80 * u;
        pictureframe = { 12 * u, top, side, side };
        const double rows = static_cast<double>((pictures - 1) / 3);
        viewframe
            = { 0, pictureframe.maxY() + rows * (pictures == 1 ? 100 * u : 85 * u), W, 33 * u };
    }

    // The strip, right to left: comment count, comment button, like count, like button.
    const std::string time = FindingInterface::computeShowTime(m.create_time).value_or("");
    ui::Size timeSize = measure(time, pictures > 0 ? 12 : 11, 130, 11 * u);
    timeframe = { iconframe.x(), 13 * u, timeSize.width, 12 * u };
    commentNumframe = { W - 15 * u - 14 * u, 13 * u, 14 * u, 14 * u };
    commentframe = { commentNumframe.x() - 14 * u - 5 * u, 13 * u, 14 * u, 14 * u };
    likeNumframe = { commentframe.x() - 34 * u, 13 * u, 14 * u, 14 * u };
    zanframe = { likeNumframe.x() - 19 * u, 13 * u, 14 * u, 14 * u };

    preferIcoFrame = { 13 * u, 2.5 * u, 11.5 * u, 10.5 * u };

    // The likers' line starts after the like icon; further lines start under it. With five or
    // more entries the first is not shown (the server lists five, the line has room for four).
    preferUserIcoFrame.clear();
    const std::size_t likes = m.likes.size();
    double x = 29 * u, bottom = 0;
    int line = 0;
    const ui::Size comma = measureLine(",", 12);
    for (std::size_t i = 0; i < likes; ++i) {
        if (likes >= 5 && i == 0)
            continue;
        const auto& liker = m.likes[i];
        ui::Size n = measureLine(liker && liker->userInfo ? liker->userInfo->name : "", 12);
        const double c = i + 1 < likes ? comma.width : 0;
        x += 2.5 * u;
        double left = x;
        if (x + n.width + c > W - 22) {
            left = 0;
            ++line;
        }
        const double top = line * (n.height + 2.5 * u) + 2.5;
        preferUserIcoFrame.push_back({ left, top, n.width, n.height });
        bottom = top + n.height + 2.5;
        x = left + n.width + c;
    }
    if (m.like_num >= 5 && preferUserIcoFrame.size() == 4) {
        ui::Size dots = measureLine("...", 12);
        double left = x + 5;
        int dotsLine = line;
        if (left + dots.width > W - 22) {
            left = 0;
            ++dotsLine;
        }
        const double top = dotsLine * (dots.height + 2.5 * u) + 2.5;
        preferUserIcoFrame.push_back({ left, top, dots.width, dots.height });
        bottom = top + dots.height + 2.5;
    }
    divisionFrame = { 0, bottom - 0.5, W - 22 * u, 0.5 };

    commentCellHeight.clear();
    float comments = 0;
    for (const auto& c : m.comments) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", c ? getCommentCellHeight(*c) : 2.5);
        commentCellHeight.emplace_back(buffer);
        comments += std::strtof(buffer, nullptr);
    }
    const double extra = m.comments.empty() ? 0 : 3 * u;
    commentTableFrame
        = { 0, divisionFrame.maxY(), divisionFrame.width(), static_cast<double>(comments) + extra };
    respondFrame = { 13 * u, viewframe.maxY(), W - 22 * u,
        divisionFrame.maxY() + static_cast<double>(comments) + extra };
    const double gap = preferUserIcoFrame.empty() && commentCellHeight.empty() ? 2.5 * u : 5 * u;
    cellSeparatorframe = { 0, respondFrame.maxY() + gap - 0.5, W, 0.5 };
    cellheght = cellSeparatorframe.maxY();
}
