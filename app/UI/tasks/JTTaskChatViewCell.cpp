// The discussion row's base and its factory. The kinds register under their class names the
// first time the factory is asked; the host asks for heights of every row at a reload (5,000
// on a long task), so heights read the status alone and the text kind measures with one
// shared label.
#include "app/UI/tasks/JTTaskChatViewCell.h"

#include "app/UI/tasks/JTStatusCell4Audio.h"
#include "app/UI/tasks/JTStatusCell4Image.h"
#include "app/UI/tasks/JTStatusCell4SystemMessage.h"
#include "app/UI/tasks/JTStatusCell4Text.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/CircularSpinnerView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace {

// The first blank in this pattern is what divides the day from the time: datePart and
// createTimeDescriptionWithTime both cut there, so a changed pattern must keep its first blank at
// that spot.
constexpr const char* kDayPattern = "yyyy年MM月dd日 HH:mm";

// The keys must match the names kindNameWithStatus returns, or a status silently falls back to the
// base row. The table is built on the first call and nothing is removed afterwards, so the
// pointers kindNamed takes into it stay valid.
std::map<std::string, JTTaskChatViewCell::Kind>& kinds()
{
    static std::map<std::string, JTTaskChatViewCell::Kind> table = [] {
        std::map<std::string, JTTaskChatViewCell::Kind> t;
        t.emplace("JTStatusCell4SystemMessage", JTStatusCell4SystemMessage::kind());
        t.emplace("JTStatusCell4Text", JTStatusCell4Text::kind());
        t.emplace("JTStatusCell4Audio", JTStatusCell4Audio::kind());
        t.emplace("JTStatusCell4Image", JTStatusCell4Image::kind());
        return t;
    }();
    return table;
}

// Gives empty text when `millis` doesn't begin with a number or the number overflows; characters
// after the digits are ignored. The integer division drops the fraction of a second, so "1500"
// becomes second 1.
std::string formatMillis(const std::string& millis)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(millis.data(), millis.data() + millis.size(), value);
    if (ec != std::errc() || end == millis.data())
        return {};
    return foundation::formatDate(
        foundation::Date { static_cast<double>(value / 1000) }, kDayPattern);
}

std::string datePart(const std::string& formatted)
{
    auto blank = formatted.find(' ');
    return blank == std::string::npos ? formatted : formatted.substr(0, blank);
}

}  // namespace

// Factory ----------------------------------------------------------------------------------------

std::string JTTaskChatViewCell::kindNameWithStatus(const StatusPtr& status)
{
    if (!status)
        return {};
    // Tested before the content type, so a system message whose contentType is "text" still gets
    // the system row.
    if (status->statusType == "1")
        return "JTStatusCell4SystemMessage";
    if (status->contentType == "text")
        return "JTStatusCell4Text";
    if (status->contentType == "audio")
        return "JTStatusCell4Audio";
    if (status->contentType == "picture")
        return "JTStatusCell4Image";
    // An empty name is not in the table, so kindNamed gives nullptr and each caller takes its
    // fallback: no reuse identifier, a content height of 0, or a plain base row.
    return {};
}

const JTTaskChatViewCell::Kind* JTTaskChatViewCell::kindNamed(const std::string& name)
{
    auto& table = kinds();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

std::optional<std::string> JTTaskChatViewCell::reuseIdentifierWithStatus(const StatusPtr& status)
{
    const Kind* kind = kindNamed(kindNameWithStatus(status));
    if (!kind)
        return std::nullopt;
    return kind->reuseIdentifier;
}

double JTTaskChatViewCell::contentHeightWithStatus(const StatusPtr& status)
{
    const Kind* kind = kindNamed(kindNameWithStatus(status));
    double content = kind ? kind->contentHeight(status) : 0;
    // A kind's NaN, infinite or negative height counts as 0, so the row keeps at least its fixed
    // part.
    if (!std::isfinite(content) || content < 0)
        content = 0;
    // The fixed part is 10 points for a system message and 50 for the rest, including a null or
    // unknown status. With a content height of 37.6 the row is 47 or 87 points high.
    double extra = status && status->statusType == "1" ? 10 : 50;
    return std::floor(content) + extra;
}

std::shared_ptr<JTTaskChatViewCell> JTTaskChatViewCell::createWithStatus(
    const StatusPtr& status, ui::TableViewCellStyle style, std::string reuseIdentifier)
{
    const Kind* kind = kindNamed(kindNameWithStatus(status));
    std::shared_ptr<JTTaskChatViewCell> cell = kind
        ? kind->make(style, std::move(reuseIdentifier))
        : std::make_shared<JTTaskChatViewCell>(style, std::move(reuseIdentifier));
    // The views must exist before the status is set: refreshView returns at once without an avatar
    // view, and setStatus would not refresh again for the same status.
    cell->initializeView();
    cell->setStatus(status);
    return cell;
}

// Shows only the time for a message of the current calendar day and only the day for others.
// Calendar days are compared, not elapsed hours, so a message sent at 23:58 shows its day from
// midnight on. Unreadable input gives empty text.
std::string JTTaskChatViewCell::createTimeDescriptionWithTime(const std::string& millis)
{
    std::string when = formatMillis(millis);
    if (when.empty())
        return {};
    std::string now = foundation::formatDate(
        foundation::Date { std::floor(foundation::Clock::shared()->now()) }, kDayPattern);
    if (datePart(when) == datePart(now)) {
        auto blank = when.find(' ');
        return blank == std::string::npos ? when : when.substr(blank + 1);
    }
    return datePart(when);
}

// Row --------------------------------------------------------------------------------------------

JTTaskChatViewCell::JTTaskChatViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::clear());
}

JTTaskChatViewCell::~JTTaskChatViewCell() = default;

// Several frames here are only starting values: refreshView sets the name's width and the time's
// position, refreshSendState places the spinner and the failure mark, and layoutSubviews gives the
// separator its frame.
void JTTaskChatViewCell::initializeView()
{
    auto& box = content();
    avatarView_ = JTAvatarImageView::create({ 15, 10, 40, 40 });
    avatarView_->setCornerRadius(20);
    avatarView_->setClipsToBounds(true);
    box.addSubview(avatarView_);

    createNameLB_ = std::make_shared<ui::Label>(ui::Rect { 62, 10, 0, 15 });
    createNameLB_->setFont(ui::Font::system(13));
    createNameLB_->setTextColor(ui::Color::white(51.0 / 255));
    box.addSubview(createNameLB_);

    createTimeLB_ = std::make_shared<ui::Label>(ui::Rect { 62, 10, 150, 15 });
    createTimeLB_->setFont(ui::Font::system(11));
    createTimeLB_->setTextColor(ui::Color::white(128.0 / 255));
    box.addSubview(createTimeLB_);

    sepLine_ = std::make_shared<ui::View>();
    sepLine_->setBackgroundColor(ui::Color::white(220.0 / 255));
    box.addSubview(sepLine_);

    sendingView_ = std::make_shared<ui::CircularSpinnerView>(ui::Rect { 0, 10, 14, 14 });
    sendingView_->setHidden(true);
    box.addSubview(sendingView_);

    failureMark_ = std::make_shared<ui::Label>(ui::Rect { 0, 9, 16, 16 });
    failureMark_->setText("!");
    failureMark_->setFont(ui::Font::boldSystem(12));
    failureMark_->setTextColor(ui::Color::white());
    failureMark_->setTextAlignment(ui::TextAlignment::Center);
    failureMark_->setBackgroundColor(ui::Color::rgb(230, 60, 50));
    failureMark_->setCornerRadius(8);
    failureMark_->setClipsToBounds(true);
    failureMark_->setHidden(true);
    box.addSubview(failureMark_);
}

void JTTaskChatViewCell::setStatus(const StatusPtr& status)
{
    // The same status handed in again does no work, even if its fields have changed since. After
    // such a change, call refreshView, or refreshSendState when only localStatus differs.
    if (status == status_)
        return;
    status_ = status;
    refreshView();
}

void JTTaskChatViewCell::refreshView()
{
    if (!avatarView_)
        return;
    // Stays null when the status has no creator, the database can't be had or the contact isn't
    // found. The name is then set to empty, so a reused row doesn't keep its former author's.
    std::shared_ptr<JTContacter> author;
    if (status_ && !status_->creatorID.empty()) {
        if (auto contacts = JTContactsDatabase::create())
            author = contacts->getLocalContacterWithContactID(status_->creatorID);
    }
    avatarView_->reusedWithContacter(author);
    avatarView_->setHidden(false);
    createNameLB_->setText(author ? author->name : "");
    ui::Size name = createNameLB_->sizeThatFits({ 200, 15 });
    // Rounded up to whole points and capped at 200. A measured 41.3 gives 42, and the time label
    // then starts at 62 + 42 + 10 = 114.
    createNameLB_->setFrame({ 62, 10, std::min(200.0, std::ceil(name.width)), 15 });
    createTimeLB_->setText(createTimeDescriptionWithTime(status_ ? status_->createTime : ""));
    createTimeLB_->setFrame({ createNameLB_->frame().maxX() + 10, 10, 150, 15 });
    refreshSendState();
    setNeedsLayout();
}

void JTTaskChatViewCell::refreshSendState()
{
    if (!sendingView_)
        return;
    const std::string state = status_ ? status_->localStatus : "";
    bool sending = state == JTTaskLogic::kSending;
    bool failed = state == JTTaskLogic::kSendFailed;
    // Both marks share one centre at the right edge: in a row 375 points wide the spinner spans
    // 345 to 359 and the failure mark 344 to 360. At most one shows, since localStatus can't equal
    // two different states.
    double x = bounds().width() - 30;
    sendingView_->setFrame({ x, 10, 14, 14 });
    failureMark_->setFrame({ x - 1, 9, 16, 16 });
    sendingView_->setHidden(!sending);
    if (sending)
        sendingView_->startAnimating();
    else
        sendingView_->stopAnimating();
    failureMark_->setHidden(!failed);
}

void JTTaskChatViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    // Layout may run before initializeView has made the views.
    if (sepLine_) {
        const ui::Rect b = bounds();
        sepLine_->setFrame({ 10, b.height() - 5, b.width() - 20, 0.5 });
        // The marks' positions come from the row's width, so they are placed again whenever the
        // row is laid out.
        refreshSendState();
    }
}
