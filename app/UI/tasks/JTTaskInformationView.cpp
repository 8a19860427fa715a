// The task header. setTask() refills every field and rebuilds the description preview and the
// quote's summary, so the header never holds two of either; relayout4TaskNameArea() stacks the
// rows under the name and sets the header's height, which the table reads when the header is
// set again.
#include "app/UI/tasks/JTTaskInformationView.h"

#include "app/UI/tasks/JTMessage2TaskSummaryView.h"
#include "app/UI/tasks/JTStatusCell4Text.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Button.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImageViewWebCache.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kThumb = 60;

// Reads the leading number and ignores what follows it: "1700abc" gives 1700. Empty text, text
// that does not start with a number and a value too large for the type all give 0, which
// isOverdue() takes as no deadline.
std::int64_t millisOf(const std::string& text)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end != text.data() ? value : 0;
}

std::int64_t nowMillis()
{
    // The clock counts in seconds; the factor brings it to the milliseconds in which task
    // deadlines are compared.
    return static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now() * 1000));
}

std::shared_ptr<ui::Label> label(double size, const ui::Color& color)
{
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    return l;
}

std::shared_ptr<ui::ImageView> icon(const char* name)
{
    auto view = std::make_shared<ui::ImageView>();
    view->setImage(ui::Image::namedIfExists(name));
    return view;
}

// The description as its text runs (joined) and its picture addresses; a comment that is not
// a JSON array of objects reads as nothing.
struct Description {
    std::string text;
    // Kept as found in the comment; descriptionPreview() turns each into an address and decides
    // whether to fetch it.
    std::vector<std::string> pictures;
};

// Text items are joined with no separator, in their order. An item of a type other than "text"
// counts as a picture if its content is a string; an item without string content is skipped.
Description readComment(const std::string& comment)
{
    Description out;
    foundation::Value parsed = foundation::Json::parse(comment);
    for (const auto& item : parsed.array()) {
        const foundation::Value& content = item.dictionary().get("content");
        if (!content.isString())
            continue;
        if (item.dictionary().get("type").string() == "text")
            out.text += content.string();
        else
            out.pictures.push_back(content.string());
    }
    return out;
}

// The preview of a description: its text, then a row of thumbnails of its pictures (fetched
// only over http(s)). Cut to fit its content.
std::shared_ptr<ui::View> descriptionPreview(const Description& d, double width)
{
    // The height starts at 0 and is set at the end, once the content has been measured.
    auto view = std::make_shared<ui::View>(ui::Rect { 0, 0, width, 0 });
    view->setUserInteractionEnabled(false);
    double y = 10;
    if (!d.text.empty()) {
        auto text = std::make_shared<ui::EmoticonLabel>();
        text->setFont(ui::Font::system(12));
        text->setTextColor(ui::Color::white(128.0 / 255));
        text->setNumberOfLines(0);
        text->setPictureLookup(&JTStatusCell4Text::emoticonPicture);
        text->setEmoticonText(d.text);
        ui::Size size = text->preferredSizeWithMaxWidth(width - 40);
        text->setFrame({ 20, y, size.width, size.height });
        view->addSubview(text);
        y += size.height + 5;
    }
    double x = 20;
    bool any = false;
    for (const auto& picture : d.pictures) {
        // There is one row only, and pictures that do not fit are left out. At a width of 320 the
        // limit is 300: thumbnails start at 20, 85, 150 and 215, and a fifth at 280 would end at
        // 340, so the loop stops after four.
        if (x + kThumb > width - 20)
            break;
        auto thumb = std::make_shared<ui::ImageView>(ui::Rect { x, y, kThumb, kThumb });
        thumb->setContentMode(ui::ContentMode::ScaleAspectFill);
        thumb->setClipsToBounds(true);
        thumb->setBackgroundColor(ui::Color::white(235.0 / 255));
        const std::string address = JTTaskLogic::addressOf(picture);
        // For any other address the thumbnail still takes its place, as a plain grey square.
        if (JTTaskLogic::isWebLink(address))
            ui::setImageWithURL(*thumb, address);
        view->addSubview(thumb);
        x += kThumb + 5;
        any = true;
    }
    if (any)
        y += kThumb + 5;
    // The height is the sum of the parts. Text 30 high gives 10 + 30 + 5 = 45, and a row of
    // thumbnails adds 65 to make 110; a description that reads as nothing leaves just the 10 of
    // padding.
    view->setFrame({ 0, 0, width, std::ceil(y) });
    return view;
}

}  // namespace

std::shared_ptr<JTTaskInformationView> JTTaskInformationView::create(
    double width, std::shared_ptr<JTTaskInfo> task)
{
    // wire() calls shared_from_this(), which fails inside a constructor, so it has to wait until
    // the header is held by a shared_ptr.
    auto header = std::make_shared<JTTaskInformationView>(width);
    header->wire();
    header->setTask(std::move(task));
    return header;
}

// The height of 100 is provisional; relayout4TaskNameArea() replaces it once a task is shown. The
// width is fixed here, and every later layout starts from width_.
JTTaskInformationView::JTTaskInformationView(double width)
    : ui::View({ 0, 0, std::floor(width), 100 })
    , width_(std::floor(width))
{
    build();
}

// Building ---------------------------------------------------------------------------------------

void JTTaskInformationView::build()
{
    const double a = width_;
    contentView_ = std::make_shared<ui::View>(ui::Rect { 5, 25, a - 10, 100 });
    contentView_->setBackgroundColor(ui::Color::white());
    contentView_->setCornerRadius(5);
    contentView_->setBorderWidth(1);
    contentView_->setBorderColor(ui::Color::white(229.0 / 255));
    addSubview(contentView_);

    // The avatar is added to the header, not to the card, and after it. It spans 10 to 50 while
    // the card begins at 25, so it overlaps the card's top edge without being part of it.
    avatarIV_ = JTAvatarImageView::create({ 15, 10, 40, 40 });
    avatarIV_->setCornerRadius(20);
    avatarIV_->setClipsToBounds(true);
    addSubview(avatarIV_);

    createInfoLB_ = label(10, ui::Color::white(0.6));
    createInfoLB_->setNumberOfLines(2);
    contentView_->addSubview(createInfoLB_);

    taskNameField_ = std::make_shared<ui::TextView>(ui::Rect { 15, 40, a - 40, 16 });
    taskNameField_->font = ui::Font::system(16);
    taskNameField_->textColor = ui::Color::white(0.2);
    taskNameField_->setBackgroundColor(ui::Color::clear());
    contentView_->addSubview(taskNameField_);

    // The button gets no title or image: it is a tap area that relayout4TaskNameArea() spreads
    // over the description.
    descripBtn_ = std::make_shared<ui::Button>();
    contentView_->addSubview(descripBtn_);

    sepLine1_ = std::make_shared<ui::View>();
    sepLine2_ = std::make_shared<ui::View>();
    for (const auto& line : { sepLine1_, sepLine2_ }) {
        line->setBackgroundColor(ui::Color::white(220.0 / 255));
        contentView_->addSubview(line);
    }
    calendarIcon_ = icon("日期");
    dateLB_ = label(13, ui::Color::white(0.6));
    dateBtn_ = std::make_shared<ui::Button>();
    memberIcon_ = icon("成员");
    membersLB_ = label(13, ui::Color::white(0.6));
    membersLB_->setNumberOfLines(0);
    memberBtn_ = std::make_shared<ui::Button>();
    // Each button comes after its label in this order, so it lies on top and receives the taps.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             calendarIcon_, dateLB_, dateBtn_, memberIcon_, membersLB_, memberBtn_ })
        contentView_->addSubview(v);

    overdueIV_ = icon("已逾期_icon");
    overdueLb_ = label(10, ui::Color::rgb(230, 60, 50));
    overdueLb_->setText("已逾期");
    archivedIV_ = icon("task_time_close");
    archivedLb_ = label(10, ui::Color::white(0.6));
    archivedLb_->setText("已归档");
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             overdueIV_, overdueLb_, archivedIV_, archivedLb_ }) {
        // These stay hidden until updateStatus() has a task to judge.
        v->setHidden(true);
        contentView_->addSubview(v);
    }
}

void JTTaskInformationView::wire()
{
    auto self = std::static_pointer_cast<JTTaskInformationView>(shared_from_this());
    // The header owns the buttons, so their actions hold it weakly; a strong pointer would form a
    // cycle and the header would never be freed.
    std::weak_ptr<JTTaskInformationView> weak = self;
    auto action = [weak](void (JTTaskInformationView::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto s = weak.lock())
                ((*s).*method)();
        };
    };
    descripBtn_->addAction(
        action(&JTTaskInformationView::tapDescription), ui::ControlEvent::TouchUpInside);
    dateBtn_->addAction(action(&JTTaskInformationView::tapDate), ui::ControlEvent::TouchUpInside);
    memberBtn_->addAction(
        action(&JTTaskInformationView::tapMembers), ui::ControlEvent::TouchUpInside);
    // The header is the name field's delegate itself, so the start of editing and each proposed
    // change arrive at the methods below.
    taskNameField_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self));
}

// fillQuote() hands delegate_ to the mail summary when it builds one. As create() shows the task
// before its caller can set a delegate, a summary that already exists has to be given the new one
// here.
void JTTaskInformationView::setDelegate(std::weak_ptr<TaskInformationViewDelegate> delegate)
{
    delegate_ = std::move(delegate);
    if (summaryView4Mail_)
        summaryView4Mail_->setDelegate(delegate_);
}

// Showing a task ---------------------------------------------------------------------------------

void JTTaskInformationView::setTask(std::shared_ptr<JTTaskInfo> task)
{
    task_ = std::move(task);
    // With a null task the fields keep what they showed; everything below reads through task_.
    if (!task_)
        return;
    updateStatus();

    std::shared_ptr<JTContacter> creator;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    for (const auto& id : task_->membersID.array()) {
        if (id.isString())
            ids.push_back(id.string());
    }
    // Without the contacts database the creator stays null and shows as "未知", and each member ID
    // gets the name "未知成员", so the number of members still shows.
    if (auto contacts = JTContactsDatabase::create()) {
        if (!task_->creatorID.empty())
            creator = contacts->getLocalContacterWithContactID(task_->creatorID);
        names = contacts->getContactsName(ids);
    } else {
        names.assign(ids.size(), "未知成员");
    }
    avatarIV_->reusedWithContacter(creator);
    const std::int64_t created = millisOf(task_->createTime);
    // formatDate() takes seconds, so the whole-number division drops the milliseconds.
    createInfoLB_->setText((creator ? creator->name : std::string("未知")) + "创建于"
        + foundation::formatDate(
            foundation::Date { static_cast<double>(created / 1000) }, "yyyy年MM月dd日 HH:mm"));

    const std::int64_t deadline = millisOf(task_->deadLine);
    if (task_->deadLine.empty()) {
        dateLB_->setText(kNoDeadlineText);
        dateLB_->setTextColor(ui::Color::white(0.8));
    } else {
        dateLB_->setText(dateString4DeadlineInterval(deadline));
        dateLB_->setTextColor(ui::Color::white(0.6));
    }

    // The text goes in before the height is measured, so measuredNameHeight() can ask the field
    // itself and needs no probe view.
    taskNameField_->setText(task_->name);
    taskNameField_->setFrame(
        { 15, 40, width_ - 40, std::max(16.0, measuredNameHeight(task_->name)) });

    // Both must run before the relayout below, which places the views they make and reads their
    // heights.
    fillDescription();
    fillQuote();

    std::string members;
    // Every name is followed by the separator, and the last one is cut off by its length in bytes,
    // since "，" takes more than one: "A，B，" becomes "A，B".
    for (const auto& name : names)
        members += name + "，";
    if (!members.empty())
        members.erase(members.size() - std::string("，").size());
    membersLB_->setText(members.empty() ? std::string(kNoMembersText) : members);

    relayout4TaskNameArea();
}

void JTTaskInformationView::fillDescription()
{
    if (descriptionView_)
        descriptionView_->removeFromSuperview();
    if (task_->comment.empty()) {
        auto placeholder = label(13, ui::Color::white(0.8));
        placeholder->setNumberOfLines(0);
        placeholder->setText(kNoDescriptionText);
        placeholder->setUserInteractionEnabled(false);
        // The placeholder is a plain ui::Label, and relayout4TaskNameArea() relies on that class
        // to tell it from a preview, which already has its size.
        descriptionView_ = placeholder;
    } else {
        descriptionView_ = descriptionPreview(readComment(task_->comment), width_);
    }
    // Placed below the button, so a newly made view does not cover the tap area.
    contentView_->insertSubviewBelow(descriptionView_, descripBtn_.get());
}

void JTTaskInformationView::fillQuote()
{
    if (summaryView4Mail_)
        summaryView4Mail_->removeFromSuperview();
    if (summaryView4Message_)
        summaryView4Message_->removeFromSuperview();
    // Both pointers are cleared before anything is read, so an early return leaves no summary for
    // the relayout to place, and at most one of the two is set afterwards. That covers an empty
    // quote, one that is not a JSON object, a type other than the two below and a message list
    // without a usable first entry.
    summaryView4Mail_.reset();
    summaryView4Message_.reset();
    if (task_->quote.empty())
        return;
    foundation::Value quote = foundation::Json::parse(task_->quote);
    if (!quote.isDictionary())
        return;
    const std::string& type = quote.dictionary().get("type").string();
    // The summary starts at 20 in a card of width_ - 10, so this leaves 15 on the right: at 320 it
    // spans 20 to 295 of 310.
    const double width = width_ - 45;
    if (type == "message") {
        const foundation::Value& list = quote.dictionary().get("list");
        if (list.array().empty() || !list.array().front().isDictionary())
            return;
        // Only the first message of the list is summarised.
        const foundation::Dictionary& first = list.array().front().dictionary();
        double height = JTMessage2TaskSummaryView::viewHeightWithData(first, width);
        summaryView4Message_
            = std::make_shared<JTMessage2TaskSummaryView>(ui::Rect { 0, 0, width, height }, first);
        contentView_->addSubview(summaryView4Message_);
    } else if (type == "mail") {
        summaryView4Mail_ = JTMail2TaskSummaryView::create(width, quote.dictionary());
        summaryView4Mail_->setDelegate(delegate_);
        contentView_->addSubview(summaryView4Mail_);
    }
}

void JTTaskInformationView::updateStatus()
{
    if (!task_)
        return;
    const bool archived = task_->isArchived();
    archivedIV_->setHidden(!archived);
    archivedLb_->setHidden(!archived);
    // Archived wins over overdue. The two marks share the same frames, so showing both would draw
    // one over the other.
    const bool overdue = !archived && isOverdue(*task_, nowMillis());
    overdueIV_->setHidden(!overdue);
    overdueLb_->setHidden(!overdue);
}

// A deadline of 0, which is also what missing or unreadable text gives, is never overdue. The
// comparison is strict: a deadline equal to now has not passed yet.
bool JTTaskInformationView::isOverdue(const JTTaskInfo& task, std::int64_t now)
{
    const std::int64_t deadline = millisOf(task.deadLine);
    return deadline > 0 && deadline < now;
}

std::string JTTaskInformationView::dateString4DeadlineInterval(std::int64_t millis)
{
    const std::string when = foundation::formatDate(
        foundation::Date { static_cast<double>(millis / 1000) }, "yyyy-MM-dd HH:mm");
    const std::string today = foundation::formatDate(
        foundation::Date { std::floor(foundation::Clock::shared()->now()) }, "yyyy-MM-dd");
    // Both texts come from formatDate(), so cutting at the blank leaves day strings that can be
    // compared directly. The test goes by calendar day, not by 24 hours: a deadline later today
    // loses its time and reads "一天内", while one just after midnight is returned in full.
    const std::string day = when.substr(0, when.find(' '));
    if (day == today)
        return "一天内（" + day + "）";
    return when;
}

// Layout -----------------------------------------------------------------------------------------

void JTTaskInformationView::relayout4TaskNameArea()
{
    // Works downwards from the bottom of the name field, each row starting where the one above
    // ends, so the name's frame, the description and the summary must be up to date before the
    // call. All positions but the last are in the card's coordinates.
    const double a = width_;
    // The text starts at 62 and may reach a - 75, which keeps it 5 clear of the status icons at a
    // - 70.
    ui::Size info = createInfoLB_->sizeThatFits({ a - 137, 30 });
    createInfoLB_->setFrame({ 62, 10, std::ceil(std::min(info.width, a - 137)),
        std::ceil(std::min(info.height, 30.0)) });
    for (const auto& v : { overdueIV_, archivedIV_ })
        v->setFrame({ a - 70, 10, 10, 10 });
    for (const auto& v : { overdueLb_, archivedLb_ })
        v->setFrame({ a - 55, 9, 50, 12 });

    const double n = std::floor(taskNameField_->frame().maxY());
    // The placeholder has no frame yet and is measured here, 10 below the name. A preview brings
    // its own size and has those 10 as padding inside, so it goes directly at n.
    if (auto placeholder = std::dynamic_pointer_cast<ui::Label>(descriptionView_)) {
        ui::Size size = placeholder->sizeThatFits({ a - 40, 1000 });
        placeholder->setFrame({ 20, n + 10, std::ceil(size.width), std::ceil(size.height) });
    } else if (descriptionView_) {
        ui::Rect f = descriptionView_->frame();
        descriptionView_->setFrame({ 0, n, f.width(), f.height() });
    }
    const double previewHeight = descriptionView_ ? descriptionView_->frame().height() : 0;
    // At least 40 high, so that a short description still leaves a usable tap area.
    descripBtn_->setFrame({ 15, n, a - 40, std::max(40.0, previewHeight) });

    double h = std::floor((descriptionView_ ? descriptionView_->frame().maxY() : n) + 10);
    std::shared_ptr<ui::View> summary = summaryView4Mail_
        ? std::static_pointer_cast<ui::View>(summaryView4Mail_)
        : std::static_pointer_cast<ui::View>(summaryView4Message_);
    // The extra 30 leaves a gap above the summary. Without one, h stays just below the
    // description.
    if (summary) {
        ui::Rect f = summary->frame();
        summary->setFrame({ 20, h + 30, f.width(), f.height() });
        h = std::floor(summary->frame().maxY() + 10);
    }

    sepLine1_->setFrame({ 15, h, a - 40, 1 });
    calendarIcon_->setFrame({ 15, h + 15, 20, 18 });
    dateLB_->setFrame({ 50, h + 15, a - 75, 18 });
    dateBtn_->setFrame({ 50, h, a - 75, 48 });

    // The date row is a fixed 48 high, the same as its button.
    const double e = h + 48;
    sepLine2_->setFrame({ 15, e, a - 40, 1 });
    memberIcon_->setFrame({ 15, e + 15, 20, 18 });
    // The names may wrap onto several lines, up to 200 high.
    ui::Size members = membersLB_->sizeThatFits({ a - 75, 200 });
    membersLB_->setFrame({ 50, e + 15, std::ceil(std::min(members.width, a - 75)),
        std::ceil(std::min(members.height, 200.0)) });
    memberBtn_->setFrame({ 50, e, a - 75, 48 });

    // The taller of the names and the icon ends the last row. With n = 56 and a placeholder 16
    // high, h is 92 and e is 140; the icon then ends at 173, so the card is 188 high and the
    // header 213, which is the card's offset of 25 plus its height.
    const double p = std::floor(std::max(membersLB_->frame().maxY(), memberIcon_->frame().maxY()));
    contentView_->setFrame({ 5, 25, a - 10, p + 15 });
    setFrame({ frame().x(), frame().y(), a, p + 40 });
}

// Name -------------------------------------------------------------------------------------------

double JTTaskInformationView::measuredNameHeight(const std::string& text) const
{
    ui::Size size = taskNameField_->sizeThatFits({ taskNameField_->frame().width(), 0 });
    // A text the field does not hold yet is measured in a temporary view, which leaves the user's
    // text and cursor alone. The probe needs the same font, insets and padding, or its lines would
    // break elsewhere and the height would not match.
    if (text != taskNameField_->text()) {
        ui::TextView probe(taskNameField_->frame());
        probe.font = taskNameField_->font;
        probe.textContainerInset = taskNameField_->textContainerInset;
        probe.lineFragmentPadding = taskNameField_->lineFragmentPadding;
        probe.setText(text);
        size = probe.sizeThatFits({ taskNameField_->frame().width(), 0 });
    }
    // Capped at 100, so a long name cannot push the rows below down without limit.
    return std::ceil(std::min(size.height, 100.0));
}

void JTTaskInformationView::setNameHeight(double height)
{
    ui::Rect f = taskNameField_->frame();
    // Differences under half a unit count as equal, so typing within a line does not set the frame
    // again.
    if (std::abs(f.height() - height) < 0.5)
        return;
    f.size.height = height;
    taskNameField_->setFrame(f);
}

void JTTaskInformationView::textViewDidBeginEditing(ui::TextView&)
{
    if (auto d = delegate_.lock())
        d->taskInforViewBeginChangeName(*this);
}

std::optional<bool> JTTaskInformationView::shouldChangeText(
    ui::TextView& view, foundation::TextRange range, const std::string& replacement)
{
    // The view asks before it applies the change, so the coming text is put together here to size
    // the field in advance.
    std::string text = view.text();
    // The range counts UTF-16 units while the string is UTF-8, so both ends are converted. In
    // "事a", replacing the unit at 1 means bytes 3 to 4, because "事" takes three bytes.
    const std::size_t begin = foundation::utf8OffsetOfUtf16Index(text, range.location);
    const std::size_t end = foundation::utf8OffsetOfUtf16Index(text, range.end());
    text.replace(begin, end - begin, replacement);
    // While the user types, the field is at least 40 high, against the 16 that setTask() allows.
    setNameHeight(std::max(40.0, measuredNameHeight(text)));
    relayout4TaskNameArea();
    // Lets the view apply the change itself.
    return true;
}

std::string JTTaskInformationView::finishEditName()
{
    // Gives up the keyboard and returns the text as typed. Nothing is written to task_, so storing
    // the new name is up to the caller, and resetName() can still bring the old one back.
    taskNameField_->resignFirstResponder();
    return taskNameField_->text();
}

void JTTaskInformationView::resetName()
{
    taskNameField_->resignFirstResponder();
    // Drops the edit by going back to the name in task_, or to empty text without a task. The text
    // is set before it is measured, and the relayout then undoes the growth that typing caused.
    const std::string name = task_ ? task_->name : std::string();
    taskNameField_->setText(name);
    setNameHeight(measuredNameHeight(name));
    relayout4TaskNameArea();
}

ui::Rect JTTaskInformationView::area4NameField() const
{
    // The field lies in the card, so its area is converted to the header's coordinates: a field at
    // 15, 40 in a card at 5, 25 is reported at 20, 65.
    return taskNameField_->convertRectTo(taskNameField_->bounds(), this);
}

// Taps -------------------------------------------------------------------------------------------

void JTTaskInformationView::tapDescription()
{
    device::Analytics::shared()->event("Task_Description");
    (void)finishEditName();
    // The name edit has ended by now, so the keyboard is given up before the delegate acts. The
    // text returned by finishEditName() is not passed on; a delegate that wants it has to ask for
    // it.
    if (auto d = delegate_.lock())
        d->taskInforViewWillShowDescription(*this);
}

void JTTaskInformationView::tapDate()
{
    device::Analytics::shared()->event("Task_DeadLine");
    (void)finishEditName();
    if (auto d = delegate_.lock())
        d->taskInforViewWillChangeDate(*this);
}

void JTTaskInformationView::tapMembers()
{
    device::Analytics::shared()->event("Task_EditMember");
    (void)finishEditName();
    if (auto d = delegate_.lock())
        d->taskInforViewWillChangeMembers(*this);
}
