// The root screen of the messages tab: the shortcut strip, then a table of the network row,
// the pinned conversations and the others. It draws what its conversation engine holds and
// hears: the engine owns the conversations, the IM session and every rule of the list; this
// screen turns the engine's calls into table updates, the title and its spinner, the tab and
// icon badges, alerts, the loading box, toasts, the urgent-letter pile and the screens it
// opens through JTConversationNeighbours, and hands taps, swipes and alert answers back.
//
// Life: the engine is made and started when the view loads and stopped when the screen goes
// (a new user or corp gets a new screen). Main thread only.
#pragma once

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionFunctionView.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/conversations/internal/SessionListLetterPile.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/RXTableViewCell.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTSearchDisplayController;
class SessionListHeaderStrip;

namespace ui {
class ActivityIndicatorView;
class Button;
class CollectionView;
class SearchBar;
}  // namespace ui

class JTSessionListVC : public RXBaseViewController,
                        public JTConversationEngineDelegate,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public RXTableViewCellDelegate,
                        public JTSessionFunctionViewDelegate,
                        public JTJMXReadPopupViewDelegate,
                        public ui::AlertViewDelegate {
public:
    // Sections of the table.
    static constexpr long kNetworkSection = 0;
    static constexpr long kTopSection = 1;
    static constexpr long kNormalSection = 2;
    static constexpr double kRowHeight = 70;
    static constexpr const char* kRowIdentifier = "contactsTableViewCellSubTitle";
    static constexpr const char* kNetworkRowIdentifier = "networkStatusCell";
    static constexpr const char* kNetworkText = "连接失败，请检查网络设置！";
    // Alert tags; an alert's answer goes to the engine by its tag.
    static constexpr long kKickOffTag = 30000;
    static constexpr long kReloginFailedTag = 90000;
    static constexpr long kContactsMissingTag = 10000;
    static constexpr long kSignOutTag = 0;

    // `settings` go to the engine; its JPEG encoder is this screen's.
    [[nodiscard]] static std::shared_ptr<JTSessionListVC> create(
        JTConversationEngineSettings settings = {});
    explicit JTSessionListVC(JTConversationEngineSettings settings);
    ~JTSessionListVC() override;
    [[nodiscard]] std::string className() const override { return "JTSessionListVC"; }

    // Parts ----
    // Null until the view loads.
    [[nodiscard]] const std::shared_ptr<JTConversationEngine>& engine() const { return engine_; }
    [[nodiscard]] const std::shared_ptr<ui::TableView>& sessionTableView() const
    {
        return sessionTableView_;
    }
    [[nodiscard]] std::shared_ptr<ui::CollectionView> classifyCollectionView() const;
    [[nodiscard]] std::shared_ptr<ui::Button> tip() const;
    [[nodiscard]] const std::shared_ptr<ui::ActivityIndicatorView>& loadingView() const
    {
        return loadingView_;
    }
    // Made with the view and placed nowhere; its controller searches over this screen.
    [[nodiscard]] const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    [[nodiscard]] const std::shared_ptr<JTSearchDisplayController>& searchDisplayController() const
    {
        return searchDisplayController_;
    }
    // Null until the "+" button is first pressed.
    [[nodiscard]] const std::shared_ptr<JTSessionFunctionView>& sessionFunctionView() const
    {
        return sessionFunctionView_;
    }
    [[nodiscard]] const SessionListLetterPile& letterPile() const { return pile_; }
    [[nodiscard]] std::int64_t notifyNumber() const { return notifyNumber_; }
    // The join-applications screen last opened, while it lives.
    [[nodiscard]] std::shared_ptr<ui::ViewController> systemSessionVC() const
    {
        return systemSessionVC_.lock();
    }

    // Geometry by the layout table: the strip's height 75·s (s = W / 320) and the table's
    // frame below it, T = 62 on the 736-point screen, else 64.
    [[nodiscard]] static double stripHeight(ui::Size screen);
    [[nodiscard]] static ui::Rect tableFrame(ui::Size screen);
    // Swipe buttons of a row, left to right, and their colours.
    [[nodiscard]] static std::vector<std::string> buttonTitles(const JTSessionInfo& session);
    [[nodiscard]] static std::vector<ui::Color> buttonColors(const JTSessionInfo& session);

    // The work circle's unread count arrived (nullopt: the request failed).
    void workCircleUnreadArrived(const std::optional<JTWorkCircleUnread>& unread);

    // Makes the urgent-letter pop-ups instead of the installed neighbours (the demo screens).
    using PopupMaker = std::function<std::shared_ptr<JTJMXReadPopup>(
        const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
        ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)>;
    void setUrgentLetterPopupMaker(PopupMaker maker) { popupMaker_ = std::move(maker); }

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void rightBtnPressed() override;

    // Overrides of RXTableViewCellDelegate:
    void buttonClicked(long index, ui::IndexPath indexPath) override;
    void closeOtherCellLeftSwipe() override;

    // Overrides of JTConversationEngineDelegate:
    void engineDidReloadAll() override;
    void engineDidInsertRow(JTListIndexPath at) override;
    void engineDidMoveRow(JTListIndexPath from, JTListIndexPath to) override;
    void engineDidDeleteRow(JTListIndexPath at) override;
    void engineDidReloadRow(JTListIndexPath at) override;
    void engineDidUpdateBadge(
        const std::optional<std::string>& tabText, std::int64_t icon) override;
    void engineDidChangeTitle(const std::string& title, bool connecting) override;
    void engineDidChangeNetworkRow(bool shown) override;
    void engineShowAlert(JTEngineAlert kind, const std::string& text) override;
    void engineShowLoading(const std::string& text) override;
    void engineDismissLoading() override;
    void engineShowToast(const std::string& text) override;
    void enginePlayIncomingSound() override;
    void enginePopUpUrgentLetter(const std::shared_ptr<MessageModel>& letter,
        const std::shared_ptr<JTSessionInfo>& session, int slot) override;
    void engineSwitchToMessagesTab(bool popToList) override;
    std::shared_ptr<JTOpenChat> engineOpenChat(const std::shared_ptr<JTSessionInfo>& copy) override;
    void engineBackToOpenChat() override;
    void engineOpenJoinApplications(const std::shared_ptr<JTSessionInfo>& system) override;
    void engineOpenPeoplePicker(
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked) override;
    void engineOpenConferenceList() override;
    std::shared_ptr<JTConferenceScreen> engineOpenConference(
        const std::string& conferenceID) override;
    void engineOpenMemberConference(
        const std::shared_ptr<JTContacter>& presentor, const std::string& conferenceID) override;

    // Overrides of ui::TableViewDataSource:
    [[nodiscard]] long numberOfSections(ui::TableView&) override;
    [[nodiscard]] long numberOfRowsInSection(ui::TableView&, long section) override;
    [[nodiscard]] std::shared_ptr<ui::TableViewCell> cellForRow(
        ui::TableView& table, ui::IndexPath path) override;

    // Overrides of ui::TableViewDelegate:
    [[nodiscard]] std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
    void didSelectRow(ui::TableView&, ui::IndexPath path) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;

    // Overrides of JTSessionFunctionViewDelegate:
    void createSession() override;
    void teleconference() override;

    // Overrides of JTJMXReadPopupViewDelegate:
    void JMXReadPopupViewClosedWith(
        const std::shared_ptr<JTSessionInfo>& session, const JTJMXReadPopup* popup) override;

    // Overrides of ui::AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    [[nodiscard]] std::shared_ptr<JTSessionListVC> self();
    [[nodiscard]] const JTConversationEngine::Sessions* sectionArray(long section) const;
    [[nodiscard]] std::shared_ptr<JTSessionInfo> sessionAt(ui::IndexPath path) const;
    void buildViews();
    void placeSpinner();
    void showSpinner(bool shown);
    void updateTip();
    void stripTapped(long item);
    void push(const std::shared_ptr<ui::ViewController>& screen, bool animated = true);
    void presentInNavigation(const std::shared_ptr<ui::ViewController>& screen);
    void showAlert(const std::string& title, const std::string& message, const std::string& button,
        std::vector<std::string> others, long tag, bool withDelegate);

    JTConversationEngineSettings settings_;
    std::shared_ptr<JTConversationEngine> engine_;
    std::shared_ptr<SessionListHeaderStrip> strip_;
    std::shared_ptr<ui::TableView> sessionTableView_;
    std::shared_ptr<ui::ActivityIndicatorView> loadingView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<JTSearchDisplayController> searchDisplayController_;
    std::shared_ptr<JTSessionFunctionView> sessionFunctionView_;
    SessionListLetterPile pile_;
    PopupMaker popupMaker_;
    std::int64_t notifyNumber_ = 0;
    std::weak_ptr<ui::ViewController> systemSessionVC_;
    // The screen of the chat last opened, for the pop-ups shown over it.
    std::weak_ptr<ui::ViewController> chatScreen_;
};
