// The chat screen over its model. Every state lives in JTChatModel; this file builds the
// views, turns the model's typed changes into table updates, and moves the table and the input
// bar over the keyboard and the pads (the cover offsets). The table's rows are bubbles of the
// kind the row rules name, taken from the table's reuse queue by their identifier and refilled.
#include "app/UI/chat/JTChatVC.h"

#include "app/Categories/NSUtil.h"
#include "app/Categories/NSUtilEmotion.h"
#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/UI/chat/JTChatGroupSettingVC.h"
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatRowMeasure.h"
#include "app/UI/chat/JTChatSettingVC.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTGroupChatSelectorVC.h"
#include "app/UI/chat/JTHistoryChatVC.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"
#include "app/UI/chat/model/ContactMemo.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTImageBrowserVC.h"
#include "app/common/JTNavigationStyle.h"
#include "app/common/JTWebViewController.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "platform/device/Analytics.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The navigation bar's allowance: the table and the bar sit under it.
double navigationAllowance(double screenHeight)
{
    // A 667-high screen leaves 603 under the navigation bar, a 736-high one 674. viewDidLoad,
    // liftBar, raisePad and lowerPad take their bottom edge from this value; if one of them used
    // another, the bar and the pads would no longer meet.
    return screenHeight >= 736 ? 62 : 64;
}

// Used by raisePad and lowerPad; the keyboard's moves take their duration from its notification
// instead.
constexpr double kPadAnimation = 0.2;
constexpr const char* kTag = "chat";
// Seen flags of the pad's new-feature marks.
constexpr const char* kHistorySeenKey = "History_Msg";
constexpr const char* kUrgentLetterSeenKey = "JMX";

}  // namespace

// The screen has to be owned by a shared_ptr before its view loads, because viewDidLoad calls
// shared_from_this to hand itself out as delegate and data source.
std::shared_ptr<JTChatVC> JTChatVC::create(std::shared_ptr<JTSessionInfo> copy, JTChatBridge bridge)
{
    return std::make_shared<JTChatVC>(std::move(copy), std::move(bridge));
}

// Only the model is made here. Handlers that need a weak pointer to the screen wait for
// viewDidLoad, since shared_from_this does not work inside a constructor.
JTChatVC::JTChatVC(std::shared_ptr<JTSessionInfo> copy, JTChatBridge bridge)
    : model_(JTChatModel::create(std::move(copy), std::move(bridge)))
{
    // The default picker for an "@" in a group. It turns the selector's contact into the plain
    // name and id that the model takes, and a null contact into nullopt, so selectMember needs to
    // know nothing of JTContacter.
    memberPicker_ = [](std::shared_ptr<JTSessionInfo> session,
                        std::function<void(std::optional<JTChatMember>)> picked) {
        return JTGroupChatSelectorVC::memberSelector(
            std::move(session), [picked](const std::shared_ptr<JTContacter>& who) {
                if (!who)
                    return picked(std::nullopt);
                picked(JTChatMember { who->name, who->contacterID });
            });
    };
}

JTChatVC::~JTChatVC()
{
    // The observers were registered under this address in viewDidLoad. Their closures hold weak
    // pointers, but the entries themselves would stay in the center if they were not taken out
    // here.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The model may outlive the screen in the engine's hands for a moment: it must not call
    // back into a dead screen.
    model_->setChangeHandler(nullptr);
    model_->setWillUpdateChatSession(nullptr);
}

// Views ------------------------------------------------------------------------------------

void JTChatVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    auto self = std::static_pointer_cast<JTChatVC>(shared_from_this());
    // Closures stored in the center, the model and the gestures capture this weak pointer. A
    // strong one would make a cycle through the members that own those closures, and the
    // destructor would not run.
    std::weak_ptr<JTChatVC> weak = self;
    view()->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    setNavBarWithTitle(model_->session()->sessionName);

    double width = ui::Screen::size().width;
    double height = ui::Screen::size().height;
    // The bottom edge of the usable area in the view's own coordinates: 603 on a 667-high screen.
    // The table ends and the bar starts at top - kBarHeight, and the pads wait at top, just under
    // the bar, until raisePad lifts them.
    double top = height - navigationAllowance(height);

    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, width, top - kBarHeight });
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect { 0, 0, width, 10 }));
    // Rows are measured as they come into view: a long chat opens at the cost of one screen.
    table_->estimatedRowHeight = kEstimatedRowHeight;
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(table_);
    // A tap and a pan on the table both close whatever covers it. They start disabled and
    // setGesturesEnabled turns them on while the keyboard or a pad is up, so that ordinary taps
    // and drags in the chat are left alone.
    for (int i = 0; i < 2; ++i) {
        auto action = [weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock())
                s->tapGestureAction();
        };
        std::shared_ptr<ui::GestureRecognizer> g;
        if (i == 0)
            g = std::make_shared<ui::TapGestureRecognizer>(action);
        else
            g = std::make_shared<ui::PanGestureRecognizer>(action);
        g->setEnabled(false);
        table_->addGestureRecognizer(g);
        gestures_.push_back(g);
    }

    toolbar_ = JTChatToolbar::create({ 0, top - kBarHeight, width, kBarHeight },
        std::static_pointer_cast<JTChatToolbarDelegate>(self), false, false, model_->session());
    toolbar_->sessionID = model_->sessionID();
    actionPad_ = JTChatActionPad::create({ 0, top, width, kActionPadHeight },
        std::static_pointer_cast<JTChatActionPadDelegate>(self), false,
        model_->session()->sessionType);
    emotionPad_ = JTEmotionPad::create(
        { 0, top, width, kEmotionPadHeight }, std::static_pointer_cast<JTEmotionPadDelegate>(self));
    view()->addSubview(toolbar_);
    view()->addSubview(actionPad_);
    view()->addSubview(emotionPad_);

    setCustomImageButton(
        [weak] {
            if (auto s = weak.lock())
                s->chatSettingPressed();
        },
        model_->isGroup() ? "group_setting" : "msg_contacts", std::nullopt, false);

    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        this, ui::kKeyboardWillShowNotification, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock())
                s->willShowKeyboard(n);
        });
    center.addObserver(
        this, ui::kKeyboardWillHideNotification, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock())
                s->willHideKeyboard(n);
        });

    // A voice letter played elsewhere shows as read.
    center.addObserver(this, chatntf::kUrgentAudioHasRead, [weak](const foundation::Notification&) {
        if (auto s = weak.lock())
            s->table_->reloadData();
    });
    // Renames are watched for groups alone. The notification covers every room, so the room's id
    // is compared with this session before the name is written to the session copy and the title.
    if (model_->isGroup()) {
        center.addObserver(this, "groupChangeNameNtf", [weak](const foundation::Notification& n) {
            auto s = weak.lock();
            auto room = n.userInfo.get("userInfoKey").objectAs<RoomInfoModel>();
            if (!s || !room || room->roomJid != s->model_->sessionID())
                return;
            s->model_->session()->sessionName = room->roomName;
            s->setNavBarWithTitle(room->roomName);
        });
    }

    // Both handlers have to be in place before load, because the changes it reports reach the
    // table through apply.
    model_->setChangeHandler([weak](const JTChatChange& change) {
        if (auto s = weak.lock())
            s->apply(change);
    });
    model_->setWillUpdateChatSession([weak](const JTChatModel::SessionPtr& copy) {
        auto s = weak.lock();
        if (!s)
            return;
        if (auto d = s->delegate_.lock())
            d->willUpdateChatSession(copy);
    });
    // While loading_ is set, apply notes a ReloadAll in reloadPending_ instead of reloading. A
    // ScrollToRow that follows within load can then do the reload and the positioning in one pass
    // and clear the flag; if none comes, the reload is made up for below.
    loading_ = true;
    model_->load();
    loading_ = false;
    if (reloadPending_) {
        reloadPending_ = false;
        table_->reloadData();
    }
    prepareFirstRows();
}

// The first row a chat shows reads ICU's zone and date data for its time row, the contacts file
// for its avatar and draws the placeholder of a person without a record: together more than a
// frame, on the turn that shows the first message sent into an empty chat. The chat does them
// here, off the main queue, while it opens; the row then finds them ready.
void JTChatVC::prepareFirstRows()
{
    auto user = JTCurrentUserProvider::current();
    if (!user)
        return;
    std::string userID = user->userID();
    std::string corpID = user->corpID();
    std::string sessionID = model_->sessionID();
    std::vector<std::string> people { userID };
    // In a one-to-one chat the peer's id is the part of the session id before the first
    // underscore: "12_34" gives "12". Without an underscore find returns npos and substr keeps the
    // whole id.
    if (!model_->isGroup())
        people.push_back(sessionID.substr(0, sessionID.find('_')));
    // The block captures copies and not the screen, so it can finish after the chat was closed.
    // Nothing in it may touch the views or the model, which belong to the main queue.
    foundation::DispatchQueue::global()->async([people, userID, corpID, sessionID] {
        (void)NSUtil::timeStampLabel(foundation::Clock::shared()->now());
        auto store = JTContactsDatabase::create(userID, corpID);
        // Noted after opening (which may set the file up) and before the read: a write
        // meanwhile keeps the records from being used.
        std::uint64_t changes = JTContactsDatabase::changeCount();
        // A person who was not found is listed too, with a null record, so the list has one entry
        // for each id in people.
        std::vector<std::pair<std::string, std::shared_ptr<JTContacter>>> records;
        for (const auto& id : people) {
            auto record = store ? store->getLocalContacterWithContactID(id) : nullptr;
            if (!record)  // a person without a record shows the cached "未知" placeholder
                NSUtil::getAvatarDataWithContacter(NSUtil::AvatarContactPtr {}, nullptr);
            records.emplace_back(id, std::move(record));
        }
        // The result goes back to the main queue, where the rows are built. The change count
        // travels with the records because writes may have happened since it was taken.
        foundation::DispatchQueue::main()->async([records, changes, userID, corpID, sessionID] {
            chatbubble::keepMemoizedContacts(sessionID, userID, corpID, changes, records);
        });
    });
}

void JTChatVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController(); nav && !nav->viewControllers().empty())
        rootScreen_ = nav->viewControllers().front();
    model_->setOnNavigationStack(true);
    // Made on the first appearance and kept, so coming back from a pushed screen reuses the same
    // player; only beginObserver is repeated each time.
    if (!voicePlayer_) {
        voicePlayer_ = JTAudioPlayerManager::createWithSession(model_->session());
        // The rows are the model's, not the conversation's array.
        std::weak_ptr<JTChatModel> weak = model_;
        // Finds a message by id with a linear search through the rows the model holds at that
        // moment. The weak model keeps the player from prolonging the model's life; with the model
        // gone or the id not loaded, the player gets nullptr.
        voicePlayer_->setMessageLookup(
            [weak](const std::string& messageID) -> std::shared_ptr<MessageModel> {
                auto model = weak.lock();
                if (!model)
                    return nullptr;
                for (const auto& m : model->messages())
                    if (m && m->messageID == messageID)
                        return m;
                return nullptr;
            });
    }
    voicePlayer_->beginObserver();
    std::string draft = model_->willAppear();
    // An empty draft leaves the bar's text alone. After a draft is set, the bar has to be resized
    // by hand, since a text of several lines needs a higher bar.
    if (!draft.empty()) {
        toolbar_->inputTextView()->setText(draft);
        toolbar_->refreshToolbarSize();
    }
}

void JTChatVC::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    setNavBarWithTitle(model_->session()->sessionName);
    model_->didAppear();
}

// Tells a screen that is merely covered from one that is leaving. With a settings page pushed, the
// stack holds list, chat and settings: the chat is still on it and the size is 3, so toRoot is
// false. After a pop the chat is no longer found and toRoot is true.
void JTChatVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    if (voicePlayer_)
        voicePlayer_->stopAudioPlayer();
    auto nav = navigationController();
    bool stillOnStack = false;
    if (nav) {
        const auto& stack = nav->viewControllers();
        stillOnStack = std::find(stack.begin(), stack.end(), shared_from_this()) != stack.end();
    }
    // Popped (or the stack went back to its root): the list takes the copy back.
    bool toRoot = !nav || !stillOnStack || nav->viewControllers().size() <= 1;
    // The stack state is set before willDisappear, which gets the bar's current text as the draft
    // together with toRoot.
    model_->setOnNavigationStack(stillOnStack);
    model_->willDisappear(toolbar_->inputTextView()->text(), toRoot);
}

// Model changes ----------------------------------------------------------------------------

void JTChatVC::apply(const JTChatChange& change)
{
    using Kind = JTChatChange::Kind;
    // Built for every kind of change, though only those about a single row use it. The table has
    // one section, so the section is 0 throughout.
    ui::IndexPath path { 0, static_cast<long>(change.row) };
    switch (change.kind) {
    case Kind::ReloadAll:
        if (loading_)
            reloadPending_ = true;
        else
            table_->reloadData();
        break;
    // A page of rows joins at one end. For a page of 20 above, change.row is 0 and count 20: the
    // new rows take 0 to 19 and the former first row becomes row 20, which is the one reloaded. A
    // page below needs neither the anchoring nor the reload.
    case Kind::InsertRows: {
        std::vector<ui::IndexPath> paths;
        for (std::size_t i = 0; i < change.count; ++i)
            paths.push_back({ 0, static_cast<long>(change.row + i) });
        table_->beginUpdates();
        if (change.row == 0) {
            // Older rows above: what the user reads stays where it is.
            table_->keepVisibleRowsInPlace();
            table_->insertRows(paths);
            // The row that was first loses its time row when the one before is close.
            table_->reloadRows({ { 0, static_cast<long>(change.count) } });
        } else {
            table_->insertRows(paths);
        }
        table_->endUpdates();
        // A fast scroll may be near the edge again already.
        scrollViewDidScroll(*table_);
        break;
    }
    case Kind::InsertRow: {
        table_->beginUpdates();
        table_->insertRows({ path });
        table_->endUpdates();
        // A late arrival takes its place above; only the newest row slides in and scrolls.
        if (change.row + 1 != model_->messages().size())
            break;
        // The keyboard or a pad may be up, so the table is shifted just enough to bring the new
        // row above it. With nothing covering the table, delta is 0 and this resets the shift.
        double delta = deltaYForRow(change.row);
        table_->setTransform(ui::AffineTransform::translation(0, -delta));
        double screen = ui::Screen::size().height;
        double y = table_->contentOffset().y;
        double content = table_->contentSize().height;
        // A peer's row scrolls only a reader who is near the bottom.
        if (change.fromSend || y + screen > content - 0.5 * screen || content <= screen)
            table_->scrollToRow(path, ui::TableViewScrollPosition::Bottom, true);
        break;
    }
    case Kind::DeleteRow:
        table_->beginUpdates();
        table_->deleteRows({ path }, ui::TableViewRowAnimation::Fade);
        table_->endUpdates();
        break;
    case Kind::ReloadRow:
        // A letter's new member lists refresh its shown bubble; a rebuilt one would judge the
        // letter's age again.
        if (change.row < model_->messages().size()) {
            const auto& message = model_->messages()[change.row];
            const auto& urgent = JTChatUrgentBubbles::current();
            auto cell = table_->cellForRowAtIndexPath(path);
            // The reload below is the fallback for whatever cannot be refreshed in place: a row of
            // another kind, a row with no cell at the moment, no refresh installed, or a bubble
            // that refuses because it belongs to another message.
            if (message && message->attribute == "jimao" && cell && urgent.refresh
                && urgent.refresh(*cell, message))
                break;
        }
        table_->reloadRows({ path });
        break;
    case Kind::Title:
        setNavBarWithTitle(change.text);
        break;
    case Kind::Toast:
        Alert::showPopInfoWithTimeout(view(), change.text);
        break;
    case Kind::ScrollToRow: {
        auto position = change.position == JTChatChange::Position::Middle
            ? ui::TableViewScrollPosition::Middle
            : ui::TableViewScrollPosition::Bottom;
        // A reload held back during load is carried out here together with the positioning.
        // Clearing the flag first keeps viewDidLoad from reloading once more and losing the
        // position. If the row is not among the messages, the table is reloaded without a target.
        if (reloadPending_) {
            reloadPending_ = false;
            if (change.row < model_->messages().size())
                table_->reloadData(path, position);
            else
                table_->reloadData();
        } else if (change.row < model_->messages().size()) {
            table_->scrollToRow(path, position, change.animated);
        }
        break;
    }
    case Kind::Read: {
        auto& app = ui::Application::shared();
        // The messages read here come off the application's badge, which counts more than this
        // chat; hence a subtraction and not a new value.
        app.setIconBadgeNumber(app.iconBadgeNumber() - static_cast<long>(change.count));
        break;
    }
    }
}

// Table ------------------------------------------------------------------------------------

long JTChatVC::numberOfRowsInSection(ui::TableView&, long)
{
    numOfRows_ = model_->messages().size();
    return static_cast<long>(numOfRows_);
}

namespace {

// A waiting bubble of type T refilled with the row's message, else a new one. A waiting cell of
// another type under the same identifier (the announcement card shares the text one) is left.
template <class T, class Delegate>
std::shared_ptr<ui::TableViewCell> bubbleCell(ui::TableView& table, const char* identifier,
    const std::shared_ptr<MessageModel>& m, const std::shared_ptr<JTSessionInfo>& session,
    bool stamp, const std::weak_ptr<Delegate>& delegate)
{
    // The cast decides whether the waiting cell can be refilled. It gives null both for an empty
    // queue and for a cell of another type, and either way a new bubble is made.
    if (auto cell = std::dynamic_pointer_cast<T>(table.dequeueReusableCell(identifier))) {
        cell->reuseCell(m, session, stamp, delegate);
        return cell;
    }
    return T::create(identifier, m, session, stamp, delegate);
}

}  // namespace

std::shared_ptr<ui::TableViewCell> JTChatVC::cellForRow(ui::TableView& table, ui::IndexPath path)
{
    const auto& messages = model_->messages();
    auto row = static_cast<std::size_t>(path.row);
    // A row past the end gets a blank cell instead of an out-of-range read, in case the table asks
    // while its row count and the model differ.
    if (row >= messages.size())
        return std::make_shared<ui::TableViewCell>();
    const auto& message = messages[row];
    const auto& session = model_->session();
    bool stamp = model_->showsTimeStampAt(row);
    auto self = std::static_pointer_cast<JTChatVC>(shared_from_this());
    auto bubble = JTChatRules::bubbleFor(*message);
    // Left empty when the row rules give the bubble no delegate; the text bubble then has nobody
    // to report taps to.
    std::weak_ptr<JTChatMessageTextCellDelegate> textDelegate;
    if (bubble.hasDelegate)
        textDelegate = std::static_pointer_cast<JTChatMessageTextCellDelegate>(self);
    using Kind = JTChatRules::BubbleKind;
    switch (bubble.kind) {
    case Kind::UrgentLetter:
        // With bubbles installed, the letter is handed over whole, and a null answer becomes a
        // blank cell, matching the height of 0 such a row has. With none installed, control falls
        // into the next case and the letter shows as text.
        if (const auto& urgent = JTChatUrgentBubbles::current(); urgent.isInstalled()) {
            auto cell = urgent.bubble(table, message, session, stamp, timeDifference,
                { std::weak_ptr<JTChatJmxTextCellDelegate>(self),
                    std::weak_ptr<JTChatJmxAudioCellDelegate>(self) });
            return cell ? cell : std::make_shared<ui::TableViewCell>();
        }
        [[fallthrough]];
    case Kind::TextReplaced: {
        // The bubble shows a stand-in text, as the row was measured; its operations are
        // matched back to the row's own message by id.
        auto shown = std::make_shared<MessageModel>(*message);
        // Two kinds arrive here. TextReplaced shows the fixed upgrade text, while an urgent letter
        // that fell through shows the content field read from its JSON body.
        shown->msg = bubble.kind == Kind::TextReplaced ? std::string(JTChatRules::kUpgradeText)
                                                       : JTJmxObject(message->msg).content.string();
        return bubbleCell<JTChatMessageTextCell>(
            table, bubble.identifier, shown, session, stamp, textDelegate);
    }
    case Kind::Text:
    case Kind::Location:
    case Kind::Notice:
        return bubbleCell<JTChatMessageTextCell>(
            table, bubble.identifier, message, session, stamp, textDelegate);
    case Kind::Picture:
        return bubbleCell<JTChatMessageImageCell>(table, bubble.identifier, message, session, stamp,
            std::weak_ptr<JTChatMessageImageCellDelegate>(self));
    case Kind::Voice:
        return bubbleCell<JTChatMessageAudioCell>(table, bubble.identifier, message, session, stamp,
            std::weak_ptr<JTChatMessageAudioCellDelegate>(self));
    case Kind::CloudFile:
        return bubbleCell<JTChatMessageFileCell>(table, bubble.identifier, message, session, stamp,
            std::weak_ptr<JTChatMessageFileCellDelegate>(self));
    case Kind::RichText:
        return bubbleCell<JTChatMessageRichTextCell>(table, bubble.identifier, message, session,
            stamp, std::weak_ptr<JTChatMessageRichTextCellDelegate>(self));
    case Kind::VoiceCall:
        return bubbleCell<JTVoiceTableViewCell>(table, bubble.identifier, message, session, stamp,
            std::weak_ptr<JTVoiceTableViewCellDelegate>(self));
    case Kind::GroupChange:
        if (auto cell = std::dynamic_pointer_cast<JTChatMessageGroupChangeCell>(
                table.dequeueReusableCell(bubble.identifier))) {
            cell->reuseCell(message, stamp);
            return cell;
        }
        return JTChatMessageGroupChangeCell::create(bubble.identifier, message, stamp);
    case Kind::Announcement:
        // The card has no refill; it is made for its message.
        return JTChatMessageAnnouncementCellTableViewCell::create(bubble.identifier, message);
    }
    return std::make_shared<ui::TableViewCell>();
}

std::optional<double> JTChatVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    // The model gets the row context with the call, since a height depends on the screen's size
    // and on whether the chat is a group.
    return model_->heightForRow(static_cast<std::size_t>(path.row), rowContext());
}

std::optional<double> JTChatVC::estimatedHeightForRow(ui::TableView&, ui::IndexPath path)
{
    // No row context goes along, so the answer can rest only on what the model already holds. This
    // keeps estimates cheap for rows that are not on screen.
    return model_->knownHeightForRow(static_cast<std::size_t>(path.row));
}

// Paging ---------------------------------------------------------------------------------------

bool JTChatVC::wantsOlderPage() const
{
    // Within a screen of the first loaded row.
    return model_->hasOlder() && table_->contentOffset().y < table_->bounds().height();
}

// The mirror of wantsOlderPage for the lower end. With 3000 of content, an offset of 2000 and a
// table 553 high, 447 lies below the visible part; that is less than one table height, so a page
// is wanted.
bool JTChatVC::wantsNewerPage() const
{
    double below
        = table_->contentSize().height - table_->contentOffset().y - table_->bounds().height();
    return model_->hasNewer() && below < table_->bounds().height();
}

void JTChatVC::scrollViewDidScroll(ui::ScrollView&)
{
    // Runs on every scroll step, so the cheap checks come first. A load already queued answers for
    // the steps that follow it, which keeps one flick from queueing a load per step.
    if (!table_ || pageLoadPending_ || (!wantsOlderPage() && !wantsNewerPage()))
        return;
    schedulePageLoad();
}

void JTChatVC::schedulePageLoad()
{
    pageLoadPending_ = true;
    // Not inside the scroll: the table may be laying itself out when it reports one.
    std::weak_ptr<JTChatVC> weak = std::static_pointer_cast<JTChatVC>(shared_from_this());
    foundation::DispatchQueue::main()->async([weak] {
        auto s = weak.lock();
        if (!s)
            return;
        // Lowered before the load, since the inserted rows make apply call scrollViewDidScroll
        // again; with the flag still up, that check would be dropped and a fast scroll could stop
        // at the edge. The conditions are tested afresh because the table may have moved since the
        // block was queued.
        s->pageLoadPending_ = false;
        if (s->wantsOlderPage())
            (void)s->model_->loadOlder();
        else if (s->wantsNewerPage())
            (void)s->model_->loadNewer();
    });
}

// Built anew for each height request from the current screen size, so no stored context can go
// stale.
JTChatRules::RowContext JTChatVC::rowContext() const
{
    const ui::Size screen = ui::Screen::size();
    return JTChatRules::rowContext(
        model_->isGroup(), model_->sessionID(), screen.width, screen.height);
}

std::optional<std::size_t> JTChatVC::rowOf(const MessageModel& message) const
{
    const auto& messages = model_->messages();
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i]->messageID == message.messageID)
            return i;
    return std::nullopt;
}

// Covers -----------------------------------------------------------------------------------

double JTChatVC::coverHeight() const
{
    // The order matters while one cover replaces another and two flags are set for a moment: the
    // keyboard wins over the pads. raisePad therefore lowers the keyboard's flag before it asks
    // for an offset.
    if (isKeyBoardShow_)
        return keyboardHeight_;
    if (isActionPadShow_)
        return kActionPadHeight;
    if (isEmotionPadShow_)
        return kEmotionPadHeight;
    return 0;
}

// How far the table must move up so that the row clears the cover. It reads the flags through
// coverHeight, so they must already describe the new state. No cover, an unknown row or an empty
// chat gives 0.
double JTChatVC::deltaYForRow(std::size_t row) const
{
    double cover = coverHeight();
    if (cover <= 0 || !table_ || row >= model_->messages().size())
        return 0;
    ui::Rect r = table_->rectForRow({ 0, static_cast<long>(row) });
    // The row in the screen's view: the table scrolls, so subtract its offset.
    double rowBottom = table_->frame().y() + r.maxY() - table_->contentOffset().y;
    // With a cover of 216 and a table ending at 553, a row ending at 500 has 53 free below it, so
    // the table moves 163. A row ending at 300 has 253 free and needs no move; one ending past 553
    // gets the full 216 and no more, so no gap opens above the cover.
    double delta = cover - (table_->frame().maxY() - rowBottom);
    return std::clamp(delta, 0.0, cover);
}

void JTChatVC::moveCovers(double tableOffset, double barOffset, double duration)
{
    // The table and the bar change in the same block so that they travel together. The offsets may
    // differ: the bar rises by the full cover, the table by only what its last row needs.
    auto change = [this, tableOffset, barOffset] {
        table_->setTransform(ui::AffineTransform::translation(0, -tableOffset));
        liftBar(barOffset);
    };
    if (duration <= 0)
        change();
    else
        ui::View::animate(duration, change);
}

void JTChatVC::liftBar(double height)
{
    // The bar moves by its frame, not a transform: it grows upwards by resetting its own frame,
    // which a translation would throw off.
    double top = ui::Screen::size().height - navigationAllowance(ui::Screen::size().height);
    ui::Rect f = toolbar_->frame();
    // Measured from the bar's lower edge, so a bar that has grown to several lines keeps its
    // height. With top at 603 and a lift of 216, a 50-high bar goes to 337 and a 90-high one to
    // 297; both end at 387.
    toolbar_->setFrame({ f.x(), top - height - f.height(), f.width(), f.height() });
}

void JTChatVC::setGesturesEnabled(bool enabled)
{
    for (const auto& g : gestures_)
        g->setEnabled(enabled);
}

namespace {

std::size_t referenceRow(JTChatVC& screen)
{
    // The last row is what stays visible when something covers the table. The empty case is caught
    // first because 0 - 1 in an unsigned size wraps to a huge number; deltaYForRow then rejects
    // row 0 of an empty chat.
    return screen.model()->messages().empty() ? 0 : screen.model()->messages().size() - 1;
}

}  // namespace

// Works out the position from scratch each time, so a second notification with another keyboard
// height simply replaces the first.
void JTChatVC::willShowKeyboard(const foundation::Notification& n)
{
    std::size_t row = referenceRow(*this);
    if (!model_->messages().empty())
        table_->scrollToRow(
            { 0, static_cast<long>(row) }, ui::TableViewScrollPosition::Bottom, true);
    keyboardHeight_ = ui::keyboardFrameEnd(n).height();
    keyboardDuration_ = ui::keyboardAnimationDuration(n);
    // Noted before the pads are hidden, since hiding clears the flags. When the keyboard takes
    // over from a pad, the bar jumps to its place with duration 0 instead of following the pad
    // down and coming up again.
    bool padWasOpen = isActionPadShow_ || isEmotionPadShow_;
    if (isActionPadShow_)
        hideActionPad();
    if (isEmotionPadShow_)
        hideEmotionPad();
    // Set after the pads are hidden and before deltaYForRow, which would otherwise see no cover
    // and answer 0.
    isKeyBoardShow_ = true;
    double offset = deltaYForRow(row);
    moveCovers(offset, keyboardHeight_, padWasOpen ? 0 : keyboardDuration_);
    // Comes last because hiding a pad goes through lowerPad, which disables the gestures.
    setGesturesEnabled(true);
}

void JTChatVC::willHideKeyboard(const foundation::Notification& n)
{
    keyboardDuration_ = ui::keyboardAnimationDuration(n);
    isKeyBoardShow_ = false;
    // raisePad ends editing while its pad's flag is already set, so this branch is how a change
    // from keyboard to pad is told from a plain dismissal. Lowering the bar here would work
    // against the pad's own animation.
    if (isActionPadShow_ || isEmotionPadShow_) {
        // A pad is opening: the bar stays where the pad puts it.
        table_->setTransform(ui::AffineTransform::identity());
    } else {
        moveCovers(0, 0, keyboardDuration_);
        setGesturesEnabled(false);
    }
}

// The caller must set the pad's flag first, because the offset is computed from the flags. The row
// scrolls to the bottom, then the table, the bar and the pad rise in one animation.
void JTChatVC::raisePad(const std::shared_ptr<ui::View>& pad, double height)
{
    std::size_t row = referenceRow(*this);
    if (!model_->messages().empty())
        table_->scrollToRow(
            { 0, static_cast<long>(row) }, ui::TableViewScrollPosition::Bottom, true);
    bool keyboardWasUp = isKeyBoardShow_;
    // Lowered by hand before deltaYForRow so that the pad's height counts and not the keyboard's.
    // The earlier value is kept, since it decides whether editing has to be ended.
    isKeyBoardShow_ = false;
    double offset = deltaYForRow(row);
    if (keyboardWasUp)
        view()->endEditing(true);
    double top = ui::Screen::size().height - navigationAllowance(ui::Screen::size().height);
    ui::View::animate(kPadAnimation, [this, pad, height, offset, top] {
        table_->setTransform(ui::AffineTransform::translation(0, -offset));
        liftBar(height);
        ui::Rect f = pad->frame();
        // The pad's upper edge meets the bar's lower one: with top at 603, a pad 200 high moves to
        // 403, and liftBar puts the bar's bottom at 403 as well.
        pad->setFrame({ f.x(), top - height, f.width(), f.height() });
    });
    setGesturesEnabled(true);
}

// The reverse of raisePad: the table loses its shift, the bar returns to the bottom and the pad
// goes back under it. It also disables the gestures, so whoever opens another cover afterwards has
// to enable them again.
void JTChatVC::lowerPad(const std::shared_ptr<ui::View>& pad)
{
    double top = ui::Screen::size().height - navigationAllowance(ui::Screen::size().height);
    ui::View::animate(kPadAnimation, [this, pad, top] {
        table_->setTransform(ui::AffineTransform::identity());
        liftBar(0);
        ui::Rect f = pad->frame();
        pad->setFrame({ f.x(), top, f.width(), f.height() });
    });
    setGesturesEnabled(false);
}

void JTChatVC::showActionPad()
{
    // Already open: only the bar's input type is switched. Raising again would scroll and animate
    // for nothing.
    if (isActionPadShow_) {
        toolbar_->switchInputType(1);
        return;
    }
    // The other pad goes down first, because hiding it resets the bar and disables the gestures.
    // raisePad then sets both for the new pad; in the opposite order the new pad would lose them.
    if (isEmotionPadShow_)
        hideEmotionPad();
    isActionPadShow_ = true;
    raisePad(actionPad_, kActionPadHeight);
}

void JTChatVC::hideActionPad()
{
    // Hiding a pad that is not up has to do nothing: lowerPad would pull the bar down from under
    // the keyboard or the other pad.
    if (!isActionPadShow_)
        return;
    lowerPad(actionPad_);
    isActionPadShow_ = false;
}

void JTChatVC::showEmotionPad(std::int64_t location)
{
    // Taken over even when the pad is already open, since the cursor may have moved since the last
    // time and inputEmotion inserts at this location.
    emotionLocation_ = location;
    if (isEmotionPadShow_) {
        toolbar_->switchInputType(1);
        return;
    }
    if (isActionPadShow_)
        hideActionPad();
    isEmotionPadShow_ = true;
    raisePad(emotionPad_, kEmotionPadHeight);
}

void JTChatVC::hideEmotionPad()
{
    if (!isEmotionPadShow_)
        return;
    lowerPad(emotionPad_);
    isEmotionPadShow_ = false;
}

void JTChatVC::tapGestureAction()
{
    // Closes one cover per gesture, the keyboard before a pad. endEditing leads to
    // willHideKeyboard, which puts the table and the bar back, so nothing is moved here.
    if (isKeyBoardShow_)
        view()->endEditing(true);
    else if (isActionPadShow_)
        hideActionPad();
    else if (isEmotionPadShow_)
        hideEmotionPad();
}

void JTChatVC::changeTableViewContentOffest(double offset)
{
    table_->setTransform(ui::AffineTransform::translation(0, -offset));
}

// Sending ----------------------------------------------------------------------------------

void JTChatVC::sendText(const std::string& text)
{
    emotionLocation_ = -1;
    // When the model refuses the text, it stays in the bar for the user to correct. Once it is
    // accepted, the bar is emptied and shrunk, and the model is told, as it is when the user
    // clears the field himself.
    if (!model_->sendText(text))
        return;
    toolbar_->inputTextView()->setText("");
    toolbar_->refreshToolbarSize();
    model_->inputEmptied();
}

void JTChatVC::inputTextDidChange(const std::string& text)
{
    if (text.empty())
        model_->inputEmptied();
}

void JTChatVC::sendMessageWithEmotionPad()
{
    if (!model_->sendTextFromPad(toolbar_->inputTextView()->text()))
        return;
    toolbar_->inputTextView()->setText("");
    toolbar_->refreshToolbarSize();
    model_->inputEmptied();
}

void JTChatVC::sendAudio(const std::string& name, const std::string& path)
{
    model_->sendAudio(name, path);
}

void JTChatVC::sendImage(const std::shared_ptr<ui::Image>& image, double compressionQuality)
{
    // A missing image or a failed encoding sends nothing. The size passed along is the image's
    // own, next to the encoded bytes.
    if (!image)
        return;
    auto jpeg = image->encodeJPEG(compressionQuality);
    if (!jpeg)
        return;
    model_->sendImage(*jpeg, image->size().width, image->size().height);
}

void JTChatVC::inputEmotion(const std::string& key)
{
    auto& textView = *toolbar_->inputTextView();
    auto edit = JTChatRules::insertEmoticon(textView.text(), emotionLocation_, key);
    textView.setText(edit.text);
    // The location names the character before the cursor, so the cursor itself is one further:
    // location 4 puts it at 5. Storing it lets the next emoticon follow this one without asking
    // the bar again.
    emotionLocation_ = edit.selectedLocation;
    textView.setSelectedRange({ static_cast<std::size_t>(edit.selectedLocation + 1), 0 });
    toolbar_->refreshToolbarSize();
}

void JTChatVC::deleteWithEmotionPad()
{
    auto dic = NSUtil::loadEmotionDic();
    auto& textView = *toolbar_->inputTextView();
    // The predicate tells the rules which keys are known emoticons, so that a whole emoticon code
    // can be told from ordinary text.
    textView.setText(JTChatRules::deleteFromPad(
        textView.text(), [&dic](std::string_view k) { return !dic[k].isAbsent(); }));
    // Counted in UTF-16 units, as the text view counts its ranges. A remaining length of 5 gives
    // 4, and an emptied field gives -1; the cast to a signed type before the subtraction makes
    // that possible.
    emotionLocation_ = static_cast<std::int64_t>(foundation::utf16Length(textView.text())) - 1;
    toolbar_->refreshToolbarSize();
}

// Pushed screens ---------------------------------------------------------------------------

void JTChatVC::chatSettingPressed()
{
    // Membership is checked first, so somebody who has left the group sees a notice instead of
    // settings. The analytics event follows the navigation check and counts only openings that go
    // ahead.
    if (!model_->isMember()) {
        Alert::showPopInfoWithTimeout(view(), kNotMemberText);
        return;
    }
    auto nav = navigationController();
    if (!nav)
        return;
    device::Analytics::shared()->event("Chat_Setting");
    std::shared_ptr<ui::ViewController> settings;
    if (model_->isGroup())
        settings = JTChatGroupSettingVC::create(model_->session());
    else
        settings = JTChatSettingVC::create(model_->session());
    nav->pushViewController(settings, true);
}

void JTChatVC::showHistory()
{
    auto defaults = foundation::UserDefaults::standard();
    // The first visit removes the pad's new-feature mark and posts a notification so that others
    // can drop theirs. The stored key makes later visits skip this.
    if (defaults->objectForKey(kHistorySeenKey).isAbsent()) {
        defaults->setObject(foundation::Value("YES"), kHistorySeenKey);
        if (actionPad_ && actionPad_->history_Msg_new) {
            actionPad_->history_Msg_new->removeFromSuperview();
            actionPad_->history_Msg_new.reset();
        }
        foundation::NotificationCenter::defaultCenter().post(kJMXTrackPointRemoveNtf);
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTHistoryChatVC>(*model_->session()), true);
}

// Pad entries ------------------------------------------------------------------------------

namespace {

JTChatVC::UrgentLetterEntry& urgentLetterEntry()
{
    // A function-local static exists from its first use on, so installing during start-up does not
    // depend on the order in which globals are initialised. Before an install the entry is empty,
    // which sendSecret tests for.
    static JTChatVC::UrgentLetterEntry entry;
    return entry;
}

}  // namespace

void JTChatVC::installUrgentLetterEntry(UrgentLetterEntry entry)
{
    urgentLetterEntry() = std::move(entry);
}

void JTChatVC::sendSecret(const std::shared_ptr<void>&)
{
    auto defaults = foundation::UserDefaults::standard();
    // The composer's recording reads which conversation it is for.
    defaults->setObject(foundation::Value(model_->sessionID()), "SessionID");
    auto* window = view()->window();
    const auto& entry = urgentLetterEntry();
    if (!entry || !window) {
        foundation::logInfo(kTag, "urgent letters are not installed; the entry does nothing");
        return;
    }
    // Read before the entry is called and written only after it has produced a view, so an attempt
    // that shows nothing does not use up the introduction.
    bool introduction = defaults->objectForKey(kUrgentLetterSeenKey).isAbsent();
    auto shown = entry(
        introduction, model_->session(), std::static_pointer_cast<JTChatVC>(shared_from_this()));
    if (!shown)
        return;
    ui::Rect screen = ui::Screen::bounds();
    // The introduction fills the window by itself. Later calls put the composer at the bottom of a
    // half-dark backdrop: on a 667-high screen, a 400-high composer starts at 267. The backdrop
    // covers the navigation bar too, because it is added to the window and not to the chat's view.
    if (introduction) {
        shown->setFrame(screen);
        window->addSubview(shown);
    } else {
        backView_ = std::make_shared<ui::View>(screen);
        backView_->setBackgroundColor(ui::Color { 0, 0, 0, 0.5 });
        double h = shown->frame().height();
        shown->setFrame({ 0, screen.height() - h, screen.width(), h });
        backView_->addSubview(shown);
        window->addSubview(backView_);
    }
    defaults->setObject(foundation::Value("YES"), kUrgentLetterSeenKey);
}

void JTChatVC::JMXClosed()
{
    // Only the composer has a backdrop; after the introduction there may be none, and the call
    // then does nothing. Resetting the pointer makes a second close harmless.
    if (!backView_)
        return;
    backView_->removeFromSuperview();
    backView_.reset();
}

void JTChatVC::sendFile(const std::shared_ptr<void>&)
{
    foundation::logInfo(kTag, "the pad's file entry does nothing on the chat screen");
}

void JTChatVC::startTeleConference()
{
    foundation::logInfo(kTag, "the pad's conference entry does nothing on the chat screen");
}

void JTChatVC::startVoice()
{
    foundation::logInfo(kTag, "the pad's voice-call entry does nothing on the chat screen");
}

void JTChatVC::sendLocation()
{
    foundation::logInfo(kTag, "the pad's location entry does nothing on the chat screen");
}

// Bubble taps ------------------------------------------------------------------------------

void JTChatVC::showContacter(const std::string& contacterID)
{
    auto store = JTContactsDatabase::create();
    // An empty id or a store that did not open counts as not found, so all three cases end in the
    // same alert.
    auto contact = store && !contacterID.empty()
        ? store->getLocalContacterWithContactID(contacterID)
        : nullptr;
    if (!contact) {
        auto alert = std::make_shared<ui::AlertView>("", kNotInContactsText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTContactsDetailVC>(contact), true);
}

void JTChatVC::showUnreadMemberList(
    const std::vector<std::string>& unread, const std::string& creatorID)
{
    const auto& urgent = JTChatUrgentBubbles::current();
    // isViewLoaded is asked first because view() could load the view merely to find that it has no
    // window.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!urgent.showUnreadMembers || !window)
        return;
    view()->endEditing(true);
    std::weak_ptr<JTChatVC> weak = std::static_pointer_cast<JTChatVC>(shared_from_this());
    urgent.showUnreadMembers(*window, unread, creatorID, [weak](const std::string& id) {
        if (auto self = weak.lock())
            self->showContacter(id);
    });
}

void JTChatVC::showImageBrowserWithMessageModel(
    const std::shared_ptr<MessageModel>& shown, const ui::Rect& rect)
{
    // The bubble's message is exchanged for the model's own by id. If the row has gone in the
    // meantime, or it holds no picture data, nothing opens.
    auto message = held(shown);
    if (!message || !message->imageChatData)
        return;
    auto browser = JTImageBrowserVC::create(
        model_->sessionID(), model_->pictureMessages(), message->imageChatData->imageName, rect);
    std::weak_ptr<JTImageBrowserVC> weakBrowser = browser;
    // The browser is presented without animation and starts its own show only once it is on
    // screen; rect gives it the place of the tapped picture. The weak pointer keeps the closure
    // from holding the browser.
    presentViewController(browser, false, [weakBrowser] {
        if (auto b = weakBrowser.lock())
            b->show();
    });
}

void JTChatVC::showRichTextContent(const std::string& link)
{
    // The rules decide which addresses open and may return a changed form, so the page gets their
    // result and not the card's own link.
    auto url = JTChatRules::webLinkToOpen(link);
    if (!url) {
        foundation::logWarning(kTag, "a link card's address is not a web page; not opened");
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(
            std::make_shared<JTWebViewController>(ui::WebRequest { *url }, std::nullopt, true),
            true);
}

void JTChatVC::selectMember(foundation::TextRange range, bool keyBoardType)
{
    if (!model_->opensMemberPicker() || !memberPicker_)
        return;
    std::weak_ptr<JTChatVC> weak = std::static_pointer_cast<JTChatVC>(shared_from_this());
    // Captured before the picker covers the chat, because range refers to this text and the field
    // may have been refilled by the time a member is chosen.
    std::string before = toolbar_->inputTextView()->text();
    auto picker = memberPicker_(
        model_->session(), [weak, before, range, keyBoardType](std::optional<JTChatMember> member) {
            auto s = weak.lock();
            if (!s)
                return;
            // Coming back restores the draft left when the picker covered the chat; the
            // picked token goes in after that.
            s->dismissViewController(false);
            // Runs for a cancelled picker as well, with no member; the model then decides what
            // text and cursor remain.
            auto pick = s->model_->pickMember(before, range.location, keyBoardType, member);
            auto& textView = *s->toolbar_->inputTextView();
            textView.setText(pick.text);
            textView.setSelectedRange({ pick.cursor, 0 });
            s->toolbar_->refreshToolbarSize();
        });
    if (picker)
        presentViewController(picker, true);
}

// Message actions --------------------------------------------------------------------------

std::vector<std::string> JTChatVC::menuButtons(std::size_t row) const
{
    const auto& messages = model_->messages();
    if (row >= messages.size())
        return {};
    return JTChatModel::actionButtons(*messages[row]);
}

void JTChatVC::pressMenuButton(std::size_t row, const std::string& title)
{
    const auto& messages = model_->messages();
    if (row >= messages.size())
        return;
    // Holds its own reference, because deleting takes the message out of the list that `messages`
    // refers to.
    auto message = messages[row];
    if (title == "拷贝")
        copyMessage(message);
    else if (title == "转发")
        forwardMessage(message);
    else if (title == "删除")
        removeMessage(message);
}

void JTChatVC::showActionDelegate(const std::shared_ptr<MessageModel>& message)
{
    if (!message)
        return;
    // A message that is no longer loaded gets no menu. The row found here serves only to choose
    // the buttons.
    auto row = rowOf(*message);
    if (!row)
        return;
    std::weak_ptr<JTChatVC> weak = std::static_pointer_cast<JTChatVC>(shared_from_this());
    auto buttons = menuButtons(*row);
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "", menuButtons(*row));
    std::weak_ptr<ui::ActionSheet> weakSheet = sheet;
    // The sheet owns this handler, so it refers to the sheet weakly to avoid a cycle. The message
    // is held strongly, and its row is looked up again on the tap: a page of 20 loaded above while
    // the sheet is open moves row 3 to row 23.
    sheet->handler = [weak, message, weakSheet](long index) {
        auto s = weak.lock();
        auto sheet = weakSheet.lock();
        if (!s || !sheet || index == sheet->cancelButtonIndex())
            return;
        if (auto r = s->rowOf(*message))
            s->pressMenuButton(*r, sheet->buttonTitleAtIndex(index));
    };
    sheet->showInView(view());
}

std::shared_ptr<MessageModel> JTChatVC::held(const std::shared_ptr<MessageModel>& message) const
{
    if (!message)
        return nullptr;
    auto row = rowOf(*message);
    return row ? model_->messages()[*row] : nullptr;
}

void JTChatVC::copyMessage(const std::shared_ptr<MessageModel>& message)
{
    // The bubble's own text: a stand-in text copies as shown.
    if (message)
        device::Pasteboard::general()->setString(JTChatRules::withoutEndMarks(message->msg));
}

void JTChatVC::forwardMessage(const std::shared_ptr<MessageModel>& shown)
{
    auto message = held(shown);
    if (!message)
        return;
    // The user is listed, ticked and fixed: he is no one to forward to.
    auto user = JTCurrentUserProvider::current();
    // Without a user the id is empty, which skips the contacts file and leaves own null, so a
    // missing user and a missing record end in the same alert.
    const std::string uid = user ? user->userID() : std::string();
    auto store = uid.empty() ? nullptr : JTContactsDatabase::create();
    auto own = store ? store->getLocalContacterWithContactID(uid) : nullptr;
    if (!own) {
        auto alert = std::make_shared<ui::AlertView>("", kNoOwnContactText,
            std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
        alert->show();
        return;
    }
    std::weak_ptr<JTChatVC> weak = std::static_pointer_cast<JTChatVC>(shared_from_this());
    JTContactSelectorRequest request;
    request.disabled[uid] = own;
    request.callBack = [weak, message](std::optional<JTContacterMap> people) {
        auto s = weak.lock();
        if (!s)
            return;
        // The picker is dismissed on cancel too, since nullopt comes through the same callback.
        // Null contacts are dropped before the model sees the list.
        s->dismissViewController(true);
        if (!people)
            return;
        std::vector<std::shared_ptr<JTContacter>> contacts;
        for (const auto& [id, who] : *people)
            if (who)
                contacts.push_back(who);
        s->model_->forwardMessage(message, contacts);
    };
    // In a navigation of its own: its bar carries "取消" and "确定", the only ways out.
    if (auto picker = JTContactSelector::make(std::move(request)))
        presentViewController(JTNavigationStyle::navigationController(picker), true);
}

void JTChatVC::removeMessage(const std::shared_ptr<MessageModel>& shown)
{
    // A message already gone from the model is ignored. The table is not touched here; the row
    // leaves when the model reports the change to apply.
    if (auto message = held(shown))
        model_->removeMessage(message);
}
