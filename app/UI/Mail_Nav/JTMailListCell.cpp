// The mailbox list's row: layout from the 667-point design (scaled), texts from MailRowText,
// the preview and the flags through MailRowSources. A fill replaces every text and mark.
#include "app/UI/Mail_Nav/JTMailListCell.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <tuple>
#include <utility>

namespace {

constexpr const char* kFontName = "SourceHanSansCN-Normal";
const ui::Color kDarkText = ui::Color::rgb(51, 51, 51);
const ui::Color kGreyText = ui::Color::rgb(153, 153, 153);

// Turns a design length into points. Frames go through it while font sizes do not, so the text
// keeps its size when the row is scaled.
double s(float designLength)
{
    return layout::scaled(designLength);
}

std::shared_ptr<ui::Label> label(const ui::Color& colour, double size)
{
    auto l = std::make_shared<ui::Label>();
    l->setTextColor(colour);
    l->setFont(ui::Font::named(kFontName, size));
    l->setBackgroundColor(ui::Color::clear());
    l->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    return l;
}

// The previews a list has shown, so scrolling back does not read and parse the message again:
// the 1,024 most recent by account, folder, UIDVALIDITY and UID, each cut to its first 600
// bytes (two lines of a row hold far less), so the memo stays under a megabyte.
class PreviewMemo {
public:
    using Key = std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>;
    // 1,024 entries of at most 600 bytes hold 614,400 bytes of text, before the keys and the
    // nodes.
    static constexpr std::size_t kCapacity = 1024;
    static constexpr std::size_t kTextBytes = 600;

    // `text` cut to kTextBytes on a UTF-8 boundary.
    [[nodiscard]] static std::string head(std::string text)
    {
        if (text.size() <= kTextBytes)
            return text;
        // A UTF-8 continuation byte is 10xxxxxx, so the cut steps back while the first dropped
        // byte is one. With a three-byte character at bytes 599 to 601, text[600] is a
        // continuation, the end moves to 599 and the character is dropped whole.
        std::size_t end = kTextBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        return text;
    }

    // A hit also moves the key to the front, so a lookup counts as a use. The pointer leads into
    // the map and holds until a later add() drops that entry; a caller that needs the text for
    // longer copies it.
    [[nodiscard]] const std::string* find(const Key& key)
    {
        auto it = texts_.find(key);
        if (it == texts_.end())
            return nullptr;
        // splice relinks the node without copying it, so the iterator kept in the map stays valid.
        order_.splice(order_.begin(), order_, it->second.second);
        return &it->second.first;
    }
    // A key already held keeps its first text and only moves to the front, as when two rows asked
    // for the same message before either was answered.
    void add(const Key& key, std::string text)
    {
        if (find(key))
            return;
        order_.push_front(key);
        texts_.emplace(key, std::make_pair(std::move(text), order_.begin()));
        // One call adds at most one entry, so dropping one is enough. The map entry goes first,
        // because its key is read from the list node that pop_back() then destroys.
        if (texts_.size() > kCapacity) {
            texts_.erase(order_.back());
            order_.pop_back();
        }
    }

private:
    // Most recently used first. It holds the same keys as texts_, and each entry there points back
    // at its node here; the two must change together.
    std::list<Key> order_;
    std::map<Key, std::pair<std::string, std::list<Key>::iterator>> texts_;
};

}  // namespace

// The preview closure owns the memo through a shared_ptr, so copies of these sources, such as the
// one each row keeps, share a single memo. Another call of engine() starts with an empty one.
MailRowSources MailRowSources::engine()
{
    MailRowSources sources;
    sources.contactName = mailrow::contactsStoreNames();
    auto previews = std::make_shared<PreviewMemo>();
    sources.preview = [previews](const std::string& userName, const mail::ImapMessage& message,
                          const std::string& folderPath, TextCallback callback) {
        // A UID names a message only within its folder and UIDVALIDITY, so after the server
        // renumbers a folder the old previews no longer match.
        const PreviewMemo::Key key { userName, folderPath, message.uidValidity, message.uid };
        if (const std::string* text = previews->find(key)) {
            // Queued as the engine's answers are: never during the call.
            foundation::RunLoop::main().post(
                [callback = std::move(callback), text = *text] { callback(text); });
            return;
        }
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine)
            return;
        // Both ways of loading end here, so both cut and remember alike. A nullopt answer is
        // passed on but not remembered, and the next fill of that message asks again.
        auto keep
            = [previews, key, callback = std::move(callback)](std::optional<std::string> text) {
                  if (text) {
                      text = PreviewMemo::head(std::move(*text));
                      previews->add(key, *text);
                  }
                  callback(std::move(text));
              };
        if (mailrow::previewsPlainText(message.size)) {
            engine->loadPlainTextBody(userName, message, folderPath, std::move(keep));
            return;
        }
        engine->loadMessageParser(userName, message, folderPath,
            [keep = std::move(keep)](const std::optional<mail::MessageParser>& parser) mutable {
                if (!parser) {
                    keep(std::nullopt);
                    return;
                }
                keep(parser->plainTextBodyRendering());
            });
    };
    // The engine is looked up at each call and not captured, here as in the preview, so the
    // sources follow the instance shared at that moment and keep no former one alive.
    sources.flags = [](const std::string& userName, const std::string& folderPath,
                        const mail::ImapMessage& message) -> std::optional<int> {
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        if (!engine)
            return std::nullopt;
        return engine->messageFlags(userName, folderPath, message);
    };
    return sources;
}

JTMailListCell::JTMailListCell(const mail::ImapMessage& message, std::string userName,
    mail::ImapFolder folder, MailRowSources sources, const std::string& reuseIdentifier)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
    , userName_(std::move(userName))
    , folder_(std::move(folder))
    , message_(message)
    , sources_(std::move(sources))
{
    // The slot must point at this row before fill() asks for a preview, and buildViews() must have
    // run before fill() writes to the labels.
    slot_->cell = this;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    buildViews();
    fill();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observer goes in the destructor, so the plain `this` never outlives the row.
    for (const char* name : { mailntf::kStoreFlagsSuccess, mailntf::kStoreFlagsFail }) {
        center.addObserver(
            this, name, [this](const foundation::Notification& n) { flagsChanged(n); });
    }
}

JTMailListCell::~JTMailListCell()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Runs once per row; later fills change only texts, colours, hidden states and the frames on the
// right. The date, the attachment text and the flag get their final places in layoutRightItems(),
// since these depend on the widths of the texts.
void JTMailListCell::buildViews()
{
    ui::View& content = contentView();

    unseenDot_ = std::make_shared<ui::View>(ui::Rect { s(6.5f), s(16.5f), s(8), s(8) });
    unseenDot_->setBackgroundColor(ui::Color::rgb(90, 210, 105));
    unseenDot_->setCornerRadius(4);
    content.addSubview(unseenDot_);

    replyView_ = std::make_shared<ui::ImageView>(ui::Rect { s(5), s(33), s(12), s(12) });
    replyView_->setImage(ui::Image::named("mail_s_icon_reply"));
    content.addSubview(replyView_);
    forwardView_ = std::make_shared<ui::ImageView>(ui::Rect { s(5), s(52), s(12), s(12) });
    forwardView_->setImage(ui::Image::named("mail_s_icon_transmit"));
    content.addSubview(forwardView_);

    nameLabel_ = label(kDarkText, 16);
    // The 16-point line needs 21 points; on the smallest screen the scaled 20 would cut it.
    const double nameHeight = std::max(s(20), 21.0);
    // The line stays centred on the designed 16 whatever its height: at scale 1 the height is 21
    // and the frame runs from 5.5 to 26.5.
    nameLabel_->setFrame({ s(20), s(16) - nameHeight / 2, s(240), nameHeight });
    content.addSubview(nameLabel_);
    subjectLabel_ = label(kDarkText, 12);
    // 17 high around the designed 12-point line, whose glyphs a 12-point frame would cut.
    subjectLabel_->setFrame({ s(20), s(28.5f), s(335), s(17) });
    content.addSubview(subjectLabel_);
    previewLabel_ = label(kGreyText, 12);
    previewLabel_->setFrame({ s(20), s(49), s(335), s(36) });
    previewLabel_->setNumberOfLines(2);
    content.addSubview(previewLabel_);

    dateLabel_ = label(kGreyText, 11);
    dateLabel_->setTextAlignment(ui::TextAlignment::Right);
    content.addSubview(dateLabel_);
    attachmentLabel_ = label(ui::Color::rgb(59, 160, 237), 11);
    attachmentLabel_->setTextAlignment(ui::TextAlignment::Right);
    attachmentLabel_->setText("含附件");
    content.addSubview(attachmentLabel_);
    markView_ = std::make_shared<ui::ImageView>(ui::Rect { 0, s(7), s(22), s(22) });
    markView_->setImage(ui::Image::named("mail_icon_collect"));
    content.addSubview(markView_);

    // 89.4 and 0.6 make 90, so the line lies on the bottom edge of a row of kRowHeight.
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { s(20), s(89.4f), s(355), s(0.6f) });
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    content.addSubview(bottomLine_);
}

// The sources and the observers stay from construction. flagsChanged() compares with the members
// set here, so it follows the new message without observing again.
void JTMailListCell::reusedWith(
    const mail::ImapMessage& message, std::string userName, mail::ImapFolder folder)
{
    message_ = message;
    userName_ = std::move(userName);
    folder_ = std::move(folder);
    fill();
}

void JTMailListCell::fill()
{
    // Moved before anything else changes, so a preview still on its way for the former message is
    // already out of date.
    ++slot_->fill;
    nameLabel_->setText(mailrow::nameLine(message_, folder_.path, userName_, sources_.contactName));
    subjectLabel_->setText(mailrow::subjectLine(message_));
    dateLabel_->setText(mailrow::dateText(message_.header.date));
    // The former message may have left attributed text, or showNotOnServer() its red; both are
    // undone before the label is emptied.
    previewLabel_->setAttributedText(std::nullopt);
    previewLabel_->setTextColor(kGreyText);
    previewLabel_->setText("");
    // The flags go into message_ before applyMarks() reads them. When none are known, those that
    // came with the message stand. The preview is asked for last, so the clearing above cannot
    // wipe an answer.
    takeLatestFlags();
    applyMarks();
    requestPreview();
}

// Belongs after a fill, which would empty this text and turn the colour back to grey.
void JTMailListCell::showNotOnServer()
{
    ++slot_->fill;  // a preview still asked for does not cover the mark
    previewLabel_->setAttributedText(std::nullopt);
    previewLabel_->setTextColor(ui::Color::rgb(230, 67, 64));
    previewLabel_->setText(kNotOnServerText);
}

void JTMailListCell::applyMarks()
{
    const mailrow::Marks marks = mailrow::marksFor(message_);
    unseenDot_->setHidden(!marks.unread);
    replyView_->setHidden(!marks.answered);
    forwardView_->setHidden(!marks.forwarded);
    markView_->setHidden(!marks.flagged);
    attachmentLabel_->setHidden(!marks.attachment);
    // Comes last, because a hidden attachment label is left out of the measuring.
    layoutRightItems();
}

void JTMailListCell::layoutRightItems()
{
    const double width = ui::Screen::size().width;
    const double height = 20;
    const double dateWidth = dateLabel_->sizeThatFits({ 10000, height }).width;
    std::optional<double> attachmentWidth;
    if (!attachmentLabel_->isHidden())
        attachmentWidth = attachmentLabel_->sizeThatFits({ 10000, height }).width;
    const mailrow::RightItems items
        = mailrow::placeRightItems(width, dateWidth, attachmentWidth, layout::layoutScaleFactor());
    dateLabel_->setFrame({ items.dateX, 8, dateWidth, height });
    // attachmentX is expected only when a width was passed in, since that width is dereferenced
    // here. A hidden label keeps its former frame.
    if (items.attachmentX)
        attachmentLabel_->setFrame({ *items.attachmentX, 8, *attachmentWidth, height });
    markView_->setFrame({ items.flaggedX, 7, s(22), s(22) });
}

void JTMailListCell::requestPreview()
{
    if (!sources_.preview)
        return;
    // The slot dies with the row, so a live slot means a live row.
    std::weak_ptr<PreviewSlot> slot = slot_;
    // Taken by value at the time of asking. If the row asks at fill 7 and is reused, the slot
    // stands at 8, and the late answer, still holding 7, is dropped.
    const std::uint64_t fill = slot_->fill;
    const std::string folderPath = folder_.path;
    const std::uint32_t uidValidity = message_.uidValidity;
    const std::uint32_t uid = message_.uid;
    sources_.preview(userName_, message_, folderPath,
        [slot, fill, folderPath, uidValidity, uid](std::optional<std::string> text) {
            auto live = slot.lock();
            // A row filled again since, or now showing another message, keeps its own text.
            if (!live || live->fill != fill)
                return;
            JTMailListCell* cell = live->cell;
            if (cell->folder_.path != folderPath || cell->message_.uidValidity != uidValidity
                || cell->message_.uid != uid)
                return;
            cell->setPlainText(text);
        });
}

// For nullopt the label is left as it is, which after a fill means empty.
void JTMailListCell::setPlainText(const std::optional<std::string>& text)
{
    if (!text)
        return;
    ui::AttributedString styled(*text, ui::Font::named(kFontName, 12));
    styled.setLineSpacing(s(4));
    previewLabel_->setAttributedText(std::move(styled));
}

// Read back from the views and not from message_, so it tells what is on screen.
mailrow::Marks JTMailListCell::shownMarks() const
{
    mailrow::Marks marks;
    marks.unread = !unseenDot_->isHidden();
    marks.answered = !replyView_->isHidden();
    marks.forwarded = !forwardView_->isHidden();
    marks.flagged = !markView_->isHidden();
    marks.attachment = !attachmentLabel_->isHidden();
    return marks;
}

// The notification only tells which message changed: the account is its object, the folder and the
// UID are in userInfo. The flags themselves are read through the sources, so a refused change
// brings the marks back to what the engine holds.
void JTMailListCell::flagsChanged(const foundation::Notification& n)
{
    if (!n.object.isString() || n.object.string() != userName_)
        return;
    const foundation::Value& folder = n.userInfo[mailntf::kFolderKey];
    if (!folder.isString() || folder.string() != folder_.path)
        return;
    const foundation::Value& uid = n.userInfo[mailntf::kUserInfoKey];
    if (!uid.isIntegral() || uid.unsignedLongLongValue() != message_.uid)
        return;
    // With the flags unknown, the marks stay as they were.
    if (takeLatestFlags())
        applyMarks();
}

bool JTMailListCell::takeLatestFlags()
{
    if (!sources_.flags)
        return false;
    std::optional<int> flags = sources_.flags(userName_, folder_.path, message_);
    if (!flags)
        return false;
    // Only the row's own copy of the message changes, not the list's.
    message_.flags = *flags;
    return true;
}
