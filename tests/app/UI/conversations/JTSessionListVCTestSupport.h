// The conversation list driven as a user would: the list in a navigation controller inside a
// tab bar on a headless window, its own engine logged in to the IM stand-in on loopback (users
// 10001, "王五" 10003 and "赵六" 10005), and neighbours that record what the list asks of them.
// Socket waits end on what arrived; every time-out runs on the virtual clock.
#pragma once

#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListCell.h"
#include "app/UI/conversations/JTSessionListNetworkStatusCell.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/common/Alert.h"

#include "platform/device/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sessionlisttest {

using enginetest::kKey;
using enginetest::kMeNode;
using enginetest::kPassword;
using enginetest::kWangNode;
using enginetest::kZhaoNode;
using enginetest::waitUntil;

// A chat screen as the neighbours make it: a plain screen that is also the engine's open chat.
class RecordingChat : public ui::ViewController, public JTOpenChat {
public:
    // The member and the parameter share the name copy; inside the initialiser the name means the
    // parameter, so the pointer is moved from there into the member.
    explicit RecordingChat(std::shared_ptr<JTSessionInfo> copy)
        : copy(std::move(copy))
    {
    }
    [[nodiscard]] std::string className() const override { return "RecordingChat"; }
    // Read through the shared session at each call, so a later change of its id shows here; copy
    // must not be null.
    [[nodiscard]] std::string sessionID() const override { return copy->sessionID; }
    void receiveMessage(const std::shared_ptr<MessageModel>& m) override { received.push_back(m); }
    void refreshChatListView(std::int64_t, const std::shared_ptr<MessageModel>&) override { }

    std::shared_ptr<JTSessionInfo> copy;
    std::vector<std::shared_ptr<MessageModel>> received;
};

// A plain screen standing for another folder's screen.
class NamedScreen : public ui::ViewController {
public:
    explicit NamedScreen(std::string name)
        : name_(std::move(name))
    {
    }
    [[nodiscard]] std::string className() const override { return name_; }

private:
    std::string name_;
};

// An urgent-letter pop-up that records where the list puts it.
class RecordingPopup : public JTJMXReadPopup {
public:
    // Both centre and made start at the creation point. Later moves change centre, while made
    // keeps the first value for comparison.
    RecordingPopup(std::shared_ptr<JTSessionInfo> session, ui::Point made,
        std::weak_ptr<JTJMXReadPopupViewDelegate> delegate)
        : session(std::move(session))
        , centre(made)
        , made(made)
        , delegate(std::move(delegate))
    {
    }
    std::shared_ptr<ui::View> view() override { return view_; }
    // Made at (10, 20) and moved to (30, 40), the pop-up has made (10, 20), centre (30, 40) and
    // one entry in moves. An empty moves means it was not repositioned.
    void refreshPosition(double x, double y) override
    {
        centre = { x, y };
        moves.push_back(centre);
    }
    // What the pop-up does when the user closes it.
    void close()
    {
        // The view leaves its parent before the delegate hears of it, so the delegate's handler
        // already finds the pop-up off screen.
        view_->removeFromSuperview();
        if (auto d = delegate.lock())
            d->JMXReadPopupViewClosedWith(session, this);
    }

    std::shared_ptr<JTSessionInfo> session;
    ui::Point centre;
    ui::Point made;
    std::vector<ui::Point> moves;
    // Weak, so a pop-up kept by the recorder does not keep its delegate alive; once the delegate
    // is gone, close() just removes the view.
    std::weak_ptr<JTJMXReadPopupViewDelegate> delegate;

private:
    std::shared_ptr<ui::View> view_ = std::make_shared<ui::View>();
};

// Stands in for the screens and services around the list. Calls are logged in order or counted,
// and the screens handed back are bare ones, so a test can check what was asked without the real
// features running.
class RecordingNeighbours : public JTConversationNeighbours {
public:
    JTChatScreen makeChat(const std::shared_ptr<JTSessionInfo>& copy, std::int64_t diff) override
    {
        auto chat = std::make_shared<RecordingChat>(copy);
        chats.push_back(chat);
        // Pushed together with the chat, so timeDifferences[i] belongs to chats[i].
        timeDifferences.push_back(diff);
        // One object fills both roles, the screen to show and the open chat that receives
        // messages. The chats vector shares ownership, so a test can still inspect a chat after
        // its screen is dismissed.
        return { chat, chat };
    }
    std::shared_ptr<ui::ViewController> makeJoinApplications(
        const std::shared_ptr<JTSessionInfo>& system) override
    {
        joinApplications.push_back(system);
        return std::make_shared<NamedScreen>("JoinApplications");
    }
    std::shared_ptr<ui::ViewController> makeMyGroups() override
    {
        ++myGroups;
        return std::make_shared<NamedScreen>("MyGroups");
    }
    std::shared_ptr<ui::ViewController> makeWorkCircleTimeline() override
    {
        ++timelines;
        return std::make_shared<NamedScreen>("WorkCircleTimeline");
    }
    [[nodiscard]] bool isWorkCircleTimeline(const ui::ViewController& screen) const override
    {
        // Recognition is by class name, so this text must stay equal to the one given in
        // makeWorkCircleTimeline().
        return screen.className() == "WorkCircleTimeline";
    }
    void requestWorkCircleUnread(JTWorkCircleUnreadBlock done) override
    {
        // The block is kept and not called, so the request stays pending until a test runs the
        // stored block with an answer of its choice.
        unreadRequests.push_back(std::move(done));
    }
    std::shared_ptr<ui::ViewController> makeConferenceList() override
    {
        ++conferenceLists;
        return std::make_shared<NamedScreen>("ConferenceList");
    }
    std::pair<std::shared_ptr<ui::ViewController>, std::shared_ptr<JTConferenceScreen>>
    makeConference(const std::string& conferenceID) override
    {
        conferences.push_back(conferenceID);
        // The second half is null: the caller gets a screen to show but no conference object to
        // talk to.
        return { std::make_shared<NamedScreen>("Conference"), nullptr };
    }
    std::shared_ptr<ui::ViewController> makeMemberConference(
        const std::shared_ptr<JTContacter>&, const std::string& conferenceID) override
    {
        // Shares the vector with makeConference() so the order across both kinds is kept; the
        // prefix tells them apart, as id "7" is logged as "member 7".
        conferences.push_back("member " + conferenceID);
        return std::make_shared<NamedScreen>("MemberConference");
    }
    std::shared_ptr<JTJMXReadPopup> makeUrgentLetterPopup(const std::shared_ptr<MessageModel>&,
        const std::shared_ptr<JTSessionInfo>& session, ui::Point centre,
        std::weak_ptr<JTJMXReadPopupViewDelegate> delegate) override
    {
        auto popup = std::make_shared<RecordingPopup>(session, centre, std::move(delegate));
        popups.push_back(popup);
        return popup;
    }
    void openPeoplePicker(const std::shared_ptr<ui::ViewController>& presenter,
        const JTContacterMap& disabled, int limit, JTPeoplePickedBlock picked) override
    {
        // No picker is shown. The disabled contacts are copied as they were at the call, and a
        // test plays the user's choice by calling the stored picked block.
        pickers.push_back({ presenter, disabled, limit, std::move(picked) });
    }
    void stopUrgentLetterVoice() override { ++voiceStops; }
    void playIncomingSound() override { ++sounds; }

    std::vector<std::shared_ptr<RecordingChat>> chats;
    std::vector<std::int64_t> timeDifferences;
    std::vector<std::shared_ptr<JTSessionInfo>> joinApplications;
    int myGroups = 0;
    int timelines = 0;
    int conferenceLists = 0;
    std::vector<std::string> conferences;
    std::vector<JTWorkCircleUnreadBlock> unreadRequests;
    std::vector<std::shared_ptr<RecordingPopup>> popups;
    struct Picker {
        std::shared_ptr<ui::ViewController> presenter;
        JTContacterMap disabled;
        int limit;
        JTPeoplePickedBlock picked;
    };
    std::vector<Picker> pickers;
    int voiceStops = 0;
    int sounds = 0;
};

// Fixture for the list. A test first calls store() for conversations that must exist beforehand,
// then open() or openConnected(); the row helpers need the list that open() creates.
class SessionListTest : public enginetest::EngineSessionTest {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown(), so what it provides, such as the store,
        // server and clock, outlasts the list built on top.
        EngineSessionTest::SetUp();
        ui::Screen::setSize(screenSize());
        ui::TextMeasurer::setShared(nullptr);
        ui::Application::reset();
        device::Analytics::resetShared();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // Installed before a test can open the list, so the list finds the recorder from its first
        // request on.
        JTConversationNeighbours::install(neighbours);
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        // Alerts can be stacked, so this repeats until none is current. It ends because removing
        // an alert makes current() move on.
        while (auto alert = ui::AlertView::current())
            alert->removeFromSuperview();
        // References are dropped from the outside in: window, tabs, navigation, then the list.
        // Resetting the list first would leave the navigation controller still holding it.
        window->setRootViewController(nullptr);
        tabs.reset();
        nav.reset();
        list.reset();  // stops the list's engine
        // Cleared after the list is released, so anything the list asks for while shutting down
        // still reaches the recorder.
        JTConversationNeighbours::install(nullptr);
        window.reset();
        ui::Application::reset();
        // A fixed size rather than screenSize(), so a subclass that overrides the size does not
        // pass it on to the next test.
        ui::Screen::setSize({ 375, 667 });
        EngineSessionTest::TearDown();
    }

    // Override to run on another screen. SetUp() can call the override because the object is fully
    // constructed by then; a constructor here could not.
    [[nodiscard]] virtual ui::Size screenSize() const { return { 375, 667 }; }

public:
    static std::shared_ptr<JTSessionInfo> conversation(const std::string& id, JTSessionType type,
        std::int64_t unread, bool pinned = false, std::int64_t sort = 1767225000)
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionID = s->buddyID = id;
        s->sessionType = static_cast<std::int64_t>(type);
        // Takes the part before the first underscore: "10003_2" gives "10003". Without an
        // underscore find() returns npos and the whole id is used.
        s->contacterID = id.substr(0, id.find('_'));
        s->sessionName = id;
        s->unReadCount = unread;
        s->isTop = pinned;
        // Sessions made with the default share one time, so pass distinct sort values where a test
        // depends on their order.
        s->timeStampShow = s->timeStampSort = sort;
        return s;
    }

protected:
    // Conversations already stored when the list loads.
    void store(const std::vector<std::shared_ptr<JTSessionInfo>>& sessions)
    {
        // A failed ASSERT leaves this helper but not the test that called it. It also requires the
        // function to return void, as the other asserting helpers do.
        ASSERT_TRUE(store_->updateSessionTable(sessions));
    }

    // The list inside a navigation controller, second tab of a tab bar, as the shell builds it.
    void open()
    {
        JTConversationEngineSettings settings;
        // Loopback keeps the reachability check on this machine, independent of any outside
        // network.
        settings.reachabilityHost = "127.0.0.1";
        list = JTSessionListVC::create(settings);
        nav = ui::NavigationController::create(list);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers(
            { ui::NavigationController::create(std::make_shared<NamedScreen>("Home")), nav });
        // The list sits at index 1 behind the "Home" tab, so it has to be selected for its view to
        // come on screen; the assert below confirms it loaded.
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        ASSERT_TRUE(list->isViewLoaded());
    }
    // Opened and logged in to the stand-in.
    void openConnected()
    {
        open();
        // The title is the visible sign that login finished; on a time-out the failure message
        // prints the title it was stuck on.
        ASSERT_TRUE(waitUntil([&] { return list->title() == "消息"; })) << list->title();
        // The stand-in answers the bind just before it counts the stream as online; a kick-off
        // or a message sent in between would find nobody.
        ASSERT_TRUE(waitUntil([&] { return server_->isOnline(kMeNode); }));
        // Lets work that login scheduled on the virtual clock run before the test takes its first
        // readings.
        settle();
    }
    void settle(double seconds = 0.5)
    {
        // Virtual time, so half a second here costs no real wait. Layout comes afterwards to pick
        // up changes made by the timers that fired.
        clock_->runFor(seconds);
        window->layoutIfNeeded();
    }

    // The list's own unread count of `id`; -1 while it is not listed.
    [[nodiscard]] std::int64_t listedUnread(const std::string& id) const
    {
        // Asks the engine rather than the cells, so a row out of view still counts. A listed
        // conversation with nothing unread gives 0, distinct from -1.
        auto s = list->engine()->isSessionExistWithID(id);
        return s ? s->unReadCount : -1;
    }
    [[nodiscard]] std::shared_ptr<ui::TableView> table() const { return list->sessionTableView(); }
    [[nodiscard]] long rows(long section) const { return table()->numberOfRowsInSection(section); }
    [[nodiscard]] std::shared_ptr<JTSessionListCell> row(long section, long r) const
    {
        // Null when there is no cell or it is of another class, such as a network status cell, so
        // callers must check.
        return std::dynamic_pointer_cast<JTSessionListCell>(
            table()->cellForRowAtIndexPath({ section, r }));
    }
    // The ids the table shows in `section`, top to bottom.
    [[nodiscard]] std::vector<std::string> shownIDs(long section) const
    {
        std::vector<std::string> ids;
        for (long r = 0; r < rows(section); ++r) {
            auto cell = row(section, r);
            // The placeholder keeps positions aligned with rows: a middle row without a session
            // gives "10003", "?", "10005" instead of a shorter list.
            ids.push_back(cell && cell->sessionInfo() ? cell->sessionInfo()->sessionID : "?");
        }
        return ids;
    }
    // Swipes row (section, r) open by dragging its content left.
    void swipeOpen(long section, long r)
    {
        ui::Rect frame = table()->rectForRow({ section, r });
        // The row's rectangle is in table coordinates, while the drag is given in window
        // coordinates; a null target converts to the window.
        ui::Point mid = table()->convertPointTo({ frame.midX(), frame.midY() }, nullptr);
        // A drag of 200 points centred on the row: with a middle at x 187.5 it runs from 287.5 to
        // 87.5.
        ui::drive::swipe(*window, { mid.x + 100, mid.y }, { mid.x - 100, mid.y });
        settle();
    }

    // Created with the fixture, so each test starts with empty records and can still read them
    // after the list is closed.
    std::shared_ptr<RecordingNeighbours> neighbours = std::make_shared<RecordingNeighbours>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<JTSessionListVC> list;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::TabBarController> tabs;
};

}  // namespace sessionlisttest
