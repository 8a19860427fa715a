// The conversation row: fixed-point layout, unread mark, summary with emoticons and the
// mention mark, time, and the avatar rules. Built and reused on the main thread; contacts for a
// group composite are read on a concurrent queue "avatarViewData.queue" made per request, and
// the composite comes back on the main queue. A result is written to the conversation captured
// when it was asked for (file, avatar times, the engine's save) and shown only while the row
// still shows that conversation.
#include "app/UI/conversations/JTSessionListCell.h"

#include "app/Categories/NSUtil.h"
#include "app/Categories/NSUtilEmotion.h"
#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/internal/SessionListCellComposite.h"
#include "app/UI/conversations/internal/SessionListCellLabels.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarNewImageView.h"
#include "app/common/JTBadgeValueLabel.h"
#include "app/common/JTRowContacts.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/conversations/JTSessionRoomInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <cassert>
#include <utility>

namespace {

constexpr const char* kTag = "conversations.row";
constexpr const char* kAvatarQueueLabel = "avatarViewData.queue";
constexpr const char* kMentionMark = "[有人@我]";
// Shown for a contact that cannot be found; through fillName it also becomes the saved name of a
// conversation that has none.
constexpr const char* kUnknownName = "未知";

constexpr ui::Point kBadgeOrigin { 45, 13 };  // the avatar's right edge minus 10
constexpr ui::Point kRedPointCentre { 54, 18 };  // the avatar's right edge minus 1
constexpr float kRedPointSide = 7;  // the one size that follows layoutScaleFactor

ui::Color grey128()
{
    return ui::Color::rgb(128, 128, 128);
}
ui::Color pinnedBackground()
{
    return ui::Color::rgb(245, 245, 245);
}

double screenWidth()
{
    return ui::Screen::size().width;
}

// Hands the label the picture for an emoticon token, or null when the table gives no name for it.
std::shared_ptr<ui::Image> emoticonPicture(const std::string& token)
{
    foundation::Value table = NSUtil::loadEmotionDic();
    const std::string& name = table[token].string();
    return name.empty() ? nullptr : ui::Image::namedIfExists(name);
}

// The first kSummaryCut units of a summary longer than kSummaryLimit; an emoji the cut would
// halve is dropped whole rather than left as half a surrogate pair.
std::string cutSummary(const std::string& text)
{
    // Length is counted in UTF-16 units, not bytes, and a summary of exactly kSummaryLimit units
    // stays whole.
    if (foundation::utf16Length(text) <= JTSessionListCell::kSummaryLimit)
        return text;
    // substr wants a byte offset, so the unit count is converted first: a Chinese character is one
    // UTF-16 unit but three bytes in UTF-8.
    return text.substr(0, foundation::utf8OffsetOfUtf16Index(text, JTSessionListCell::kSummaryCut));
}

// The conversation's ID is itself the user defaults key. Whatever value is stored there counts as
// a mention, even false or an empty text; an empty ID is not looked up.
bool hasMentionMark(const std::string& sessionID)
{
    return !sessionID.empty()
        && !foundation::UserDefaults::standard()->objectForKey(sessionID).isAbsent();
}

}  // namespace

// Making and reusing ----------------------------------------------------------------------------

// Passes the swipe base's calls on to the list's delegate, first showing the row's buttons when
// a swipe starts to open it. Closed rows keep the buttons hidden: under the opaque content they
// are never seen, yet the list would draw three of them under every row of every frame.
class JTSessionListCell::SwipeRelay : public RXTableViewCellDelegate {
public:
    std::weak_ptr<RXTableViewCellDelegate> target;
    // Weak because the cell owns this relay through relay_; a strong pointer back would keep both
    // alive for good.
    std::weak_ptr<ui::View> row;

    void buttonClicked(long index, ui::IndexPath indexPath) override
    {
        if (auto t = target.lock())
            t->buttonClicked(index, indexPath);
    }
    void closeOtherCellLeftSwipe() override
    {
        if (auto r = row.lock()) {
            if (auto buttons = std::static_pointer_cast<JTSessionListCell>(r)->buttonContentView())
                buttons->setHidden(false);
        }
        if (auto t = target.lock())
            t->closeOtherCellLeftSwipe();
    }
};

// Order matters here. The relay comes first because the base constructor takes it as its delegate,
// and its row pointer can be set only once the cell exists. build runs after make_shared because
// showing an avatar uses weak_from_this, which is still empty inside a constructor.
std::shared_ptr<JTSessionListCell> JTSessionListCell::create(ui::TableViewCellStyle style,
    std::string reuseIdentifier, SessionPtr sessionInfo, std::vector<std::string> buttonTitles,
    std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
    std::weak_ptr<RXTableViewCellDelegate> delegate, std::weak_ptr<JTConversationEngine> engine)
{
    // show and its helpers dereference the conversation without checking it, so callers must pass
    // one.
    assert(sessionInfo && "a conversation row needs a conversation");
    auto relay = std::make_shared<SwipeRelay>();
    relay->target = std::move(delegate);
    auto cell = std::make_shared<JTSessionListCell>(Token {}, style, std::move(reuseIdentifier),
        std::move(buttonTitles), std::move(buttonColors), contentHeight, indexPath, relay);
    relay->row = cell;
    // The base received the relay as a weak pointer, so this field is what keeps it alive and the
    // swipe calls arriving.
    cell->relay_ = std::move(relay);
    cell->hideButtonsWhileClosed();
    cell->build(std::move(sessionInfo), std::move(engine));
    return cell;
}

JTSessionListCell::JTSessionListCell(Token, ui::TableViewCellStyle style,
    std::string reuseIdentifier, std::vector<std::string> buttonTitles,
    std::vector<ui::Color> buttonColors, double contentHeight, ui::IndexPath indexPath,
    std::weak_ptr<RXTableViewCellDelegate> delegate)
    : RXTableViewCell(style, std::move(reuseIdentifier), std::move(buttonTitles),
        std::move(buttonColors), contentHeight, indexPath, std::move(delegate))
{
}

// Makes the parts that stay for the row's whole life. The time label, the badge and the red point
// are left to showTime and showUnreadMark, which make them when a conversation first needs them.
void JTSessionListCell::build(SessionPtr sessionInfo, std::weak_ptr<JTConversationEngine> engine)
{
    sessionInfo_ = std::move(sessionInfo);
    engine_ = std::move(engine);
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    double w = screenWidth();
    ui::View& content = contentView();

    avatarImageView_
        = JTAvatarNewImageView::create({ kAvatarX, kAvatarX, kAvatarSide, kAvatarSide });
    content.addSubview(avatarImageView_);

    textLabel_
        = std::make_shared<sessionrow::RowLabel>(ui::Rect { kNameX, 17, w - kRightInset, 20 });
    textLabel_->setFont(ui::Font::system(18));
    textLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    content.addSubview(textLabel_);

    detailTextLabel_ = std::make_shared<sessionrow::RowEmoticonLabel>(
        ui::Rect { kNameX, 44, w - kRightInset, 14 });
    detailTextLabel_->setFont(ui::Font::system(12));
    detailTextLabel_->setTextColor(grey128());
    detailTextLabel_->setNumberOfLines(1);
    detailTextLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    // With detection off, addresses and phone numbers inside a summary are not picked out as
    // links.
    detailTextLabel_->setDetectsWebAddresses(false);
    detailTextLabel_->setDetectsEmailAddresses(false);
    detailTextLabel_->setDetectsPhoneNumbers(false);
    detailTextLabel_->setPictureLookup(&emoticonPicture);
    content.addSubview(detailTextLabel_);

    // A half-point line on the row's bottom edge: a content height of 70 puts it at 69.5. Reuse
    // computes it again because the height may differ.
    separator_
        = std::make_shared<ui::View>(ui::Rect { kAvatarX, contentHeight() - 0.5, w - 30, 0.5 });
    separator_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    content.addSubview(separator_);

    show(/*isNewRow=*/true);
}

// Points a made row at another conversation. The relay object stays and just gets a new target, so
// the base keeps a valid delegate. Replacing sessionInfo_ is also what makes late avatar results
// for the former conversation fail the check in rowShowing.
void JTSessionListCell::reuseCellWithStyle(ui::TableViewCellStyle style, SessionPtr sessionInfo,
    std::vector<std::string> buttonTitles, std::vector<ui::Color> buttonColors,
    double contentHeight, ui::IndexPath indexPath, std::weak_ptr<RXTableViewCellDelegate> delegate,
    std::weak_ptr<JTConversationEngine> engine)
{
    (void)style;  // the style of a made row stays; only the swipe base takes it at creation
    assert(sessionInfo && "a conversation row needs a conversation");
    relay_->target = std::move(delegate);
    reuseCell(std::move(buttonTitles), std::move(buttonColors), contentHeight, indexPath, relay_);
    // Done after reuseCell, which takes the new button titles and colours, so that the closed
    // state is applied to the buttons the row now has.
    hideButtonsWhileClosed();
    sessionInfo_ = std::move(sessionInfo);
    engine_ = std::move(engine);
    separator_->setFrame({ kAvatarX, this->contentHeight() - 0.5, screenWidth() - 30, 0.5 });
    show(/*isNewRow=*/false);
}

// A row that is swiped open keeps its buttons visible; hiding them then would leave an empty gap
// beside the content.
void JTSessionListCell::hideButtonsWhileClosed()
{
    if (auto buttons = buttonContentView(); buttons && !swipeLeft())
        buttons->setHidden(true);
}

// Showing a conversation -----------------------------------------------------------------------

void JTSessionListCell::show(bool isNewRow)
{
    // A reused row still carries the former conversation's look, so each part is set again here,
    // including the cases where a part has to disappear.
    const JTSessionInfo& s = *sessionInfo_;
    contentView().setBackgroundColor(s.isTop ? pinnedBackground() : ui::Color::white());
    textLabel_->setText(s.sessionName);
    showSummary(isNewRow);
    showTime();
    showUnreadMark();
    showAvatar();
}

// Without a mention mark, a newly made row gets the cut summary, while a reused one hands over the
// whole text and relies on the label's single truncated line.
void JTSessionListCell::showSummary(bool isNewRow)
{
    const JTSessionInfo& s = *sessionInfo_;
    detailTextLabel_->setTextColor(grey128());
    if (!hasMentionMark(s.sessionID)) {
        detailTextLabel_->setEmoticonText(
            isNewRow ? cutSummary(s.sessionDetailText) : s.sessionDetailText);
        return;
    }
    // The mark leads the whole summary, never the cut one.
    detailTextLabel_->setEmoticonText(std::string(kMentionMark) + s.sessionDetailText);
    // The text is read back from the label after setEmoticonText, so the styling below is added to
    // what the label made of the emoticons instead of replacing it.
    auto marked = detailTextLabel_->attributedText().value_or(ui::AttributedString {});
    // The range counts UTF-16 units: the mark is 6 units long, though 12 bytes in UTF-8. It fits
    // only while the mark stands as plain text at the very front.
    foundation::TextRange mark { 0, foundation::utf16Length(kMentionMark) };
    marked.addColor(ui::Color::red_(), mark);
    marked.addFont(ui::Font::system(12), mark);
    detailTextLabel_->setAttributedText(std::move(marked));
}

void JTSessionListCell::showTime()
{
    const JTSessionInfo& s = *sessionInfo_;
    // Zero means there is no time to show. The label is dropped, not blanked, and is made again
    // when a later conversation has a time.
    if (s.timeStampShow == 0) {
        if (timeStampLabel_) {
            timeStampLabel_->removeFromSuperview();
            timeStampLabel_.reset();
        }
        return;
    }
    if (!timeStampLabel_) {
        // The label ends 15 points from the right edge: on a screen 320 wide it runs from 225 to
        // 305.
        timeStampLabel_
            = std::make_shared<sessionrow::RowLabel>(ui::Rect { screenWidth() - 95, 22, 80, 10 });
        timeStampLabel_->setFont(ui::Font::system(10));
        timeStampLabel_->setTextColor(grey128());
        timeStampLabel_->setTextAlignment(ui::TextAlignment::Right);
        contentView().addSubview(timeStampLabel_);
    }
    timeStampLabel_->setText(NSUtil::timeStampLabel(double(s.timeStampShow)));
}

void JTSessionListCell::showUnreadMark()
{
    const JTSessionInfo& s = *sessionInfo_;
    // The badge is made anew at each showing because it takes its count at creation, whereas the
    // red point has no content and is merely hidden and shown again.
    if (badgeValueLabel_) {
        badgeValueLabel_->removeFromSuperview();
        badgeValueLabel_.reset();
    }
    if (littleRedPoint_)
        littleRedPoint_->setHidden(true);
    if (s.unReadCount <= 0)
        return;
    // Mail conversations get the plain red point without a number; other types get the counted
    // badge.
    if (s.sessionType != std::int64_t(JTSessionType::Mail)) {
        badgeValueLabel_ = JTBadgeValueLabel::create(kBadgeOrigin, s.unReadCount);
        // create may give no badge, in which case the row shows no mark.
        if (badgeValueLabel_)
            contentView().addSubview(badgeValueLabel_);
        return;
    }
    if (!littleRedPoint_) {
        double side = layout::scaled(kRedPointSide);
        littleRedPoint_ = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, side, side });
        // Setting the centre after the size keeps the point in place at whatever scale: unscaled,
        // a side of 7 puts its origin at 50.5, 14.5.
        littleRedPoint_->setCenter(kRedPointCentre);
        littleRedPoint_->setBackgroundColor(ui::Color::red_());
        littleRedPoint_->setCornerRadius(side / 2);
        littleRedPoint_->setClipsToBounds(true);
        contentView().addSubview(littleRedPoint_);
    }
    littleRedPoint_->setHidden(false);
}

// Avatar ---------------------------------------------------------------------------------------

void JTSessionListCell::showAvatar()
{
    const SessionPtr& session = sessionInfo_;
    const JTSessionInfo& s = *session;
    if (s.sessionType == std::int64_t(JTSessionType::System)) {
        avatarImageView_->setImage(ui::Image::named("system_msg"));
        return;
    }
    if (s.sessionType == std::int64_t(JTSessionType::Mail)) {
        avatarImageView_->setImage(ui::Image::named("msg_email"));
        return;
    }
    // A group whose room info is not loaded fails this test and is shown below like a single
    // contact.
    if (s.isGroup() && s.roomInfoModel) {
        // Nothing can be composed without members, so the default picture stands in while
        // fetchGroup asks for them.
        if (s.roomInfoModel->roomMemberList.empty()) {
            avatarImageView_->setImage(ui::Image::named("head_default"));
            fetchGroup(session);
            return;
        }
        auto stored = sessionrow::storedComposite(s.sessionID);
        avatarImageView_->setImage(stored ? stored : ui::Image::named("head_default"));
        // An outdated composite is still shown while a new one is made. With a picture time of 100
        // and a latest update of 120 the group is composed again; compose then sets both to the
        // same value, so the test stays false until the update time moves ahead.
        if (!stored || s.sessionAvatarImageTimeStamp < s.sessionAvatarLatestUpdateTime)
            composeFor(session, s.roomInfoModel->roomMemberList);
        return;
    }
    showContactAvatar(session);
}

void JTSessionListCell::showContactAvatar(const SessionPtr& session)
{
    JTSessionInfo& s = *session;
    // The message gateway shows as its contact.
    if (s.sessionID == kMessageGatewaySessionID)
        s.contacterID = kMessageGatewayContacterID;
    // A conversation without a contact ID has one derived from its own ID.
    std::string id
        = !s.contacterID.empty() ? s.contacterID : sessionrow::contacterIDOfUserName(s.sessionID);
    std::shared_ptr<JTContacter> contact = JTRowContacts::contactWithID(id);
    if (!contact) {
        avatarImageView_->setImage(avatarImageView_->makeDefaultAvatarImage(kUnknownName));
        fillName(session, kUnknownName);
        return;
    }
    // The previous conversation's picture must not stay while this one's loads.
    avatarImageView_->setImage(nullptr);
    // The picture is made by a separate view, not the row's own, so that a result arriving after
    // the row was reused can be discarded by rowShowing.
    auto composer = JTAvatarNewImageView::create(avatarImageView_->frame());
    std::weak_ptr<ui::View> weakRow = weak_from_this();
    composer->refreshAvatarWithcontacterArray({ contact }, s.sessionID,
        [weakRow, session](NSUtil::AvatarImage picture, const std::string&) {
            if (auto row = rowShowing(weakRow, session))
                row->avatarImageView_->setImage(std::move(picture));
        });
    fillName(session, contact->name);
}

// Gives a nameless conversation its contact's name and saves it; an existing name is left alone.
// It writes to the label without a rowShowing check because it is called directly while this
// conversation is being shown, not from a late callback.
void JTSessionListCell::fillName(const SessionPtr& session, const std::string& name)
{
    if (!session->sessionName.empty())
        return;
    session->sessionName = name;
    textLabel_->setText(name);
    save(session);
}

void JTSessionListCell::save(const SessionPtr& session)
{
    // The engine is held weakly and may be gone; the filled-in name then lives only in the
    // conversation object.
    if (auto engine = engine_.lock()) {
        engine->saveSession(session);
        return;
    }
    foundation::logWarning(kTag, "no engine to save the conversation a row filled in");
}

// Gives the row if it is still alive and still holds this very conversation object, otherwise
// null. The comparison is by pointer, so another object with the same session ID does not match.
std::shared_ptr<JTSessionListCell> JTSessionListCell::rowShowing(
    const std::weak_ptr<ui::View>& weakRow, const SessionPtr& session)
{
    auto row = std::static_pointer_cast<JTSessionListCell>(weakRow.lock());
    return row && row->sessionInfo_ == session ? row : nullptr;
}

void JTSessionListCell::fetchGroup(const SessionPtr& session)
{
    std::weak_ptr<ui::View> weakRow = weak_from_this();
    // The engine is captured beside the row, so the composite can still be saved after the row has
    // gone.
    std::weak_ptr<JTConversationEngine> engine = engine_;
    getGroupSessionInfo(
        session, session->sessionID,
        [weakRow, engine](const std::shared_ptr<JTSessionInfo>& fetched) {
            // The name reaches the label only if the fetched object is the one the row holds;
            // composing goes on either way.
            if (auto row = rowShowing(weakRow, fetched))
                row->textLabel_->setText(fetched->sessionName);
            RoomMemberList members;
            if (fetched->roomInfoModel)
                members = fetched->roomInfoModel->roomMemberList;
            compose(weakRow, engine, fetched, members);
        },
        [](const NRIMError&) {
            // "head_default" stays; the next showing of the row asks again.
        });
}

// Composes for the conversation now shown without looking at the stored picture or the avatar
// times, unlike showAvatar.
void JTSessionListCell::drawSessionAvatarImage(const RoomMemberList& members)
{
    composeFor(sessionInfo_, members);
}

void JTSessionListCell::composeFor(const SessionPtr& session, const RoomMemberList& members)
{
    compose(weak_from_this(), engine_, session, members);
}

// Static and given weak pointers, so a pending request keeps neither row nor engine alive, while
// the conversation is held strongly until its result is written. Contacts are read on the queue;
// views, times and saving wait for the main queue.
void JTSessionListCell::compose(std::weak_ptr<ui::View> weakRow,
    std::weak_ptr<JTConversationEngine> engine, SessionPtr session, RoomMemberList members)
{
    auto queue = foundation::DispatchQueue::createConcurrent(kAvatarQueueLabel);
    // The block holds its own queue, which otherwise nothing here would keep once compose returns.
    // As each request has a separate queue, two requests for one group have no set order.
    queue->async([queue, weakRow = std::move(weakRow), engine = std::move(engine),
                     session = std::move(session), members = std::move(members)] {
        auto store = JTContactsDatabase::create();
        auto entries = sessionrow::collectAvatarEntries(
            members, [&store](const std::string& id) -> std::shared_ptr<JTContacter> {
                // Without a contacts store each lookup gives null, just like an unknown member.
                return store ? store->getLocalContacterWithContactID(id) : nullptr;
            });
        foundation::DispatchQueue::main()->async([weakRow, engine, session, entries] {
            if (entries.empty())
                return;  // nobody known: the avatar stays as it is
            // Taken from the same entries the picture is drawn from, so the time recorded below
            // matches what the composite contains.
            std::int64_t maxTime = getMaxTimeStamp(entries);
            auto composer
                = JTAvatarNewImageView::create({ kAvatarX, kAvatarX, kAvatarSide, kAvatarSide });
            composer->refreshAvatarWithcontacterArray(entries, session->sessionID,
                [weakRow, engine, session, maxTime](
                    NSUtil::AvatarImage picture, const std::string& sessionID) {
                    // The check guards only the drawing. The file and the times belong to the
                    // conversation and are saved even when the row has moved on.
                    if (auto row = rowShowing(weakRow, session))
                        row->avatarImageView_->setImage(picture);
                    if (sessionID.empty())
                        return;
                    // The file is written before the times change. If writing fails, both times
                    // stay as they were, so a group that was due for a new composite is still due
                    // at its next showing.
                    if (!sessionrow::saveComposite(picture, sessionID)) {
                        foundation::logWarning(kTag, "头像保存失败");
                        return;
                    }
                    session->sessionAvatarLatestUpdateTime = maxTime;
                    session->sessionAvatarImageTimeStamp = maxTime;
                    if (auto e = engine.lock())
                        e->saveSession(session);
                    else
                        foundation::logWarning(kTag, "no engine to save the avatar times");
                });
        });
    });
}

std::int64_t JTSessionListCell::getMaxTimeStamp(const AvatarEntries& entries)
{
    return sessionrow::maxAvatarTime(entries);
}

// Adds nothing to the swipe base's handling; build has already set the selection style to none.
void JTSessionListCell::setSelected(bool selected, bool animated)
{
    RXTableViewCell::setSelected(selected, animated);
}
