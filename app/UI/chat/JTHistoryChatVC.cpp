// The cloud history screen: a table over HistoryPager's rows with the pull-to-refresh header
// on top, the chat's bubbles as cells (taken from the reuse queue and refilled), and the
// bubbles' operations. Each pull asks the pager for one page; the header's animation ends when
// the page has come, or at once when the oldest row is past the 30-day range (the page still
// loads). Nothing here writes the conversation store or its folder's files.
#include "app/UI/chat/JTHistoryChatVC.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/chat/JTChatMessageAnnouncementCellTableViewCell.h"
#include "app/UI/chat/JTChatMessageAudioCell.h"
#include "app/UI/chat/JTChatMessageFileCell.h"
#include "app/UI/chat/JTChatMessageGroupChangeCell.h"
#include "app/UI/chat/JTChatMessageImageCell.h"
#include "app/UI/chat/JTChatMessageRichTextCell.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatRowMeasure.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTVoiceTableViewCell.h"
#include "app/UI/chat/internal/ChatBubbleSupport.h"
#include "app/UI/chat/model/JTAudioPlayerManager.h"
#include "app/UI/chat/model/JTChatRules.h"
#include "app/UI/chat/model/JTJmxObject.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/Alert.h"
#include "app/common/JTImageBrowserVC.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTSessionOperations.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Shows a conversation's earlier messages from the rows HistoryPager holds, with JTChatRules
// choosing each row's bubble. A pull runs from the refresh header into loadHistory(), through the
// pager and on to pageEnded(), which reloads the table or shows a toast. The table callbacks read
// the pager's rows directly, so a change to those rows needs a matching table update. Operations
// on a message first pass it through held(), which finds the pager's own object for it. Callbacks
// that may come late hold the screen weakly, and self() works only once a shared_ptr owns it.
constexpr const char* kTag = "history";

void alert(const std::string& message)
{
    auto a = std::make_shared<ui::AlertView>(
        "", message, std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    a->show();
}

// A cell of type T from the reuse queue refilled, else a new one.
template <class T, class Delegate, class... Args>
std::shared_ptr<ui::TableViewCell> textLike(ui::TableView& table, const char* identifier,
    const std::shared_ptr<MessageModel>& m, const std::shared_ptr<JTSessionInfo>& session,
    bool stamp, const std::weak_ptr<Delegate>& delegate)
{
    // The cast gives null both when the queue has no cell and when it hands back one of another
    // type; either way a new cell is created below from the same arguments.
    if (auto cell = std::dynamic_pointer_cast<T>(table.dequeueReusableCell(identifier))) {
        cell->reuseCell(m, session, stamp, delegate);
        return cell;
    }
    return T::create(identifier, m, session, stamp, delegate);
}

}  // namespace

std::shared_ptr<ui::ViewController> JTHistoryChatVC::makeForSession(const JTSessionInfo& session)
{
    return std::make_shared<JTHistoryChatVC>(session);
}

JTHistoryChatVC::JTHistoryChatVC(const JTSessionInfo& session, HistoryPager::Request request)
{
    setTitle(kTitle);
    // An empty `request` falls back to the pager's standard one, so a caller can supply its own
    // source of pages.
    pager_ = HistoryPager::create(session, chatbubble::myIMUserName(),
        request ? std::move(request) : HistoryPager::standardRequest());
    // The player is created with the pager's session, so the pager has to exist first.
    audioPlayerManager_ = JTAudioPlayerManager::createWithSession(pager_->session());
}

JTHistoryChatVC::~JTHistoryChatVC()
{
    // Playback is stopped here as well as in viewWillDisappear(), which covers a screen destroyed
    // without having disappeared.
    if (audioPlayerManager_)
        audioPlayerManager_->stopAudioPlayer();
    // Something else may still hold the sheet when the screen goes; without its handler, a late
    // tap does nothing.
    if (sheet_)
        sheet_->handler = nullptr;
}

std::shared_ptr<JTHistoryChatVC> JTHistoryChatVC::self()
{
    // Calling this from the constructor or the destructor would throw, because no shared_ptr owns
    // the object then. That is why delegates and callbacks are wired in viewDidLoad().
    return std::static_pointer_cast<JTHistoryChatVC>(shared_from_this());
}

// Life -----------------------------------------------------------------------------------------

void JTHistoryChatVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    const auto& session = pager_->session();
    // For the gateway contact the session's own name replaces the fixed title set in the
    // constructor.
    if (session->contacterID == kGatewayContact)
        setTitle(session->sessionName);

    // Bubbles and forwarding read pictures and voice files there. Resolving the folder's links
    // and making it costs more than the rest of the opening together, and nothing here writes
    // into it, so it is made off the main thread while the first page is on its way.
    foundation::DispatchQueue::global(foundation::QueuePriority::Low)
        ->async([sessionID = session->sessionID] {
            // The block captures only a copy of the session id, so it can outlive the screen and
            // touches none of its state from the background. A conversation without a folder is
            // skipped, and a failure to make one is only logged.
            auto folder = sessionCacheFolder(sessionID);
            if (!folder)
                return;
            if (auto made = foundation::FileManager::defaultManager().createDirectory(*folder);
                !made)
                foundation::logWarning(
                    kTag, "conversation folder not made: " + made.error().message);
        });

    const ui::Size screen = ui::Screen::size();
    // The 736 case keeps 2 points more than the others: 736 gives 674, while 812 gives 748.
    const double height = screen.height - (screen.height == 736 ? 62 : 64);
    table_ = std::make_shared<ui::TableView>(ui::Rect { 0, 0, screen.width, height });
    table_->setBackgroundColor(ui::Color::clear());
    table_->separatorStyle = ui::TableViewSeparatorStyle::None;
    table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect { 0, 0, screen.width, 10 }));
    table_->setDataSource(self());
    table_->setDelegate(self());
    view()->addSubview(table_);

    std::weak_ptr<JTHistoryChatVC> weak = self();
    refresh_ = ui::RefreshHeader::attach(table_, [weak] {
        if (auto vc = weak.lock())
            vc->loadHistory();
    });
    // This starts the first page too: the header calls the block above, which runs loadHistory().
    // It has to come after refresh_ is assigned, since loadHistory() looks at refresh_ to tell
    // whether the header is already running.
    refresh_->beginRefreshing(true);
}

void JTHistoryChatVC::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    // Repeated at each appearance, because viewWillDisappear() stops the player each time the
    // screen is left.
    audioPlayerManager_->beginObserver();
}

void JTHistoryChatVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    audioPlayerManager_->stopAudioPlayer();
    pager_->session()->msgCurrentIndex = 0;
}

// Pages ----------------------------------------------------------------------------------------

void JTHistoryChatVC::loadHistory()
{
    // Loading takes two passes. A call while the header is idle only starts it and returns; the
    // header's callback then enters again with isRefreshing() true and goes on to the pager.
    // Without the return, one call would go on to the pager twice.
    if (refresh_ && !refresh_->isRefreshing()) {
        // Shown as refreshing; the header calls back here once.
        refresh_->beginRefreshing(true);
        return;
    }
    std::weak_ptr<JTHistoryChatVC> weak = self();
    // Once the animation has ended early, the user can pull again while the page is still on its
    // way. The `started` check below deals with that second pull.
    if (pager_->isOutOfRange(foundation::Clock::shared()->now())) {
        // Far back in time the animation stops at once; the page still comes.
        foundation::DispatchQueue::main()->async([weak] {
            if (auto vc = weak.lock(); vc && vc->refresh_)
                vc->refresh_->endRefreshing();
        });
    }
    bool started = pager_->loadHistory([weak](const HistoryPager::Outcome& outcome) {
        if (auto vc = weak.lock())
            vc->pageEnded(outcome.failed);
    });
    // No new request was made, and that does not count as a failure: the header stops, the table
    // redraws the rows already held, and no toast appears.
    if (!started)
        pageEnded(false);  // the page on its way ends this pull too
}

void JTHistoryChatVC::pageEnded(bool failed)
{
    // A failed page skips the reload and only counts and shows the failure; the rows on screen
    // stay as they are.
    if (failed) {
        ++failuresShown_;
        Alert::showPopInfoWithTimeout(view(), kFailedToast);
    } else if (table_) {
        table_->reloadData();
    }
    // Done after success and failure alike. A header left refreshing would keep its animation
    // running with no page behind it.
    if (refresh_)
        refresh_->endRefreshing();
}

// Rows -----------------------------------------------------------------------------------------

long JTHistoryChatVC::numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(pager_->messages().size());
}

std::optional<double> JTHistoryChatVC::heightForRow(ui::TableView&, ui::IndexPath path)
{
    const ui::Size screen = ui::Screen::size();
    // The height depends on the group flag and the screen size as well as on the message, so the
    // row context is built anew for each call.
    return pager_->heightForRow(static_cast<std::size_t>(path.row),
        JTChatRules::rowContext(
            pager_->isGroup(), pager_->session()->sessionID, screen.width, screen.height));
}

std::shared_ptr<ui::TableViewCell> JTHistoryChatVC::cellForRow(
    ui::TableView& table, ui::IndexPath path)
{
    // A negative row turns into a huge unsigned number, so the single upper bound check below
    // rejects it too. Rows out of range and null entries get a blank cell.
    const auto row = static_cast<std::size_t>(path.row);
    if (row >= pager_->messages().size() || !pager_->messages()[row])
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    MessagePtr m = pager_->messages()[row];
    const auto& session = pager_->session();
    const bool stamp = pager_->showsTimeStampAt(row);
    const JTChatRules::Bubble bubble = JTChatRules::bubbleFor(*m);
    auto me = self();
    // Left empty for kinds that take no delegate; their text bubble then has no screen to report
    // operations to.
    std::weak_ptr<JTChatMessageTextCellDelegate> textDelegate;
    if (bubble.hasDelegate)
        textDelegate = std::static_pointer_cast<JTChatMessageTextCellDelegate>(me);

    using Kind = JTChatRules::BubbleKind;
    switch (bubble.kind) {
    case Kind::UrgentLetter:
        // Urgent letters have bubbles of their own only when these are installed. Otherwise the
        // case falls through and the letter's content is shown in an ordinary text bubble.
        if (const auto& urgent = JTChatUrgentBubbles::current(); urgent.isInstalled()) {
            // History shows no read counter.
            auto cell
                = urgent.bubble(table, m, session, stamp, std::numeric_limits<std::int64_t>::max(),
                    { std::weak_ptr<JTChatJmxTextCellDelegate>(me),
                        std::weak_ptr<JTChatJmxAudioCellDelegate>(me) });
            // A null bubble is replaced with a blank cell, because the table has to be given a
            // cell for each row.
            return cell ? cell
                        : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
        }
        [[fallthrough]];
    case Kind::TextReplaced: {
        // The bubble shows a stand-in text; operations go back to the row's own message.
        auto shown = std::make_shared<MessageModel>(*m);
        // Only the copy's text changes, so the pager's message keeps its real body. A replaced
        // text gets the fixed upgrade notice, while an urgent letter that fell through gets the
        // content parsed from its body. The copy keeps its messageID, by which held() later finds
        // the row.
        shown->msg = bubble.kind == Kind::TextReplaced ? std::string(JTChatRules::kUpgradeText)
                                                       : JTJmxObject(m->msg).content.string();
        return textLike<JTChatMessageTextCell>(
            table, JTChatMessageTextCell::kIdentifier, shown, session, stamp, textDelegate);
    }
    // Locations and notices share the plain text bubble and are drawn from the message itself,
    // without a copy.
    case Kind::Text:
    case Kind::Location:
    case Kind::Notice:
        return textLike<JTChatMessageTextCell>(
            table, JTChatMessageTextCell::kIdentifier, m, session, stamp, textDelegate);
    // From here on each kind passes the screen as its own delegate type, weakly, so that cells do
    // not keep the screen alive.
    case Kind::RichText:
        return textLike<JTChatMessageRichTextCell>(table, JTChatMessageRichTextCell::kIdentifier, m,
            session, stamp, std::weak_ptr<JTChatMessageRichTextCellDelegate>(me));
    case Kind::CloudFile:
        return textLike<JTChatMessageFileCell>(table, JTChatMessageFileCell::kIdentifier, m,
            session, stamp, std::weak_ptr<JTChatMessageFileCellDelegate>(me));
    case Kind::Picture:
        return textLike<JTChatMessageImageCell>(table, JTChatMessageImageCell::kIdentifier, m,
            session, stamp, std::weak_ptr<JTChatMessageImageCellDelegate>(me));
    case Kind::Voice:
        return textLike<JTChatMessageAudioCell>(table, JTChatMessageAudioCell::kIdentifier, m,
            session, stamp, std::weak_ptr<JTChatMessageAudioCellDelegate>(me));
    case Kind::VoiceCall:
        return textLike<JTVoiceTableViewCell>(table, JTVoiceTableViewCell::kIdentifier, m, session,
            stamp, std::weak_ptr<JTVoiceTableViewCellDelegate>(me));
    case Kind::GroupChange: {
        const char* id = JTChatMessageGroupChangeCell::kIdentifier;
        // This cell takes neither session nor delegate, so it cannot go through textLike() and
        // repeats the reuse step by hand.
        if (auto cell = std::dynamic_pointer_cast<JTChatMessageGroupChangeCell>(
                table.dequeueReusableCell(id))) {
            cell->reuseCell(m, stamp);
            return cell;
        }
        return JTChatMessageGroupChangeCell::create(id, m, stamp);
    }
    case Kind::Announcement:
        // Announcements are the exception to cell reuse: a new cell is made each time one is asked
        // for.
        return JTChatMessageAnnouncementCellTableViewCell::create(
            JTChatMessageAnnouncementCellTableViewCell::kIdentifier, m);
    }
    // Reached only when the kind matches no case above; the table still gets a cell.
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
}

// Bubble operations ----------------------------------------------------------------------------

namespace {

// The held message a bubble's call is about (bubbles of stand-in texts hand over a copy).
std::shared_ptr<MessageModel> held(
    const HistoryPager& pager, const std::shared_ptr<MessageModel>& m)
{
    if (!m)
        return nullptr;
    // Identity is tried first, so a message without an id is still found when the bubble holds the
    // row's own object.
    const auto& rows = pager.messages();
    if (std::find(rows.begin(), rows.end(), m) != rows.end())
        return m;
    // A copy is matched by id: one with id "7" leads back to the row with id "7". Empty ids are
    // left out, since otherwise two unrelated messages without one would count as the same.
    for (const auto& row : rows)
        if (row && !m->messageID.empty() && row->messageID == m->messageID)
            return row;
    // Null means the message is no longer among the rows, for example after a removal. The
    // operations on a message then leave things as they are.
    return nullptr;
}

}  // namespace

void JTHistoryChatVC::showContacter(const std::string& contacterID)
{
    auto store = JTContactsDatabase::create();
    // A store that cannot be opened is treated like an unknown contact, and both end in the same
    // alert.
    auto contact = store ? store->getLocalContacterWithContactID(contacterID) : nullptr;
    if (!contact) {
        alert(kNotInContacts);
        return;
    }
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTContactsDetailVC>(contact), true);
}

void JTHistoryChatVC::showActionDelegate(const MessagePtr& message)
{
    // One long press on this platform: it offers the sheet.
    showActionSheetDelegate(message);
}

void JTHistoryChatVC::showActionSheetDelegate(const MessagePtr& message)
{
    auto m = held(*pager_, message);
    // Messages with this attribute get no sheet at all, and neither do messages that are no longer
    // held.
    if (!m || m->attribute == "jimao")
        return;
    // Keeps the pager's own object rather than the bubble's copy, so the chosen action works on
    // the real message.
    actionMessageModel_ = m;
    std::vector<std::string> buttons { "转事儿", "转发" };
    // Copying is offered for text messages only, so the number of buttons varies with the message.
    if (m->fileType == MessageModel::kText)
        buttons.emplace_back("拷贝");
    sheet_ = std::make_shared<ui::ActionSheet>(
        "", std::weak_ptr<ui::ActionSheetDelegate> {}, "取消", "", buttons);
    // The screen owns the sheet and the sheet owns its handler, so a strong capture of either
    // would form a cycle and keep both alive.
    std::weak_ptr<JTHistoryChatVC> weak = self();
    std::weak_ptr<ui::ActionSheet> weakSheet = sheet_;
    sheet_->handler = [weak, weakSheet](long index) {
        auto vc = weak.lock();
        auto sheet = weakSheet.lock();
        if (!vc || !sheet || !vc->actionMessageModel_)
            return;
        // Actions are chosen by the button's title, not its index, so they do not depend on which
        // buttons this sheet was given.
        const std::string title = sheet->buttonTitleAtIndex(index);
        auto target = vc->actionMessageModel_;
        if (title == "转发")
            vc->forwardMessage(target);
        else if (title == "拷贝")
            vc->copyMessage(target);
    };
    sheet_->showInView(view());
}

void JTHistoryChatVC::copyMessage(const MessagePtr& message)
{
    if (auto m = held(*pager_, message))
        device::Pasteboard::general()->setString(m->msg);
}

void JTHistoryChatVC::forwardMessage(const MessagePtr& message)
{
    auto m = held(*pager_, message);
    if (!m)
        return;
    const std::string uid = JTUserInfoManager::shareInstance()->getUID();
    auto store = JTContactsDatabase::create();
    // A missing store, an empty uid and an unknown own contact all give null here, and each ends
    // in the alert before a picker is built.
    auto own = store && !uid.empty() ? store->getLocalContacterWithContactID(uid) : nullptr;
    if (!own) {
        alert(kNoOwnContact);
        return;
    }
    // The user's own contact is handed to the picker as disabled, which is why it had to be found
    // first.
    auto disabled = std::make_shared<JTContacterMap>();
    (*disabled)[uid] = own;
    std::weak_ptr<JTHistoryChatVC> weak = self();
    // The callback needs the navigation controller, which can only be made once the picker exists.
    // This shared box starts empty and is filled after both are there. It holds the controller
    // weakly, because the controller owns the picker and the picker's callback owns the box.
    auto holder = std::make_shared<std::weak_ptr<ui::NavigationController>>();
    auto picker = JTContactSelectorVC::createWithSelectedDic(nullptr, disabled, nullptr, 0, false,
        [weak, holder, m](std::optional<JTContacterMap> picked) {
            auto vc = weak.lock();
            // No choice and an empty choice both skip the forwarding, and the picker is simply
            // dismissed below. `m` is captured strongly, so the message can still be forwarded if
            // its row has gone meanwhile.
            if (vc && picked && !picked->empty()) {
                std::vector<std::shared_ptr<JTContacter>> people;
                for (const auto& [id, contact] : *picked)
                    people.push_back(contact);
                // Pictures, GIFs and voice messages depend on a file, so the missing-file toast is
                // limited to them; for other types a failed forward shows nothing.
                const bool hasFile = m->fileType == MessageModel::kPicture
                    || m->fileType == MessageModel::kGif || m->fileType == MessageModel::kVoice;
                if (!vc->pager_->forward(m, people) && hasFile)
                    Alert::showPopInfoWithTimeout(vc->view(), kForwardMissingFile);
            }
            // Outside the check on the screen, so the picker is dismissed even when the history
            // screen is gone.
            if (auto n = holder->lock())
                n->dismissViewController(true);
        });
    auto nav = std::make_shared<ui::NavigationController>(picker);
    *holder = nav;
    presentViewController(nav, true);
}

void JTHistoryChatVC::removeMessage(const MessagePtr& message)
{
    auto row = pager_->remove(held(*pager_, message));
    if (!row || !table_)
        return;
    // The pager has already dropped the message, so its count matches the table after this
    // deletion. Removing row 3 of 5 leaves 4 rows, and the former row 4, now row 3, is reloaded.
    // Removing row 4 of 5 also leaves 4, and as 4 < 4 is false, nothing more is reloaded.
    table_->deleteRows({ { 0, static_cast<long>(*row) } }, ui::TableViewRowAnimation::None);
    // The row that moved up may now show or drop its time stamp.
    if (*row < pager_->messages().size())
        table_->reloadRows({ { 0, static_cast<long>(*row) } }, ui::TableViewRowAnimation::None);
}

void JTHistoryChatVC::showImageBrowserWithMessageModel(
    const MessagePtr& message, const ui::Rect& rect)
{
    auto m = held(*pager_, message);
    // The picture's name tells the browser which image was tapped, so a message without image data
    // opens nothing.
    if (!m || !m->imageChatData)
        return;
    auto browser = JTImageBrowserVC::create(
        pager_->session()->sessionID, pager_->messages(), m->imageChatData->imageName, rect);
    std::weak_ptr<JTImageBrowserVC> weakBrowser = browser;
    // show() is left to the block passed along with the presentation instead of being called
    // straight away. The weak pointer keeps that block from holding the browser alive.
    presentViewController(browser, false, [weakBrowser] {
        if (auto b = weakBrowser.lock())
            b->show();
    });
}
